// qelmdump raw and xls, run as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestDatabase.h"
#include "TestSupport.h"

namespace qelm::exporttest {
namespace {

using testdb::DatabaseBuilder;
using testdb::Record;

// Table "Контакты" (object 41) with two records, beside "other" (object 40).
std::string SaveDatabase(const Workspace& ws) {
    // The builder keeps the tables and records in memory; nothing reaches disk until Build().Save
    // below, so the returned path is only valid after it.
    DatabaseBuilder b;
    auto& other = b.AddTable("other", 40, {{"id", testdb::Int, 4}});
    // Each record is followed by twelve zero bytes beyond its declared fields; the xls test sees
    // such bytes under its "Unk Data" trailer column.
    b.AddRecord(other, Record().Int(5).Raw(std::string(12, '\0')));
    // Table 41 is the one the tests export; "other" gives the name lookup a second table to pass
    // over and is the target of the failing-output cases.
    auto& contacts = b.AddTable("\xCA\xEE\xED\xF2\xE0\xEA\xF2\xFB", 41,
                                {{"id", testdb::Int, 4}, {"name", testdb::Char, 8}});
    b.AddRecord(contacts, Record().Int(1).Char("\xC0\xED\xED\xE0", 8).Raw(std::string(12, '\0')));  // Анна
    // "007" goes into a char field; the xls test expects its cell to keep the text format "@"
    // instead of turning into the number 7.
    b.AddRecord(contacts, Record().Int(2).Char("007", 8).Raw(std::string(12, '\0')));
    const std::string path = ws.File("qelm_data.00");
    b.Build().Save(path);
    return path;
}

TEST(QelmdumpRaw, WritesTheTablesPages) {
    Workspace ws;
    const std::string db = SaveDatabase(ws);
    const std::string out = ws.File("c.tbl");
    // On success raw prints nothing on stdout, unlike xls, which prints the output path.
    const RunResult r = RunProgram(ws, {QELMDUMP_PATH, "raw", db, "Контакты", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");  // no progress: stderr is no terminal
    const std::string bytes = ReadAll(out);
    ASSERT_FALSE(bytes.empty());
    // The output must be a whole number of 8192-byte pages; a partial page stops the test here
    // before the per-page checks.
    ASSERT_EQ(bytes.size() % 8192, 0u);
    // Each page out of the file, unchanged.
    const std::string file = ReadAll(db);
    // A 16384-byte output gives pages 0 and 1; each must carry the same four bytes at offset 28
    // and occur byte for byte somewhere in the database file, and k in the message names the
    // failing page.
    for (std::size_t k = 0; k < bytes.size() / 8192; ++k) {
        const std::string page = bytes.substr(k * 8192, 8192);
        EXPECT_EQ(page.substr(28, 4), std::string("\x29\0\0\0", 4));
        EXPECT_NE(file.find(page), std::string::npos) << k;
    }
}

TEST(QelmdumpRaw, ErrorsAndUsage) {
    Workspace ws;
    const std::string db = SaveDatabase(ws);
    // A name differing only in letter case is not found: status 1, and no output file may be left
    // behind.
    const RunResult unknown = RunProgram(ws, {QELMDUMP_PATH, "raw", db, "контакты", ws.File("x.tbl")});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "qelmdump: no table named \"контакты\"\n");
    EXPECT_FALSE(std::filesystem::exists(ws.File("x.tbl")));

    // The directory "no" does not exist, so creating the file fails and the message ends with the
    // system's error text.
    const RunResult cannot = RunProgram(ws, {QELMDUMP_PATH, "raw", db, "other", ws.File("no/x.tbl")});
    EXPECT_EQ(cannot.status, 1);
    EXPECT_EQ(cannot.err, "qelmdump: Cannot create file \"" + ws.File("no/x.tbl") + "\". No such file or directory\n");

    // One argument short gives status 2, with the usage line somewhere in stderr.
    const RunResult usage = RunProgram(ws, {QELMDUMP_PATH, "raw", db, "other"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("usage: qelmdump raw FILE TABLE OUT"), std::string::npos) << usage.err;

    // --help is not an error: status 0, and stdout starts with the usage line.
    const RunResult help = RunProgram(ws, {QELMDUMP_PATH, "raw", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.find("usage: qelmdump raw FILE TABLE OUT\n"), 0u) << help.out;
}

TEST(QelmdumpXls, ExportsTheGridUnderTheTablesName) {
    if (!HaveXlrd()) GTEST_SKIP() << "/usr/bin/python3 cannot import xlrd (Debian package python3-xlrd)";
    Workspace ws;
    const std::string db = SaveDatabase(ws);
    const std::string out = ws.File("c.xls");
    const RunResult r = RunProgram(ws, {QELMDUMP_PATH, "xls", db, "Контакты", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out + "\n");
    EXPECT_EQ(r.err, "");
    const XlsBook book = ReadWithXlrd(ws, out);
    ASSERT_EQ(book.sheets.size(), 1u);
    const XlsSheet& s = book.sheets[0];
    // The sheet takes the table's name with "1" appended.
    EXPECT_EQ(s.name, "Контакты1");
    // Three header rows, two records; the field names, then the trailer column.
    EXPECT_EQ(s.rows, 5);
    // Find counts from 0 here: row 0 holds the field names, rows 3 and 4 the two records, and
    // column 3 the trailer.
    EXPECT_EQ(s.Find(0, 0)->value, "Field");
    EXPECT_EQ(s.Find(0, 1)->value, "id");
    EXPECT_EQ(s.Find(0, 2)->value, "name");
    EXPECT_EQ(s.Find(0, 3)->value, "Unk Data");
    EXPECT_EQ(s.Find(3, 2)->value, "Анна");
    EXPECT_EQ(s.Find(4, 2)->value, "007");
    EXPECT_EQ(s.Find(4, 2)->format, "@");
}

TEST(QelmdumpXls, ErrorsAndUsage) {
    Workspace ws;
    const std::string db = SaveDatabase(ws);
    const RunResult unknown = RunProgram(ws, {QELMDUMP_PATH, "xls", db, "nothing", ws.File("x.xls")});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "qelmdump: no table named \"nothing\"\n");

    const RunResult cannot = RunProgram(ws, {QELMDUMP_PATH, "xls", db, "other", ws.File("no/x.xls")});
    EXPECT_EQ(cannot.status, 1);
    // The xls command words the same failure differently from raw: it cannot save the workbook
    // rather than create the file.
    EXPECT_EQ(cannot.err,
              "qelmdump: Cannot save the workbook \"" + ws.File("no/x.xls") + "\". No such file or directory\n");

    // Missing TABLE and OUT arguments give the usage status 2.
    const RunResult usage = RunProgram(ws, {QELMDUMP_PATH, "xls", db});
    EXPECT_EQ(usage.status, 2);
    const RunResult help = RunProgram(ws, {QELMDUMP_PATH, "xls", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.find("usage: qelmdump xls FILE TABLE OUT\n"), 0u) << help.out;
}

}  // namespace
}  // namespace qelm::exporttest
