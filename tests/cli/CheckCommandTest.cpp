// qelmdump check on generated files: the report's lines, its JSON form, and
// the exit status for a sound file, a damaged one and the errors.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuiltExecutables.h"
#include "Process.h"
#include "SampleDatabase.h"
#include "TestDatabase.h"

namespace {

using qelm::testdb::DatabaseBuilder;
using qelm::testdb::Record;
using qelm::testsupport::ReadAll;
using Result = qelm::testsupport::RunResult;

// A scratch directory that runs qelmdump and keeps the generated database files each test passes
// to it.
class Workspace : public qelm::testsupport::ScratchDir {
public:
    // Puts the executable's path before the arguments, so callers give only the subcommand and its
    // options; the result carries the exit status, stdout and stderr.
    Result Run(std::vector<std::string> args) const {
        args.insert(args.begin(), QelmdumpPath);
        return qelm::testsupport::RunProgram(*this, std::move(args));
    }
    // Writes the image to the named file in the directory and returns that file's path, ready to
    // pass as an argument.
    std::string Save(const std::string& name, const qelm::testdb::FileImage& image) const {
        image.Save(File(name));
        return File(name);
    }
};

// "Контакты" with a long text no page holds in record 1 and a date-time past
// 9999 in record 2, and 5 bytes after the last page.
qelm::testdb::FileImage Damaged() {
    DatabaseBuilder b;
    auto& t = b.AddTable("\xCA\xEE\xED\xF2\xE0\xEA\xF2\xFB", 40,
                         {{"id", qelm::testdb::Int, 4}, {"\xE8\xEC\xFF", qelm::testdb::VarChar, 8}, {"d", qelm::testdb::DateTime, 8}});
    const std::string trailer(12, '\0');
    // Record 1's varchar is a long-text reference to a page no page holds, which check reports as
    // a long text not found.
    b.AddRecord(t, Record().Int(1).LongVar(0x5000000, "", 8).DateTime(0).Raw(trailer));
    // The moment is the stored value / 65536 seconds, here about 1.4e14 seconds or some millions
    // of years after 1970, so it falls outside 0001-9999.
    b.AddRecord(t, Record().Int(2).VarChar("ok", 8).DateTime(0x7FFF000000000000LL).Raw(trailer));
    qelm::testdb::FileImage image = b.Build();
    // Five bytes after the last whole page; the built file has 4 pages of 8192 bytes, so they
    // start at file offset 32768 and are reported as page 4 offset 0.
    image.Tail = "12345";
    return image;
}

TEST(QelmdumpCheck, ListsEachAnomalyWhereItIsThenTheCounts) {
    Workspace ws;
    const Result r = ws.Run({"check", ws.Save("db.00", Damaged())});
    // Status 3 marks anomalies found. In the expected lines, record 1's varchar lies at 32 + 4 =
    // 36, and record 2's date-time at 32 + 33 + 4 + 9 = 78.
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, "");
    // Pages: directory, systables, sysfields, the record page. Records are
    // 4 + 9 + 8 + 12 = 33 bytes apart from offset 32.
    EXPECT_EQ(r.out,
              "page 4 offset 0: bytes after the last whole page (5 bytes at file offset 32768)\n"
              "page 3 offset 36, table 2 \"Контакты\", record 1, field 1 \"имя\": long text not found\n"
              "page 3 offset 78, table 2 \"Контакты\", record 2, field 2 \"d\": date-time outside 0001-9999\n"
              "\n"
              "counts:\n"
              "  bytes after the last whole page: 1\n"
              "  long text not found: 1\n"
              "  date-time outside 0001-9999: 1\n"
              "3 anomalies in 4 pages, 3 tables\n");
}

