#pragma once
// Sorts timeline events (a key and the line written for it) in bounded
// memory: events gather in memory up to a budget; a full buffer is sorted
// and written to a run file in a scratch folder; at the end the runs and
// what is left in memory are merged into the output in one pass. However
// many events there are, memory holds one buffer per job plus a block of
// each run.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qelm {

struct EventKey {
    std::int64_t Time = 0;      // microseconds since 1970 UTC
    std::uint32_t Source = 0;   // the source's place among the sources
    std::uint64_t Sequence = 0; // the event's place within its source
    friend bool operator<(const EventKey& a, const EventKey& b) {
        if (a.Time != b.Time) return a.Time < b.Time;
        if (a.Source != b.Source) return a.Source < b.Source;
        return a.Sequence < b.Sequence;
    }
};

// The events of one job, in memory until the budget is reached.
class EventBuffer {
public:
    struct Entry {
        EventKey Key;
        std::size_t At = 0, Size = 0;  // the line, in the text
    };
    std::vector<Entry> Entries;
    std::string Text;
    std::size_t Bytes() const { return Text.size() + Entries.size() * sizeof(Entry); }
    void Add(const EventKey& key, std::string_view line);
    void Sort();
    void Clear();
};

class EventSorter {
public:
    // Run files go into `scratch` (a folder that is removed afterwards);
    // `budget` bytes of events are held per buffer before a run is written.
    EventSorter(std::string scratch, std::size_t budget) : scratch_(std::move(scratch)), budget_(budget) {}

    std::size_t Budget() const { return budget_; }
    // A job's buffer is full: it is sorted, written as a run and emptied.
    // Safe from several jobs at once.
    void Spill(EventBuffer& buffer);
    // A job is done with a source: its buffer is kept (sorted) for the merge,
    // or written as a run when the kept buffers would pass the budget.
    void Keep(EventBuffer&& buffer);
    // Runs written so far.
    std::size_t Runs() const;
    // Merges every run and kept buffer, calling `write` with each line in
    // key order.
    template <class Write>
    void Merge(Write write);

private:
    class Source;
    void MergeInto(const std::function<void(std::string_view)>& write);

    std::string scratch_;
    std::size_t budget_;
    mutable std::mutex mutex_;
    std::vector<std::string> runs_;
    std::vector<EventBuffer> kept_;
    std::size_t keptBytes_ = 0;
};

template <class Write>
void EventSorter::Merge(Write write) {
    MergeInto(std::function<void(std::string_view)>(std::move(write)));
}

}  // namespace qelm
