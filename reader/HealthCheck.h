#pragma once
// The health report of a database file: everything in it that the reader has
// to step around, each with where it is. The record-level damage comes from
// the record decoder's own anomaly hook while it walks every table, so the
// report and the grid always agree on what is damaged; the file-level and
// catalog-level checks look at the page list, the directory and the catalog.
// Anomalies are handed over one at a time as they are found: nothing is
// gathered, however damaged the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qelm {

struct Database;
struct Table;

enum class HealthKind : std::uint8_t {
    // The file and the directory.
    NoDirectory,                // no page of the directory object: not a database of this kind
    TrailingBytes,              // bytes after the last whole page
    PageWithoutEntry,           // a page whose object no directory entry names (not a record page: that is a dropped page)
    EntryWithoutPage,           // a directory entry (of no catalog table) whose object has no page
    DuplicateEntryName,         // a directory entry whose name an earlier entry has: its pages are never read
    CatalogTableWithoutPages,   // "systables" or "sysfields" named by the directory, without a page
    // The catalog.
    TableNotInDirectory,        // a table whose name the directory lacks: it takes the pages of object 0
    SharedTableNumber,          // a table whose number an earlier table already has
    CatalogWithoutFields,       // tables listed, but not one field row in the whole catalog
    TableWithoutFields,         // a table (not a catalog table) without a field row
    UnknownTypeCode,            // a field whose type code the reader does not know (nor 5, raw bytes): shown as raw bytes
    NegativeFieldLength,        // a field's length is negative
    InconsistentFieldLength,    // a byte, word, int or date-time field whose length is not the bytes it takes
    StrideNotPositive,          // DataSize + 12 is 0 or less
    RecordsOverlap,             // a record's fields take more than the stride, on a page of two records or more
    // The records, as the decoder meets them.
    FieldCut,                   // a field's bytes run past its page's end
    RecordCut,                  // a record's trailer runs past its page's end (or follows a cut field)
    RecordCountBeyondPage,      // a page claims records that would start past its end
    LongTextNotFound,           // a long-text reference no page answers
    LongTextCut,                // a long text's bytes run past its page's end
    VarTextTooLong,             // a varchar length byte beyond its data area
    TextNotUtf8,                // a varchar whose bytes are not well-formed UTF-8
    DateOutOfRange,             // a date-time outside the years 0001-9999
};
inline constexpr std::size_t HealthKindCount = static_cast<std::size_t>(HealthKind::DateOutOfRange) + 1;

// "trailing bytes", "page without directory entry", ... (for people);
// "trailing_bytes", "page_without_entry", ... (for programs).
std::string_view HealthKindName(HealthKind kind);
std::string_view HealthKindKey(HealthKind kind);

// One anomaly and where it is; the parts that do not apply are left out.
struct HealthAnomaly {
    explicit HealthAnomaly(HealthKind kind) : Kind(kind) {}

    HealthKind Kind;
    std::optional<std::size_t> Page;    // index in the page list
    std::optional<std::size_t> Offset;  // byte offset within that page
    const qelm::Table* Table = nullptr; // the catalog's table
    std::size_t TableIndex = 0;         // its index in the catalog (when Table is set)
    std::uint64_t Record = 0;           // 1-based record number in the table; 0: none
    std::optional<std::size_t> Field;   // field index in the table
    std::string Detail;                 // what was found, in words ("1234 bytes", "object 77")
};
using HealthSink = std::function<void(const HealthAnomaly&)>;

struct HealthCounts {
    std::array<std::uint64_t, HealthKindCount> ByKind{};
    std::uint64_t Total = 0;
    bool Sound() const { return Total == 0; }
    std::uint64_t Of(HealthKind kind) const { return ByKind[static_cast<std::size_t>(kind)]; }
};

// What a file is, by its counts: sound; damaged (the reader steps around
// something); or not a database of this kind at all (it has no directory:
// an empty file, random bytes, another kind of file).
enum class HealthVerdict : std::uint8_t { Sound, Damaged, NotADatabase };
HealthVerdict VerdictOf(const HealthCounts& counts);

// Checks the whole database, calling `sink` once per anomaly in this order:
// the file and the directory, the catalog, then table by table in catalog
// order its fields, its stride and its records. `progress`, when given, is
// called before each table with its index. A file without a directory is
// reported as such (NoDirectory) and nothing more is looked at: its pages
// and catalog would only repeat that it is not such a database.
HealthCounts CheckHealth(const Database& db, const HealthSink& sink,
                         const std::function<void(std::size_t table)>& progress = {});

// The same without walking the records: the file, the directory, the
// catalog and each table's fields and stride. Its cost follows the pages
// and the catalog, not the records; the window runs it when a file opens.
HealthCounts CheckStructure(const Database& db, const HealthSink& sink);

}  // namespace qelm
