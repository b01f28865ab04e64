// The four writers of the whole-database export, fed records made by hand in
// the decoder's typed view, and their files read back by other programs'
// readers: the sqlite3 library, openpyxl, python3's csv and json modules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>

#include "AnsiText.h"
#include "CsvExport.h"
#include "Database.h"
#include "ExportReadBack.h"
#include "JsonExport.h"
#include "SqliteExport.h"
#include "TableSchema.h"
#include "TestDatabase.h"
#include "XlsxExport.h"

namespace qelm::exporttest {
namespace {

using testsupport::ReadAll;

// --- SQLite ---------------------------------------------------------------


TEST(SqliteExport, ValuesComeBackWithTheirTypes) {
    SchemaFixture f({"my \"odd\" table"});
    std::vector<TableReport> reports;
    const std::string out = f.ws.File("out.sqlite");
    // WriteAllTables is given the fixture's schemas and the two hand-made records from Records(),
    // and fills reports with one TableReport per table.
    WriteAllTables(*MakeSqliteWriter(out, {false, {}}), f.schemas, Records(), reports);

    const SqliteDb db(out);
    // Inside a single-quoted literal the double quotes need no doubling. The expected columns show
    // the schema field "name" coming out as name_2, because SQLite sees it as the same name as
    // "Name". The second "record" column likewise becomes record_2.
    EXPECT_EQ(db.Rows("SELECT name, type FROM pragma_table_info('my \"odd\" table') ORDER BY cid"),
              (Rows{{"text:num", "text:INTEGER"},
                    {"text:Name", "text:TEXT"},
                    {"text:name_2", "text:TEXT"},
                    {"text:when", "text:TEXT"},
                    {"text:raw", "text:BLOB"},
                    {"text:record", "text:INTEGER"},
                    {"text:unk_data", "text:BLOB"},
                    {"text:record_2", "text:INTEGER"},
                    {"text:record_offset", "text:INTEGER"}}));
    // Inside a double-quoted identifier each inner quote is doubled. Rows are ordered by record_2,
    // which holds the record number 1 or 2. An empty text reads back as "text:" and an empty byte
    // field as "blob:", while missing values read back as "null", so the writer must keep empty
    // apart from NULL.
    EXPECT_EQ(db.Rows("SELECT * FROM \"my \"\"odd\"\" table\" ORDER BY record_2"),
              (Rows{{"int:4294967295", "text:Zoë 中文 😀 Ђ", "text:", "text:2024-02-29T13:45:07.500000",
                     "blob:0001FF00", "int:65535", "blob:DEAD00BEEF0102030405067F", "int:1", "int:8224"},
                    {"null", "null", "text:it's \"quoted\", a;b\r\nnext\tline", "null", "blob:", "int:0", "blob:AB",
                     "int:2", "int:16416"}}));
    // ISO 8601 texts sort as the moments do.
    EXPECT_EQ(db.Rows("SELECT count(*) FROM \"my \"\"odd\"\" table\" WHERE \"when\" > '2024-02-29T13:45:07'"),
              (Rows{{"int:1"}}));
}

// Rows go to SQLite several to a statement and in batches handed to another
// thread: every row must come back once, in order, with its own values,
// whether a table's rows fill whole statements, whole batches, or neither,
// and when long texts send a batch before it is full.
TEST(SqliteExport, EveryRowComesBackInOrderAcrossStatementsAndBatches) {
    // Each table gets a number of records and a length, in bytes, for the Name text.
    struct Case {
        const char* table;
        std::size_t records;
        std::size_t textBytes;  // the Name field's length
    };
    // The record counts sit on either side of the writer's statement and batch sizes. The "long"
    // case gives each of its 9 records a Name of 1 << 20 = 1048576 bytes.
    const std::vector<Case> cases = {
        {"one", 1, 3}, {"statement", 32, 3}, {"statement_and_one", 33, 3}, {"batches", 4999, 3}, {"long", 9, 1 << 20}};
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.table);
    SchemaFixture f(names);
    // Builds record i as record number i + 1 with values derived from i. The row check below can
    // then rebuild every expected value from its rowid alone.
    const auto record = [](std::size_t i, std::size_t textBytes) {
        HandRecord r(i + 1);
        std::string text = "ё" + std::to_string(i);
        // resize only ever grows the text. "ё" is two UTF-8 bytes, so for i = 0 the text "ё0" is 3
        // bytes and stays as it is when textBytes is 3. With textBytes 1 << 20 it is padded with
        // 'x' up to that length.
        text.resize(std::max(text.size(), textBytes), 'x');
        r.Int(static_cast<std::int64_t>(i) * 3)
            .Text(std::move(text))
            .Text(i % 2 ? "" : "😀")
            .Date(Stored(static_cast<std::int64_t>(i) * 86400, 1 << 15))
            .Raw({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)})
            .Int(static_cast<std::int64_t>(i % 65536))
            .Trailer({static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
        return r;
    };
    const std::string out = f.ws.File("out.sqlite");
    // Sized up front because BeginTable is handed a reference to one entry per table.
    std::vector<TableReport> reports(cases.size());
    {
        // The writer lives only in this block, so it is destroyed before the database is opened
        // for reading below.
        const auto w = MakeSqliteWriter(out, {false, {}});
        // The writer is driven by hand in the order it needs: Start once with all schemas, then
        // BeginTable, WriteRecord for each record and EndTable for each table in schema order, and
        // finally Finish.
        w->Start(f.schemas);
        for (std::size_t t = 0; t < cases.size(); ++t) {
            w->BeginTable(f.schemas[t], reports[t]);
            for (std::size_t i = 0; i < cases[t].records; ++i) w->WriteRecord(record(i, cases[t].textBytes).View());
            w->EndTable();
        }
        w->Finish();
    }

    const SqliteDb db(out);
    for (std::size_t t = 0; t < cases.size(); ++t) {
        const Case& c = cases[t];
        SCOPED_TRACE(c.table);
        // RowsWritten must count every record handed to WriteRecord, including those in a batch
        // that was only partly filled.
        EXPECT_EQ(reports[t].RowsWritten, c.records);
        // In the order written (rowid), each row holding its own record's values.
        const Rows rows = db.Rows(std::string("SELECT rowid, num, length(CAST(Name AS BLOB)), substr(Name, 1, 6), name_2, \"when\", "
                                              "raw, record, unk_data, record_2 FROM \"") +
                                  c.table + "\" ORDER BY rowid");
        // length(CAST(Name AS BLOB)) counts bytes, while substr counts characters; together they
        // check both the size and the start of the stored text.
        ASSERT_EQ(rows.size(), c.records);
        for (std::size_t i = 0; i < c.records; ++i) {
            const std::string n = std::to_string(i);
            // Rebuilds the Name text exactly as the record lambda did.
            std::string head = "ё" + n;
            head.resize(std::max(head.size(), c.textBytes), 'x');
            // Record i's date is i days after 1970-01-01 in UTC; for i = 1 that is
            // 1970-01-02T00:00:00.
            char when[32];
            const std::time_t seconds = static_cast<std::time_t>(i) * 86400;
            std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", std::gmtime(&seconds));
            std::string raw, trailer;
            // The hex forms of the two byte fields. For i = 258 (0x102), raw is "0201" and the
            // trailer is "0102".
            AppendHexBytes(raw, std::vector<std::uint8_t>{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)});
            AppendHexBytes(trailer,
                           std::vector<std::uint8_t>{static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
            // rowid and record_2 both equal the record number, which proves that the order and the
            // pairing with values are kept. The byte length is max(n.size() + 2, textBytes), since
            // "ё" adds two bytes; for i = 10 and textBytes 3 the length is 4.
            const std::vector<std::string> expected = {"int:" + std::to_string(i + 1),
                                                       "int:" + std::to_string(i * 3),
                                                       "int:" + std::to_string(std::max(n.size() + 2, c.textBytes)),
                                                       "text:" + head.substr(0, 7),  // six characters, "ё" two bytes
                                                       i % 2 ? "text:" : "text:😀",
                                                       std::string("text:") + when + ".500000",
                                                       "blob:" + raw,
                                                       "int:" + std::to_string(i % 65536),
                                                       "blob:" + trailer,
                                                       "int:" + std::to_string(i + 1)};
            // ASSERT stops at the first wrong row instead of reporting thousands of them.
            ASSERT_EQ(rows[i], expected) << "row " << i;
        }
    }
}

TEST(SqliteExport, TableNamesStayUniqueAndLegal) {
    // SQLite compares names regardless of ASCII case, keeps "sqlite_" for
    // itself, and the two describing tables take their names first.
    SchemaFixture f({"task", "TASK", "sqlite_stat1", "qelm_tables", "Контакты"});
    // The records come from Records(), so every table should hold both records.
    std::vector<TableReport> reports;
    const std::string out = f.ws.File("out.sqlite");
    WriteAllTables(*MakeSqliteWriter(out, {false, {}}), f.schemas, Records(), reports);

    const SqliteDb db(out);
    // qelm_tables maps each schema name to its SQL table. TASK collides with task because case is
    // ignored. sqlite_stat1 gets a leading underscore, and qelm_tables steps aside for the
    // describing table of that name. The Cyrillic name is kept, because only ASCII case is folded.
    EXPECT_EQ(db.Rows("SELECT name, sql_table, kind, records, rows, warnings FROM qelm_tables"),
              (Rows{{"text:task", "text:task", "text:user", "int:2", "int:2", "int:0"},
                    {"text:TASK", "text:TASK_2", "text:user", "int:2", "int:2", "int:0"},
                    {"text:sqlite_stat1", "text:_sqlite_stat1", "text:user", "int:2", "int:2", "int:0"},
                    {"text:qelm_tables", "text:qelm_tables_2", "text:user", "int:2", "int:2", "int:0"},
                    {"text:Контакты", "text:Контакты", "text:user", "int:2", "int:2", "int:0"}}));
    // Each renamed table is reachable under its new name and holds both records.
    for (const char* table : {"task", "TASK_2", "_sqlite_stat1", "qelm_tables_2", "Контакты"})
        EXPECT_EQ(db.Rows(std::string("SELECT count(*) FROM \"") + table + "\""), (Rows{{"int:2"}})) << table;
    // qelm_fields has one row per schema field of the table. Only the six schema fields are
    // listed; the added unk_data, record_2 and record_offset columns have no row. A type code with
    // no name, here 99, is shown as its number.
    EXPECT_EQ(db.Rows("SELECT position, name, column_name, type_code, type_name, length, storage_length, width "
                      "FROM qelm_fields WHERE sql_table = 'TASK_2' ORDER BY position"),
              (Rows{{"int:1", "text:num", "text:num", "int:4", "text:int", "int:4", "int:-1", "int:4"},
                    {"int:2", "text:Name", "text:Name", "int:12", "text:varchar", "int:40", "int:-1", "int:41"},
                    {"int:3", "text:name", "text:name_2", "int:11", "text:nchar", "int:10", "int:-1", "int:20"},
                    {"int:4", "text:when", "text:when", "int:18", "text:datetime", "int:8", "int:-1", "int:8"},
                    {"int:5", "text:raw", "text:raw", "int:99", "text:99", "int:4", "int:-1", "int:4"},
                    {"int:6", "text:record", "text:record", "int:3", "text:word", "int:2", "int:-1", "int:2"}}));
}

// --- xlsx -----------------------------------------------------------------

class XlsxExportTest : public ::testing::Test {
protected:
    // Without openpyxl the test reports as skipped rather than failing on the read-back.
    void SetUp() override {
        if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    }
};

TEST_F(XlsxExportTest, CellsKeepTheirTypesAndDatesTheirFormat) {
    SchemaFixture f({"task"});
    std::vector<HandRecord> records = Records();
    // A third record, number 3, is added after the two from Records() to hit the cell-length limit
    // and a date Excel cannot show.
    records.emplace_back(3);
    records.back()
        .Int(1)
        .Text(std::string(40000, 'x'))                  // longer than a cell
        .Text("ok")
        .Date(Stored(-2208988801))                       // 1899-12-31T23:59:59: no Excel date
        .Raw({1})
        .Int(2)
        .Trailer({});
    std::vector<TableReport> reports;
    const std::string out = f.ws.File("out.xlsx");
    WriteAllTables(*MakeXlsxWriter(out, {false, {}}), f.schemas, records, reports);

    // openpyxl reads the file back; each XlsxSheet holds a name, a row count, a column count and
    // the non-empty cells.
    const auto sheets = ReadXlsxWithOpenpyxl(f.ws, out);
    ASSERT_EQ(sheets.size(), 1u);
    const XlsxSheet& s = sheets[0];
    EXPECT_EQ(s.name, "task");
    // Four rows are the header plus three records, and nine columns are the seven schema fields
    // plus the two added ones.
    EXPECT_EQ(s.rows, 4);
    EXPECT_EQ(s.cols, 9);
    const std::vector<std::string> header = {"num",    "Name",     "name_2",   "when",         "raw",
                                             "record", "unk_data", "record_2", "record_offset"};
    // Row 1 is the header, with the same renamed column names as in SQLite.
    for (int c = 1; c <= 9; ++c) {
        ASSERT_NE(s.Find(1, c), nullptr) << c;
        EXPECT_EQ(s.Find(1, c)->value, header[std::size_t(c - 1)]);
    }
    struct Case {
        int row, col;
        std::string type, pyType, value;
    };
    // Type letters are openpyxl's: "n" number, "s" string, "d" date. Byte fields become uppercase
    // hex strings. The date before 1900 stays the ISO text rather than a date cell.
    const Case cases[] = {
        {2, 1, "n", "int", "4294967295"},
        {2, 2, "s", "str", "Zoë 中文 😀 Ђ"},
        {2, 4, "d", "datetime", "2024-02-29T13:45:07.500000"},
        {2, 5, "s", "str", "0001FF00"},
        {2, 6, "n", "int", "65535"},
        {2, 7, "s", "str", "DEAD00BEEF0102030405067F"},
        {2, 8, "n", "int", "1"},
        {2, 9, "n", "int", "8224"},
        {4, 9, "n", "int", "0"},
        {3, 3, "s", "str", "it's \"quoted\", a;b\r\nnext\tline"},
        {3, 6, "n", "int", "0"},
        {3, 7, "s", "str", "AB"},
        {4, 3, "s", "str", "ok"},
        {4, 4, "s", "str", "1899-12-31T23:59:59"},
    };
    // Find returns nullptr for a cell that was left empty, so it is checked before being read.
    for (const Case& c : cases) {
        const XlsxCell* cell = s.Find(c.row, c.col);
        ASSERT_NE(cell, nullptr) << c.row << "," << c.col;
        EXPECT_EQ(cell->type, c.type) << c.row << "," << c.col;
        EXPECT_EQ(cell->pyType, c.pyType) << c.row << "," << c.col;
        EXPECT_EQ(cell->value, c.value) << c.row << "," << c.col;
    }
    // Only the date cell is checked for its number format.
    EXPECT_EQ(s.Find(2, 4)->format, "yyyy-mm-dd hh:mm:ss");
    // NULLs and empty texts and bytes leave the cell empty.
    for (auto [row, col] : {std::pair{2, 3}, {3, 1}, {3, 2}, {3, 4}, {3, 5}}) EXPECT_EQ(s.Find(row, col), nullptr);
    // The long text: cut to what a cell holds, and counted.
    ASSERT_NE(s.Find(4, 2), nullptr);
    // The text is cut to exactly CellTextUnits characters; all of them are 'x', so units and
    // characters agree here.
    EXPECT_EQ(s.Find(4, 2)->value, std::string(CellTextUnits, 'x'));
    // The cut is reported once under "text cut", and again as a single warning naming record 3 and
    // the Name field.
    EXPECT_EQ(reports[0].WarningCounts, (std::map<std::string, std::uint64_t>{{"text cut", 1}}));
    ASSERT_EQ(reports[0].Warnings.size(), 1u);
    EXPECT_EQ(reports[0].Warnings[0].Record, 3u);
    EXPECT_EQ(reports[0].Warnings[0].Field, "Name");
    // RowsWritten counts records, not the header row.
    EXPECT_EQ(reports[0].RowsWritten, 3u);
}

TEST_F(XlsxExportTest, LongTablesContinueOnNumberedSheetsWithLegalUniqueNames) {
    // Sheets of 3 rows: the header and two records.
    SchemaFixture f({"a/b:c*?[x]", "'quoted'", "A/B:C*?[X]", "a table name longer than 31 char"});
    std::vector<HandRecord> records;
    // Five records, numbered 1 to 5, so each table fills sheets of 2, 2 and 1 records.
    for (std::uint64_t n = 1; n <= 5; ++n) {
        records.emplace_back(n);
        records.back().Int(std::int64_t(n)).Null().Null().Null().Null().Null().Trailer({});
    }
    std::vector<TableReport> reports;
    const std::string out = f.ws.File("out.xlsx");
    // The third argument limits each sheet to 3 rows.
    WriteAllTables(*MakeXlsxWriter(out, {false, {}}, {3, {}}), f.schemas, records, reports);

    const auto sheets = ReadXlsxWithOpenpyxl(f.ws, out);
    std::vector<std::string> names;
    for (const XlsxSheet& s : sheets) names.push_back(s.name);
    // Characters a sheet name cannot hold become '_'. Names are compared regardless of case, so
    // the third table's numbering goes on from (4). Names are cut to 31 characters, and the base
    // is cut further so that " (2)" still fits: 27 + 4 = 31.
    EXPECT_EQ(names, (std::vector<std::string>{"a_b_c___x_", "a_b_c___x_ (2)", "a_b_c___x_ (3)",  //
                                               "_quoted_", "_quoted_ (2)", "_quoted_ (3)",          //
                                               "A_B_C___X_ (4)", "A_B_C___X_ (5)", "A_B_C___X_ (6)",
                                               "a table name longer than 31 cha", "a table name longer than 31 (2)",
                                               "a table name longer than 31 (3)"}));
    // Each sheet starts with the header; the records go on in order.
    std::vector<std::string> numbers;
    // The first table's three sheets together must hold records 1 to 5 once each.
    for (std::size_t i = 0; i < 3; ++i) {
        const XlsxSheet& s = sheets[i];
        ASSERT_NE(s.Find(1, 1), nullptr);
        EXPECT_EQ(s.Find(1, 1)->value, "num");
        // Column 8 is record_2, which holds the record number.
        for (int row = 2; row <= s.rows; ++row) numbers.push_back(s.Find(row, 8)->value);
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // The last sheet holds the header and the one remaining record.
    EXPECT_EQ(sheets[2].rows, 2);
    // Each table still reports all 5 records, however many sheets it took.
    for (const TableReport& r : reports) EXPECT_EQ(r.RowsWritten, 5u);
}

// --- csv ------------------------------------------------------------------

TEST(CsvExport, PythonReadsEveryValueBackWithEachOption) {
    // One case per combination of byte order mark and delimiter.
    struct Case {
        bool bom;
        char delimiter;
    };
    for (const Case c : {Case{false, ','}, Case{true, ';'}, Case{true, '\t'}, Case{false, '|'}}) {
        SCOPED_TRACE(std::string("bom ") + (c.bom ? "on" : "off") + ", delimiter '" + c.delimiter + "'");
        // "Task" collides with "task" regardless of case and gets " (2)", and the '/' in "a/b"
        // becomes '_'.
        SchemaFixture f({"task", "Task", "a/b"});
        std::vector<TableReport> reports;
        const std::string folder = f.ws.File("out");
        // The third argument sets the byte order mark and the delimiter.
        const auto writer = MakeCsvWriter(folder, {false, {}}, {c.bom, c.delimiter});
        WriteAllTables(*writer, f.schemas, Records(), reports);
        // Files() lists the written paths in table order.
        EXPECT_EQ(writer->Files(),
                  (std::vector<std::string>{folder + "/task.csv", folder + "/Task (2).csv", folder + "/a_b.csv"}));

        const std::string path = folder + "/Task (2).csv";
        const std::string bytes = ReadAll(path);
        // EF BB BF is the UTF-8 byte order mark, present only when asked for.
        EXPECT_EQ(bytes.starts_with("\xEF\xBB\xBF"), c.bom);
        const auto rows = ReadCsvWithPython(f.ws, path, c.delimiter, c.bom);
        // Python's csv reads NULL and the empty text alike as "", so the byte checks below tell
        // them apart.
        EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                            {"num", "Name", "name_2", "when", "raw", "record", "unk_data", "record_2", "record_offset"},
                            {"4294967295", "Zoë 中文 😀 Ђ", "", "2024-02-29T13:45:07.500000", "0001FF00", "65535",
                             "DEAD00BEEF0102030405067F", "1", "8224"},
                            {"", "", "it's \"quoted\", a;b\r\nnext\tline", "", "", "0", "AB", "2", "16416"}}));
        // RFC 4180: CRLF after every row; an empty text is "" and NULL is nothing.
        const std::string d(1, c.delimiter);
        // The empty text in name_2 is written as a quoted empty field.
        EXPECT_NE(bytes.find("\r\n4294967295" + d + "Zoë 中文 😀 Ђ" + d + "\"\"" + d + "2024"), std::string::npos);
        // The second record starts with two NULLs, so its line begins with two delimiters and
        // nothing between them.
        EXPECT_NE(bytes.find("\r\n" + d + d), std::string::npos);
        // The file ends with CRLF after its last row too.
        EXPECT_TRUE(bytes.ends_with(d + "2" + d + "16416\r\n"));
    }
}

TEST(CsvExport, FormulasAreEscapedOnlyWhenAsked) {
    // Texts a spreadsheet program would run as formulas: written as stored by
    // default (lossless), with a "'" in front under EscapeFormulas; numbers,
    // other texts and the empty text stay as they are in both.
    const std::vector<std::string> texts = {"=HYPERLINK(\"http://x\")", "+1", "-2+3", "@SUM(A1)", "\tTAB", "\rCR",
                                            "a=b", "'quoted", ""};
    // The same records are written once as stored and once with formula escaping.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escaped" : "as stored");
        SchemaFixture f({"t"});
        std::vector<HandRecord> records;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            records.emplace_back(i + 1);
            // num is -5, a number starting with '-', which must never be escaped; name_2 is "=1"
            // in every record.
            records.back().Int(-5).Text(texts[i]).Text("=1").Null().Null().Int(0).Trailer({});
        }
        std::vector<TableReport> reports;
        const std::string folder = f.ws.File("out");
        // The third option turns formula escaping on.
        const auto writer = MakeCsvWriter(folder, {false, {}}, {false, ',', escape});
        WriteAllTables(*writer, f.schemas, records, reports);
        const auto rows = ReadCsvWithPython(f.ws, folder + "/t.csv", ',', false);
        ASSERT_EQ(rows.size(), texts.size() + 1);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string& t = texts[i];
            // Counts as a formula only when the first character is one of = + - @ TAB CR; "a=b",
            // "'quoted" and "" stay as they are.
            const bool formula = !t.empty() && std::string_view("=+-@\t\r").find(t[0]) != std::string_view::npos;
            EXPECT_EQ(rows[i + 1][0], "-5");
            EXPECT_EQ(rows[i + 1][1], (escape && formula ? "'" : "") + t);
            // name_2's "=1" gets the quote exactly when escaping is on.
            EXPECT_EQ(rows[i + 1][2], escape ? "'=1" : "=1");
        }
    }
    // Only the very first character decides, so a leading space makes the text no formula.
    EXPECT_TRUE(BeginsLikeFormula("=x"));
    EXPECT_FALSE(BeginsLikeFormula(" =x"));
}