// Statuses tried: 0 for the sound sample, 3 for the damaged file, 1 for a file that is not there,
// and 2 for an unknown format, no file, or two files.
TEST(QelmdumpCheck, ExitStatusSaysSoundDamagedOrError) {
    Workspace ws;
    const std::string sample = ws.Save("sample.00", qelm::testdb::SampleDatabase());
    const std::string damaged = ws.Save("damaged.00", Damaged());
    const struct {
        std::vector<std::string> args;
        int status;
        // A case with output expects stdout to begin with this text and stderr empty; a case
        // without expects empty stdout and a "qelmdump: " message on stderr.
        const char* outStart;  // the output begins so; nullptr: no output
    } cases[] = {
        {{"check", sample}, 0, "sound: 12 pages, 9 tables, no anomaly\n"
                                  "recoverable deleted records:\n  pbphoneline: 0 high, 3 medium, 0 low\n"
                                  "  Контакты: 0 high, 2 medium, 0 low\n"
                                  "  task: 0 high, 2 medium, 0 low\n"},
        {{"check", "--format", "json", sample}, 0, "{"},
        {{"check", damaged}, 3, "page 4"},
        {{"check", "--format=json", damaged}, 3, "{"},
        {{"check", ws.File("missing.00")}, 1, nullptr},
        {{"check", "--format", "xml", sample}, 2, nullptr},
        {{"check"}, 2, nullptr},
        {{"check", sample, damaged}, 2, nullptr},
    };
    for (const auto& c : cases) {
        std::string line;
        // Joins the arguments into one trace line, so a failing case names its command.
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const Result r = ws.Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.outStart) {
            // rfind with position 0 can only match at the start, so this checks a prefix.
            EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind("qelmdump: ", 0), 0u) << r.err;
        }
    }
}

// Files holding no usable database still give an exact report and status 3, not an error status.
TEST(QelmdumpCheck, FilesThatAreNoDatabaseOrHaveLostTheirCatalog) {
    Workspace ws;
    const std::string sample = qelm::testdb::SampleDatabase().Bytes();
    // Two whole pages and 77 more bytes; the expected report counts only the 2 pages.
    std::string noise(2 * 8192 + 77, '\0');
    // Each byte comes from its index by a fixed multiply and shift, so the noise is the same on
    // every run.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 2654435761u >> 13);
    const struct {
        const char* what;
        std::string bytes;
        std::string out;
    } cases[] = {
        {"an empty file", "",
         "no directory: not a qelm_data.00 database (0 bytes, not one whole page)\n"
         "\ncounts:\n  no directory: not a qelm_data.00 database: 1\n1 anomalies in 0 pages, 0 tables\n"},
        {"random bytes", noise,
         "no directory: not a qelm_data.00 database (no page of object 1056 in 2 pages)\n"
         "\ncounts:\n  no directory: not a qelm_data.00 database: 1\n1 anomalies in 2 pages, 0 tables\n"},
        {"the sample cut to its first 3 pages", sample.substr(0, 3 * 8192),
         "page 0 offset 1088: catalog table without pages (\"sysfields\", object 3)\n"
         "catalog without field rows (9 tables, not one field row)\n"
         "\ncounts:\n  catalog table without pages: 1\n  catalog without field rows: 1\n"
         "2 anomalies in 3 pages, 9 tables\n"},
    };
    // Every case overwrites the same db.00 before the run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qelm::testsupport::WriteAll(ws.File("db.00"), c.bytes);
        const Result r = ws.Run({"check", ws.File("db.00")});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// A newline, a tab and an escape sequence in the names come out escaped on one line, so a name
// cannot add a report line or send control codes to the terminal.
TEST(QelmdumpCheck, NamesCannotForgeALineOrDriveTheTerminal) {
    DatabaseBuilder b;
    // Field type code 7 is given as a bare number, and the report names it as an unknown field
    // type code.
    b.AddTable("line1\nfake\tsystem", 40, {{"a\x1B[2Jb", 7, 4}});
    Workspace ws;
    const Result r = ws.Run({"check", ws.Save("db.00", b.Build())});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out,
              "page 1 offset 256, table 2 \"line1\\nfake\\tsystem\", field 0 \"a\\x1B[2Jb\": unknown field type code "
              "(type code 7: its bytes are shown in hexadecimal)\n"
              "\ncounts:\n  unknown field type code: 1\n1 anomalies in 3 pages, 3 tables\n");
    // The same names in JSON, escaped by JSON's rules and read back whole.
    const Result json = ws.Run({"check", "--format", "json", ws.File("db.00")});
    EXPECT_EQ(json.out.find('\x1B'), std::string::npos);
    EXPECT_NE(json.out.find("\"table\": \"line1\\u000Afake\\u0009system\""), std::string::npos) << json.out;
}

