/*
 * Runs the check command. It opens the file and streams each anomaly from CheckHealth straight to
 * standard output, either as a text line or as a JSON array item. It then counts the recoverable
 * deleted records per table and closes with the counts. The JSON is written by hand in pieces, so
 * commas and brackets depend on `first`, which the callback clears after each anomaly. The
 * progress line has to end before any count is written. The exit status depends only on the health
 * counts, never on what is recoverable.
 */
#include "CheckCommand.h"

#include <cstdio>
#include <optional>
#include <string>

#include "AnsiText.h"
#include "Arguments.h"
#include "Command.h"
#include "ControlEscape.h"
#include "Database.h"
#include "HealthCheck.h"
#include "JsonString.h"
#include "Output.h"
#include "ProgressLine.h"
#include "RecordRecovery.h"

namespace qelm::cli {

namespace {

// Appends utf8 as a quoted JSON string, controls escaped in JSON's numbered form, and writes it in
// a single Put.
void PutJsonString(Output& out, std::string_view utf8) {
    std::string text;
    AppendJsonString(text, utf8, JsonControls::Numbered);
    out.Put(text);
}

// Names from the file are Windows-1251 text; they go out as UTF-8 (in a
// line of text, with their control characters escaped).
std::string TableName(const HealthAnomaly& a) { return AnsiToUtf8(a.Table->Name()); }
// Called only when a.Field holds a value, as an index into the table's fields.
std::string FieldName(const HealthAnomaly& a) { return AnsiToUtf8(a.Table->Fields[*a.Field].Name()); }

// Joins the parts that are present in a fixed order: page with offset, table, record, field, then
// ": " and the kind's name, then the detail. For example, page 4 offset 12 in table 2 "x" at
// record 7 gives `page 4 offset 12, table 2 "x", record 7: KIND`.
void PutText(Output& out, const HealthAnomaly& a) {
    std::string line;
    if (a.Page) {
        line += "page " + std::to_string(*a.Page);
        // The offset is only shown alongside a page.
        if (a.Offset) line += " offset " + std::to_string(*a.Offset);
    }
    if (a.Table) {
        // Adds ", " only when a page part comes first.
        line += line.empty() ? "" : ", ";
        line += "table " + std::to_string(a.TableIndex) + " \"" + ControlsEscaped(TableName(a)) + "\"";
    }
    // A record number of 0 is treated as absent.
    if (a.Record) line += ", record " + std::to_string(a.Record);
    if (a.Field) line += ", field " + std::to_string(*a.Field) + " \"" + ControlsEscaped(FieldName(a)) + "\"";
    // Adds ": " only if some location was written, so a file-level anomaly is just its kind name.
    line += line.empty() ? "" : ": ";
    line += HealthKindName(a.Kind);
    if (!a.Detail.empty()) line += " (" + ControlsEscaped(AnsiToUtf8(a.Detail)) + ")";
    line += '\n';
    out.Put(line);
}

// `first` picks whether a comma comes before the object. The caller opens and closes the array.
void PutJson(Output& out, const HealthAnomaly& a, bool first) {
    out.Put(first ? "\n  {\"kind\": " : ",\n  {\"kind\": ");
    PutJsonString(out, HealthKindKey(a.Kind));
    out.Put(", \"what\": ");
    PutJsonString(out, HealthKindName(a.Kind));
    if (a.Page) out.Put(", \"page\": " + std::to_string(*a.Page));
    if (a.Offset) out.Put(", \"offset\": " + std::to_string(*a.Offset));
    if (a.Table) {
        out.Put(", \"table_index\": " + std::to_string(a.TableIndex) + ", \"table\": ");
        PutJsonString(out, TableName(a));
    }
    if (a.Record) out.Put(", \"record\": " + std::to_string(a.Record));
    if (a.Field) {
        out.Put(", \"field_index\": " + std::to_string(*a.Field) + ", \"field\": ");
        PutJsonString(out, FieldName(a));
    }
    if (!a.Detail.empty()) {
        out.Put(", \"detail\": ");
        PutJsonString(out, AnsiToUtf8(a.Detail));
    }
    out.Put('}');
}

}  // namespace

int RunCheck(const std::vector<std::string>& args) {
    std::string format = "text", file;
    Arguments().Option("--format", format).Positional("FILE", file).Parse(args);
    // The format is checked after Arguments has parsed it, as a usage error of its own.
    if (format != "text" && format != "json") throw UsageError("unknown format \"" + format + "\"");
    const bool json = format == "json";

    Database db;
    OpenDatabase(db, file);
    Output& out = StandardOutput();
    if (json) {
        // The object and the "anomalies" array are opened before any anomaly arrives from
        // CheckHealth.
        out.Put("{\"pages\": " + std::to_string(db.Pages.size()) + ", \"tables\": " + std::to_string(db.Tables.size()) +
                ", \"anomalies\": [");
    }
    bool first = true;
    // Held in an optional so that reset() can end the line at a chosen point.
    std::optional<ProgressLine> line(std::in_place, "check");
    const HealthCounts counts = CheckHealth(
        db,
        [&](const HealthAnomaly& anomaly) {
            if (json) PutJson(out, anomaly, first);
            else PutText(out, anomaly);
            first = false;
        },
        [&](std::size_t table) {
            // `table` is a zero-based index, shown one-based: index 0 of 5 reads "table 1 of 5".
            line->Show(table + 1, db.Tables.size(),
                       "table " + std::to_string(table + 1) + " of " + std::to_string(db.Tables.size()));
        });
    line.reset();  // the line ends before the counts

    // The deleted records that can be found again, per table that has any.
    std::vector<std::pair<const Table*, RecoveryCounts>> recoverable;
    {
        // The block ends the recovery object's life before any output is written.
        RecordRecovery recovery(db);
        for (const Table& t : db.Tables) {
            const RecoveryCounts c = recovery.Count(t);
            // Tables with nothing recoverable are left out of both formats.
            if (c.Total() != 0) recoverable.emplace_back(&t, c);
        }
    }
    // A lambda, so the text is only built when the text format needs it.
    const auto recoverableText = [&] {
        std::string text = "recoverable deleted records:\n";
        for (const auto& [t, c] : recoverable)
            text += "  " + ControlsEscaped(AnsiToUtf8(t->Name())) + ": " + std::to_string(c.High) + " high, " +
                    std::to_string(c.Medium) + " medium, " + std::to_string(c.Low) + " low\n";
        return text;
    };

    if (json) {
        // If no anomaly was written, the array closes right after its bracket, giving "[]".
        out.Put(first ? "],\n \"counts\": {" : "\n ],\n \"counts\": {");
        // Every kind is listed, zeros included, in enum order from 0 to HealthKindCount - 1.
        for (std::size_t k = 0; k < HealthKindCount; ++k) {
            out.Put(k == 0 ? "" : ", ");
            PutJsonString(out, HealthKindKey(static_cast<HealthKind>(k)));
            out.Put(": " + std::to_string(counts.ByKind[k]));
        }
        out.Put("},\n \"total\": " + std::to_string(counts.Total) + ", \"sound\": " + (counts.Sound() ? "true" : "false") +
                ",\n \"recoverable\": [");
        for (std::size_t i = 0; i < recoverable.size(); ++i) {
            const auto& [t, c] = recoverable[i];
            out.Put(i == 0 ? "\n  {\"table\": " : ",\n  {\"table\": ");
            PutJsonString(out, AnsiToUtf8(t->Name()));
            out.Put(", \"high\": " + std::to_string(c.High) + ", \"medium\": " + std::to_string(c.Medium) +
                    ", \"low\": " + std::to_string(c.Low) + "}");
        }
        out.Put(recoverable.empty() ? "]}\n" : "\n ]}\n");
    } else if (counts.Sound()) {
        out.Put("sound: " + std::to_string(db.Pages.size()) + " pages, " + std::to_string(db.Tables.size()) +
                " tables, no anomaly\n");
    } else {
        out.Put("\ncounts:\n");
        // In text form, only the kinds that occurred are listed.
        for (std::size_t k = 0; k < HealthKindCount; ++k)
            if (counts.ByKind[k] != 0)
                out.Put("  " + std::string(HealthKindName(static_cast<HealthKind>(k))) + ": " +
                        std::to_string(counts.ByKind[k]) + '\n');
        out.Put(std::to_string(counts.Total) + " anomalies in " + std::to_string(db.Pages.size()) + " pages, " +
                std::to_string(db.Tables.size()) + " tables\n");
    }
    // Recoverable records are printed in text form whether the file is sound or not.
    if (!json && !recoverable.empty()) out.Put(recoverableText());
    // Recoverable records never change the status.
    return counts.Sound() ? 0 : AnomaliesFoundStatus;
}

}  // namespace qelm::cli
