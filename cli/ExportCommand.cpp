#include "ExportCommand.h"

#include <algorithm>
#include <cstdio>

#include "Arguments.h"
#include "AtomicFile.h"
#include "Command.h"
#include "Database.h"
#include "DatabaseExport.h"
#include "ProgressLine.h"

namespace qelm::cli {

namespace {

struct ExportArgs {
    std::string format = "sqlite";
    std::vector<std::string> tables;
    bool overwrite = false;
    std::string report;
    bool bom = false;
    std::string delimiter;
    bool escapeFormulas = false;
    bool recovered = false;
    std::string file, out;
};

ExportArgs Parse(const std::vector<std::string>& args) {
    ExportArgs a;
    Arguments()
        .Option("--format", a.format)
        .Repeated("--tables", a.tables)
        .Flag("--overwrite", a.overwrite)
        .Option("--report", a.report)
        .Flag("--bom", a.bom)
        .Option("--delimiter", a.delimiter)
        .Flag("--escape-formulas", a.escapeFormulas)
        .Flag("--recovered", a.recovered)
        .Positional("FILE", a.file)
        .Positional("OUT", a.out)
        .Parse(args);
    return a;
}

char ParseDelimiter(const std::string& text) {
    if (text == "tab" || text == "\\t") return '\t';
    if (text.size() != 1 || text[0] == '"' || text[0] == '\r' || text[0] == '\n' ||
        static_cast<unsigned char>(text[0]) >= 0x80)
        throw UsageError("the delimiter must be one ASCII character other than a quote, CR or LF, or \"tab\"");
    return text[0];
}

// The formats that take `option` among their own, as "csv" or "csv and tsv".
std::string FormatsTaking(std::string_view option) {
    std::vector<std::string_view> names;
    for (const ExportFormatInfo* f : ExportFormatsOf(ExportInput::Database))
        for (std::string_view o : f->OwnOptions)
            if (o == option) names.push_back(f->Name);
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
    return text + (names.size() == 1 ? " format" : " formats");
}

// Refuses an option given that is the own option of formats other than `format`.
void CheckOwnOptions(const ExportFormatInfo& format, std::initializer_list<std::pair<std::string_view, bool>> given) {
    for (const auto& [option, isGiven] : given) {
        if (!isGiven) continue;
        bool takes = false;
        for (std::string_view o : format.OwnOptions) takes = takes || o == option;
        if (!takes)
            throw UsageError("option \"" + std::string(option) + "\" applies to the " + FormatsTaking(option) + " only");
    }
}

std::string MakeUsage() {
    std::string formats;
    for (const ExportFormatInfo* f : ExportFormatsOf(ExportInput::Database))
        formats += (formats.empty() ? "" : "|") + std::string(f->Name);
    return "export [--format " + formats +
           "] [--tables all|user|NAME...] [--overwrite] [--report FILE] [--bom] [--delimiter C] [--escape-formulas] "
           "[--recovered] FILE OUT";
}

// Each format's description under its name, in a column of its own.
std::string FormatsHelp() {
    constexpr std::size_t Column = 10;
    std::string text;
    for (const ExportFormatInfo* f : ExportFormatsOf(ExportInput::Database)) {
        std::string line = "  " + std::string(f->Name);
        line.resize(std::max(Column, line.size() + 1), ' ');
        std::string_view help = f->Help;
        while (!help.empty()) {
            const std::size_t end = help.find('\n');
            text += line;
            text += help.substr(0, end);
            text += '\n';
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
            line.assign(Column, ' ');
        }
    }
    return text;
}

}  // namespace

std::string_view ExportUsage() {
    static const std::string usage = MakeUsage();
    return usage;
}

std::string_view ExportHelp() {
    static const std::string help =
        "Exports the tables of FILE, every record of each, with typed values: numbers as numbers,\n"
        "texts in full Unicode (UTF-8), date-times as ISO 8601 moments to the microsecond\n"
        "(YYYY-MM-DDTHH:MM:SS[.ffffff], no time zone), raw fields and the record trailer as bytes.\n"
        "Every table gets a column per field (a repeated field name takes a suffix _2, _3, ...),\n"
        "then \"unk_data\" (the 12-byte trailer), \"record\" (the record's number in the grid) and\n"
        "\"record_offset\" (the byte offset of the record's first byte in FILE, its locator).\n"
        "\n"
        "--recovered adds each table's deleted records found again (see \"recover\") after its\n"
        "live ones, with their values decoded by the same rules, and the columns\n"
        "\"record_origin\" (live or recovered), \"confidence\" (high, medium or low) and\n"
        "\"recovery_method\" (slack, emptied page or dropped page); both are empty for live\n"
        "rows, and a recovered row's \"record\" is empty.\n"
        "\n"
        "Formats:\n" +
        FormatsHelp() +
        "File names are made from table names: characters no file system takes become \"_\", and\n"
        "names that would meet (also regardless of case) take \" (2)\", ...\n"
        "\n"
        "--tables all (default) takes every table, user those whose names do not begin with\n"
        "\"sys\"; otherwise each --tables NAME names one table (exactly, case included).\n"
        "Every file is written under a temporary name beside it and renamed when whole. OUT (and\n"
        "any file in the OUT folder) that exists is refused unless --overwrite is given; the\n"
        "database file itself is always refused. A failed export leaves nothing behind.\n"
        "With --overwrite an existing OUT folder (csv, json) is replaced whole: the new export\n"
        "is built in a temporary folder beside it and exchanged with it only when complete, so\n"
        "an interrupted export leaves the old folder as it was, never a mix of two exports. Such\n"
        "a folder may hold only files with the format's extension (an earlier export); any\n"
        "other entry refuses the export.\n"
        "\n"
        "Damaged data is exported as the decoder reads it and reported, never a reason to stop.\n"
        "The report goes to stderr at the end: per table the records decoded, the rows written\n"
        "and the warnings by kind; --report FILE also writes it as JSON, each warning listed\n"
        "(up to 1000 per table) with its record, field, page and offset. The files written are\n"
        "printed on stdout, one per line. Progress goes to stderr when it is a terminal.\n";
    return help;
}

int RunExport(const std::vector<std::string>& args) {
    const ExportArgs a = Parse(args);
    ExportOptions options;
    const auto format = ParseExportFormat(a.format);
    if (!format) throw UsageError("unknown format \"" + a.format + "\"");
    options.Format = a.format;
    CheckOwnOptions(*format,
                    {{"--bom", a.bom}, {"--delimiter", !a.delimiter.empty()}, {"--escape-formulas", a.escapeFormulas}});
    if (!a.delimiter.empty()) options.Delimiter = ParseDelimiter(a.delimiter);
    options.Bom = a.bom;
    options.EscapeFormulas = a.escapeFormulas;
    options.Overwrite = a.overwrite;
    options.Recovered = a.recovered;
    options.Tables = TableSelection::Parse(a.tables);

    Database db;
    OpenDatabase(db, a.file);
    OutputOptions reportOutput;
    reportOutput.Overwrite = a.overwrite;
    reportOutput.Database = db.Pages.Source();
    // A report that could not be written is refused before the export runs.
    if (!a.report.empty()) CheckOutputTarget(a.report, reportOutput);

    ExportSummary summary;
    {
        ProgressLine line("export");
        options.Progress = line.Sink();
        summary = ExportDatabase(db, a.out, options);
    }
    for (const std::string& path : summary.Files) std::printf("%s\n", path.c_str());
    std::fprintf(stderr, "qelmdump: %s", ReportText(summary).c_str());
    if (!a.report.empty()) {
        AtomicFile report(a.report, reportOutput);
        report.Write(ReportJson(summary));
        report.Commit();
    }
    return 0;
}

}  // namespace qelm::cli
