#include "ExportCommand.h"

#include <CLI/CLI.hpp>

#include <cstdio>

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
    std::string file, out;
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
    app.add_option("FILE", a.file)->required();
    app.add_option("OUT", a.out)->required();
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        const std::string what = e.what();
        const std::size_t dash = what.find("--");
        const std::string name = dash == std::string::npos ? "" : what.substr(dash, what.find_first_of(" :", dash) - dash);
        throw UsageError("option \"" + name + "\" needs a value");
    } catch (const CLI::RequiredError&) {
        throw UsageError("wrong number of arguments");
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    for (const std::string& extra : app.remaining()) {
        if (extra.size() >= 2 && extra[0] == '-')
            throw UsageError("unknown option \"" + extra.substr(0, extra.find('=')) + "\"");
    }
    if (!app.remaining().empty()) throw UsageError("wrong number of arguments");
    return a;
}

char ParseDelimiter(const std::string& text) {
    if (text == "tab" || text == "\\t") return '\t';
    if (text.size() != 1 || text[0] == '"' || text[0] == '\r' || text[0] == '\n' ||
        static_cast<unsigned char>(text[0]) >= 0x80)
        throw UsageError("the delimiter must be one ASCII character other than a quote, CR or LF, or \"tab\"");
    return text[0];
}

}  // namespace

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
        options.Progress = [&](const ExportProgress& p) {
            line.Show(p.Done, p.Total, std::string(p.Table));
            return true;
        };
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
