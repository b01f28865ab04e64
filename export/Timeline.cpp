/*
 * Builds one timeline from several sources: every date-time value in every table becomes an event
 * line, in CSV or JSON lines, keyed by its UTC moment. ReadSources runs a job per source through
 * SourceEvents, which fills a buffer and spills it to the shared EventSorter whenever it reaches
 * the sorter's budget. After all sources are read, the sorter's merge streams the lines in key
 * order into the output, behind the header, and a manifest follows. The summary totals are updated
 * under a mutex.
 */
#include "Timeline.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "BufferedFile.h"
#include "CsvExport.h"
#include "Database.h"
#include "DateTimeText.h"
#include "EventSorter.h"
#include "ExportProgress.h"
#include "JsonString.h"
#include "SourceSet.h"
#include "SourcesExport.h"
#include "TableSchema.h"
#include "RecordRecovery.h"
#include "TypedRecord.h"

namespace qelm {

namespace {

// 1700-01-01T00:00:00 and 10000-01-01T00:00:00, in seconds since 1970.
constexpr std::int64_t FirstSecond = -8520336000;
constexpr std::int64_t EndSecond = 253402300800;

// Columns match the order Line writes them; a trailing tz_assumed column is added when the zone
// was assumed.
constexpr std::string_view CsvHeader =
    "datetime,timestamp,timestamp_desc,message,table,field,record,record_offset,record_origin,source,source_sha256";

// What every event of a source says the same way.
struct SourceText {
    // EventWriter holds this by reference, so it must outlive the writer.
    std::string Id, Sha256;
};

class EventWriter {
public:
    EventWriter(const TimelineOptions& options, const SourceText& source) : options_(options), source_(source) {}

