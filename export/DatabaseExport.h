#pragma once
// Exports the tables of an open database into one of today's formats: an
// SQLite database or an xlsx workbook (one file), or a folder of csv or json
// files (one per table). The records go one at a time from the decoder into
// the file; damage the decoder meets is written as it decodes and reported,
// never a reason to stop. Every file appears whole or not at all, the
// database is never an output, and an existing file is replaced only when
// allowed. Used by qelmdump's `export` and by the window.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ExportCancelled.h"
#include "ExportReport.h"
#include "TableSelection.h"
#include "XlsxExport.h"

namespace qelm {

struct Database;

enum class ExportFormat { Sqlite, Xlsx, Csv, Json, Jsonl };
// Whether the format writes a folder (a file per table) rather than one file.
bool IsFolderFormat(ExportFormat format);
std::optional<ExportFormat> ParseExportFormat(std::string_view name);
std::string_view ExportFormatName(ExportFormat format);

struct ExportProgress {
    std::uint64_t Done = 0;   // records written so far, all tables
    std::uint64_t Total = 0;  // records of all the tables chosen
    std::string_view Table;   // the table being written (UTF-8)
};
// Called at each table's start and every few thousand records; returns
// false to cancel the export.
using ExportProgressSink = std::function<bool(const ExportProgress&)>;

struct ExportOptions {
    ExportFormat Format = ExportFormat::Sqlite;
    TableSelection Tables;
    bool Overwrite = false;  // replace files that exist
    bool Bom = false;        // csv: the UTF-8 byte-order mark
    char Delimiter = ',';    // csv
    XlsxOptions Xlsx;
    ExportProgressSink Progress;
    // Who ran the export and from what: the SQLite export keeps it in its
    // tables qelm_provenance and qelm_sources. None when null.
    const struct Provenance* Provenance = nullptr;
};

// Writes the chosen tables of `db` to `out` (a file for sqlite and xlsx, a
// folder for csv and json). Throws the user-facing message on a refusal or
// a failure, having removed whatever it had begun.
ExportSummary ExportDatabase(const Database& db, const std::string& out, const ExportOptions& options);

// The same, then its manifest (see Manifest.h) beside or inside `out`, for
// the database loaded from `sourcePath`; the manifest's path ends the
// summary's files. `provenance` gains the source and its tables' counts.
ExportSummary ExportDatabaseWithManifest(const Database& db, const std::string& sourcePath, const std::string& out,
                                         ExportOptions options, struct Provenance& provenance);

}  // namespace qelm