// --- json -----------------------------------------------------------------

TEST(JsonExport, PythonReadsEveryValueBackWithItsType) {
    SchemaFixture f({"task"});
    std::vector<TableReport> reports;
    const std::string folder = f.ws.File("out");
    // One JSON file per table in the folder.
    const auto writer = MakeJsonWriter(folder, {false, {}});
    WriteAllTables(*writer, f.schemas, Records(), reports);
    ASSERT_EQ(writer->Files(), (std::vector<std::string>{folder + "/task.json"}));

    // The printed lines hold the table, then each schema field with type and length, then each
    // value with its record index, column, Python type and value. JSON numbers come back as int,
    // dates and bytes as str, NULL as None, and empty bytes as an empty str. Control characters
    // appear as backslash escapes in the line. record_2 and record_offset appear among the values
    // but not among the fields.
    EXPECT_EQ(ReadJsonWithPython(f.ws, folder + "/task.json"),
              (std::vector<std::string>{
                  "table\ttask",
                  "field\tnum\tint\t4",
                  "field\tName\tvarchar\t40",
                  "field\tname_2\tnchar\t10",
                  "field\twhen\tdatetime\t8",
                  "field\traw\t99\t4",
                  "field\trecord\tword\t2",
                  "field\tunk_data\ttrailer\t12",
                  "value\t0\tnum\tint\t4294967295",
                  "value\t0\tName\tstr\tZoë 中文 😀 Ђ",
                  "value\t0\tname_2\tstr\t",
                  "value\t0\twhen\tstr\t2024-02-29T13:45:07.500000",
                  "value\t0\traw\tstr\t0001FF00",
                  "value\t0\trecord\tint\t65535",
                  "value\t0\tunk_data\tstr\tDEAD00BEEF0102030405067F",
                  "value\t0\trecord_2\tint\t1",
                  "value\t0\trecord_offset\tint\t8224",
                  "value\t1\tnum\tNoneType\tNone",
                  "value\t1\tName\tNoneType\tNone",
                  "value\t1\tname_2\tstr\tit's \"quoted\", a;b\\r\\nnext\\tline",
                  "value\t1\twhen\tNoneType\tNone",
                  "value\t1\traw\tstr\t",
                  "value\t1\trecord\tint\t0",
                  "value\t1\tunk_data\tstr\tAB",
                  "value\t1\trecord_2\tint\t2",
                  "value\t1\trecord_offset\tint\t16416",
              }));
}

TEST(JsonExport, ATableWithoutRecordsIsStillADocument) {
    SchemaFixture f({"empty"});
    std::vector<TableReport> reports;
    const std::string folder = f.ws.File("out");
    // An empty record list writes the table with no records.
    WriteAllTables(*MakeJsonWriter(folder, {false, {}}), f.schemas, {}, reports);
    const auto lines = ReadJsonWithPython(f.ws, folder + "/empty.json");
    // Even with no values the document names its table and lists its fields, ending with unk_data.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "table\tempty");
    EXPECT_EQ(lines.back(), "field\tunk_data\ttrailer\t12");
}

}  // namespace
}  // namespace qelm::exporttest