// The JSON document read back with Python's json module, printed as one
// line per anomaly and the totals, so a malformed document fails here.
std::string ReadBack(const Workspace& ws, const std::string& json) {
    // Writes the document to a file, and Python loads it. Python prints each anomaly's keys in
    // sorted order except 'what', then the non-zero counts and the totals.
    const std::string in = ws.File("doc.json"), out = ws.File("read.txt");
    qelm::testsupport::WriteAll(in, json);
    const std::string script =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "o=open(sys.argv[2],'w',encoding='utf-8')\n"
        "for a in d['anomalies']:\n"
        "  o.write(' '.join('%s=%s' % (k, a[k]) for k in sorted(a) if k != 'what') + '\\n')\n"
        "o.write('counts %s\\n' % sorted((k, n) for k, n in d['counts'].items() if n))\n"
        "o.write('kinds %d pages %d tables %d total %d sound %s\\n' % (len(d['counts']), d['pages'], d['tables'], d['total'], d['sound']))\n";
    qelm::testsupport::WriteAll(ws.File("read.py"), script);
    const std::string cmd = "/usr/bin/python3 '" + ws.File("read.py") + "' '" + in + "' '" + out + "'";
    // A non-zero status from the shell, as when json.load rejects the document, counts as a
    // failure and returns an empty string.
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "not valid JSON:\n" << json;
        return {};
    }
    return ReadAll(out);
}

// The damaged file's three anomalies must come back whole from the JSON. The counts object holds
// all 23 kinds, including those at zero, which the script leaves out of its counts line.
TEST(QelmdumpCheck, JsonIsValidAndHoldsEveryAnomaly) {
    Workspace ws;
    const Result r = ws.Run({"check", "--format", "json", ws.Save("db.00", Damaged())});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(ReadBack(ws, r.out),
              "detail=5 bytes at file offset 32768 kind=trailing_bytes offset=0 page=4\n"
              "field=имя field_index=1 kind=long_text_not_found offset=36 page=3 record=1 table=Контакты table_index=2\n"
              "field=d field_index=2 kind=date_out_of_range offset=78 page=3 record=2 table=Контакты table_index=2\n"
              "counts [('date_out_of_range', 1), ('long_text_not_found', 1), ('trailing_bytes', 1)]\n"
              "kinds 23 pages 4 tables 3 total 3 sound False\n");

    // The sample has no anomaly: status 0, an empty counts line, and sound True.
    const Result sound = ws.Run({"check", "--format", "json", ws.Save("sample.00", qelm::testdb::SampleDatabase())});
    EXPECT_EQ(sound.status, 0) << sound.err;
    EXPECT_EQ(ReadBack(ws, sound.out), "counts []\nkinds 23 pages 12 tables 9 total 0 sound True\n");
}

