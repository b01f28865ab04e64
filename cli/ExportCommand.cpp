#include "ExportCommand.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>
#include <mutex>

#include "AtomicFile.h"
#include "Cli11Parse.h"
#include "Command.h"
#include "Database.h"
#include "DatabaseExport.h"
#include "Manifest.h"
#include "SourceSet.h"
#include "SourcesExport.h"
#include "ProgressLine.h"

namespace qelm::cli {

namespace {

struct ExportArgs;
int ExportMany(const std::vector<std::string>& paths, const ExportArgs& a, const ExportOptions& options, unsigned jobs,
               Provenance& provenance);

struct ExportArgs {
    std::string format = "sqlite";
    std::vector<std::string> tables;
    bool overwrite = false;
    std::string report;
    bool bom = false;
    std::string delimiter;
    std::string caseId, examiner, note;
    bool recursive = false;
    std::string jobs;
    std::vector<std::string> files;
    std::string out;
};

// Parses with CLI11, keeping qelmdump's words for a wrong call.
ExportArgs Parse(const std::vector<std::string>& args) {
    ExportArgs a;
    CLI::App app("", "export");
    app.set_help_flag();  // qelmdump answers --help itself
    app.allow_extras();
    app.add_option("--format", a.format);
    app.add_option("--tables", a.tables)->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--overwrite", a.overwrite);
    app.add_option("--report", a.report);
    app.add_flag("--bom", a.bom);
    app.add_option("--delimiter", a.delimiter);
    app.add_option("--case", a.caseId);
    app.add_option("--examiner", a.examiner);
    app.add_option("--note", a.note);
    app.add_flag("--recursive", a.recursive);
    app.add_option("--jobs", a.jobs);
    std::vector<std::string> positional;
    app.add_option("FILE", positional)->required();
    ParseCommandLine(app, args);
    if (!app.remaining().empty() || positional.size() < 2) throw UsageError("wrong number of arguments");
    a.out = positional.back();
    positional.pop_back();
    a.files = std::move(positional);
    return a;
}

char ParseDelimiter(const std::string& text) {
    if (text == "tab" || text == "\\t") return '\t';
    if (text.size() != 1 || text[0] == '"' || text[0] == '\r' || text[0] == '\n' ||
        static_cast<unsigned char>(text[0]) >= 0x80)
        throw UsageError("the delimiter must be one ASCII character other than a quote, CR or LF, or \"tab\"");
    return text[0];
}

// Many sources: every one that can be read is exported, the others are
// reported on stderr and in the manifest, and the exit status is then 3.
int ExportMany(const std::vector<std::string>& paths, const ExportArgs& a, const ExportOptions& options, unsigned jobs,
               Provenance& provenance) {
    if (!a.report.empty()) throw UsageError("--report takes one source; the manifest reports every source");
    if (options.Format == ExportFormat::Xlsx) throw UsageError("the xlsx format takes one source");
    SourcesExportOptions many;
    many.Export = options;
    many.Jobs = jobs;
    SourcesExportSummary summary;
    {
        ProgressLine line("export");
        std::mutex shown;
        many.Progress = [&](std::size_t done, std::size_t total) {
            const std::lock_guard lock(shown);
            line.Show(done, total, "sources");
            return true;
        };
        summary = ExportSources(paths, a.out, many, provenance);
    }
    for (const std::string& path : summary.Files) std::printf("%s\n", path.c_str());
    std::uint64_t records = 0, rows = 0, warnings = 0;
    std::size_t read = 0;
    for (const ManifestSource& s : provenance.Sources) {
        if (s.Status == ManifestSource::State::Failed) std::fprintf(stderr, "qelmdump: %s\n", s.Error.c_str());
        if (s.Status == ManifestSource::State::Duplicate)
            std::fprintf(stderr, "qelmdump: \"%s\" skipped: %s\n", s.Path.c_str(), s.Error.c_str());
        read += s.Status == ManifestSource::State::Read;
        for (const TableReport& t : s.Tables) {
            records += t.RecordsDecoded;
            rows += t.RowsWritten;
            warnings += t.WarningTotal();
        }
    }
    std::fprintf(stderr, "qelmdump: exported %zu of %zu sources: %llu records decoded, %llu rows written, %llu warnings\n",
                 read, paths.size(), static_cast<unsigned long long>(records), static_cast<unsigned long long>(rows),
                 static_cast<unsigned long long>(warnings));
    return summary.Failed ? 3 : 0;
}

}  // namespace

unsigned ParseJobs(const std::string& text) {
    if (text.empty()) return 0;
    unsigned jobs = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (ec != std::errc() || end != text.data() + text.size() || jobs == 0 || jobs > 256)
        throw UsageError("--jobs takes a number from 1 to 256");
    return jobs;
}

Provenance CommandProvenance(std::string_view command, const std::vector<std::string>& args) {
    std::vector<std::string> line{"qelmdump", std::string(command)};
    line.insert(line.end(), args.begin(), args.end());
    return StartProvenance("qelmdump", QELM_VERSION_TEXT, std::move(line));
}

int RunExport(const std::vector<std::string>& args) {
    const ExportArgs a = Parse(args);
    ExportOptions options;
    const auto format = ParseExportFormat(a.format);
    if (!format) throw UsageError("unknown format \"" + a.format + "\"");
    options.Format = *format;
    if (options.Format != ExportFormat::Csv && (a.bom || !a.delimiter.empty()))
        throw UsageError(std::string("option \"") + (a.bom ? "--bom" : "--delimiter") +
                         "\" applies to the csv format only");
    if (!a.delimiter.empty()) options.Delimiter = ParseDelimiter(a.delimiter);
    options.Bom = a.bom;
    options.Overwrite = a.overwrite;
    options.Tables = TableSelection::Parse(a.tables);
    const unsigned jobs = ParseJobs(a.jobs);
    Provenance provenance = CommandProvenance("export", args);
    provenance.Case = a.caseId;
    provenance.Examiner = a.examiner;
    provenance.Note = a.note;

    const SourceSet sources = FindSources(a.files, a.recursive);
    if (sources.Paths.empty()) throw std::runtime_error("no file named " + std::string(DatabaseFileName) + " was found");
    if (sources.Many()) return ExportMany(sources.Paths, a, options, jobs, provenance);

    Database db;
    OpenDatabase(db, sources.Paths.front());
    OutputOptions reportOutput;
    reportOutput.Overwrite = a.overwrite;
    reportOutput.Database = db.Pages.Source();
    // A report that could not be written is refused before the export runs.
    if (!a.report.empty()) CheckOutputTarget(a.report, reportOutput);

    ExportSummary summary;
    {
        ProgressLine line("export");
        options.Progress = [&](const ExportProgress& p) {
            line.Show(p.Done, p.Total, std::string(p.Table));
            return true;
        };
        summary = ExportDatabaseWithManifest(db, sources.Paths.front(), a.out, options, provenance);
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
