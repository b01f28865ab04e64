#pragma once
// What an export says when it is done, so that a user can prove nothing was
// lost: per table the records the decoder handed over, the rows written and
// every warning (the damage the decoder met, and values a format could not
// take whole), counted by kind.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qelm {

struct DecodeAnomaly;

// Warning kinds the exports add to the decoder's anomalies.
inline constexpr std::string_view TextCutWarning = "text cut";            // longer than a cell may hold
inline constexpr std::string_view ColumnsCutWarning = "columns cut";      // more fields than a sheet has columns
// More columns than an SQLite table may have: the fields from ExportWarning's
// Field on continue in a further table, "NAME (2)", ..., keyed by the record.
inline constexpr std::string_view ColumnsContinuedWarning = "columns continued";

struct ExportWarning {
    std::string Kind;          // the anomaly's name ("long text not found", ...) or one of the above
    std::uint64_t Record = 0;  // 1-based record number; 0 for the table as a whole
    std::string Field;         // the column's name; "" for the table as a whole
    std::size_t Page = 0;      // page index and offset, for the decoder's anomalies
    std::size_t Offset = 0;
    bool HasLocation = false;
};

struct TableReport {
    std::string Name;  // UTF-8
    bool System = false;
    std::int32_t ObjectId = 0;
    std::uint64_t Pages = 0;
    std::uint64_t RecordsDecoded = 0;
    std::uint64_t RowsWritten = 0;
    std::map<std::string, std::uint64_t> WarningCounts;  // by kind
    std::vector<ExportWarning> Warnings;                  // the first MaxListedWarnings, in order met
    std::uint64_t WarningTotal() const;

    void Add(ExportWarning warning);
};

// Warnings listed one by one per table; beyond these they are only counted
// (a crafted file can hold millions).
inline constexpr std::size_t MaxListedWarnings = 1000;

struct ExportSummary {
    std::string Format;              // "sqlite", "xlsx", "csv", "json"
    std::string Output;              // OUT as given
    std::vector<std::string> Files;  // every file written, in order
    std::vector<TableReport> Tables;
    std::uint64_t Records() const;
    std::uint64_t Rows() const;
    std::uint64_t Warnings() const;
};

// The report as JSON (for --report): one object with the format, the output,
// the files, per table its counts, its warnings by kind and the listed
// warnings, and the totals.
std::string ReportJson(const ExportSummary& summary);
// The report as lines of text (for stderr): a line of totals, then a line
// per table, its name with control characters escaped.
std::string ReportText(const ExportSummary& summary);

}  // namespace qelm
