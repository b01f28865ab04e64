// Runs the built qelmdump on generated database files and checks what it
// prints and how it exits.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuiltExecutables.h"
#include "Process.h"
#include "SampleDatabase.h"
#include "DamagedDatabases.h"
#include "TestDatabase.h"
#include "TestSupport.h"

namespace {

using qelm::testdb::DatabaseBuilder;
using qelm::testdb::Record;

using qelm::testsupport::ReadAll;
using Result = qelm::testsupport::RunResult;

// A scratch folder for one test, with the database files it writes and the
// qelmdump runs on them.
class Workspace : public qelm::testsupport::ScratchDir {
public:
    // Runs qelmdump with `args` under the C.UTF-8 locale; no shell between.
    Result Run(std::vector<std::string> args) const {
        args.insert(args.begin(), QelmdumpPath);
        return qelm::testsupport::RunProgram(*this, std::move(args));
    }

    std::string Save(const std::string& name, const qelm::testdb::FileImage& image) const {
        image.Save(File(name));
        return File(name);
    }
};

// One line on stderr, "qelmdump: " and the message; nothing on stdout.
void ExpectError(const Result& r, int status, const std::string& mentions) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("qelmdump: ", 0), 0u) << r.err;
    if (status == 1) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
    }
    EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
}

// A table whose texts need quoting or escaping in every format.
qelm::testdb::FileImage TextsDatabase() {
    DatabaseBuilder b;
    auto& t = b.AddTable("texts", 40, {{"id", qelm::testdb::Int, 4}, {"text", qelm::testdb::Char, 12}});
    const char* texts[] = {"a,b", "say \"hi\"", "x\r\ny", "t\tb\\", " lead", "\xC6\x98"};
    std::uint32_t id = 1;
    for (const char* text : texts) b.AddRecord(t, Record().Int(id++).Char(text, 12).Raw(std::string(12, '\0')));
    return b.Build();
}

const std::string Zeros = "000000000000000000000000";

TEST(QelmdumpTables, CatalogOrderWithSystemOrUser) {
    DatabaseBuilder b;
    b.AddTable("zeta", 40, {});
    b.AddTable("\xCA\xEE\xED\xF2\xE0\xEA\xF2\xFB", 41, {});  // "Контакты"
    b.AddTable("sysindexes", 42, {});
    b.AddTable("Sysnot", 43, {});
    b.AddTable("alpha", 44, {});
    Workspace ws;
    const Result r = ws.Run({"tables", ws.Save("db.00", b.Build())});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "systables\tsystem\nsysfields\tsystem\nzeta\tuser\nКонтакты\tuser\nsysindexes\tsystem\n"
              "Sysnot\tuser\nalpha\tuser\n");
}

TEST(QelmdumpShow, CsvFollowsRfc4180) {
    Workspace ws;
    const std::string db = ws.Save("db.00", TextsDatabase());
    const std::string expected =
        "Field,id,text,Unk Data\r\n"
        "Type,int,char,\r\n"
        "Length,4,12,12\r\n"
        "1,1,\"a,b\"," + Zeros + "\r\n"
        "2,2,\"say \"\"hi\"\"\"," + Zeros + "\r\n"
        "3,3,\"x\r\ny\"," + Zeros + "\r\n"
        "4,4,t\tb\\," + Zeros + "\r\n"
        "5,5, lead," + Zeros + "\r\n"
        "6,6,Ж\u0098," + Zeros + "\r\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"show", db, "texts"},
                                                  std::vector<std::string>{"show", "--format", "csv", db, "texts"},
                                                  std::vector<std::string>{"show", "--format=csv", db, "texts"}}) {
        const Result r = ws.Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
    }
}

