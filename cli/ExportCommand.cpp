/*
 * Runs the export command. Parse reads the options into an ExportArgs. RunExport then checks the
 * format and the options that belong to each format, builds the ExportOptions and a Provenance,
 * and takes one of two paths: several sources go to ExportMany, and a single source is opened and
 * exported together with its manifest. SourcesArgs holds the arguments shared with other commands
 * that take many sources, and turns them into a job count, a provenance record and the set of
 * sources found. The usage line and the help are built once from the table of database formats and
 * kept in function-local statics.
 */
#include "ExportCommand.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "Arguments.h"
#include "AtomicFile.h"
#include "Command.h"
#include "Database.h"
#include "DatabaseExport.h"
#include "Manifest.h"
#include "SourceSet.h"
#include "SourcesExport.h"
#include "ProgressLine.h"

namespace qelm::cli {

namespace {

// Option values as given. An empty string or false stands for an option that was not given, and
// CheckOwnOptions and RunExport rely on that to tell the two apart.
struct ExportArgs {
    std::string format = "sqlite";
    std::vector<std::string> tables;
    std::string report;
    bool bom = false;
    std::string delimiter;
    bool escapeFormulas = false;
    SourcesArgs sources;
};

ExportArgs Parse(const std::vector<std::string>& args) {
    ExportArgs a;
    Arguments arguments;
    arguments.Option("--format", a.format)
        .Repeated("--tables", a.tables)
        .Option("--report", a.report)
        .Flag("--bom", a.bom)
        .Option("--delimiter", a.delimiter)
        .Flag("--escape-formulas", a.escapeFormulas);
    // The shared options are registered last, so FILE... OUT are the final positionals. The whole
    // list is then parsed in one pass.
    a.sources.AddTo(arguments).Parse(args);
    return a;
}

// The word "tab" or the two characters \t give a tab. Otherwise the text must be exactly one byte
// below 0x80 other than a double quote, CR or LF: ";" gives ';', while ";;" or a byte of 0xE9
// throws a UsageError.
char ParseDelimiter(const std::string& text) {
    if (text == "tab" || text == "\\t") return '\t';
    if (text.size() != 1 || text[0] == '"' || text[0] == '\r' || text[0] == '\n' ||
        static_cast<unsigned char>(text[0]) >= 0x80)
        throw UsageError("the delimiter must be one ASCII character other than a quote, CR or LF, or \"tab\"");
    return text[0];
}

// The formats that take `option` among their own, as "csv" or "csv and tsv".
std::string FormatsTaking(std::string_view option) {
    // Keeps the table's order of formats and collects each one whose OwnOptions lists `option`.
    std::vector<std::string_view> names;
    for (const ExportFormatInfo* f : ExportFormatsOf(ExportInput::Database))
        for (std::string_view o : f->OwnOptions)
            if (o == option) names.push_back(f->Name);
    std::string text;
    // Joins the names as English: {csv} gives "csv", {csv, tsv} gives "csv and tsv", and {csv,
    // tsv, json} gives "csv, tsv and json".
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
    return text + (names.size() == 1 ? " format" : " formats");
}

// Refuses an option given that is the own option of formats other than `format`.
void CheckOwnOptions(const ExportFormatInfo& format, std::initializer_list<std::pair<std::string_view, bool>> given) {
    // Each pair is an option name and whether it was given. Options that were not given are never
    // checked, so defaults pass with any format.
    for (const auto& [option, isGiven] : given) {
        if (!isGiven) continue;
        bool takes = false;
        for (std::string_view o : format.OwnOptions) takes = takes || o == option;
        // For example, if only csv listed --bom, then --bom with sqlite is refused with: option
        // "--bom" applies to the csv format only.
        if (!takes)
            throw UsageError("option \"" + std::string(option) + "\" applies to the " + FormatsTaking(option) + " only");
    }
}

std::string MakeUsage() {
    std::string formats;
    // Joins the names with "|", for example "sqlite|csv", to fill the --format alternatives.
    for (const ExportFormatInfo* f : ExportFormatsOf(ExportInput::Database))
        formats += (formats.empty() ? "" : "|") + std::string(f->Name);
    return "export [--format " + formats +
           "] [--tables all|user|NAME...] [--overwrite] [--report FILE] [--bom] [--delimiter C] [--escape-formulas]"
           " [--recovered] [--case ID] [--examiner NAME] [--note TEXT] [--recursive] [--jobs N] FILE... OUT";
}

// Each format's description under its name, in a column of its own.
std::string FormatsHelp() {
    // Pads "  NAME" to 10 characters. "  sqlite" (8 characters) gets two spaces, while a name too
    // long for the column still gets one, through size + 1.
    constexpr std::size_t Column = 10;
    std::string text;
    for (const ExportFormatInfo* f : ExportFormatsOf(ExportInput::Database)) {
        std::string line = "  " + std::string(f->Name);
        line.resize(std::max(Column, line.size() + 1), ' ');
        std::string_view help = f->Help;
        // Writes one output line per '\n'-separated line of Help. The name goes on the first line
        // only, and later lines are indented to the column.
        while (!help.empty()) {
            const std::size_t end = help.find('\n');
            text += line;
            text += help.substr(0, end);
            text += '\n';
            // The last piece has no '\n', so npos empties `help` and ends the loop. A trailing
            // '\n' also leaves an empty rest.
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
            line.assign(Column, ' ');
        }
    }
    return text;
}

// Many sources: every one that can be read is exported, the others are
// reported on stderr and in the manifest, and the exit status is then 3.
int ExportMany(const std::vector<std::string>& paths, const ExportArgs& a, const ExportOptions& options, unsigned jobs,
               Provenance& provenance) {
    // One report file cannot hold several sources, so --report is refused here.
    if (!a.report.empty()) throw UsageError("--report takes one source; the manifest reports every source");
    // Only sqlite and the folder formats accept several sources. Any other format is refused
    // before anything is read.
    if (!IsFolderFormat(options.Format) && options.Format != "sqlite")
        throw UsageError("the " + options.Format + " format takes one source");
    SourcesExportOptions many;
    many.Export = options;
    many.Jobs = jobs;
    SourcesExportSummary summary;
    {
        ProgressLine line("export");
        many.Progress = line.SourcesSink();
        summary = ExportSources(paths, a.sources.out, many, provenance);
    }
    PrintWrittenFiles(summary.Files);
    PrintSourceProblems(provenance);
    std::uint64_t records = 0, rows = 0, warnings = 0;
    std::size_t read = 0;
    // `read` adds 1 for each source in the Read state. The record, row and warning counts are
    // summed over every table of every source.
    for (const ManifestSource& s : provenance.Sources) {
        read += s.Status == ManifestSource::State::Read;
        for (const TableReport& t : s.Tables) {
            records += t.RecordsDecoded;
            rows += t.RowsWritten;
            warnings += t.WarningTotal();
        }
    }
    // Prints, for example, "exported 2 of 3 sources". The second figure is the count of paths
    // found, not the count read.
    std::fprintf(stderr, "qelmdump: exported %zu of %zu sources: %llu records decoded, %llu rows written, %llu warnings\n",
                 read, paths.size(), static_cast<unsigned long long>(records), static_cast<unsigned long long>(rows),
                 static_cast<unsigned long long>(warnings));
    // Status 3 when any source failed, even though the others were written.
    return summary.Failed ? 3 : 0;
}

}  // namespace

// Returns `arguments` so that the caller can chain Parse. FILE is repeatable and OUT takes the
// last positional.
Arguments& SourcesArgs::AddTo(Arguments& arguments) {
    return arguments.Flag("--overwrite", overwrite)
        .Flag("--recovered", recovered)
        .Option("--case", caseId)
        .Option("--examiner", examiner)
        .Option("--note", note)
        .Flag("--recursive", recursive)
        .Option("--jobs", jobs)
        .Several("FILE", files)
        .Positional("OUT", out);
}

// 0 means --jobs was not given. "8" gives 8. "0", "300", "-1", "4x" and overflowing text all
// throw, through the errc or the end-pointer check.
unsigned SourcesArgs::Jobs() const {
    if (jobs.empty()) return 0;
    unsigned n = 0;
    const auto [end, ec] = std::from_chars(jobs.data(), jobs.data() + jobs.size(), n);
    if (ec != std::errc() || end != jobs.data() + jobs.size() || n == 0 || n > 256)
        throw UsageError("--jobs takes a number from 1 to 256");
    return n;
}

// The recorded command line is "qelmdump", the command name, then the arguments exactly as given.
Provenance SourcesArgs::MakeProvenance(std::string_view command, const std::vector<std::string>& args) const {
    std::vector<std::string> line{"qelmdump", std::string(command)};
    line.insert(line.end(), args.begin(), args.end());
    // The version comes from the QELM_VERSION_TEXT macro.
    Provenance provenance = StartProvenance("qelmdump", QELM_VERSION_TEXT, std::move(line));
    provenance.Case = caseId;
    provenance.Examiner = examiner;
    provenance.Note = note;
    return provenance;
}

// Finding no source throws a runtime_error rather than a UsageError, so main exits with status 1,
// not 2.
SourceSet SourcesArgs::Sources() const {
    SourceSet sources = FindSources(files, recursive);
    if (sources.Paths.empty()) throw std::runtime_error("no file named " + std::string(DatabaseFileName) + " was found");
    return sources;
}

std::string_view ExportUsage() {
    // Built on first call, after the format table can be read, and reused afterwards.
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
        "printed on stdout, one per line, control characters and backslashes escaped (\\n, \\x1B,\n"
        "\\\\). Progress goes to stderr when it is a terminal.\n"
        "\n"
        "Every export writes a manifest: OUT.manifest.json beside a file, manifest.json inside a\n"
        "folder. It names the tool and its version, the command line, the start and end (UTC),\n"
        "the machine, --case, --examiner and --note when given, each source (path as given,\n"
        "size, modification time, SHA-256 of the bytes read), per source and table the records\n"
        "and rows and warnings, and every file written with its size and SHA-256. The sqlite\n"
        "format also holds it in its tables qelm_provenance (key, value) and qelm_sources.\n"
        "\n"
        "Many sources: several FILEs, or a folder (searched for files named qelm_data.00, its\n"
        "subfolders too with --recursive). Each source gets a short id, the first 12 hex digits\n"
        "of its SHA-256. sqlite writes one database: tables of the same name are one table with\n"
        "the union of their columns (a column whose type differs is declared without one) and\n"
        "a column \"source\"; qelm_sources lists the sources. The folder formats write\n"
        "OUT/table=NAME/source=ID/part.EXT, the layout engines that read folders of files take\n"
        "as it is; xlsx takes one source. --jobs N reads N sources at once (default: one per\n"
        "processor). A source that cannot be read is reported on stderr and in the manifest,\n"
        "the others are exported, and the exit status is 3; the same bytes given twice are\n"
        "exported once. The output is built beside OUT and put into place whole (with\n"
        "--overwrite, in exchange for the folder or file there).\n";
    return help;
}

// The checks run before anything is opened. An unknown format, a misplaced option, bad --jobs text
// or bad --tables text is refused before the file search.
int RunExport(const std::vector<std::string>& args) {
    const ExportArgs a = Parse(args);
    ExportOptions options;
    const auto format = ParseExportFormat(a.format);
    if (!format) throw UsageError("unknown format \"" + a.format + "\"");
    options.Format = a.format;
    // Ownership is checked before ParseDelimiter. So --delimiter with a format that does not take
    // it reports the option, not the delimiter's syntax.
    CheckOwnOptions(*format,
                    {{"--bom", a.bom}, {"--delimiter", !a.delimiter.empty()}, {"--escape-formulas", a.escapeFormulas}});
    if (!a.delimiter.empty()) options.Delimiter = ParseDelimiter(a.delimiter);
    options.Bom = a.bom;
    options.EscapeFormulas = a.escapeFormulas;
    options.Overwrite = a.sources.overwrite;
    options.Recovered = a.sources.recovered;
    options.Tables = TableSelection::Parse(a.tables);
    const unsigned jobs = a.sources.Jobs();
    Provenance provenance = a.sources.MakeProvenance("export", args);

    const SourceSet sources = a.sources.Sources();
    // Several paths take the many-source path. Otherwise the single path is front().
    if (sources.Many()) return ExportMany(sources.Paths, a, options, jobs, provenance);

    Database db;
    OpenDatabase(db, sources.Paths.front());
    OutputOptions reportOutput;
    reportOutput.Overwrite = a.sources.overwrite;
    // Gives the output checks the database's own source, so that the report target can be checked
    // against it.
    reportOutput.Database = db.Pages.Source();
    // A report that could not be written is refused before the export runs.
    if (!a.report.empty()) CheckOutputTarget(a.report, reportOutput);

    ExportSummary summary;
    {
        ProgressLine line("export");
        options.Progress = line.Sink();
        summary = ExportDatabaseWithManifest(db, sources.Paths.front(), a.sources.out, options, provenance);
    }
    PrintWrittenFiles(summary.Files);
    // The written files go to stdout first, then the text report goes to stderr.
    std::fprintf(stderr, "qelmdump: %s", ReportText(summary).c_str());
    if (!a.report.empty()) {
        // Written only after a successful export. AtomicFile writes the report and puts it in
        // place only at Commit.
        AtomicFile report(a.report, reportOutput);
        report.Write(ReportJson(summary));
        report.Commit();
    }
    // Warnings about damaged data do not change the status: success is 0.
    return 0;
}

}  // namespace qelm::cli