TEST(QelmdumpCheck, HelpNamesTheExitStatus) {
    Workspace ws;
    const Result r = ws.Run({"check", "--help"});
    EXPECT_EQ(r.status, 0);
    // The help text must describe status 3, the status the other tests expect for damage.
    EXPECT_NE(r.out.find("3 when anomalies were found"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// A page whose count was lowered by two: the two records left in its slack
// are counted as recoverable, at high confidence, in both formats; the file
// is otherwise sound, and its status stays that of a sound file.
TEST(QelmdumpCheck, CountsTheRecoverableDeletedRecordsPerTable) {
    Workspace ws;
    DatabaseBuilder b;
    auto& t = b.AddTable("calls", 40, {{"id", qelm::testdb::Int, 4}, {"n", qelm::testdb::VarChar, 12}});
    for (std::uint32_t i = 1; i <= 30; ++i)
        b.AddRecord(t, Record().Int(i).VarChar("+7 900 " + std::to_string(100 + i), 12).Raw(std::string(12, '\x07')));
    qelm::testdb::FileImage image = b.Build();
    // Takes pages whose byte 28 equals the 40 passed to AddTable and whose byte 26 is 0xFF. In
    // each, it writes 28 into the count at offset 20, two fewer than the 30 records added.
    for (qelm::testdb::Page& p : image.Pages())
        if (p.bytes[28] == 40 && p.bytes[26] == 0xFF) p.PutU32(20, 28);
    const std::string db = ws.Save("db.00", image);
    const Result text = ws.Run({"check", db});
    // Status 0 although records are recoverable: deleted records left in slack do not count as
    // damage.
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("recoverable deleted records:\n  calls: 2 high, 0 medium, 0 low\n"), std::string::npos)
        << text.out;
    const Result json = ws.Run({"check", "--format", "json", db});
    EXPECT_NE(json.out.find("\"recoverable\": [\n  {\"table\": \"calls\", \"high\": 2, \"medium\": 0, \"low\": 0}\n ]}"),
              std::string::npos)
        << json.out;
}

}  // namespace

namespace {

// qelmdump recover on the same kind of file: each recovered record with its
// locator, method, confidence and values, in every format.
TEST(QelmdumpRecover, ListsEachRecordWithItsLocatorMethodAndConfidence) {
    Workspace ws;
    DatabaseBuilder b;
    auto& t = b.AddTable("calls", 40, {{"id", qelm::testdb::Int, 4}, {"n", qelm::testdb::VarChar, 12}});
    for (std::uint32_t i = 1; i <= 30; ++i)
        b.AddRecord(t, Record().Int(i).VarChar("+7 900 " + std::to_string(100 + i), 12).Raw(std::string(12, '\x07')));
    qelm::testdb::FileImage image = b.Build();
    std::size_t page = 0;
    for (std::size_t i = 0; i < image.Pages().size(); ++i)
        if (image.Pages()[i].bytes[28] == 40 && image.Pages()[i].bytes[26] == 0xFF) {
            // The count drops from 30 to 29, so only record 30 is left in the page's slack; page
            // keeps the last matching page's index.
            image.Pages()[i].PutU32(20, 29);
            page = i;
        }
    const std::string db = ws.Save("db.00", image);
    // Record 30 is slot 29: 32 + 29 * (4 + 13 + 12) bytes into its page.
    const std::string offset = std::to_string(page * 8192 + 32 + 29 * 29);
    const Result text = ws.Run({"recover", db});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("table \"calls\": 1 recovered (1 high, 0 medium, 0 low)\n  #1 offset " + offset + " page " +
                            std::to_string(page) + ", slack, high: "),
              std::string::npos)
        << text.out;
    // unk_data is the record's 12-byte trailer, shown in hexadecimal.
    EXPECT_NE(text.out.find("    id = 30\n    n = +7 900 130\n    unk_data = 070707070707070707070707\n"), std::string::npos)
        << text.out;
    // --tables limits the export to calls. The CSV row gives table, number, offset, page, method
    // and confidence, and its lines end in CRLF.
    const Result csv = ws.Run({"recover", "--format", "csv", "--tables", "calls", db});
    EXPECT_NE(csv.out.find("calls,1," + offset + "," + std::to_string(page) + ",slack,high,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(",n,+7 900 130\r\n"), std::string::npos) << csv.out;
    const Result json = ws.Run({"recover", "--format", "json", db});
    EXPECT_NE(json.out.find("{\"number\": 1, \"offset\": " + offset + ", \"page\": " + std::to_string(page) +
                            ", \"method\": \"slack\", \"confidence\": \"high\""),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"values\": {\"id\": 30, \"n\": \"+7 900 130\", \"unk_data\": \"070707070707070707070707\"}"),
              std::string::npos)
        << json.out;
    // xml is not a supported format, so the run ends with the usage status 2.
    EXPECT_EQ(ws.Run({"recover", "--format", "xml", db}).status, 2);
}

}  // namespace
