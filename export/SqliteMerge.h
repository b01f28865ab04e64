#pragma once
// The many-source SQLite export's last step: the databases exported from
// each source, one by one, copied into one. Tables of the same name become
// one table: its columns the union by name (compared as SQLite compares
// names), in the order first met; a column whose declared type differs
// between sources is declared without one, so that SQLite keeps every value
// as it was stored (an INTEGER stays an integer beside TEXT). A column
// "source" (made unique against the table's own) holds each row's source id.
#include <string>
#include <vector>

#include "AtomicFile.h"

namespace qelm {

struct Provenance;

struct SqlitePart {
    std::string Source;  // the source's short id
    std::string Path;    // its exported database
};

// Writes `out` whole from `parts` (in order) and the provenance tables.
void MergeSqliteParts(const std::vector<SqlitePart>& parts, const std::string& out, const OutputOptions& output,
                      const Provenance& provenance);

}  // namespace qelm
