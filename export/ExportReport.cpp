/*
 * Keeps each table's warning tally and turns an ExportSummary into the report, as JSON or as lines
 * of text. TableReport::Add counts every warning under its kind but lists only the first
 * MaxListedWarnings, and the summary's totals are summed again from its tables at each call. The
 * JSON is built by hand with fixed indentation, every string passing through AppendJsonString and
 * every count through AppendNumber.
 */
#include "ExportReport.h"

#include <charconv>

#include "ControlEscape.h"
#include "JsonString.h"

namespace qelm {

namespace {

// The largest uint64 has 20 decimal digits, so the 24-byte buffer always holds the number; the
// text is appended up to the end pointer that to_chars returns.
void AppendNumber(std::string& out, std::uint64_t v) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Appends each item of `items` through `append`, `separator` between them.
template <class Items, class Append>
void AppendJoined(std::string& out, const Items& items, std::string_view separator, Append append) {
    // The separator goes only before each item after the first, so an empty range appends nothing.
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += separator;
        first = false;
        append(item);
    }
}

}  // namespace

// Each Add raises exactly one kind's count by one, so this sum is the number of warnings added,
// listed or not.
std::uint64_t TableReport::WarningTotal() const {
    std::uint64_t n = 0;
    for (const auto& [kind, count] : WarningCounts) n += count;
    return n;
}

// The count always grows, the list only below the cap: 1500 warnings leave 1000 listed and a total
// of 1500.
void TableReport::Add(ExportWarning warning) {
    ++WarningCounts[warning.Kind];
    if (Warnings.size() < MaxListedWarnings) Warnings.push_back(std::move(warning));
}

// Records, Rows and Warnings are summed again over the tables at every call; nothing is cached.
std::uint64_t ExportSummary::Records() const {
    std::uint64_t n = 0;
    for (const TableReport& t : Tables) n += t.RecordsDecoded;
    return n;
}

std::uint64_t ExportSummary::Rows() const {
    std::uint64_t n = 0;
    for (const TableReport& t : Tables) n += t.RowsWritten;
    return n;
}

std::uint64_t ExportSummary::Warnings() const {
    std::uint64_t n = 0;
    for (const TableReport& t : Tables) n += t.WarningTotal();
    return n;
}

std::string ReportJson(const ExportSummary& s) {
    std::string out = "{\n  \"format\": ";
    AppendJsonString(out, s.Format);
    out += ",\n  \"output\": ";
    AppendJsonString(out, s.Output);
    out += ",\n  \"files\": [";
    AppendJoined(out, s.Files, ", ", [&](const std::string& file) { AppendJsonString(out, file); });
    out += "],\n  \"tables\": [";
    AppendJoined(out, s.Tables, ",", [&](const TableReport& t) {
        out += "\n    {\"name\": ";
        AppendJsonString(out, t.Name);
        out += t.System ? ", \"kind\": \"system\"" : ", \"kind\": \"user\"";
        // ObjectId is signed, so it goes through std::to_string; AppendNumber takes an unsigned
        // value and would turn a negative id into a huge number.
        out += ", \"object_id\": " + std::to_string(t.ObjectId);
        out += ", \"pages\": ";
        AppendNumber(out, t.Pages);
        out += ", \"records_decoded\": ";
        AppendNumber(out, t.RecordsDecoded);
        out += ", \"rows_written\": ";
        AppendNumber(out, t.RowsWritten);
        out += ", \"warning_count\": ";
        AppendNumber(out, t.WarningTotal());
        out += ",\n     \"warnings\": {";
        // std::map walks its keys in sorted order, so the kinds come out alphabetically and not in
        // the order met.
        AppendJoined(out, t.WarningCounts, ", ", [&](const auto& kindCount) {
            AppendJsonString(out, kindCount.first);
            out += ": ";
            AppendNumber(out, kindCount.second);
        });
        out += "},\n     \"warning_list\": [";
        AppendJoined(out, t.Warnings, ",", [&](const ExportWarning& w) {
            out += "\n       {\"kind\": ";
            AppendJsonString(out, w.Kind);
            out += ", \"record\": ";
            AppendNumber(out, w.Record);
            out += ", \"field\": ";
            AppendJsonString(out, w.Field);
            // Only warnings carrying a location get "page" and "offset"; the others leave both
            // keys out.
            if (w.HasLocation) {
                out += ", \"page\": ";
                AppendNumber(out, w.Page);
                out += ", \"offset\": ";
                AppendNumber(out, w.Offset);
            }
            out += "}";
        });
        // Listed items each start on a new line, so the closing bracket gets a line of its own; an
        // empty list stays "[]".
        out += t.Warnings.empty() ? "]" : "\n     ]";
        out += ", \"warnings_not_listed\": ";
        // For warnings added through Add, every listed one was also counted, so this is the number
        // beyond the cap.
        AppendNumber(out, t.WarningTotal() - t.Warnings.size());
        out += "}";
    });
    out += s.Tables.empty() ? "]" : "\n  ]";
    out += ",\n  \"totals\": {\"tables\": ";
    AppendNumber(out, s.Tables.size());
    out += ", \"records_decoded\": ";
    AppendNumber(out, s.Records());
    out += ", \"rows_written\": ";
    AppendNumber(out, s.Rows());
    out += ", \"warnings\": ";
    AppendNumber(out, s.Warnings());
    out += "}\n}\n";
    return out;
}

// The plural ending is dropped only for exactly 1, so 0 tables reads "0 tables".
std::string ReportText(const ExportSummary& s) {
    std::string out = "exported " + std::to_string(s.Tables.size()) + (s.Tables.size() == 1 ? " table" : " tables") +
                      " into " + std::to_string(s.Files.size()) + (s.Files.size() == 1 ? " file" : " files") + ": " +
                      std::to_string(s.Records()) + " records decoded, " + std::to_string(s.Rows()) +
                      " rows written, " + std::to_string(s.Warnings()) +
                      (s.Warnings() == 1 ? " warning\n" : " warnings\n");
    for (const TableReport& t : s.Tables) {
        // Control characters in a table's name are escaped so that one name cannot break the
        // report's lines.
        out += "  " + ControlsEscaped(t.Name) + ": " + std::to_string(t.RecordsDecoded) + " records decoded, " +
               std::to_string(t.RowsWritten) + " rows written";
        // A table without warnings gets no warnings clause at all.
        if (!t.WarningCounts.empty()) {
            out += "; warnings: ";
            AppendJoined(out, t.WarningCounts, ", ",
                         [&](const auto& kindCount) { out += std::to_string(kindCount.second) + " " + kindCount.first; });
        }
        out += '\n';
    }
    return out;
}

}  // namespace qelm