TEST(QelmdumpShow, TsvEscapesTabNewlineReturnAndBackslash) {
    Workspace ws;
    const Result r = ws.Run({"show", "--format", "tsv", ws.Save("db.00", TextsDatabase()), "texts"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Field\tid\ttext\tUnk Data\n"
              "Type\tint\tchar\t\n"
              "Length\t4\t12\t12\n"
              "1\t1\ta,b\t" + Zeros + "\n"
              "2\t2\tsay \"hi\"\t" + Zeros + "\n"
              "3\t3\tx\\r\\ny\t" + Zeros + "\n"
              "4\t4\tt\\tb\\\\\t" + Zeros + "\n"
              "5\t5\t lead\t" + Zeros + "\n"
              "6\t6\tЖ\u0098\t" + Zeros + "\n");
}

// Parses JSON with Python's json module and prints it back in one canonical
// form, so a malformed document fails here.
std::string Canonical(const Workspace& ws, const std::string& json) {
    const std::string in = ws.File("doc.json"), out = ws.File("canonical.json");
    std::ofstream(in, std::ios::binary) << json;
    const std::string cmd = "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1],encoding=\"utf-8\")); "
                            "open(sys.argv[2],\"w\",encoding=\"utf-8\").write(json.dumps(d,ensure_ascii=False,sort_keys=True))' '" +
                            in + "' '" + out + "'";
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "not valid JSON:\n" << json;
        return {};
    }
    return ReadAll(out);
}

