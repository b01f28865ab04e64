#pragma once
// Deleted records found again. A record page keeps what was written to it:
// the slots after its `RecordCount` may still hold whole records (the count
// was lowered), a page of the table whose count is 0 may still hold all of
// its records, and a record page whose object no directory entry names any
// more (a dropped page) still holds the records of the table it belonged to.
// Every such slot is a candidate; each is decoded through the same record
// walk as the live records and checked against what the table's live records
// look like, and given a confidence with the reasons for it.
//
// What is never reported: a slot of zeros, and a byte-for-byte copy of a
// live record (the stale copy left behind when the records after a deleted
// one moved down a slot).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TypedRecord.h"

namespace qelm {

struct Database;
struct Table;

enum class RecoveryMethod : std::uint8_t {
    Slack,        // a slot past the count of one of the table's record pages
    EmptiedPage,  // a slot of a record page of the table whose count is 0
    DroppedPage,  // a slot of a record page no directory entry names, offered to the table it fits best
};
std::string_view RecoveryMethodName(RecoveryMethod method);  // "slack", "emptied page", "dropped page"

enum class Confidence : std::uint8_t { High, Medium, Low };
std::string_view ConfidenceName(Confidence confidence);  // "high", "medium", "low"

// One recovered record: where it lies, how it was found and how far it is
// trusted, and why.
struct RecoveredInfo {
    std::uint64_t Number = 0;     // 1-based among the table's recovered records, in file order
    std::uint64_t Offset = 0;     // the byte offset of its first byte in the file
    std::size_t PageIndex = 0;    // its page's index in the page list
    std::int64_t Start = 0;       // its first byte's offset within the page
    RecoveryMethod Method = RecoveryMethod::Slack;
    Confidence Level = Confidence::Low;
    std::string Reasons;          // the checks passed and failed, "; " between them
};

// Where a recovered record lies and how far it is trusted, in 8 bytes: what
// a viewer keeps per recovered record, to decode it again when it is shown.
struct RecoveredLocator {
    std::uint32_t Page = 0;  // its page's index in the page list
    std::uint16_t Slot = 0;  // its slot in the page: its first byte at 32 + Slot * stride
    RecoveryMethod Method = RecoveryMethod::Slack;
    Confidence Level = Confidence::Low;
};
using RecoveredLocators = std::vector<RecoveredLocator>;

// Receives a recovered record's typed values (valid only during the call;
// its `Recovered` points at `info`) and what is known of it.
using RecoveredSink = std::function<void(const TypedRecord& record, const RecoveredInfo& info)>;

struct RecoveryCounts {
    std::uint64_t High = 0, Medium = 0, Low = 0;
    std::uint64_t Total() const { return High + Medium + Low; }
};

// The search over one open database. Made once per database: it finds the
// dropped pages and offers each to the table whose layout fits it best; the
// tables' profiles (what their live records look like) are made when first
// needed. One object serves one thread.
class RecordRecovery {
public:
    explicit RecordRecovery(const Database& db);
    ~RecordRecovery();
    RecordRecovery(const RecordRecovery&) = delete;
    RecordRecovery& operator=(const RecordRecovery&) = delete;

    // The recovered records of `table` (one of db.Tables), in file order,
    // each checked and graded; `minimum` leaves out those below it.
    void ForEach(const Table& table, const RecoveredSink& sink, Confidence minimum = Confidence::Low);
    RecoveryCounts Count(const Table& table);
    // The recovered records of `table` as locators, in file order (no
    // reasons made, no values kept).
    RecoveredLocators Locate(const Table& table, Confidence minimum = Confidence::Low);
    // What ForEach tells of a located record of `table`: its place, method,
    // confidence and reasons (made again); `number` is its Number.
    RecoveredInfo Describe(const Table& table, const RecoveredLocator& at, std::uint64_t number);

    // Whether RecoveredInfo::Reasons is filled in (on by default); a
    // consumer that shows no reasons saves their making.
    void SetReasons(bool wanted);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qelm
