#pragma once
// Databases with deleted records, made the ways a phone leaves them, with
// the truth kept beside each file:
// - slack past the count: a page's count lowered, its last records left;
// - a stale copy: a record in the middle deleted, the ones after it moved
//   down a slot, the last slot still holding a copy of a live record;
// - emptied pages: a record page's count set to 0;
// - dropped pages: a record page's object number changed to one no
//   directory entry names;
// and what must never be taken for a deleted record: slots zeroed, slots of
// random bytes, slots half overwritten (with zeros or random bytes), stale
// copies, and pages of random bytes.
//
// Records are never moved by a deletion except by the move-down, so a
// deleted record lies at the same offset in the file before the deletions,
// where it was live: its true values are that live record's.
#include <cstdint>
#include <string>
#include <vector>

#include "TestDatabase.h"

namespace qelm::testdb {

struct RecoveryTruth {
    struct Entry {
        std::string kind;    // deleted: "slack", "emptied page", "dropped page"; noise: "stale copy", "zeros",
                             // "random", "half overwritten", "random page"
        std::string table;   // the table (Windows-1251 name); empty for a random page
        std::uint64_t offset = 0;  // the slot's first byte in the file
    };
    std::vector<Entry> deleted;  // whole deleted records, to be found
    std::vector<Entry> noise;    // slots that hold no deleted record

    // One line per entry: "deleted|noise TAB kind TAB table TAB offset".
    std::string Text() const;
    void Save(const std::string& path) const;
};

struct DeletedDatabase {
    FileImage before;  // every record live
    FileImage after;   // the same file after the deletions
    RecoveryTruth truth;
};

struct DeletionOptions {
    std::uint32_t seed = 1;
    std::size_t recordsPerTable = 240;
};

// Phone tables (contacts, phone lines, calls, calendar, tasks, notes,
// groups) with realistic values, then deleted from in every way above.
DeletedDatabase MakeDeletedDatabase(const DeletionOptions& options);

}  // namespace qelm::testdb
