#pragma once
// Every export format, one entry each: its name, whether it writes a file
// or a folder, what it reads, the save dialog's type and extension, the
// text qelmdump's help gives it, and the routine that writes it. qelmdump's
// usage and its --format, the window's save dialogs and ParseExportFormat
// all read this table; a new format is its writer, its test and one entry.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "AtomicFile.h"
#include "ExportProgress.h"
#include "GridSource.h"
#include "TableWriter.h"

namespace qelm {

struct Database;
struct ExportOptions;  // DatabaseExport.h

// What a format reads: every table of the database, record by record as
// typed values (ExportDatabase); the grid, every cell as the window shows
// it; or a table's pages as they are in the file.
enum class ExportInput { Database, Grid, Pages };
// What it writes: one file, or a folder with a file per table.
enum class ExportTarget { File, Folder };

// A grid format's options and what it did.
struct GridExportOptions {
    // Where the files may go (never over the database being read).
    OutputOptions Output;
    // Told of the rows read; its false cancels the export.
    ExportProgressSink Progress;
};
struct GridExportOutcome {
    std::vector<std::string> Files;  // the files written, in order
    std::uint64_t CutCells = 0;      // cells cut to a cell's 32767 characters
};

// The routine of each kind of format. `out` is a file or a folder path;
// `baseName` (Windows-1251) names a grid's worksheets; `tableName`
// (Windows-1251) the table whose pages are written.
using TableWriterFactory = std::unique_ptr<TableWriter> (*)(const std::string& out, const OutputOptions& output,
                                                             const ExportOptions& options);
using GridExporter = GridExportOutcome (*)(const GridSource& grid, const std::string& baseName,
                                           const std::string& path, const GridExportOptions& options);
using PagesExporter = void (*)(const Database& db, const std::string& tableName, const std::string& path,
                               const ExportProgressSink& progress, OutputOptions output);

struct ExportFormatInfo {
    // qelmdump's --format NAME, the report's "format"; unique among the
    // formats of one input.
    std::string_view Name;
    ExportInput Input;
    ExportTarget Target;
    // The file's extension, without the dot (of each table's file, for a folder).
    std::string_view Extension;
    // The save dialog's name of the file type (UTF-8, as the window shows it).
    std::string_view DialogText;
    // The qelmdump export options that only this format takes (beside the
    // ones every format takes).
    std::span<const std::string_view> OwnOptions;
    // qelmdump export --help's description, lines joined by "\n" (none for
    // the formats that export has no --format for).
    std::string_view Help;
    TableWriterFactory MakeWriter = nullptr;  // Input Database
    GridExporter ExportGrid = nullptr;        // Input Grid
    PagesExporter ExportPages = nullptr;      // Input Pages
};

// Every format, in the order usage texts and dialogs list them.
std::span<const ExportFormatInfo> ExportFormats();
// The formats that read `input`, in order.
std::vector<const ExportFormatInfo*> ExportFormatsOf(ExportInput input);
// The whole-database format named `name`; none when there is no such one.
const ExportFormatInfo* ParseExportFormat(std::string_view name);

// The save dialog's filter of `format`: "TEXT (*.EXT)|*.EXT".
std::string DialogFilter(const ExportFormatInfo& format);

}  // namespace qelm