    // The line of one event (its end included).
    void Line(std::string& out, std::int64_t wallSeconds, std::int64_t micros, std::int64_t utc, int offset,
              std::string_view table, std::string_view field, std::string_view message, std::uint64_t record,
              std::uint64_t recordOffset, bool recovered) const {
        std::string datetime;
        AppendIsoMoment(datetime, wallSeconds, micros);
        AppendOffset(datetime, offset);
        // The timestamp is in UTC microseconds: utc 1 and micros 250 give "1000250".
        const std::string timestamp = std::to_string(utc * 1000000 + micros);
        const std::string_view desc = TimestampDescription(field);
        const std::string number = std::to_string(record);
        const std::string offsetText = std::to_string(recordOffset);
        if (options_.Format == TimelineFormat::Csv) {
            // These seven fields go through AppendCsvText; the offset, origin, source id and hash
            // are appended as they are.
            for (std::string_view text : {std::string_view(datetime), std::string_view(timestamp), desc, message, table, field,
                                          std::string_view(number)}) {
                AppendCsvText(out, text);
                out += ',';
            }
            out += offsetText;
            out += recovered ? ",recovered," : ",live,";
            out += source_.Id;
            out += ',';
            out += source_.Sha256;
            // This column appears only when the header has it, so every row stays as wide as the
            // header.
            if (options_.ZoneAssumed) out += ",true";
            out += "\r\n";
            return;
        }
        // JSON lines end with a lone newline where CSV rows end with CRLF; the numeric fields go
        // unquoted.
        out += "{\"datetime\": \"" + datetime + "\", \"timestamp\": " + timestamp + ", \"timestamp_desc\": ";
        AppendJsonString(out, desc);
        out += ", \"message\": ";
        AppendJsonString(out, message);
        out += ", \"table\": ";
        AppendJsonString(out, table);
        out += ", \"field\": ";
        AppendJsonString(out, field);
        out += ", \"record\": " + number + ", \"record_offset\": " + offsetText +
               ", \"record_origin\": \"" + (recovered ? "recovered" : "live") + "\", \"source\": \"" +
               source_.Id + "\", \"source_sha256\": \"" + source_.Sha256 + "\"";
        if (options_.ZoneAssumed) out += ", \"tz_assumed\": true";
        out += "}\n";
    }

private:
    const TimelineOptions& options_;
    const SourceText& source_;
};

// The events of one source into the job's buffer, spilling it when full.
void SourceEvents(const Database& db, std::uint32_t sourceIndex, const SourceText& text, const TimelineOptions& options,
                  EventSorter& sorter, EventBuffer& buffer, std::vector<TableReport>& tables, std::uint64_t& events,
                  std::uint64_t& outOfRange, const std::function<bool()>& stopped) {
    EventWriter writer(options, text);
    // Deleted records found again, when asked for: after each table's live ones.
    std::unique_ptr<RecordRecovery> recovery;
    if (options.Recovered) recovery = std::make_unique<RecordRecovery>(db);
    std::uint64_t sequence = 0;
    std::string message, line;
    for (const Table& table : db.Tables) {
        const TableSchema schema = MakeTableSchema(db, table);
        TableReport& report = tables.emplace_back();
        report.Name = schema.Name;
        report.System = schema.System;
        report.ObjectId = schema.ObjectId;
        report.Pages = schema.Pages;
        bool any = false;
        // Tables without a date-time column make no events, so recordEvents returns at once for
        // them.
        for (const ExportColumn& c : schema.Fields) any = any || c.Kind == ColumnKind::DateTime;
        // One record's events: its texts make the message, each date-time an event.
        const auto recordEvents = [&](const TypedRecord& record, bool recovered) {
            if (!any) return;
            message.assign(schema.Name);
            message += ':';
            bool first = true;
            for (const FieldValue& v : record.Fields) {
                if (v.Type != ValueType::Text || v.Text.empty()) continue;
                // Non-empty text fields join after the table name: table "cal" with texts "Lunch"
                // and "Room 2" gives "cal: Lunch — Room 2".
                message += first ? " " : " \u2014 ";
                message += v.Text;
                first = false;
            }
            for (std::size_t f = 0; f < record.Fields.size(); ++f) {
                const FieldValue& v = record.Fields[f];
                if (v.Type != ValueType::DateTime) continue;
                // The stored value's bits above the low 16 are the wall-clock seconds; the whole
                // value goes to StoredMicroseconds below.
                const std::int64_t wall = v.Integer >> 16;
                // Moments outside the range become a table warning and an out-of-range count, not
                // an event.
                if (wall < FirstSecond || wall >= EndSecond) {
                    report.Add({std::string(OutOfTimelineWarning), record.Number, schema.Fields[f].Name, 0, 0, false});
                    ++outOfRange;
                    continue;
                }
                const std::int64_t micros = StoredMicroseconds(v.Integer);
                // The wall time is read as the zone's local time; the written datetime is the UTC
                // moment shifted by the offset in force then.
                const std::int64_t utc = options.Zone.ToUtc(wall);
                const int offset = options.Zone.OffsetAt(utc);
                line.clear();
                writer.Line(line, utc + offset, micros, utc, offset, schema.Name, schema.Fields[f].FieldName, message,
                            record.Number, record.Offset, recovered);
                // The sort key is the UTC microsecond, then the source's index, then a sequence
                // counting this source's events.
                buffer.Add({utc * 1000000 + micros, sourceIndex, sequence++}, line);
                ++report.RowsWritten;
                ++events;
                // Spilling at the sorter's budget caps what each job holds in memory.
                if (buffer.Bytes() >= sorter.Budget()) sorter.Spill(buffer);
            }
        };
        DecodeTypedRecords(
            db, table,
            [&](const TypedRecord& record) {
                ++report.RecordsDecoded;
                // Checking for a stop only every 4096 records keeps the call rare; a stop throws
                // ExportCancelled out of the decode.
                if ((report.RecordsDecoded & 4095) == 0 && stopped()) throw ExportCancelled();
                recordEvents(record, false);
            },
            [&](const DecodeAnomaly& a) { ReportAnomaly(report, schema, a); });
        // Recovered records become events after the table's live ones, and they count as events
        // but not as decoded records.
        if (recovery)
            recovery->ForEach(table, [&](const TypedRecord& record, const RecoveredInfo&) { recordEvents(record, true); });
    }
}

}  // namespace

std::string_view TimestampDescription(std::string_view field) {
    static const std::unordered_map<std::string_view, std::string_view> names = {
        {"s_startdatetime", "Start Time"},
        {"s_expirydatetime", "Expiration Time"},
        {"s_alarmdatetime", "Alarm Time"},
    };
    const auto found = names.find(field);
    // A field without a description gives its own name back.
    return found == names.end() ? field : found->second;
}

TimelineSummary WriteTimeline(const std::vector<std::string>& paths, const std::string& out,
                              const TimelineOptions& options, Provenance& provenance) {
    OutputOptions output;
    output.Overwrite = options.Overwrite;
    // Refused before anything is read: an output that exists, or a source.
    CheckOutputTarget(out, output);
    StagingFolder scratch(out);
    const unsigned jobs = JobCount(options.Jobs, paths.size());
    // The sort budget is split among the jobs, but never below one byte each.
    EventSorter sorter(scratch.Path(), std::max<std::size_t>(options.SortBudget / jobs, 1));
    std::mutex mutex;  // guards the summary
    TimelineSummary summary;
    const std::vector<FileIdentity> identities = ReadSources(
        paths, jobs, provenance, options.Progress,
        [&](const Database& db, std::size_t i, ManifestSource& source, const std::function<bool()>& stopped) {
            const SourceText text{source.Id(), source.Sha256()};
            EventBuffer buffer;
            std::uint64_t events = 0, outOfRange = 0;
            SourceEvents(db, static_cast<std::uint32_t>(i), text, options, sorter, buffer, source.Tables, events,
                         outOfRange, stopped);
            // Table warnings are dropped once the events are made, so the manifest keeps each
            // table's counts without the per-record warnings.
            for (TableReport& t : source.Tables) t.Warnings.clear();
            sorter.Keep(std::move(buffer));
            const std::lock_guard lock(mutex);
            summary.Events += events;
            summary.OutOfRange += outOfRange;
        });
    summary.Runs = sorter.Runs();
    // One source that cannot be read is an error, as for any command: no output.
    if (paths.size() == 1 && provenance.Sources.front().Status == ManifestSource::State::Failed)
        throw std::runtime_error(provenance.Sources.front().Error);

    // The output may not be any of the sources, whatever path leads there.
    for (const FileIdentity& id : identities) {
        output.Database = id;
        CheckOutputTarget(out, output);
    }
    {
        BufferedFile file(out, output);
        if (options.Format == TimelineFormat::Csv) {
            file.Append(CsvHeader);
            file.Append(options.ZoneAssumed ? ",tz_assumed\r\n" : "\r\n");
        }
        sorter.Merge([&](std::string_view line) { file.Append(line); });
        file.Commit();
    }
    summary.Files.push_back(out);
    const std::string manifest = ManifestPath(out, false);
    // The manifest is checked without any source identity.
    output.Database = {};
    WriteManifest(manifest, provenance, options.Format == TimelineFormat::Csv ? "timeline csv" : "timeline jsonl", out,
                  {out}, output);
    summary.Files.push_back(manifest);
    // Failed counts the sources whose state is Failed, each comparison adding 0 or 1.
    for (const ManifestSource& s : provenance.Sources) summary.Failed += s.Status == ManifestSource::State::Failed;
    return summary;
}

}  // namespace qelm
