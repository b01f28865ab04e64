/*
 * Sorts events in bounded memory by writing sorted buffers to numbered run files, each record a
 * 24-byte little-endian head (time, source, sequence, line length) followed by the line. Full
 * buffers are spilled at once, while finished ones are kept in memory until their total would pass
 * the budget. MergeInto opens every run and kept buffer as a Source and repeatedly takes the
 * smallest key from a heap. Spill and Keep update runs_, kept_ and keptBytes_ under mutex_.
 * MergeInto takes no lock and reads those lists as they stand, so it comes after the last Spill or
 * Keep.
 */
#include "EventSorter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <queue>

#include "AtomicFile.h"
#include "FileError.h"

namespace qelm {

namespace {

// A run file: per event its key (time, source, sequence: 8 + 4 + 8 bytes,
// little-endian), the line's length (4 bytes) and the line.
constexpr std::size_t RecordHead = 24;
constexpr std::size_t RunBlock = std::size_t{1} << 18;  // read and written this much at a time

// Low byte first: v = 0x0102 with bytes = 4 appends 02 01 00 00.
void Put(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t Get(const char* p, int bytes) {
    std::uint64_t v = 0;
    // The cast to unsigned char keeps bytes of 0x80 and above from sign-extending into the higher
    // bits.
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// A descriptor closed on every way out.
struct Fd {
    explicit Fd(int fd) : fd(fd) {}
    // The moved-from descriptor becomes -1, so only one of the two objects closes it.
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

}  // namespace

void EventBuffer::Add(const EventKey& key, std::string_view line) {
    // An entry stores an offset and length rather than a view, so later appends that reallocate
    // Text leave earlier entries valid.
    Entries.push_back({key, Text.size(), line.size()});
    Text += line;
}

void EventBuffer::Sort() {
    std::sort(Entries.begin(), Entries.end(), [](const Entry& a, const Entry& b) { return a.Key < b.Key; });
}

void EventBuffer::Clear() {
    Entries.clear();
    Text.clear();
}

void EventSorter::Spill(EventBuffer& buffer) {
    buffer.Sort();
    std::string path;
    {
        const std::lock_guard lock(mutex_);
        // The name is taken from the count under the lock, so concurrent spills get distinct
        // files; O_EXCL below refuses a name that already exists.
        path = scratch_ + "/run-" + std::to_string(runs_.size());
        runs_.push_back(path);
    }
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.fd < 0) throw FileError("Cannot create file", path, errno);
    std::string block;
    // One extra quarter of room, because a block can pass RunBlock by one record before it is
    // written.
    block.reserve(RunBlock + RunBlock / 4);
    for (const EventBuffer::Entry& e : buffer.Entries) {
        Put(block, static_cast<std::uint64_t>(e.Key.Time), 8);
        Put(block, e.Key.Source, 4);
        Put(block, e.Key.Sequence, 8);
        Put(block, e.Size, 4);
        block.append(buffer.Text, e.At, e.Size);
        if (block.size() >= RunBlock) {
            WriteFully(file.fd, Bytes(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()), path);
            block.clear();
        }
    }
    // Writes whatever is left, which can be nothing.
    WriteFully(file.fd, Bytes(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()), path);
    buffer.Clear();
}

void EventSorter::Keep(EventBuffer&& buffer) {
    {
        // Kept buffers of many sources together stay within the budget too.
        const std::lock_guard lock(mutex_);
        // With budget 64 MiB, 60 kept and a 5 MiB buffer, 65 > 64, so the buffer is spilled. Spill
        // locks mutex_ itself, so it runs only after this scope has released it.
        if (keptBytes_ + buffer.Bytes() <= budget_) {
            keptBytes_ += buffer.Bytes();
            buffer.Sort();
            kept_.push_back(std::move(buffer));
            return;
        }
    }
    Spill(buffer);
}

std::size_t EventSorter::Runs() const {
    const std::lock_guard lock(mutex_);
    return runs_.size();
}

// One input of the merge: a run file read a block at a time, or a kept
// buffer.
class EventSorter::Source {
public:
    explicit Source(const std::string& path) : path_(path), file_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (file_.fd < 0) throw FileError("Cannot read file", path, errno);
        // Reads the first record now, so Key() is valid at once and an empty source starts out
        // Done.
        Next();
    }
    explicit Source(const EventBuffer* buffer) : path_(), file_(-1), buffer_(buffer) { Next(); }

    bool Done() const { return done_; }
    const EventKey& Key() const { return key_; }
    std::string_view Line() const { return line_; }

    void Next() {
        if (buffer_) {
            if (index_ == buffer_->Entries.size()) {
                done_ = true;
                return;
            }
            const EventBuffer::Entry& e = buffer_->Entries[index_++];
            key_ = e.Key;
            line_ = std::string_view(buffer_->Text).substr(e.At, e.Size);
            return;
        }
        // The file ending before a head ends the source; ending inside a line is an error.
        if (!Fill(RecordHead)) {
            done_ = true;
            return;
        }
        const char* p = data_.data() + at_;
        key_.Time = static_cast<std::int64_t>(Get(p, 8));
        key_.Source = static_cast<std::uint32_t>(Get(p + 8, 4));
        key_.Sequence = Get(p + 12, 8);
        // The offsets 0, 8, 12 and 20 follow the order in which Spill's Put calls write the
        // fields.
        const std::size_t size = Get(p + 20, 4);
        at_ += RecordHead;
        if (!Fill(size)) throw FileError("Cannot read file", path_, "It ended inside an event.");
        // line_ views data_ and lasts only until the next Fill moves or drops those bytes.
        line_ = std::string_view(data_).substr(at_, size);
        at_ += size;
    }

private:
    // Makes `n` bytes available at at_; false at the file's end.
    bool Fill(std::size_t n) {
        // Consumed bytes are dropped first, then at least RunBlock is read: with 10 bytes left and
        // n = 24, those 10 move to the front and up to 262144 more are read after them.
        if (data_.size() - at_ >= n) return true;
        data_.erase(0, at_);
        at_ = 0;
        while (data_.size() < n) {
            const std::size_t had = data_.size();
            data_.resize(had + std::max(RunBlock, n - had));
            const ssize_t got = ::read(file_.fd, data_.data() + had, data_.size() - had);
            if (got < 0 && errno == EINTR) {
                data_.resize(had);
                continue;
            }
            if (got < 0) throw FileError("Cannot read file", path_, errno);
            data_.resize(had + static_cast<std::size_t>(got));
            if (got == 0) return false;
        }
        return true;
    }

    std::string path_;
    Fd file_;
    const EventBuffer* buffer_ = nullptr;
    std::size_t index_ = 0;
    std::string data_;
    std::size_t at_ = 0;
    bool done_ = false;
    EventKey key_;
    std::string_view line_;
};

void EventSorter::MergeInto(const std::function<void(std::string_view)>& write) {
    std::vector<std::unique_ptr<Source>> sources;
    for (const std::string& run : runs_) sources.push_back(std::make_unique<Source>(run));
    for (const EventBuffer& buffer : kept_) sources.push_back(std::make_unique<Source>(&buffer));
    // std::priority_queue keeps its largest element on top, so this reversed comparison puts the
    // smallest key there.
    const auto later = [&](std::size_t a, std::size_t b) { return sources[b]->Key() < sources[a]->Key(); };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (!sources[i]->Done()) heap.push(i);
    while (!heap.empty()) {
        const std::size_t i = heap.top();
        heap.pop();
        // The line is written before Next, because Next may overwrite the buffer it views.
        write(sources[i]->Line());
        sources[i]->Next();
        if (!sources[i]->Done()) heap.push(i);
    }
}

}  // namespace qelm
