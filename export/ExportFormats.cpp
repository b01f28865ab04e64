/*
 * Holds the table of every export format and the small adapters that fit each writer routine to
 * the common pointer types; the lookup functions only walk that table. Database formats wrap their
 * Make*Writer factory and pass on only the options it takes. Grid formats turn GridExportOptions
 * into the exporter's own options, then gather the files it wrote and the cells it cut into a
 * GridExportOutcome. ExportFormats and ExportFormatsOf give the entries in the order the table
 * lists them.
 */
#include "ExportFormats.h"

#include "CsvExport.h"
#include "DatabaseExport.h"
#include "ExcelExport.h"
#include "GridXlsxExport.h"
#include "JsonExport.h"
#include "JsonLinesExport.h"
#include "RawExport.h"
#include "SqliteExport.h"
#include "XlsxExport.h"

namespace qelm {

namespace {

// Each wrapper fits its factory to TableWriterFactory's signature; the ones whose factory takes no
// ExportOptions leave that parameter unnamed.
std::unique_ptr<TableWriter> SqliteWriter(const std::string& out, const OutputOptions& output, const ExportOptions&) {
    return MakeSqliteWriter(out, output);
}
std::unique_ptr<TableWriter> XlsxWriter(const std::string& out, const OutputOptions& output,
                                        const ExportOptions& options) {
    return MakeXlsxWriter(out, output, options.Xlsx);
}
std::unique_ptr<TableWriter> CsvWriter(const std::string& out, const OutputOptions& output,
                                       const ExportOptions& options) {
    // The csv writer gets the byte-order mark, the delimiter and formula escaping, the same three
    // settings its OwnOptions (CsvOptions) list for qelmdump.
    return MakeCsvWriter(out, output, {options.Bom, options.Delimiter, options.EscapeFormulas});
}
std::unique_ptr<TableWriter> JsonWriter(const std::string& out, const OutputOptions& output, const ExportOptions&) {
    return MakeJsonWriter(out, output);
}
std::unique_ptr<TableWriter> JsonLinesWriter(const std::string& out, const OutputOptions& output,
                                             const ExportOptions&) {
    return MakeJsonLinesWriter(out, output);
}

// An Excel 97-2003 export may write several workbooks, so Files is filled from the Steps callback:
// each WorkbookSaved step adds its path, in save order. The lambda holds `outcome` by reference,
// and both live only within this call; when the export throws, the exception passes through and
// the collected paths are dropped.
GridExportOutcome GridToXls(const GridSource& grid, const std::string& baseName, const std::string& path,
                            const GridExportOptions& options) {
    GridExportOutcome outcome;
    ExcelExportOptions excel;
    excel.Output = options.Output;
    excel.Progress = options.Progress;
    excel.Steps = [&](const ExcelExportStep& step) {
        if (step.kind == ExcelExportStep::Kind::WorkbookSaved) outcome.Files.push_back(step.path);
    };
    outcome.CutCells = ExportGridToExcel(grid, baseName, path, excel).CutCells;
    return outcome;
}

// The xlsx grid export writes one workbook, so Files is just `path` as given.
GridExportOutcome GridToXlsx(const GridSource& grid, const std::string& baseName, const std::string& path,
                             const GridExportOptions& options) {
    GridXlsxOptions xlsx;
    xlsx.Output = options.Output;
    xlsx.Progress = options.Progress;
    return {{path}, ExportGridToXlsx(grid, baseName, path, xlsx).CutCells};
}

// The qelmdump options only the csv entry takes, shown through its OwnOptions.
constexpr std::string_view CsvOptions[] = {"--bom", "--delimiter", "--escape-formulas"};

// Fields in declaration order: Name, Input, Target, Extension, DialogText, OwnOptions, Help, then
// the one routine the Input needs. Two entries are named "xlsx", but their Inputs differ, which
// keeps each name unique within one input. The grid and pages entries have no Help, as qelmdump
// has no --format for them.
constexpr ExportFormatInfo Formats[] = {
    {"sqlite", ExportInput::Database, ExportTarget::File, "sqlite", "База данных SQLite", {},
     "(default) OUT is one SQLite database: a table per table, INTEGER, TEXT or BLOB\n"
     "columns; qelm_tables and qelm_fields describe the tables and their fields.",
     SqliteWriter},
    {"xlsx", ExportInput::Database, ExportTarget::File, "xlsx", "Книга Excel", {},
     "OUT is one workbook: a worksheet per table, a header row of column names;\n"
     "date-times are Excel dates. A table longer than a worksheet's 1,048,576 rows\n"
     "continues on \"NAME (2)\"; a text over 32,767 characters is cut and counted.",
     XlsxWriter},
    {"csv", ExportInput::Database, ExportTarget::Folder, "csv", "Файлы CSV", CsvOptions,
     "OUT is a folder, made when missing, with a file NAME.csv per table: RFC 4180,\n"
     "UTF-8, CRLF line ends, a header row; NULL is an empty field, an empty text \"\",\n"
     "bytes hexadecimal. --bom starts each file with the byte-order mark that\n"
     "spreadsheet programs need to read UTF-8; --delimiter C uses C (one ASCII\n"
     "character; \"tab\" for TAB) instead of the comma. Texts are written exactly as\n"
     "stored, also those a spreadsheet program would take for a formula; for files\n"
     "that will be opened in one, --escape-formulas writes a \"'\" before each text\n"
     "(and column name) that begins with =, +, -, @, TAB or CR, so that it is shown\n"
     "as text and never run (the usual guard against CSV injection); the \"'\" is\n"
     "then part of the text for any other reader.",
     CsvWriter},
    {"json", ExportInput::Database, ExportTarget::Folder, "json", "Файлы JSON", {},
     "OUT is a folder with a file NAME.json per table: {\"table\": NAME, \"fields\":\n"
     "[{\"name\", \"type\", \"length\"}, ...], \"records\": [{COLUMN: VALUE, ...}, ...]},\n"
     "NULL as null, bytes as hexadecimal strings.",
     JsonWriter},
    {"jsonl", ExportInput::Database, ExportTarget::Folder, "jsonl", "Файлы JSON Lines", {},
     "OUT is a folder with a file NAME.jsonl per table: one JSON object per record per\n"
     "line ({COLUMN: VALUE, ...} as in json's records), LF line ends.",
     JsonLinesWriter},
    {"xls", ExportInput::Grid, ExportTarget::File, "xls", "Книга Microsoft Office Excel", {}, {}, nullptr,
     GridToXls},
    {"xlsx", ExportInput::Grid, ExportTarget::File, "xlsx", "Книга Excel", {}, {}, nullptr, GridToXlsx},
    {"raw", ExportInput::Pages, ExportTarget::File, "tbl", "Таблица", {}, {}, nullptr, nullptr, RawExportTable},
};

}  // namespace

std::span<const ExportFormatInfo> ExportFormats() { return Formats; }

// The pointers address the static table, so they stay valid for the program's whole run.
std::vector<const ExportFormatInfo*> ExportFormatsOf(ExportInput input) {
    std::vector<const ExportFormatInfo*> found;
    for (const ExportFormatInfo& f : Formats)
        if (f.Input == input) found.push_back(&f);
    return found;
}

// Only Database-input entries match, so "xlsx" finds the whole-database workbook and never the
// grid one, and "xls" or "raw" give null.
const ExportFormatInfo* ParseExportFormat(std::string_view name) {
    for (const ExportFormatInfo& f : Formats)
        if (f.Input == ExportInput::Database && f.Name == name) return &f;
    return nullptr;
}

// For the csv entry this gives its DialogText followed by " (*.csv)|*.csv".
std::string DialogFilter(const ExportFormatInfo& format) {
    const std::string mask = "*." + std::string(format.Extension);
    return std::string(format.DialogText) + " (" + mask + ")|" + mask;
}

}  // namespace qelm
