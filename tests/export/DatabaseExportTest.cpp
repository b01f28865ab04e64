// The whole-database export from decoder to file: databases made by our
// builder go through `qelmdump export` and ExportDatabase, and come back
// through the sqlite3 library, openpyxl and python3's csv and json modules
// with every value, every record, and every piece of damage reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "AnsiText.h"
#include "BuiltExecutables.h"
#include "Database.h"
#include "DeletedRecords.h"
#include "DatabaseExport.h"
#include "ExportReadBack.h"
#include "RecordDecoder.h"
#include "SampleDatabase.h"
#include "SqliteExport.h"
#include "TestDatabase.h"
#include "TypedRecord.h"

namespace qelm::exporttest {
namespace {

namespace fs = std::filesystem;
using testdb::DatabaseBuilder;
using testdb::Record;
using testsupport::ReadAll;
using testsupport::RunProgram;
using testsupport::RunResult;

// Path of the built qelmdump program; every ExportCommand test runs it as a separate process
// through RunProgram and reads its status, stdout and stderr.
const std::string Qelmdump = QelmdumpPath;

// Twelve bytes put after each record's fields; the SQLite export hands them back unchanged as the
// unk_data blob. The explicit length of 12 keeps the string's size fixed whatever bytes it holds.
std::string Trailer() { return std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12); }

// One table of every field kind, its name with quotes and a blank, two
// fields whose names meet regardless of case, and a long text.
void SaveTypedDatabase(const std::string& path) {
    // Each table is declared with a name, a number and its fields as name, kind and width, and
    // then filled with records in the order added.
    DatabaseBuilder b;
    // "ID" and "id" differ only in case, so the SQLite export must rename one of them; the field
    // "raw" is given kind 5 directly instead of a named kind, and comes back as a BLOB.
    auto& t = b.AddTable("my \"odd\" table", 300,
                         {{"id", testdb::Int, 4},
                          {"nm", testdb::NChar, 4},
                          {"vc", testdb::VarChar, 11},
                          {"cy", testdb::Char, 6},
                          {"when", testdb::DateTime, 8},
                          {"raw", 5, 3},
                          {"ID", testdb::Word, 2},
                          {"lt", testdb::VarChar, 8}});
    // The long text is stored apart from the record; the record refers to it by the returned
    // number through LongVar below.
    const std::uint32_t longText = b.AddLongText(t, "long text \xE2\x98\x83 here");
    // The first record fills every field with a value that is hard to carry over: characters
    // outside the BMP in the UTF-16 and UTF-8 fields, Cyrillic through the ANSI code page, a NUL
    // byte in the raw field, and the largest Word.
    b.AddRecord(t, Record()
                       .Int(7)
                       .NChar(u"日\U0001F600a", 4)
                       .VarChar("日本\xF0\x9F\x98\x80", 11)
                       .Char(Ansi("Привет"), 6)
                       .DateTime(Stored(1709214307, 0x8000))
                       .Raw(std::string("\x0A\xFF\x00", 3))
                       .Word(65535)
                       .LongVar(longText, "hd", 8)
                       .Raw(Trailer()));
    // The second record holds the low end of every field: a NULL int, empty texts, all-zero raw
    // bytes and a Word of 0.
    b.AddRecord(t, Record()
                       .Null()
                       .NChar(u"", 4)
                       .VarChar("", 11)
                       .Char("", 6)
                       .DateTime(Stored(-62135596800))  // 0001-01-01T00:00:00, the first moment there is
                       .Raw(std::string(3, '\0'))
                       .Word(0)
                       .VarChar("x", 8)
                       .Raw(Trailer()));
    // The image is written straight to disk so that qelmdump reads it as it would read any
    // database file.
    b.Build().Save(path);
}

// Every value of the 2,100 fields can be checked by number: record r's field i holds r * 10000 +
// i.
TEST(ExportCommand, SqliteContinuesATableWiderThanItsColumnLimit) {
    // 2,100 fields (of 2 bytes: a record within a page): more than the 2,000
    // columns an SQLite table may have.
    // The table goes on in "wide (2)", keyed by the record; the table after
    // it is exported whole; the report says where the fields continue.
    constexpr int Fields = 2100;
    // The table number 300 is reused by the other tests; only the table and field names are
    // checked here.
    DatabaseBuilder b;
    std::vector<testdb::FieldDef> defs;
    for (int i = 0; i < Fields; ++i) defs.push_back({"f" + std::to_string(i), testdb::Word, 2});
    auto& wide = b.AddTable("wide", 300, defs);
    for (std::uint32_t r = 0; r < 3; ++r) {
        Record rec;
        // The cast to 16 bits is lossless, because the largest value, 2 * 10000 + 2099 = 22099,
        // fits in a Word.
        for (std::uint32_t i = 0; i < Fields; ++i) rec.Word(static_cast<std::uint16_t>(r * 10000 + i));
        b.AddRecord(wide, rec.Raw(Trailer()));
    }
    // A second table after the wide one shows that the split of "wide" does not disturb the tables
    // that follow it.
    auto& after = b.AddTable("after", 301, {{"i", testdb::Int, 4}});
    b.AddRecord(after, Record().Int(42).Raw(Trailer()));
    Workspace ws;
    b.Build().Save(ws.File("db"));
    // The --tables user option limits the export to the tables made above, and --report asks for
    // the JSON report that is checked at the end.
    const RunResult r = RunProgram(ws, {Qelmdump, "export", "--tables", "user", "--report", ws.File("report.json"),
                                        ws.File("db"), ws.File("out.sqlite")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The summary line on stderr counts the continuation as one warning, not one for each field
    // moved.
    EXPECT_NE(r.err.find("wide: 3 records decoded, 3 rows written; warnings: 1 columns continued"), std::string::npos)
        << r.err;

    // Rows hands back each value as "kind:value" text, e.g. "int:42" or "text:wide", so prefixes
    // are removed before numbers are parsed.
    const SqliteDb db(ws.File("out.sqlite"));
    // The first table: the first fields, then unk_data, record, record_offset.
    const Rows first = db.Rows("SELECT count(*), min(cid), max(cid) FROM pragma_table_info('wide')");
    ASSERT_EQ(first.size(), 1u);
    // substr(4) drops "int:" from the column count, and 3 is subtracted for unk_data, record and
    // record_offset; a count of 2003 would give 2000 fields in the first table.
    const int firstFields = std::stoi(first[0][0].substr(4)) - 3;
    EXPECT_EQ(db.Rows("SELECT name FROM pragma_table_info('wide') WHERE cid >= " + std::to_string(firstFields)),
              (Rows{{"text:unk_data"}, {"text:record"}, {"text:record_offset"}}));
    // The continuation table begins with the key columns and then takes up at the first field the
    // first table could not hold.
    EXPECT_EQ(db.Rows("SELECT name FROM pragma_table_info('wide (2)') WHERE cid < 3"),
              (Rows{{"text:record"}, {"text:record_offset"}, {"text:f" + std::to_string(firstFields)}}));
    // Every field once, in order, across the two; every value back by the key.
    EXPECT_EQ(db.Rows("SELECT (SELECT count(*) FROM pragma_table_info('wide')) + "
                      "(SELECT count(*) FROM pragma_table_info('wide (2)'))"),
              (Rows{{"int:" + std::to_string(Fields + 3 + 2)}}));
    // Records are numbered from 1 in the export, so record 1 carries the values of r = 0. The join
    // on record must pair each row with its own continuation.
    EXPECT_EQ(db.Rows("SELECT a.record, a.f0, a.f" + std::to_string(firstFields - 1) + ", b.f" +
                      std::to_string(firstFields) + ", b.f" + std::to_string(Fields - 1) +
                      " FROM wide a JOIN \"wide (2)\" b USING (record) ORDER BY record"),
              (Rows{{"int:1", "int:0", "int:" + std::to_string(firstFields - 1), "int:" + std::to_string(firstFields),
                     "int:" + std::to_string(Fields - 1)},
                    {"int:2", "int:10000", "int:" + std::to_string(10000 + firstFields - 1),
                     "int:" + std::to_string(10000 + firstFields), "int:" + std::to_string(10000 + Fields - 1)},
                    {"int:3", "int:20000", "int:" + std::to_string(20000 + firstFields - 1),
                     "int:" + std::to_string(20000 + firstFields), "int:" + std::to_string(20000 + Fields - 1)}}));
    // qelm_fields has one row per field under the SQL table that holds it, so the split also shows
    // up in the metadata.
    EXPECT_EQ(db.Rows("SELECT sql_table, count(*) FROM qelm_fields GROUP BY sql_table ORDER BY sql_table"),
              (Rows{{"text:after", "int:1"},
                    {"text:wide", "int:" + std::to_string(firstFields)},
                    {"text:wide (2)", "int:" + std::to_string(Fields - firstFields)}}));
    EXPECT_EQ(db.Rows("SELECT i FROM after"), (Rows{{"int:42"}}));
    // In the report the record is counted from 0, unlike the record column, and the field named is
    // the first one moved to "wide (2)".
    EXPECT_NE(ReadAll(ws.File("report.json")).find("\"kind\": \"columns continued\", \"record\": 0, \"field\": \"f" +
                                                     std::to_string(firstFields) + "\""),
              std::string::npos);
}

// Checks that the SQLite file reads like one made by plain CREATE TABLE statements: a clean
// integrity check, the schema rows in creation order, and each table's CREATE statement as
// written.
TEST(ExportCommand, SqliteOfManyTablesIsAnOrdinaryDatabaseInTheOrderMade) {
    // Enough tables for the schema rows of the first ones to be set aside
    // and put back several times; names that meet regardless of case, and
    // one named like the temporary table that holds the rows set aside.
    constexpr int Tables = 200;
    // expected holds the SQL table names in the order their schema rows must appear: the two qelm
    // tables first, the 200 user tables, then qelm_provenance and qelm_sources.
    DatabaseBuilder b;
    std::vector<std::string> expected = {"qelm_tables", "qelm_fields"};
    int dups = 0;
    for (int i = 0; i < Tables; ++i) {
        static const char* const dupNames[] = {"Dup", "dUP", "DUP", "dup"};
        // Indexes 7, 57, 107 and 157 take the four case variants of "dup" in turn, through i / 50
        // = 0..3, and index 70 takes the temporary table's name.
        const std::string name = i == 70          ? "qelm_schema_set_aside"
                                 : i % 50 == 7 ? dupNames[i / 50]
                                               : "t" + std::to_string(i);
        auto& t = b.AddTable(name, 300 + i, {{"id", testdb::Int, 4}, {"name", testdb::Char, 8}});
        b.AddRecord(t, Record().Int(static_cast<std::uint32_t>(i)).Char("a" + std::to_string(i), 8).Raw(Trailer()));
        b.AddRecord(t, Record().Int(static_cast<std::uint32_t>(i + 1000)).Char("b", 8).Raw(Trailer()));
        // Dup, dUP_2, DUP_3, dup_4
        const bool dup = i % 50 == 7 && dups++ > 0;
        expected.push_back(dup ? name + "_" + std::to_string(dups) : name);
    }
    expected.push_back("qelm_provenance");
    expected.push_back("qelm_sources");
    Workspace ws;
    b.Build().Save(ws.File("db"));
    const RunResult r = RunProgram(ws, {Qelmdump, "export", "--tables", "user", ws.File("db"), ws.File("out.sqlite")});
    ASSERT_EQ(r.status, 0) << r.err;

    const SqliteDb db(ws.File("out.sqlite"));
    // integrity_check returns the single row "ok" only when the file is whole, even after schema
    // rows have been set aside and put back.
    EXPECT_EQ(db.Rows("PRAGMA integrity_check"), (Rows{{"text:ok"}}));
    // The schema table as creating the tables one by one leaves it: a row
    // per table, in the order made, row ids 1, 2, 3, ...
    Rows schema;
    for (std::size_t i = 0; i < expected.size(); ++i)
        schema.push_back({"int:" + std::to_string(i + 1), "text:table", "text:" + expected[i], "text:" + expected[i]});
    EXPECT_EQ(db.Rows("SELECT rowid, type, name, tbl_name FROM sqlite_schema ORDER BY rowid"), schema);
    for (int i = 0; i < Tables; ++i) {
        // The offset of 2 skips qelm_tables and qelm_fields, so expected[i + 2] is the SQL name of
        // table i.
        const std::string& name = expected[static_cast<std::size_t>(i) + 2];
        // Quoted escapes the name for SQL; the record column numbers each table's two records 1
        // and 2.
        EXPECT_EQ(db.Rows("SELECT id, name, record FROM " + Quoted(name)),
                  (Rows{{"int:" + std::to_string(i), "text:a" + std::to_string(i), "int:1"},
                        {"int:" + std::to_string(i + 1000), "text:b", "int:2"}}))
            << name;
        // The name can go between single quotes without escaping, because no name made above holds
        // a quote.
        EXPECT_EQ(db.Rows("SELECT sql FROM sqlite_schema WHERE name = '" + name + "'"),
                  (Rows{{"text:CREATE TABLE " + Quoted(name) +
                         " (\"id\" INTEGER, \"name\" TEXT, \"unk_data\" BLOB, \"record\" INTEGER, \"record_offset\" INTEGER)"}}))
            << name;
    }
    // Each user table gets one qelm_tables row with its own SQL name, including the renamed
    // duplicates.
    EXPECT_EQ(db.Rows("SELECT count(*), count(DISTINCT sql_table) FROM qelm_tables"),
              (Rows{{"int:" + std::to_string(Tables), "int:" + std::to_string(Tables)}}));
}

// Exports the table of every field kind and checks each column's type, where each row's bytes
// stand in the file, and every value.
TEST(ExportCommand, SqliteKeepsEveryValueOfEveryKind) {
    Workspace ws;
    SaveTypedDatabase(ws.File("db"));
    const RunResult r = RunProgram(ws, {Qelmdump, "export", ws.File("db"), ws.File("out.sqlite")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Without --report, stdout lists the database written and the manifest beside it, one path per
    // line.
    EXPECT_EQ(r.out, ws.File("out.sqlite") + "\n" + ws.File("out.sqlite.manifest.json") + "\n");

    const SqliteDb db(ws.File("out.sqlite"));
    // Each field takes the SQLite type that fits its kind; the second of the two case-equal names
    // becomes ID_2, and the three export columns come last.
    EXPECT_EQ(db.Rows("SELECT name, type FROM pragma_table_info('my \"odd\" table') ORDER BY cid"),
              (Rows{{"text:id", "text:INTEGER"},
                    {"text:nm", "text:TEXT"},
                    {"text:vc", "text:TEXT"},
                    {"text:cy", "text:TEXT"},
                    {"text:when", "text:TEXT"},
                    {"text:raw", "text:BLOB"},
                    {"text:ID_2", "text:INTEGER"},
                    {"text:lt", "text:TEXT"},
                    {"text:unk_data", "text:BLOB"},
                    {"text:record", "text:INTEGER"},
                    {"text:record_offset", "text:INTEGER"}}));
    // Each row's locator is where its record's bytes stand in the file: the
    // first record's int 7 and UTF-16 "日", the second's NULL int.
    const Rows offsets = db.Rows("SELECT record_offset FROM \"my \"\"odd\"\" table\" ORDER BY record");
    // offsets are read in record order so that they line up with starts.
    ASSERT_EQ(offsets.size(), 2u);
    const std::string file = ReadAll(ws.File("db"));
    // One expected byte prefix per record, the first one 6 bytes long, matched against the file at
    // that record's offset.
    const std::vector<std::string> starts = {std::string("\x07\x00\x00\x00\xE5\x65", 6), "\xFF\xFF\xFF\xFF"};
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(offsets[i][0].starts_with("int:")) << offsets[i][0];
        // substr(4) removes the "int:" prefix before the offset is parsed.
        const std::size_t at = std::stoull(offsets[i][0].substr(4));
        // A record's bytes never lie in the first 32 bytes of an 8192-byte stretch of the file.
        EXPECT_GE(at % 8192, 32u);
        EXPECT_EQ(file.substr(at, starts[i].size()), starts[i]) << "record " << i + 1;
    }
    // The long-text field comes back as its inline part "hd" followed by the long text. The first
    // moment keeps its fraction as .500000, and the first moment there is keeps the year 0001.
    EXPECT_EQ(db.Rows("SELECT id, nm, vc, cy, \"when\", raw, ID_2, lt, unk_data, record FROM \"my \"\"odd\"\" table\""),
              (Rows{{"int:7", "text:日\U0001F600a", "text:日本\U0001F600", "text:Привет",
                     "text:2024-02-29T13:45:07.500000", "blob:0AFF00", "int:65535", "text:hdlong text ☃ here",
                     "blob:0102030405060708090A0B0C", "int:1"},
                    {"null", "text:", "text:", "text:", "text:0001-01-01T00:00:00", "blob:000000", "int:0", "text:x",
                     "blob:0102030405060708090A0B0C", "int:2"}}));
}

// --recovered: every live row exactly as without it, the recovered rows after
// them with their origin, confidence and method, at the offsets the truth
// names and with the values the records had while live.
TEST(ExportCommand, RecoveredRowsFollowTheLiveOnesUnchanged) {
    Workspace ws;
    // d.after is the file with records deleted, d.before the same file before the deletions, and
    // d.truth lists each deleted record's table and offset.
    const testdb::DeletedDatabase d = testdb::MakeDeletedDatabase({7, 200});
    d.after.Save(ws.File("db"));
    d.before.Save(ws.File("before"));
    // Three exports: with --recovered, the same file without it, and the file before the
    // deletions, which gives the values each recovered row must match.
    for (const auto& [args, out] : {std::pair{std::vector<std::string>{"--recovered", ws.File("db")}, "rec.sqlite"},
                                    std::pair{std::vector<std::string>{ws.File("db")}, "plain.sqlite"},
                                    std::pair{std::vector<std::string>{ws.File("before")}, "before.sqlite"}}) {
        std::vector<std::string> argv = {Qelmdump, "export"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(ws.File(out));
        const RunResult r = RunProgram(ws, argv);
        // Each export must succeed, or the comparisons below would read a missing file.
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const SqliteDb rec(ws.File("rec.sqlite")), plain(ws.File("plain.sqlite")), before(ws.File("before.sqlite"));
    // --recovered adds record_origin, confidence and recovery_method after the usual three columns
    // that follow the table's 6 fields.
    EXPECT_EQ(rec.Rows("SELECT name FROM pragma_table_info('calls') WHERE cid >= 6"),
              (Rows{{"text:unk_data"}, {"text:record"}, {"text:record_offset"}, {"text:record_origin"},
                    {"text:confidence"}, {"text:recovery_method"}}));
    // Without the option, calls has just 6 fields and 3 columns, 9 in all.
    EXPECT_EQ(plain.Rows("SELECT count(*) FROM pragma_table_info('calls')"), (Rows{{"int:9"}}));
    std::set<std::pair<std::string, std::uint64_t>> truth;
    // truth is a set of (table, offset) pairs, so each recovered row can be looked up by where it
    // was found.
    for (const auto& e : d.truth.deleted) truth.insert({e.table, e.offset});
    std::uint64_t found = 0;
    for (const char* table : {"contacts", "pbphoneline", "calls", "calendar", "task", "notes", "pbgroups"}) {
        SCOPED_TRACE(table);
        const std::string t = std::string("\"") + table + "\"";
        // Live rows: the same as without --recovered, in the same order.
        EXPECT_EQ(rec.Rows("SELECT * FROM " + t + " WHERE record_origin = 'live' ORDER BY rowid"),
                  [&] {
                      Rows rows = plain.Rows("SELECT * FROM " + t + " ORDER BY rowid");
                      // Every live row is expected to match the plain export with 'live' as its
                      // origin and empty texts as its confidence and method.
                      for (auto& row : rows) row.insert(row.end(), {"text:live", "text:", "text:"});
                      return rows;
                  }());
        // Recovered rows: after every live one, no record number.
        EXPECT_EQ(rec.Rows("SELECT count(*) FROM " + t + " WHERE record_origin = 'recovered' AND (record IS NOT NULL OR "
                           "rowid < (SELECT max(rowid) FROM " + t + " WHERE record_origin = 'live'))"),
                  (Rows{{"int:0"}}));
        // Only rows marked high or medium confidence must match a known deletion; low-confidence
        // rows are not checked.
        const Rows high = rec.Rows("SELECT * FROM " + t + " WHERE confidence IN ('high', 'medium')");
        const Rows was = before.Rows("SELECT * FROM " + t);
        for (const auto& row : high) {
            // The recovered columns end in record_offset, record_origin, confidence and
            // recovery_method, so size() - 4 is the offset, still as "int:N" text.
            const std::string offset = row[row.size() - 4];
            const std::uint64_t at = std::stoull(offset.substr(4));
            EXPECT_TRUE(truth.count({table, at})) << offset;
            // The values are those of the live record at that offset before the deletions.
            const auto live = std::find_if(was.begin(), was.end(), [&](const auto& w) { return w.back() == offset; });
            ASSERT_NE(live, was.end()) << offset;
            // Five columns (record, record_offset and the three recovery columns) are dropped from
            // the recovered row, and two (record, record_offset) from the earlier row; the fields
            // and unk_data must then be equal.
            EXPECT_EQ(std::vector<std::string>(row.begin(), row.end() - 5),
                      std::vector<std::string>(live->begin(), live->end() - 2)) << offset;
            ++found;
        }
    }
    // As many high or medium rows as deletions in the truth, each found at a listed offset, so no
    // deleted record was missed.
    EXPECT_EQ(found, truth.size());
}

// The sample database's tables, and a table with every kind of damage the
// decoder can meet: each record goes out in every format, and the report
// says so.
class EveryFormat : public ::testing::Test {
protected:
    // Each test gets the sample database both on disk, for qelmdump, and opened in db_, to count
    // the records the decoder sees.
    void SetUp() override {
        testdb::SampleDatabase().Save(ws_.File("sample.db"));
        OpenDatabase(db_, ws_.File("sample.db"));
    }
    Workspace ws_;
    Database db_;
};

TEST_F(EveryFormat, EveryRecordOfTheSampleGoesOut) {
    // Reading the xlsx back needs python3 with openpyxl, so without it the whole test is skipped
    // and not only the xlsx format.
    if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    std::map<std::string, std::uint64_t> records;  // UTF-8 name -> records
    // Keys are the table names as UTF-8, so they can be compared with what the readers bring back.
    for (const Table& t : db_.Tables) records[AnsiToUtf8(t.Name())] = CountRecords(db_, t);
    // At least five tables, so that the test covers several and not a near-empty sample.
    ASSERT_GE(records.size(), 5u);

    for (const char* format : {"sqlite", "xlsx", "csv", "json"}) {
        SCOPED_TRACE(format);
        const std::string out = ws_.File(std::string("out.") + format);
        const RunResult r =
            RunProgram(ws_, {Qelmdump, "export", "--format", format, "--report", out + ".report", ws_.File("sample.db"), out});
        ASSERT_EQ(r.status, 0) << r.err;
        // The sample is undamaged, so every format must report no warnings at all.
        EXPECT_NE(r.err.find("0 warnings"), std::string::npos) << r.err;

        std::map<std::string, std::uint64_t> found;
        if (std::string(format) == "sqlite") {
            const SqliteDb db(out);
            // Each qelm_tables row gives the database name, the SQL name, the records decoded and
            // the rows written, each as prefixed text.
            for (const auto& row : db.Rows("SELECT name, sql_table, records, rows FROM qelm_tables")) {
                // substr(5) drops "text:" from the SQL table name before it is used in a query.
                const std::string table = row[1].substr(5);
                const auto counted = db.Rows("SELECT count(*) FROM \"" + table + "\"");
                // No record was dropped: records decoded equals rows written, and the count of
                // rows actually in the table agrees.
                EXPECT_EQ(row[2], row[3]);
                EXPECT_EQ(counted[0][0], row[3]) << table;
                found[row[0].substr(5)] = std::stoull(row[3].substr(4));
            }
        } else if (std::string(format) == "xlsx") {
            // Each sheet's first row is the header, so rows - 1 is the number of records.
            for (const XlsxSheet& s : ReadXlsxWithOpenpyxl(ws_, out)) found[s.name] = std::uint64_t(s.rows - 1);
        } else {
            for (const auto& e : fs::directory_iterator(out)) {
                // The manifest is skipped, as the export writes it next to the tables.
                if (e.path().filename() == "manifest.json") continue;  // the export's provenance, not a table
                const std::string path = e.path().string();
                const std::string table = e.path().stem().string();
                if (std::string(format) == "csv") {
                    // The CSV is read with a comma and python's defaults; one row less for the
                    // header.
                    found[table] = ReadCsvWithPython(ws_, path, ',', false).size() - 1;
                } else {
                    std::uint64_t n = 0;
                    for (const std::string& line : ReadJsonWithPython(ws_, path))
                        if (line.starts_with("value\t") && line.find("\trecord\tint\t") != std::string::npos) ++n;
                    found[table] = n;
                }
            }
        }
        // Each format must hold every table, under its UTF-8 name, with exactly as many records as
        // the decoder found.
        EXPECT_EQ(found, records);
    }
}

// A table whose record page claims more records than it holds, the last of
// them cut by the page's end, with a long text no page holds and a moment
// past the year 9999.
void SaveDamagedDatabase(const std::string& path) {
    // Three fields, each where one kind of damage is put: the long text of v, the moment of d, and
    // the cut record.
    DatabaseBuilder b;
    auto& t = b.AddTable("damaged", 400, {{"w", testdb::Word, 2}, {"v", testdb::VarChar, 8}, {"d", testdb::DateTime, 8}});
    b.AddRecord(t, Record().Word(1).VarChar("日本", 8).DateTime(Stored(1709214307)).Raw(Trailer()));
    // The second record points to a long text numbered 0x7FFF0000 and holds a moment with its top
    // byte set to 0x7F, the two out-of-reach values the comment above names.
    b.AddRecord(t, Record().Word(2).LongVar(0x7FFF0000, "ab", 8).DateTime(std::int64_t(0x7F) << 56).Raw(Trailer()));
    // Build gives the pages as bytes, so one page can be changed after it is built.
    testdb::FileImage image = b.Build();
    for (testdb::Page& p : image.Pages())
        if (p.bytes[28] == 400 % 256 && p.bytes[29] == 400 / 256 && p.bytes[26] == 0xFF) p.PutU32(20, 1000);
    image.Save(path);
}

TEST(ExportReport, CountsEveryPieceOfDamageTheDecoderMeets) {
    Workspace ws;
    SaveDamagedDatabase(ws.File("db"));
    Database db;
    OpenDatabase(db, ws.File("db"));
    // FindTable gives a null pointer when the name is missing, hence the check before it is
    // dereferenced.
    const Table* table = FindTable(db, "damaged");
    ASSERT_NE(table, nullptr);
    // What the decoder meets, heard straight from it.
    std::map<std::string, std::uint64_t> met;
    std::uint64_t decoded = 0;
    // The first callback counts decoded records; the second counts anomalies by name, the same
    // names the report uses as keys.
    DecodeTypedRecords(
        db, *table, [&](const TypedRecord&) { ++decoded; },
        [&](const DecodeAnomaly& a) { ++met[std::string(AnomalyName(a.Kind))]; });
    // A missing kind counts as 0, so every one of the four kinds must be met exactly once, no more
    // and no fewer.
    for (AnomalyKind kind : {AnomalyKind::LongTextNotFound, AnomalyKind::DateOutOfRange, AnomalyKind::FieldCut,
                             AnomalyKind::RecordCountBeyondPage})
        EXPECT_EQ(met.count(std::string(AnomalyName(kind))) ? met.at(std::string(AnomalyName(kind))) : 0, 1u)
            << AnomalyName(kind);
    // More than the two records built: the decoder went past them on the count the page claims.
    ASSERT_GT(decoded, 2u);

    for (const char* format : {"sqlite", "xlsx", "csv", "json"}) {
        SCOPED_TRACE(format);
        const std::string out = ws.File(std::string("out.") + format);
        const RunResult r = RunProgram(
            ws, {Qelmdump, "export", "--format", format, "--tables", "damaged", "--report", out + ".json", ws.File("db"), out});
        ASSERT_EQ(r.status, 0) << r.err;
        // The report, read by python3's json module: the counts per kind.
        const RunResult p = RunPython(ws, ".report.py", R"PY(
import json
r = json.load(open(sys.argv[1], encoding='utf-8'))
t = r['tables'][0]
print(t['name'], t['records_decoded'], t['rows_written'], t['warning_count'], len(t['warning_list']), r['totals']['warnings'])
for k, v in sorted(t['warnings'].items()):
    print('%s=%d' % (k, v))
)PY", {out + ".json"});
        ASSERT_EQ(p.status, 0) << p.err;
        std::uint64_t total = 0;
        std::string expected;
        // std::map goes through the kinds in sorted order, as python's sorted() does, so the two
        // texts line up line by line.
        for (const auto& [kind, n] : met) {
            expected += kind + "=" + std::to_string(n) + "\n";
            total += n;
        }
        // decoded appears twice (records decoded, rows written) and total three times
        // (warning_count, the length of warning_list, the totals).
        const std::string counts = std::to_string(decoded) + " " + std::to_string(decoded) + " " +
                                   std::to_string(total) + " " + std::to_string(total) + " " + std::to_string(total);
        EXPECT_EQ(p.out, "damaged " + counts + "\n" + expected);
        // And on stderr, in words.
        EXPECT_NE(r.err.find("damaged: " + std::to_string(decoded) + " records decoded, " + std::to_string(decoded) +
                             " rows written; warnings:"),
                  std::string::npos)
            << r.err;
        // The words for one kind, checked in one case taken for all.
        EXPECT_NE(r.err.find("1 long text not found"), std::string::npos) << r.err;
    }
}

// Each wrong call must fail with a status and a first stderr line of its own, write nothing to
// stdout, and create or change no file.
TEST(ExportCommand, WrongCallsAndRefusalsKeepQelmdumpsWords) {
    Workspace ws;
    SaveTypedDatabase(ws.File("db"));
    testsupport::WriteAll(ws.File("exists.sqlite"), "old");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // the first line of stderr
    };
    const std::string db = ws.File("db");
    // Status 2 is for a call qelmdump cannot parse, and status 1 for a call it refuses to carry
    // out.
    const Case cases[] = {
        {{db}, 2, "qelmdump: wrong number of arguments"},
        {{"--jobs", "many", db, "o"}, 2, "qelmdump: --jobs takes a number from 1 to 256"},
        {{"--format", "xml", db, "o"}, 2, "qelmdump: unknown format \"xml\""},
        {{"--frmat=csv", db, "o"}, 2, "qelmdump: unknown option \"--frmat\""},
        {{db, "o", "--report"}, 2, "qelmdump: option \"--report\" needs a value"},
        {{"--delimiter", ";", db, "o"}, 2, "qelmdump: option \"--delimiter\" applies to the csv format only"},
        {{"--format", "json", "--escape-formulas", db, "o"}, 2,
         "qelmdump: option \"--escape-formulas\" applies to the csv format only"},
        {{"--format", "csv", "--delimiter", "\"", db, "o"}, 2,
         "qelmdump: the delimiter must be one ASCII character other than a quote, CR or LF, or \"tab\""},
        {{"--tables", "nosuch", db, ws.File("o")}, 1, "qelmdump: no table named \"nosuch\""},
        {{db, ws.File("exists.sqlite")}, 1, "qelmdump: Cannot write to \"" + ws.File("exists.sqlite") + "\": the file exists."},
        {{"--overwrite", db, db}, 1, "qelmdump: Cannot write to \"" + db + "\": it is the database file being read."},
        {{"--report", ws.File("exists.sqlite"), db, ws.File("new.sqlite")}, 1,
         "qelmdump: Cannot write to \"" + ws.File("exists.sqlite") + "\": the file exists."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {Qelmdump, "export"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult r = RunProgram(ws, argv);
        SCOPED_TRACE(c.err);
        EXPECT_EQ(r.status, c.status);
        // Only the first line is compared; a usage text may follow it.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
        if (c.status == 2) {
            // Every status-2 failure goes on to the usage text after its first line.
            EXPECT_NE(r.err.find("\nusage: qelmdump export ["), std::string::npos);
        } else {
            // A refusal is exactly one line ending in a newline and is not followed by usage.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);  // one line
        }
        EXPECT_EQ(r.out, "");
    }
    // The refusal to overwrite left the existing file as it was.
    EXPECT_EQ(ReadAll(ws.File("exists.sqlite")), "old");
    // No refused or wrong call created its output.
    EXPECT_FALSE(fs::exists(ws.File("o")));
    const RunResult help = RunProgram(ws, {Qelmdump, "export", "--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can only match at the start, so this checks that the help text starts
    // with the usage line.
    EXPECT_EQ(help.out.rfind("usage: qelmdump export [--format sqlite|xlsx|csv|json|jsonl]", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--report FILE also writes it as JSON"), std::string::npos);
    // A report path that already exists stops the run before the database is written.
    EXPECT_FALSE(fs::exists(ws.File("new.sqlite")));
}

TEST(ExportCommand, AFullDiskEndsTheRunWithOneLineAndNothingLeft) {
    Workspace ws;
    testdb::SampleDatabase().Save(ws.File("db"));
    fs::create_directory(ws.File("disk"));
    std::string why;
    // The disk is a small tmpfs; where it cannot be mounted, why gives the reason and the test is
    // skipped.
    if (!MountSmallTmpfs(ws.File("disk"), 16, why)) GTEST_SKIP() << why;
    // The destructor unmounts the disk even when an assertion ends the test early.
    struct Unmounter {
        std::string dir;
        ~Unmounter() { Unmount(dir); }
    } unmount{ws.File("disk")};
    // The disk filled to its last byte, so that the smallest export fails too.
    {
        std::ofstream filler(ws.File("disk/filler"), std::ios::binary);
        const std::string block(4096, 'f');
        // Writes 4096-byte blocks until a write or a flush fails, so the disk is full before any
        // export starts.
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    for (const char* format : {"sqlite", "xlsx", "csv", "json"}) {
        SCOPED_TRACE(format);
        const RunResult r = RunProgram(ws, {Qelmdump, "export", "--format", format, ws.File("db"), ws.File("disk/out")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
        // Exactly one line on stderr: the failure is reported once and is not followed by more.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(ws.File("disk"))) left.push_back(e.path().filename());
        // Only the filler remains, so each failed format removed whatever part of its output it
        // had written.
        EXPECT_EQ(left, std::vector<std::string>{"filler"});
    }
}

TEST(ExportDatabase, CancelledThroughTheProgressSinkLeavesNothing) {
    Workspace ws;
    testdb::SampleDatabase().Save(ws.File("db"));
    Database db;
    OpenDatabase(db, ws.File("db"));
    // Every format that can export a whole database is tried.
    for (const ExportFormatInfo* format : ExportFormatsOf(ExportInput::Database)) {
        SCOPED_TRACE(format->Name);
        ExportOptions options;
        options.Format = format->Name;
        std::vector<std::string> heard;
        // Returning false from the progress sink cancels; the third call returns false because
        // heard then holds 3 steps.
        options.Progress = [&](const ExportProgress& p) {
            heard.emplace_back(p.Step);
            return heard.size() < 3;  // cancel at the third table
        };
        // Cancelling throws ExportCancelled to the caller instead of returning a summary.
        EXPECT_THROW(ExportDatabase(db, ws.File("out"), options), ExportCancelled);
        EXPECT_EQ(heard.size(), 3u);
        EXPECT_FALSE(fs::exists(ws.File("out")));
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(ws.Dir())) left.push_back(e.path().filename().string());
        // The workspace holds only the database, so no part or temporary file was left beside out.
        EXPECT_EQ(left, std::vector<std::string>{"db"});
    }
}

// The files of a folder and what each holds, sorted by name.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> files;
    // Keyed by file name, so two folders compare equal only when they hold the same files with the
    // same bytes.
    for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename()] = ReadAll(e.path());
    return files;
}

std::vector<std::string> EntriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    // directory_iterator gives no set order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ExportDatabase, AFolderReplacedUnderOverwriteIsNeverAMixOfTwoExports) {
    // An earlier export of tables "a" and "b"; the new one has "a" and "c".
    Workspace ws;
    // Each database has table "a" and a second table, "a" holding value and the second table value
    // + 1, so the contents show which export a file came from.
    const auto save = [&](const std::string& path, const std::string& second, std::uint32_t value) {
        DatabaseBuilder b;
        b.AddRecord(b.AddTable("a", 300, {{"i", testdb::Int, 4}}), Record().Int(value).Raw(Trailer()));
        b.AddRecord(b.AddTable(second, 301, {{"i", testdb::Int, 4}}), Record().Int(value + 1).Raw(Trailer()));
        b.Build().Save(path);
    };
    save(ws.File("old.00"), "b", 100);
    save(ws.File("new.00"), "c", 200);
    Database oldDb, newDb;
    OpenDatabase(oldDb, ws.File("old.00"));
    OpenDatabase(newDb, ws.File("new.00"));
    for (const char* format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        const std::string out = ws.File(std::string("out-") + format);
        ExportOptions options;
        options.Format = format;
        // Only the user tables are exported, so the folder holds one file per table.
        options.Tables = TableSelection::Parse({"user"});
        ExportDatabase(oldDb, out, options);
        const auto before = FolderContents(out);
        ASSERT_EQ(before.size(), 2u);

        // Stopped at the seam once the first table is written: the old
        // export stays whole, and nothing is left beside it.
        options.Overwrite = true;
        std::vector<std::string> heard;
        options.Progress = [&](const ExportProgress& p) {
            heard.emplace_back(p.Step);
            // The sink returns false when it hears table "c", after "a" was written, so the cancel
            // comes between the two tables.
            return p.Step != "c";
        };
        const auto entriesBefore = EntriesOf(ws.Dir());
        EXPECT_THROW(ExportDatabase(newDb, out, options), ExportCancelled);
        EXPECT_EQ(heard, (std::vector<std::string>{"a", "c"}));
        // The folder still holds the old export's files byte for byte.
        EXPECT_EQ(FolderContents(out), before);
        // No temporary folder or file was left in the workspace.
        EXPECT_EQ(EntriesOf(ws.Dir()), entriesBefore);

        // Run to its end: the new export alone, the old folder gone.
        options.Progress = {};
        const ExportSummary summary = ExportDatabase(newDb, out, options);
        const auto after = FolderContents(out);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : after) names.push_back(name);
        const std::string ext = std::string(".") + format;
        EXPECT_EQ(names, (std::vector<std::string>{"a" + ext, "c" + ext}));
        // "a" now holds 200, the new database's value, not the old 100.
        EXPECT_NE(after.at("a" + ext).find("200"), std::string::npos);
        // summary.Files lists the files written by their canonical paths, in table order.
        EXPECT_EQ(summary.Files, (std::vector<std::string>{fs::canonical(out) / ("a" + ext), fs::canonical(out) / ("c" + ext)}));
        EXPECT_EQ(EntriesOf(ws.Dir()), entriesBefore);

        // A folder that holds anything but an earlier export is refused,
        // untouched.
        WriteAll(out + "/notes.txt", "mine");
        try {
            ExportDatabase(oldDb, out, options);
            ADD_FAILURE() << "a folder with other files must be refused";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("it holds \"notes.txt\""), std::string::npos) << e.what();
        }
        // The refusal changed nothing: the two export files and notes.txt are all still there.
        EXPECT_EQ(FolderContents(out).size(), 3u);
        EXPECT_EQ(EntriesOf(ws.Dir()), entriesBefore);
    }
}

}  // namespace
}  // namespace qelm::exporttest
