#pragma once
// Exports the tables of an open database into one of the whole-database
// formats of ExportFormats.h: one file (an SQLite database, an xlsx
// workbook) or a folder of files, one per table (csv, json). The records go
// one at a time from the decoder into the file; damage the decoder meets is written as it decodes and reported,
// never a reason to stop. Every file appears whole or not at all, the
// database is never an output, and an existing file is replaced only when
// allowed. Used by qelmdump's `export` and by the window.
#include <string>

#include "ExportFormats.h"
#include "ExportProgress.h"
#include "ExportReport.h"
#include "TableSelection.h"
#include "XlsxExport.h"

namespace qelm {

struct Database;

struct ExportOptions {
    std::string Format = "sqlite";  // a whole-database format's name (ExportFormats.h)
    TableSelection Tables;
    bool Overwrite = false;  // replace files that exist
    bool Bom = false;        // csv: the UTF-8 byte-order mark
    char Delimiter = ',';    // csv
    bool EscapeFormulas = false;  // csv: see CsvOptions
    XlsxOptions Xlsx;
    // Each table's deleted records found again follow its live ones, with
    // the columns record_origin, confidence and recovery_method.
    bool Recovered = false;
    // Told at each table's start (its name the step) and every few thousand
    // records of the records written of all the tables chosen.
    ExportProgressSink Progress;
    // Who ran the export and from what: the SQLite export keeps it in its
    // tables qelm_provenance and qelm_sources. None when null.
    const struct Provenance* Provenance = nullptr;
};

// Writes the chosen tables of `db` to `out` (a file or a folder, as the
// format's target). Throws the user-facing message on a refusal or
// a failure, having removed whatever it had begun.
ExportSummary ExportDatabase(const Database& db, const std::string& out, const ExportOptions& options);

// The same, then its manifest (see Manifest.h) beside or inside `out`, for
// the database loaded from `sourcePath`; the manifest's path ends the
// summary's files. `provenance` gains the source and its tables' counts.
ExportSummary ExportDatabaseWithManifest(const Database& db, const std::string& sourcePath, const std::string& out,
                                         ExportOptions options, struct Provenance& provenance);

// Whether the whole-database format `name` writes a folder.
bool IsFolderFormat(std::string_view name);

}  // namespace qelm