TEST(QelmdumpShow, JsonIsValidAndHoldsEveryCell) {
    Workspace ws;
    const Result r = ws.Run({"show", "--format", "json", ws.Save("db.00", TextsDatabase()), "texts"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string z = "\"" + Zeros + "\"";
    EXPECT_EQ(Canonical(ws, r.out),
              "{\"columns\": 4, \"rows\": [[\"Field\", \"id\", \"text\", \"Unk Data\"], [\"Type\", \"int\", \"char\", \"\"], "
              "[\"Length\", \"4\", \"12\", \"12\"], [\"1\", \"1\", \"a,b\", " + z + "], [\"2\", \"2\", \"say \\\"hi\\\"\", " + z +
                  "], [\"3\", \"3\", \"x\\r\\ny\", " + z + "], [\"4\", \"4\", \"t\\tb\\\\\", " + z +
                  "], [\"5\", \"5\", \" lead\", " + z + "], [\"6\", \"6\", \"Ж\u0098\", " + z + "]], \"table\": \"texts\"}");
}

TEST(QelmdumpShow, TableNamesMatchExactlyTheFirstInCatalogOrder) {
    DatabaseBuilder b;
    auto& first = b.AddTable("\xCA\xEE\xED\xF2\xE0\xEA\xF2\xFB", 40, {{"first", qelm::testdb::Int, 4}});  // "Контакты"
    b.AddTable("\xCA\xEE\xED\xF2\xE0\xEA\xF2\xFB", 41, {{"second", qelm::testdb::Int, 4}});
    b.AddRecord(first, Record().Int(5).Raw(std::string(12, '\0')));
    Workspace ws;
    const std::string db = ws.Save("db.00", b.Build());
    const Result r = ws.Run({"show", db, "Контакты"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Field,first,Unk Data\r\nType,int,\r\nLength,4,12\r\n1,5," + Zeros + "\r\n");

    ExpectError(ws.Run({"show", db, "контакты"}), 1, "контакты");
    ExpectError(ws.Run({"show", db, "Контакт"}), 1, "Контакт");
    ExpectError(ws.Run({"show", db, "日本"}), 1, "日本");  // no Windows-1251 name can match
    ExpectError(ws.Run({"show", db, "\xCA\xEE"}), 1, "qelmdump: ");  // not UTF-8 at all
}

TEST(QelmdumpErrors, MissingOrUnreadableFiles) {
    Workspace ws;
    ExpectError(ws.Run({"tables", ws.File("missing.00")}), 1, ws.File("missing.00"));
    ExpectError(ws.Run({"show", ws.File("missing.00"), "t"}), 1, ws.File("missing.00"));
    ExpectError(ws.Run({"pages", ws.File("missing.00")}), 1, ws.File("missing.00"));
    std::filesystem::create_directory(ws.File("folder"));
    ExpectError(ws.Run({"tables", ws.File("folder")}), 1, ws.File("folder"));
}

TEST(QelmdumpErrors, UsageErrorsExitWith2) {
    Workspace ws;
    const std::string db = ws.Save("db.00", TextsDatabase());
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"frobnicate"},
        {"tables"},
        {"tables", db, db},
        {"show", db},
        {"show", db, "texts", "more"},
        {"show", "--format", "xml", db, "texts"},
        {"show", "--format"},
        {"show", "--colour", "red", db, "texts"},
        {"pages"},
    };
    for (const auto& args : calls) {
        const Result r = ws.Run(args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "") << testing::PrintToString(args);
        EXPECT_NE(r.err, "") << testing::PrintToString(args);
    }
}

// Every command reads its arguments one way: the same words for the same
// mistake, exit status 2, the command's usage on the next line, nothing on
// stdout; "--" ends the options of every command.
TEST(QelmdumpErrors, EveryCommandSpeaksOneDialect) {
    Workspace ws;
    const std::string db = ws.Save("db.00", TextsDatabase());
    struct Case {
        std::vector<std::string> args;
        std::string err;  // the first line of stderr
    };
    const Case cases[] = {
        {{"tables", "--colour", db}, "qelmdump: unknown option \"--colour\""},
        {{"show", "--colour=red", db, "texts"}, "qelmdump: unknown option \"--colour\""},
        {{"pages", "-x", db}, "qelmdump: unknown option \"-x\""},
        {{"raw", "--overwrite", db, "texts", "o"}, "qelmdump: unknown option \"--overwrite\""},
        {{"xls", "--format", "csv", db, "texts", "o"}, "qelmdump: unknown option \"--format\""},
        {{"check", "--bom", db}, "qelmdump: unknown option \"--bom\""},
        {{"export", "--colour", db, "o"}, "qelmdump: unknown option \"--colour\""},
        {{"show", db, "texts", "--format"}, "qelmdump: option \"--format\" needs a value"},
        {{"check", db, "--format"}, "qelmdump: option \"--format\" needs a value"},
        {{"export", db, "o", "--tables"}, "qelmdump: option \"--tables\" needs a value"},
        {{"show", "--format=", db, "texts"}, "qelmdump: option \"--format\" needs a value"},
        {{"check", "--format", "", db}, "qelmdump: option \"--format\" needs a value"},
        {{"export", "--format=", db, "o"}, "qelmdump: option \"--format\" needs a value"},
        {{"show", "--format", "csv", "--format", "tsv", db, "texts"}, "qelmdump: option \"--format\" given twice"},
        {{"check", "--format=json", "--format=text", db}, "qelmdump: option \"--format\" given twice"},
        {{"export", "--format", "csv", "--format=json", db, "o"}, "qelmdump: option \"--format\" given twice"},
        {{"export", "--overwrite", "--overwrite", db, "o"}, "qelmdump: option \"--overwrite\" given twice"},
        {{"export", "--overwrite=maybe", db, "o"}, "qelmdump: option \"--overwrite\" takes no value"},
        {{"export", "--format=csv", "--bom=false", db, "o"}, "qelmdump: option \"--bom\" takes no value"},
        {{"tables"}, "qelmdump: wrong number of arguments"},
        {{"pages", db, db}, "qelmdump: wrong number of arguments"},
        {{"show", db}, "qelmdump: wrong number of arguments"},
        {{"raw", db, "texts"}, "qelmdump: wrong number of arguments"},
        {{"xls", db, "texts", "o", "p"}, "qelmdump: wrong number of arguments"},
        {{"check"}, "qelmdump: wrong number of arguments"},
        {{"export", db}, "qelmdump: wrong number of arguments"},
        {{"export", "--format=csv", "--", db}, "qelmdump: wrong number of arguments"},
        {{"timeline", db}, "qelmdump: wrong number of arguments"},
        {{"timeline", "--tz", "Mars/Olympus", db, "o"},
         "qelmdump: unknown time zone \"Mars/Olympus\" (a name such as Europe/Moscow, or an offset such as +03:00)"},
        {{"export", "--jobs", "0", db, "o"}, "qelmdump: --jobs takes a number from 1 to 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Result r = ws.Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::size_t end = r.err.find('\n');
        EXPECT_EQ(r.err.substr(0, end), c.err);
        EXPECT_EQ(r.err.substr(end + 1).rfind("usage: qelmdump " + c.args[0] + " ", 0), 0u) << r.err;
    }
    // "--" ends the options of every command: what follows is positional.
    EXPECT_EQ(ws.Run({"tables", "--", db}).status, 0);
    EXPECT_EQ(ws.Run({"show", "--format", "tsv", "--", db, "texts"}).status, 0);
    EXPECT_EQ(ws.Run({"pages", "--", db}).status, 0);
    EXPECT_EQ(ws.Run({"check", "--", db}).status, 0);
    const Result exported = ws.Run({"export", "--", db, ws.File("out.sqlite")});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, ws.File("out.sqlite") + "\n" + ws.File("out.sqlite.manifest.json") + "\n");
}

TEST(QelmdumpHelp, EveryCommandHasHelp) {
    Workspace ws;
    const Result top = ws.Run({"--help"});
    EXPECT_EQ(top.status, 0);
    for (const char* command : {"tables", "show", "pages"}) {
        EXPECT_NE(top.out.find(std::string("qelmdump ") + command), std::string::npos) << command;
        const Result r = ws.Run({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("usage: qelmdump ") + command, 0), 0u) << r.out;
    }
    EXPECT_NE(ws.Run({"show", "--help"}).out.find("json"), std::string::npos);
}

TEST(QelmdumpShow, DamagedDataIsShownNotReported) {
    // A record count far beyond the page and a field that runs past its end.
    DatabaseBuilder b;
    auto& t = b.AddTable("broken", 40, {{"c", qelm::testdb::Char, 5000}, {"i", qelm::testdb::Int, 4}}, 4088);
    b.AddRecord(t, Record().Char("abc", 5000).Int(1).Raw(std::string(12, '\0')));
    qelm::testdb::FileImage image = b.Build();
    image.Pages().back().PutU32(20, 0xFFFFFFFFu);
    Workspace ws;
    const Result r = ws.Run({"show", ws.Save("db.00", image), "broken"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Field,c,i,Unk Data\r\nType,char,int,\r\nLength,5000,4,12\r\n"
                     "1,abc,0," + Zeros + "\r\n2,,,\r\n");

    // Bytes that are no database at all.
    std::string noise(3 * 8192 + 100, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 2654435761u >> 13);
    std::ofstream(ws.File("noise.00"), std::ios::binary) << noise;
    // An empty listing would read as an empty database: it is an error.
    const Result tables = ws.Run({"tables", ws.File("noise.00")});
    EXPECT_EQ(tables.status, 1);
    EXPECT_EQ(tables.out, "");
    EXPECT_EQ(tables.err, "qelmdump: \"" + ws.File("noise.00") + "\" is not a qelm_data.00 database: it has no directory page\n");
    EXPECT_EQ(ws.Run({"show", ws.File("noise.00"), "t"}).err,
              "qelmdump: the file is not a qelm_data.00 database: it has no directory page\n");
    EXPECT_EQ(ws.Run({"pages", ws.File("noise.00")}).status, 0);
}

TEST(QelmdumpTables, ControlCharactersInNamesAreEscaped) {
    DatabaseBuilder b;
    b.AddTable("line1\nfake\tsystem", 40, {{"i", qelm::testdb::Int, 4}});
    b.AddTable("\x1B]0;owned\x07\x1B[2J", 41, {{"i", qelm::testdb::Int, 4}});
    b.AddTable("back\\slash", 42, {{"i", qelm::testdb::Int, 4}});
    Workspace ws;
    const Result r = ws.Run({"tables", ws.Save("db.00", b.Build())});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "systables\tsystem\nsysfields\tsystem\n"
              "line1\\nfake\\tsystem\tuser\n"
              "\\x1B]0;owned\\x07\\x1B[2J\tuser\n"
              "back\\\\slash\tuser\n");
    // An error that quotes a name given on the command line.
    const Result e = ws.Run({"show", ws.File("db.00"), "x\x1B[31my"});
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.err, "qelmdump: no table named \"x\\x1B[31my\"\n");
}

TEST(QelmdumpExport, WrittenPathsAreListedWithTheirControlCharactersEscaped) {
    // Output names that would clear the screen, set the window's title and
    // forge a second line of the list were they printed as they are.
    Workspace ws;
    const std::string db = ws.Save("db.00", TextsDatabase());
    const std::string dir = ws.File("");
    struct Case {
        std::vector<std::string> args;  // before the output's name
        std::string name, listed;       // the output's name, and its lines on stdout after the folder
    };
    const Case cases[] = {
        {{"export", "--format", "sqlite", db}, "o\x1B[2J\nfake.sqlite",
         "o\\x1B[2J\\nfake.sqlite\n" + dir + "o\\x1B[2J\\nfake.sqlite.manifest.json\n"},
        {{"xls", db, "texts"}, "x\x1B]0;t\x07\r.xls", "x\\x1B]0;t\\x07\\r.xls\n"},
        {{"export", "--format", "csv", "--tables", "user", db}, "back\\slash\tdir", "back\\\\slash\\tdir/texts.csv\n" + dir +
                                                                      "back\\\\slash\\tdir/manifest.json\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(ws.File(c.name));
        const Result r = ws.Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, dir + c.listed) << c.args[0];
        // Under their own names on the disk.
        EXPECT_TRUE(std::filesystem::exists(ws.File(c.name))) << c.args[0];
    }
}

TEST(QelmdumpPages, OneLinePerPage) {
    DatabaseBuilder b;
    auto& t = b.AddTable("calendar", 40, {{"v", qelm::testdb::VarChar, 8}});
    b.AddRecord(t, Record().LongVar(b.AddLongText(t, "long"), "", 8).Raw(std::string(12, '\0')));
    qelm::testdb::FileImage image = b.Build();
    image.Add(77, 5, 3, -8192);
    image.Tail = "not a page";
    Workspace ws;
    const Result r = ws.Run({"pages", ws.Save("db.00", image)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0\t0\t0\t1056\t0\t0\t\n"
              "1\t8192\t0\t2\t0\t0\tsystables\n"
              "2\t16384\t0\t3\t0\t0\tsysfields\n"
              "3\t24576\t24576\t40\t-1\t1\tcalendar\n"
              "4\t32768\t1048576\t40\t0\t0\tcalendar\n"
              "5\t40960\t-8192\t77\t5\t3\t\n");
}

TEST(QelmdumpSample, EveryTableShowsInEveryFormat) {
    Workspace ws;
    const std::string db = ws.Save("sample.00", qelm::testdb::SampleDatabase());
    const Result tables = ws.Run({"tables", db});
    ASSERT_EQ(tables.status, 0) << tables.err;
    std::istringstream lines(tables.out);
    std::string line;
    std::vector<std::string> names;
    while (std::getline(lines, line)) {
        const std::string name = line.substr(0, line.find('\t'));
        for (const char* format : {"csv", "tsv", "json"}) {
            const Result r = ws.Run({"show", "--format", format, db, name});
            EXPECT_EQ(r.status, 0) << name << " " << format << ": " << r.err;
            EXPECT_EQ(r.out.rfind(std::string(format) == "json" ? "{" : "Field", 0), 0u) << name << " " << format;
            if (std::string(format) == "json") {
                EXPECT_NE(Canonical(ws, r.out), "") << name;
            }
        }
        names.push_back(name);
    }
    for (const char* name : {"systables", "sysfields", "pbphoneline", "calendar", "task"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

// Table "Контакты" (object 41) with two records, beside "other" (object 40).
qelm::testdb::FileImage ContactsDatabase() {
    DatabaseBuilder b;
    auto& other = b.AddTable("other", 40, {{"id", qelm::testdb::Int, 4}});
    b.AddRecord(other, Record().Int(5).Raw(std::string(12, '\0')));
    auto& contacts = b.AddTable("\xCA\xEE\xED\xF2\xE0\xEA\xF2\xFB", 41,
                                {{"id", qelm::testdb::Int, 4}, {"name", qelm::testdb::Char, 8}});
    b.AddRecord(contacts, Record().Int(1).Char("\xC0\xED\xED\xE0", 8).Raw(std::string(12, '\0')));  // Анна
    b.AddRecord(contacts, Record().Int(2).Char("007", 8).Raw(std::string(12, '\0')));
    return b.Build();
}

TEST(QelmdumpRaw, WritesTheTablesPages) {
    Workspace ws;
    const std::string db = ws.Save("qelm_data.00", ContactsDatabase());
    const std::string out = ws.File("c.tbl");
    const Result r = ws.Run({"raw", db, "Контакты", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");  // no progress: stderr is no terminal
    const std::string bytes = ReadAll(out);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(bytes.size() % 8192, 0u);
    // Each page out of the file, unchanged.
    const std::string file = ReadAll(db);
    for (std::size_t k = 0; k < bytes.size() / 8192; ++k) {
        const std::string page = bytes.substr(k * 8192, 8192);
        EXPECT_EQ(page.substr(28, 4), std::string("\x29\0\0\0", 4));
        EXPECT_NE(file.find(page), std::string::npos) << k;
    }
}

TEST(QelmdumpXls, ExportsTheGridUnderTheTablesName) {
    if (!qelm::exporttest::HaveXlrd()) GTEST_SKIP() << "/usr/bin/python3 cannot import xlrd (Debian package python3-xlrd)";
    Workspace ws;
    const std::string db = ws.Save("qelm_data.00", ContactsDatabase());
    const std::string out = ws.File("c.xls");
    const Result r = ws.Run({"xls", db, "Контакты", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out + "\n");
    EXPECT_EQ(r.err, "");
    const qelm::exporttest::XlsBook book = qelm::exporttest::ReadWithXlrd(ws, out);
    ASSERT_EQ(book.sheets.size(), 1u);
    const qelm::exporttest::XlsSheet& s = book.sheets[0];
    EXPECT_EQ(s.name, "Контакты1");
    // Three header rows, two records; the field names, then the trailer column.
    EXPECT_EQ(s.rows, 5);
    EXPECT_EQ(s.Find(0, 0)->value, "Field");
    EXPECT_EQ(s.Find(0, 1)->value, "id");
    EXPECT_EQ(s.Find(0, 2)->value, "name");
    EXPECT_EQ(s.Find(0, 3)->value, "Unk Data");
    EXPECT_EQ(s.Find(3, 2)->value, "Анна");
    EXPECT_EQ(s.Find(4, 2)->value, "007");
    EXPECT_EQ(s.Find(4, 2)->format, "@");
}

// A small file that decodes to far more than it holds (8,160 records one
// byte apart, each of 20 fields reaching the same long text of 2,047
// characters: 334 million characters in all) goes into a workbook in
// bounded memory: the grid is decoded and written a piece at a time. The
// limit on the address space (RLIMIT_AS, set in the child by the shell)
// would end an export that held the table's texts.
TEST(QelmdumpXls, AnExpandingFileStaysWithinBoundedMemory) {
    Workspace ws;
    const std::string db = ws.Save("expanding.00", qelm::testdb::OverlappingLongTexts(20, 1));
    const std::string out = ws.File("x.xls");
    // 400 MiB of address space, threads' stacks and libraries included. A
    // sanitizer reserves terabytes of address space for its shadow memory at
    // start, so under one the export runs without the limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::string limit;
#else
    const std::string limit = "ulimit -v 409600 && ";
#endif
    const Result r = qelm::testsupport::RunProgram(
        ws, {"/bin/sh", "-c", limit + "exec \"$0\" xls \"$1\" overlap \"$2\"", QelmdumpPath, db, out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out + "\n");
    EXPECT_TRUE(std::filesystem::exists(out));
}

// The export commands' refusals and their help: an unknown table (matched
// case included), an output that cannot be made, too few arguments.
TEST(QelmdumpExport, ErrorsAndUsage) {
    Workspace ws;
    const std::string db = ws.Save("qelm_data.00", ContactsDatabase());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;        // the whole of stderr; not checked when empty
        std::string errHas;     // a part of stderr; not checked when empty
        std::string outStarts;  // the start of stdout; not checked when empty
        std::string absent;     // a file that must not exist afterwards; not checked when empty
    };
    const Case cases[] = {
        {{"raw", db, "контакты", ws.File("x.tbl")}, 1, "qelmdump: no table named \"контакты\"\n", "", "",
         ws.File("x.tbl")},
        {{"raw", db, "other", ws.File("no/x.tbl")}, 1,
         "qelmdump: Cannot create file \"" + ws.File("no/x.tbl") + "\". No such file or directory\n", "", "", ""},
        {{"raw", db, "other"}, 2, "", "usage: qelmdump raw FILE TABLE OUT", "", ""},
        {{"raw", "--help"}, 0, "", "", "usage: qelmdump raw FILE TABLE OUT\n", ""},
        {{"xls", db, "nothing", ws.File("x.xls")}, 1, "qelmdump: no table named \"nothing\"\n", "", "", ""},
        {{"xls", db, "other", ws.File("no/x.xls")}, 1,
         "qelmdump: Cannot save the workbook \"" + ws.File("no/x.xls") + "\". No such file or directory\n", "", "", ""},
        {{"xls", db}, 2, "", "", "", ""},
        {{"xls", "--help"}, 0, "", "", "usage: qelmdump xls FILE TABLE OUT\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Result r = ws.Run(c.args);
        EXPECT_EQ(r.status, c.status);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        if (!c.errHas.empty()) {
            EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        }
        if (!c.outStarts.empty()) {
            EXPECT_EQ(r.out.find(c.outStarts), 0u) << r.out;
        }
        if (!c.absent.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.absent));
        }
    }
}


// ---------------------------------------------------------------------------
// Checked writes: a failing standard output ends the run with one line and
// exit status 1, whenever the failure comes; a broken pipe under the default
// SIGPIPE ends it quietly.

// Runs qelmdump with standard output on `stdoutFd` (the caller's descriptor,
// closed here), SIGPIPE ignored when asked; stderr is caught.
Result RunWithOutput(const Workspace& ws, const std::vector<std::string>& args, int stdoutFd, bool ignoreSigpipe) {
    const std::string errPath = ws.File("stderr.txt");
    std::vector<std::string> argv = {QelmdumpPath};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (std::string& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (err < 0 || in < 0 || ::dup2(stdoutFd, 1) < 0 || ::dup2(err, 2) < 0 || ::dup2(in, 0) < 0) ::_exit(126);
        ::signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);  // kept across exec
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execv(cargs[0], cargs.data());
        ::_exit(127);
    }
    ::close(stdoutFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = ReadAll(errPath);
    return r;
}

// A table whose CSV runs to about 2.5 MB, past the output buffer's threshold.
qelm::testdb::FileImage LargeTextsDatabase() {
    DatabaseBuilder b;
    auto& t = b.AddTable("many", 40, {{"id", qelm::testdb::Int, 4}, {"text", qelm::testdb::Char, 40}});
    for (std::uint32_t id = 0; id < 40000; ++id)
        b.AddRecord(t, Record().Int(id).Char("a fairly long text for every record", 40).Raw(std::string(12, '\0')));
    return b.Build();
}

TEST(QelmdumpShow, WriteErrorsEndTheRunWithOneLine) {
    Workspace ws;
    const std::string small = ws.Save("small.00", TextsDatabase());
    const std::string large = ws.Save("large.00", LargeTextsDatabase());
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a short output, failing at the last write", {"show", small, "texts"}},
        {"a long output, failing at the first of many", {"show", "--format", "tsv", large, "many"}},
        {"the page list", {"pages", large}},
        {"the table list", {"tables", small}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A full disk.
        const int full = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        const Result r = RunWithOutput(ws, c.args, full, false);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "qelmdump: writing the output: " + std::string(std::strerror(ENOSPC)) + "\n");

        // A pipe nobody reads, with SIGPIPE ignored: the write fails with EPIPE.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[0]);
        const Result ignored = RunWithOutput(ws, c.args, fds[1], true);
        EXPECT_EQ(ignored.status, 1);
        EXPECT_EQ(ignored.err, "qelmdump: writing the output: " + std::string(std::strerror(EPIPE)) + "\n");

        // The same pipe under the default SIGPIPE: the signal ends the run, quietly.
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[0]);
        const Result quiet = RunWithOutput(ws, c.args, fds[1], false);
        EXPECT_EQ(quiet.status, 128 + SIGPIPE);
        EXPECT_EQ(quiet.err, "");
    }
}

TEST(QelmdumpShow, LongOutputIsWholeAndInOrder) {
    // The streamed rows, flushed many times over, arrive whole and in order.
    Workspace ws;
    const Result r = ws.Run({"show", "--format", "tsv", ws.Save("large.00", LargeTextsDatabase()), "many"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::size_t row = 0;
    while (std::getline(lines, line)) {
        if (row >= 3) {
            const std::uint32_t id = static_cast<std::uint32_t>(row - 3);
            ASSERT_EQ(line, std::to_string(id + 1) + "\t" + std::to_string(id) + "\ta fairly long text for every record\t" + Zeros)
                << "row " << row;
        }
        ++row;
    }
    EXPECT_EQ(row, 40003u);
    EXPECT_GT(r.out.size(), std::size_t{2} << 20);
}

// ---------------------------------------------------------------------------
// Export targets: the database being read (by its path, a symbolic link or a
// hard link) and a FIFO are refused at once, before anything is written.

// The names in a folder but the runs' own .stdout and .stderr: a temporary
// file left behind shows.
std::vector<std::string> NamesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name != ".stdout" && name != ".stderr") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(QelmdumpExportTargets, TheDatabaseAndFifosAreRefused) {
    Workspace ws;
    const std::string db = ws.Save("qelm_data.00", ContactsDatabase());
    const std::string bytes = ReadAll(db);
    ASSERT_EQ(::symlink(db.c_str(), ws.File("link.tbl").c_str()), 0);
    ASSERT_EQ(::link(db.c_str(), ws.File("hard.xls").c_str()), 0);
    ASSERT_EQ(::mkfifo(ws.File("fifo").c_str(), 0600), 0);
    const auto before = NamesIn(ws.Dir());
    const std::string database = "it is the database file being read.";
    struct Case {
        std::string out;
        std::string says;
    } const cases[] = {
        {db, database},
        {ws.File("link.tbl"), database},
        {ws.File("hard.xls"), database},
        {ws.File("fifo"), "it is not a regular file."},
    };
    for (const char* command : {"raw", "xls"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command) + " to " + c.out);
            const Result r = ws.Run({command, db, "other", c.out});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "qelmdump: Cannot write to \"" + c.out + "\": " + c.says + "\n");
        }
    }
    EXPECT_EQ(ReadAll(db), bytes);
    EXPECT_EQ(NamesIn(ws.Dir()), before);
}

// A table of more than one workbook, its rows decoded while the workbooks
// are written: each workbook holds its own rows, in order.
TEST(QelmdumpXls, RowsDecodedWhileExportingLandInTheirWorkbooks) {
    if (!qelm::exporttest::HaveXlrd()) GTEST_SKIP() << "/usr/bin/python3 cannot import xlrd (Debian package python3-xlrd)";
    Workspace ws;
    DatabaseBuilder b;
    auto& many = b.AddTable("many", 40, {{"id", qelm::testdb::Int, 4}});
    for (std::uint32_t i = 0; i < 65536; ++i) b.AddRecord(many, Record().Int(i).Raw(std::string(12, '\0')));
    const std::string db = ws.Save("many.00", b.Build());
    const Result r = ws.Run({"xls", db, "many", ws.File("m.xls")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ws.File("m1.xls") + "\n" + ws.File("m2.xls") + "\n");
    const auto first = qelm::exporttest::ReadWithXlrd(ws, ws.File("m1.xls"));
    const auto second = qelm::exporttest::ReadWithXlrd(ws, ws.File("m2.xls"));
    const auto& s1 = first.sheets.at(0);
    const auto& s2 = second.sheets.at(0);
    EXPECT_EQ(s1.Find(0, 1)->value, "id");
    EXPECT_EQ(s1.Find(3, 0)->value, "1");
    EXPECT_EQ(s1.Find(3, 1)->value, "0");
    EXPECT_EQ(s1.Find(65535, 0)->value, "65533");
    EXPECT_EQ(s2.Find(0, 0)->value, "65534");
    EXPECT_EQ(s2.Find(2, 0)->value, "65536");
    EXPECT_EQ(s2.Find(2, 1)->value, "65535");
    EXPECT_EQ(s2.Find(3, 0)->ctype, 6);  // below the grid: empty text cells
}

}  // namespace
