// The evidence an examiner keeps: the manifest of every export (its hashes
// recomputed by python3's hashlib), the provenance tables of the SQLite
// export, many sources in one run (the folder layout read back per folder,
// the merged database, an unreadable source reported with exit 3), and the
// timeline read back by python3's csv and json modules.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuiltExecutables.h"
#include "Process.h"
#include "SampleDatabase.h"
#include "TestDatabase.h"
#include "TestSupport.h"

namespace {

using qelm::exporttest::RunPython;
using qelm::exporttest::SplitEscapedLine;
using qelm::testdb::DatabaseBuilder;
using qelm::testdb::Record;
using qelm::testsupport::RunProgram;
using qelm::testsupport::RunResult;
using qelm::testsupport::ScratchDir;

RunResult Qelmdump(const ScratchDir& ws, std::vector<std::string> args) {
    args.insert(args.begin(), QelmdumpPath);
    return RunProgram(ws, std::move(args));
}

std::vector<std::vector<std::string>> Lines(const RunResult& r) {
    std::vector<std::vector<std::string>> lines;
    std::size_t from = 0;
    for (std::size_t nl; (nl = r.out.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(SplitEscapedLine(r.out.substr(from, nl - from)));
    return lines;
}

// Checks every output the manifest names against the bytes on the disk and
// every source against its file; prints "ok" lines or the mismatches.
const char* CheckManifest = R"PY(
import hashlib, json, os
manifest_path = sys.argv[1]
m = json.load(open(manifest_path, encoding='utf-8'))
base = os.path.dirname(manifest_path)
def sha(path):
    return hashlib.sha256(open(path, 'rb').read()).hexdigest()
for o in m['outputs']:
    p = os.path.join(base, o['name'])
    print(esc('output'), esc(o['name']), esc(o['size'] == os.path.getsize(p)), esc(o['sha256'] == sha(p)), sep='\t')
for s in m['sources']:
    if s['status'] == 'read':
        print(esc('source'), esc(s['path']), esc(s['size'] == os.path.getsize(s['path'])), esc(s['sha256'] == sha(s['path'])),
              esc(s['id'] == s['sha256'][:12]), esc(sum(t['rows_written'] for t in s['tables'])), sep='\t')
    else:
        print(esc('source'), esc(s['path']), esc(s['status']), esc(s['error']), sep='\t')
print(esc('tool'), esc(m['tool']), esc(m['command_line'][1]), esc(m.get('case', '')), esc(m.get('examiner', '')), sep='\t')
)PY";

TEST(ExportManifest, EveryHashIsRightForFilesAndFolders) {
    ScratchDir ws;
    const std::string db = ws.File("qelm_data.00");
    qelm::testdb::SampleDatabase().Save(db);
    for (const std::string format : {"sqlite", "csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const std::string out = ws.File("out-" + format);
        const RunResult r = Qelmdump(ws, {"export", "--format", format, "--case", "K-17", "--examiner", "Иванов", db, out});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string manifest = format == "sqlite" ? out + ".manifest.json" : out + "/manifest.json";
        const RunResult check = RunPython(ws, "manifest.py", CheckManifest, {manifest});
        ASSERT_EQ(check.status, 0) << check.err;
        const auto lines = Lines(check);
        std::size_t outputs = 0;
        for (const auto& line : lines) {
            if (line[0] == "output") {
                ++outputs;
                EXPECT_EQ(line[2], "True") << line[1];
                EXPECT_EQ(line[3], "True") << line[1];
            } else if (line[0] == "source") {
                EXPECT_EQ(line[2], "True");
                EXPECT_EQ(line[3], "True");
                EXPECT_EQ(line[4], "True");
                EXPECT_EQ(line[5], "18");  // the sample's records
            } else {
                EXPECT_EQ(line, (std::vector<std::string>{"tool", "qelmdump", "export", "K-17", "Иванов"}));
            }
        }
        EXPECT_EQ(outputs, format == "sqlite" ? 1u : 9u);
    }
    // The SQLite export holds the same facts.
    const RunResult rows = RunPython(ws, "provenance.py", R"PY(
import sqlite3
c = sqlite3.connect(sys.argv[1])
for k, v in c.execute('SELECT key, value FROM qelm_provenance ORDER BY rowid'): print(esc(k), esc(v), sep='\t')
for row in c.execute('SELECT source, path, status, size, sha256 FROM qelm_sources'): print(*map(esc, row), sep='\t')
)PY", {ws.File("out-sqlite")});
    ASSERT_EQ(rows.status, 0) << rows.err;
    const auto lines = Lines(rows);
    ASSERT_GE(lines.size(), 8u) << rows.out;
    EXPECT_EQ(lines[0], (std::vector<std::string>{"tool", "qelmdump"}));
    EXPECT_EQ(lines[2][0], "command_line");
    EXPECT_NE(lines[2][1].find("\"--case\", \"K-17\""), std::string::npos) << lines[2][1];
    const auto& source = lines.back();
    EXPECT_EQ(source[1], db);
    EXPECT_EQ(source[2], "read");
    EXPECT_EQ(source[4].substr(0, 12), source[0]);
}

// Two phones (one with a table the other lacks, and a column of another
// type), a missing file: the layout per folder, the merged database.
TEST(ManySources, LayoutPerFolderMergedDatabaseAndExit3) {
    ScratchDir ws;
    std::filesystem::create_directories(ws.File("case/a"));
    std::filesystem::create_directories(ws.File("case/b/deep"));
    qelm::testdb::SampleDatabase().Save(ws.File("case/a/qelm_data.00"));
    DatabaseBuilder b;
    auto& t = b.AddTable("calendar", 40, {{"subject", qelm::testdb::Int, 4}, {"extra", qelm::testdb::Char, 8}});
    for (std::uint32_t i = 1; i <= 3; ++i) b.AddRecord(t, Record().Int(i).Char("x", 8).Raw(std::string(12, '\0')));
    b.Build().Save(ws.File("case/b/deep/qelm_data.00"));

    for (const std::string format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const RunResult r = Qelmdump(ws, {"export", "--format", format, "--recursive", "--jobs", "2", ws.File("case"),
                                          ws.File("missing.00"), ws.File("out-" + format)});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("missing.00"), std::string::npos) << r.err;
        // Read back per folder: the rows of each table=/source= folder
        // against the manifest's count for that source and table.
        const RunResult back = RunPython(ws, "layout.py", R"PY(
import csv, json, os
root, fmt = sys.argv[1], sys.argv[2]
m = json.load(open(os.path.join(root, 'manifest.json'), encoding='utf-8'))
expected = {(s['id'], t['name']): t['rows_written'] for s in m['sources'] if s['status'] == 'read' for t in s['tables']}
for s in m['sources']:
    if s['status'] != 'read': print(esc('failed'), esc(s['path']), sep='\t')
seen = 0
for table in sorted(os.listdir(root)):
    if not table.startswith('table='): continue
    for source in sorted(os.listdir(os.path.join(root, table))):
        path = os.path.join(root, table, source, 'part.' + fmt)
        with open(path, encoding='utf-8', newline='') as f:
            rows = list(csv.DictReader(f)) if fmt == 'csv' else [json.loads(l) for l in f]
        offsets = {int(r['record_offset']) for r in rows}
        key = (source[len('source='):], table[len('table='):])
        print(esc('part'), esc(key[1]), esc(len(rows) == expected[key]), esc(len(offsets) == len(rows)), sep='\t')
        seen += 1
print(esc('parts'), esc(seen), esc(sum(1 for k, v in expected.items())), sep='\t')
)PY", {ws.File("out-" + format), format});
        ASSERT_EQ(back.status, 0) << back.err;
        std::size_t parts = 0;
        for (const auto& line : Lines(back)) {
            if (line[0] == "part") {
                ++parts;
                EXPECT_EQ(line[2], "True") << line[1];
                EXPECT_EQ(line[3], "True") << line[1];
            } else if (line[0] == "failed") {
                EXPECT_EQ(line[1], ws.File("missing.00"));
            } else {
                EXPECT_EQ(line[1], line[2]);  // every table of every source has its folder
            }
        }
        EXPECT_EQ(parts, 12u);  // the sample's 9 tables; the second phone's systables, sysfields and calendar
    }

    // Again over the same folders: an earlier export (its manifest too) is
    // replaced whole; a folder holding anything else is refused as it is.
    EXPECT_EQ(Qelmdump(ws, {"export", "--format", "csv", "--recursive", "--overwrite", ws.File("case"), ws.File("out-csv")}).status, 0);
    const std::string single = ws.File("single");
    ASSERT_EQ(Qelmdump(ws, {"export", "--format", "csv", ws.File("case/a/qelm_data.00"), single}).status, 0);
    EXPECT_EQ(Qelmdump(ws, {"export", "--format", "csv", "--overwrite", ws.File("case/a/qelm_data.00"), single}).status, 0);
    qelm::testsupport::WriteAll(ws.File("out-jsonl/notes.txt"), "mine");
    const RunResult refused = Qelmdump(ws, {"export", "--format", "jsonl", "--recursive", "--overwrite", ws.File("case"),
                                            ws.File("out-jsonl")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("which is not a file of an earlier export"), std::string::npos) << refused.err;
    EXPECT_TRUE(std::filesystem::exists(ws.File("out-jsonl/notes.txt")));
    EXPECT_TRUE(std::filesystem::exists(ws.File("out-jsonl/manifest.json")));

    const RunResult r = Qelmdump(ws, {"export", "--recursive", ws.File("case"), ws.File("all.sqlite")});
    ASSERT_EQ(r.status, 0) << r.err;
    const RunResult merged = RunPython(ws, "merged.py", R"PY(
import sqlite3
c = sqlite3.connect(sys.argv[1])
print(esc('columns'), *[esc(r[1] + ':' + r[2]) for r in c.execute("PRAGMA table_info('calendar')")], sep='\t')
for row in c.execute('SELECT source, count(*), count(DISTINCT record_offset), typeof(min(subject)), typeof(max(subject)) FROM calendar GROUP BY source ORDER BY 2'):
    print(esc('rows'), *map(esc, row), sep='\t')
print(esc('sources'), esc(c.execute('SELECT count(*) FROM qelm_sources').fetchone()[0]), sep='\t')
)PY", {ws.File("all.sqlite")});
    ASSERT_EQ(merged.status, 0) << merged.err;
    const auto lines = Lines(merged);
    ASSERT_EQ(lines.size(), 4u) << merged.out;
    // subject is TEXT in the sample and INTEGER in the second phone: no type,
    // each value its own; "extra" joins at the end; then "source".
    EXPECT_EQ(lines[0], (std::vector<std::string>{"columns", "subject:", "s_startdatetime:TEXT", "s_expirydatetime:TEXT",
                                                  "v_alarmbeforeunit:INTEGER", "location:TEXT", "flags:BLOB",
                                                  "unk_data:BLOB", "record:INTEGER", "record_offset:INTEGER",
                                                  "extra:TEXT", "source:TEXT"}));
    EXPECT_EQ(lines[1][2], "3");
    EXPECT_EQ(lines[1][3], "3");
    EXPECT_EQ(lines[1][4], "integer");
    EXPECT_EQ(lines[2][2], "4");
    EXPECT_EQ(lines[2][4], "text");
    EXPECT_NE(lines[1][1], lines[2][1]);
    EXPECT_EQ(lines[3], (std::vector<std::string>{"sources", "2"}));
}

// Wall-clock seconds since 1970 of a civil time, as the phone stores them.
std::int64_t Stored(int y, int mo, int d, int h, int mi) {
    const std::int64_t yy = y - (mo <= 2);
    const std::int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    const std::int64_t yoe = yy - era * 400;
    const std::int64_t doy = (153 * (mo > 2 ? mo - 3 : mo + 9) + 2) / 5 + d - 1;
    const std::int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    return (days * 86400 + h * 3600 + mi * 60) * 65536;
}

TEST(Timeline, SortedWithTheZonesOffsetAtEachMomentReadByPython) {
    ScratchDir ws;
    DatabaseBuilder b;
    auto& t = b.AddTable("calendar", 40, {{"subject", qelm::testdb::Char, 16}, {"s_startdatetime", qelm::testdb::DateTime, 8},
                                          {"s_alarmdatetime", qelm::testdb::DateTime, 8}});
    struct Event {
        const char* subject;
        std::int64_t start;
    };
    // Out of order on purpose; Berlin's clocks go forward on 2024-03-31 at
    // 02:00 and back on 2024-10-27 at 03:00.
    const Event events[] = {
        {"autumn-again", Stored(2024, 10, 27, 2, 30)},  // occurs twice: the first, +02:00
        {"spring-before", Stored(2024, 3, 31, 1, 30)},  // +01:00
        {"autumn-after", Stored(2024, 10, 27, 3, 30)},  // +01:00
        {"spring-after", Stored(2024, 3, 31, 3, 30)},   // +02:00
        {"too-old", Stored(1650, 1, 1, 0, 0)},          // left out
    };
    for (const Event& e : events)
        b.AddRecord(t, Record().Char(e.subject, 16).DateTime(e.start).DateTime(e.start - 600 * 65536).Raw(std::string(12, '\0')));
    const std::string db = ws.File("db.00");
    b.Build().Save(db);

    const char* read = R"PY(
import csv, json, datetime
path, fmt = sys.argv[1], sys.argv[2]
with open(path, encoding='utf-8', newline='') as f:
    rows = list(csv.DictReader(f)) if fmt == 'csv' else [json.loads(l) for l in f]
stamps = [int(r['timestamp']) for r in rows]
print(esc('sorted'), esc(stamps == sorted(stamps)), esc(len(rows)), sep='\t')
for r in rows:
    moment = datetime.datetime.fromisoformat(r['datetime'])
    agrees = round(moment.timestamp() * 1000000) == int(r['timestamp'])
    print(esc(r['message']), esc(r['timestamp_desc']), esc(r['datetime']), esc(agrees), esc(r['record_origin']),
          esc(int(r['record_offset']) > 0), esc(r.get('tz_assumed', '')), sep='\t')
)PY";
    // Two budgets: in memory, and a few events per run so that runs are
    // written to the disk and merged.
    for (const std::string format : {"csv", "jsonl"}) {
        for (const std::string budget : {"64", "700B"}) {
            SCOPED_TRACE(format + " " + budget);
            const std::string out = ws.File("timeline-" + budget + "." + format);
            const RunResult r = Qelmdump(ws, {"timeline", "--format", format, "--tz", "Europe/Berlin", "--sort-memory",
                                              budget, db, out});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("2 date-times outside 1700-9999 left out"), std::string::npos) << r.err;
            const RunResult back = RunPython(ws, "timeline.py", read, {out, format});
            ASSERT_EQ(back.status, 0) << back.err;
            const auto lines = Lines(back);
            ASSERT_EQ(lines.size(), 9u) << back.out;
            EXPECT_EQ(lines[0], (std::vector<std::string>{"sorted", "True", "8"}));
            const std::vector<std::vector<std::string>> expected = {
                {"calendar: spring-before", "Alarm Time", "2024-03-31T01:20:00+01:00"},
                {"calendar: spring-before", "Start Time", "2024-03-31T01:30:00+01:00"},
                {"calendar: spring-after", "Alarm Time", "2024-03-31T03:20:00+02:00"},
                {"calendar: spring-after", "Start Time", "2024-03-31T03:30:00+02:00"},
                {"calendar: autumn-again", "Alarm Time", "2024-10-27T02:20:00+02:00"},
                {"calendar: autumn-again", "Start Time", "2024-10-27T02:30:00+02:00"},
                {"calendar: autumn-after", "Alarm Time", "2024-10-27T03:20:00+01:00"},
                {"calendar: autumn-after", "Start Time", "2024-10-27T03:30:00+01:00"},
            };
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const auto& line = lines[i + 1];
                EXPECT_EQ(std::vector<std::string>(line.begin(), line.begin() + 3), expected[i]);
                EXPECT_EQ(line[3], "True");  // the offset and the timestamp name the same instant
                EXPECT_EQ(line[4], "live");
                EXPECT_EQ(line[5], "True");
                EXPECT_EQ(line[6], "");  // a zone was named
            }
        }
    }
    // Without a zone: UTC, and tz_assumed says so.
    const RunResult r = Qelmdump(ws, {"timeline", "--format", "jsonl", db, ws.File("utc.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    const RunResult back = RunPython(ws, "timeline.py", read, {ws.File("utc.jsonl"), "jsonl"});
    ASSERT_EQ(back.status, 0) << back.err;
    const auto lines = Lines(back);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1][2], "2024-03-31T01:20:00+00:00");
    EXPECT_EQ(lines[1][6], "True");
}

// The sample's emptied task page holds two deleted tasks: with --recovered
// their date-times join the timeline as recovered, the live ones unchanged.
TEST(Timeline, RecoveredRecordsJoinAsRecovered) {
    ScratchDir ws;
    const std::string db = ws.File("db.00");
    qelm::testdb::SampleDatabase().Save(db);
    const char* count = R"PY(
import json
rows = [json.loads(l) for l in open(sys.argv[1], encoding='utf-8')]
live = [(r['timestamp'], r['field'], r['record_offset']) for r in rows if r['record_origin'] == 'live']
recovered = [r for r in rows if r['record_origin'] == 'recovered']
print(esc(len(live)), esc(repr(sorted(live))), esc(len(recovered)), esc(all(r['table'] == 'task' for r in recovered)),
      esc(len({r['record_offset'] for r in recovered})), sep='\t')
)PY";
    std::vector<std::vector<std::string>> results;
    for (const bool recovered : {false, true}) {
        std::vector<std::string> args = {"timeline", "--format", "jsonl", db, ws.File(recovered ? "r.jsonl" : "l.jsonl")};
        if (recovered) args.insert(args.begin() + 1, "--recovered");
        const RunResult r = Qelmdump(ws, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const RunResult back = RunPython(ws, "count.py", count, {ws.File(recovered ? "r.jsonl" : "l.jsonl")});
        ASSERT_EQ(back.status, 0) << back.err;
        results.push_back(Lines(back).at(0));
    }
    EXPECT_EQ(results[0][0], results[1][0]);  // the live events are the same
    EXPECT_EQ(results[0][1], results[1][1]);
    EXPECT_EQ(results[0][2], "0");
    EXPECT_EQ(results[1][3], "True");
    EXPECT_EQ(results[1][4], "2");  // two tasks, each at its own offset
    EXPECT_EQ(results[1][2], "6");  // three date-times each
}

}  // namespace
