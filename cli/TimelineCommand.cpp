/*
 * Runs the timeline command. It parses the options into TimelineOptions, resolves the zone and the
 * sort budget, and writes the timeline through WriteTimeline under a progress line. It then
 * reports the written files, source problems, event counts and per-table out-of-range counts on
 * stderr. The exit status is 3 when any source failed.
 */
#include "TimelineCommand.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Arguments.h"
#include "Command.h"
#include "ControlEscape.h"
#include "ExportCommand.h"
#include "ProgressLine.h"
#include "SourceSet.h"
#include "Timeline.h"

namespace qelm::cli {

namespace {

struct TimelineArgs {
    std::string format = "csv";
    std::string tz;
    std::string sortMemory;
    SourcesArgs sources;
};

TimelineArgs Parse(const std::vector<std::string>& args) {
    TimelineArgs a;
    Arguments arguments;
    arguments.Option("--format", a.format).Option("--tz", a.tz).Option("--sort-memory", a.sortMemory);
    a.sources.AddTo(arguments).Parse(args);
    return a;
}

// The zone named by --tz. A zone of the database becomes the process's own,
// set here on the main thread before any job reads it.
TimeZone ZoneOf(const std::string& text) {
    // An offset such as +03:00 is tried first and leaves TZ alone. A name is checked against the
    // zone database before TZ is set to it with a leading colon.
    if (const auto fixed = TimeZone::ParseOffset(text)) return *fixed;
    if (!TimeZone::KnownZoneName(text))
        throw UsageError("unknown time zone \"" + text + "\" (a name such as Europe/Moscow, or an offset such as +03:00)");
    ::setenv("TZ", (":" + text).c_str(), 1);
    ::tzset();
    return TimeZone::Process();
}

// --sort-memory MB: a whole number of megabytes, or a number of bytes with
// the suffix "B" (small budgets make the merge of runs easy to try).
std::size_t SortMemory(const std::string& text) {
    // No option means 64 MB: 64 << 20 = 67108864 bytes.
    if (text.empty()) return std::size_t{64} << 20;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    const std::string unit = end ? end : "";
    // Rejects input with no digits, zero, any suffix but B, and values above 2^40. For example,
    // "16" gives 16 << 20 = 16777216 bytes and "4096B" gives 4096 bytes, while "16MB" or "0"
    // throw.
    if (end == text.c_str() || v == 0 || (unit != "" && unit != "B") || v > (1ull << 40))
        throw UsageError("--sort-memory takes a number of megabytes (or of bytes with a B after it)");
    return unit == "B" ? static_cast<std::size_t>(v) : static_cast<std::size_t>(v) << 20;
}

}  // namespace

int RunTimeline(const std::vector<std::string>& args) {
    const TimelineArgs a = Parse(args);
    TimelineOptions options;
    if (a.format == "csv") options.Format = TimelineFormat::Csv;
    else if (a.format == "jsonl") options.Format = TimelineFormat::Jsonl;
    else throw UsageError("unknown format \"" + a.format + "\"");
    // Without --tz the defaults of TimelineOptions stand.
    if (!a.tz.empty()) {
        options.Zone = ZoneOf(a.tz);
        options.ZoneAssumed = false;
    }
    options.Overwrite = a.sources.overwrite;
    options.Recovered = a.sources.recovered;
    options.Jobs = a.sources.Jobs();
    options.SortBudget = SortMemory(a.sortMemory);
    Provenance provenance = a.sources.MakeProvenance("timeline", args);

    const SourceSet sources = a.sources.Sources();
    TimelineSummary summary;
    {
        ProgressLine line("timeline");
        options.Progress = line.SourcesSink();
        summary = WriteTimeline(sources.Paths, a.sources.out, options, provenance);
    }
    PrintWrittenFiles(summary.Files);
    PrintSourceProblems(provenance);
    // The number of sources read is the paths found minus those that failed.
    std::fprintf(stderr, "qelmdump: timeline of %zu of %zu sources: %llu events, %llu date-times outside 1700-9999 left out\n",
                 sources.Paths.size() - summary.Failed, sources.Paths.size(),
                 static_cast<unsigned long long>(summary.Events), static_cast<unsigned long long>(summary.OutOfRange));
    // Only tables that counted OutOfTimelineWarning get a line, with the path and table name
    // escaped for the terminal.
    for (const ManifestSource& s : provenance.Sources)
        for (const TableReport& t : s.Tables)
            if (const auto found = t.WarningCounts.find(std::string(OutOfTimelineWarning)); found != t.WarningCounts.end())
                std::fprintf(stderr, "  %s: %s: %llu left out\n", ControlsEscaped(s.Path).c_str(),
                             ControlsEscaped(t.Name).c_str(),
                             static_cast<unsigned long long>(found->second));
    // A failed source gives exit status 3 even though the timeline of the others was written.
    return summary.Failed ? 3 : 0;
}

}  // namespace qelm::cli
