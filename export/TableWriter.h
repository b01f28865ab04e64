#pragma once
// One export format: takes the tables one after another, each as its schema
// and then its records as the decoder hands them over.
#include <string>
#include <vector>

#include "ExportReport.h"
#include "TableSchema.h"
#include "TypedRecord.h"

namespace qelm {

struct Provenance;

class TableWriter {
public:
    virtual ~TableWriter() = default;
    // Every table that will follow, before the first: a writer checks and
    // claims its files here, so a refusal comes before anything is written.
    virtual void Start(const std::vector<TableSchema>& tables) = 0;
    // The next table; `report` lives until EndTable and takes the writer's
    // warnings and its rows written.
    virtual void BeginTable(const TableSchema& table, TableReport& report) = 0;
    virtual void WriteRecord(const TypedRecord& record) = 0;
    // The table is over; its report holds the decoder's counts too.
    virtual void EndTable() = 0;
    // Who ran the export and from what, before Finish, for a format that
    // keeps it inside its output (SQLite); the others have the manifest.
    virtual void Describe(const Provenance&) {}
    // Every table is written: the files go into place.
    virtual void Finish() = 0;
    // The files put into place, in order.
    virtual std::vector<std::string> Files() const = 0;
};

}  // namespace qelm
