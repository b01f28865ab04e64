#pragma once
#include <cstdint>
#include <string>

#include "TestDatabase.h"

namespace qelm::testdb {

// A realistic small database: phone book, calendar and task tables with
// Cyrillic names and texts, UTF-8 and UTF-16 texts, long texts, date-times,
// NULL ints and every field with a special width.
FileImage SampleDatabase();

// Writes a large database for benchmarks: one table "bigtable" of ints,
// words, chars and varchars whose record pages fill about `bytes` bytes.
// Streams page by page, so memory stays small. Returns the record count.
std::uint64_t WriteLargeDatabase(const std::string& path, std::uint64_t bytes);

}  // namespace qelm::testdb
