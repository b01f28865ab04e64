// The workbook writer both xlsx exports share: its zip container read back by
// unzip and by Python's zipfile (classic and ZIP64 forms, parts cut into
// many chunks, any number of threads), its texts read back exactly, and a
// workbook of thousands of sheets with a handful of file descriptors and no
// more memory than a few sheets.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "AnsiText.h"
#include "DeflatePipeline.h"
#include "ExportReadBack.h"
#include "FuncGrid.h"
#include "GridXlsxExport.h"
#include "XlsxExport.h"
#include "ZipArchive.h"

namespace qelm::exporttest {
namespace {

using testsupport::ReadAll;
using testsupport::WriteAll;

struct Part {
    std::string name, bytes;
};

// Parts of every kind of size: empty, small, larger than many chunks (text
// that compresses, and bytes that hardly do), a UTF-8 name.
std::vector<Part> SampleParts() {
    std::string text, noise;
    std::uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) text += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i * 7) + "</v></c></row>";
    for (int i = 0; i < 70000; ++i) {
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>(x >> 24);
    }
    return {{"empty", ""}, {"a.xml", "<a>small</a>"}, {"xl/big.xml", text}, {"ünï/cödé.bin", noise}, {"tail.xml", "end"}};
}

std::string WriteArchive(const std::string& path, const std::vector<Part>& parts, unsigned threads, std::size_t chunk,
                         std::uint64_t zip64From) {
    AtomicFile file(path, {});
    ZipArchive zip(file, zip64From);
    {
        DeflatePipeline pipeline(zip, threads, chunk);
        for (const Part& p : parts) {
            pipeline.BeginPart(p.name);
            // In pieces of uneven sizes, as the sheets' cells come.
            for (std::size_t at = 0; at < p.bytes.size(); at += 777) {
                pipeline.Buffer() += std::string_view(p.bytes).substr(at, 777);
                pipeline.Written();
            }
            pipeline.EndPart();
        }
        pipeline.Drain();
    }
    zip.Finish();
    file.Commit();
    return ReadAll(path);
}

// Per entry "name\tsame|differs\tzip64|classic" as Python's zipfile reads the
// archive (every checksum checked first), the expected bytes in files e0, e1, ...
std::vector<std::string> ReadWithZipfile(const Workspace& ws, const std::string& path, const std::vector<Part>& parts) {
    std::vector<std::string> args = {path};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        WriteAll(ws.File("e" + std::to_string(i)), parts[i].bytes);
        args.push_back(ws.File("e" + std::to_string(i)));
    }
    const RunResult r = RunPython(ws, ".zip.py", R"PY(
import zipfile
z = zipfile.ZipFile(sys.argv[1])
print('testzip\t%s' % z.testzip())
for info, expected in zip(z.infolist(), sys.argv[2:]):
    same = z.read(info) == open(expected, 'rb').read()
    print('%s\t%s\t%s' % (esc(info.filename), 'same' if same else 'differs',
                          'zip64' if info.extra[:2] == b'\x01\x00' else 'classic'))
)PY", args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::string line;
    for (char c : r.out) {
        if (c != '\n') line += c;
        else lines.push_back(std::exchange(line, {}));
    }
    return lines;
}

TEST(XlsxContainer, UnzipAndZipfileReadEveryPartBack) {
    const std::vector<Part> parts = SampleParts();
    struct Case {
        unsigned threads;
        std::size_t chunk;
        std::uint64_t zip64From;
        std::vector<std::string> forms;  // per part
        bool zip64End;
    };
    const std::vector<std::string> classic(parts.size(), "classic");
    const Case cases[] = {
        {1, DeflatePipeline::DefaultChunkBytes, ZipArchive::Zip64Limit, classic, false},
        {3, 4096, ZipArchive::Zip64Limit, classic, false},
        {2, 1000, 0, std::vector<std::string>(parts.size(), "zip64"), true},
        // Past 5000 bytes: the large parts by their sizes, the last one by
        // its offset, the end record by the directory's offset.
        {2, 1000, 5000, {"classic", "classic", "zip64", "zip64", "zip64"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("threads " + std::to_string(c.threads) + ", chunk " + std::to_string(c.chunk) + ", ZIP64 from " +
                     std::to_string(c.zip64From));
        Workspace ws;
        const std::string path = ws.File("a.zip");
        const std::string bytes = WriteArchive(path, parts, c.threads, c.chunk, c.zip64From);
        const RunResult unzip = RunProgram(ws, {"/usr/bin/unzip", "-t", path});
        EXPECT_EQ(unzip.status, 0) << unzip.out << unzip.err;
        EXPECT_NE(unzip.out.find("No errors detected"), std::string::npos) << unzip.out;
        std::vector<std::string> expected = {"testzip\tNone"};
        for (std::size_t i = 0; i < parts.size(); ++i) expected.push_back(parts[i].name + "\tsame\t" + c.forms[i]);
        EXPECT_EQ(ReadWithZipfile(ws, path, parts), expected);
        EXPECT_EQ(bytes.find(std::string("PK\x06\x06", 4)) != std::string::npos, c.zip64End);
        // The bytes depend on the chunks alone, never on the threads.
        Workspace other;
        EXPECT_EQ(WriteArchive(other.File("b.zip"), parts, 1, c.chunk, c.zip64From), bytes);
    }
}

// An export of either kind that fails or is abandoned halfway leaves
// nothing; the threads stop with it.
TEST(XlsxContainer, AbandonedWorkbookLeavesNothing) {
    Workspace ws;
    {
        XlsxWorkbook book(ws.File("t.xlsx"), {}, {2, 512, ZipArchive::Zip64Limit});
        book.BeginSheet("s");
        for (std::uint32_t r = 0; r < 1000; ++r) {
            book.BeginRow(r);
            book.Number(0, std::int64_t(r));
            book.EndRow();
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(ws.Dir()));
}

// Texts come back exactly as they went in, the format's own escape included:
// a literal "_x000D_" and a CR stay apart. The read-back decodes _xHHHH_ as
// Excel does.
TEST(XlsxTexts, ReadBackExactly) {
    if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::vector<std::string> ascii = {
        "a_x000D_b", "a\rb", "_x005F_", "_xABCD_ and _xabcd_", "_x12_", "x_x0041_y", "__x0041__", "_x000D",
        "_", "_x", "\x01\x08\x0B\x0C\x1F\x7F", "tab\there", "lf\nhere", "&<>\"'", " lead", "trail ", "a & b < c",
    };
    std::vector<std::string> all = ascii;
    all.push_back("U+FFFE \xEF\xBF\xBE, U+FFFF \xEF\xBF\xBF, U+FFFD \xEF\xBF\xBD");
    Workspace ws;

    // The whole-database export: a record per text, in the Name field.
    SchemaFixture f({"t"});
    std::vector<HandRecord> records;
    for (std::size_t i = 0; i < all.size(); ++i) {
        records.emplace_back(i + 1);
        records.back().Int(1).Text(all[i]).Null().Null().Null().Null().Trailer({});
    }
    std::vector<TableReport> reports;
    WriteAllTables(*MakeXlsxWriter(ws.File("db.xlsx"), {false, {}}), f.schemas, records, reports);
    const auto db = ReadXlsxWithOpenpyxl(ws, ws.File("db.xlsx"));
    ASSERT_EQ(db.size(), 1u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const XlsxCell* cell = db[0].Find(int(i + 2), 2);
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_EQ(cell->value, all[i]) << i;
    }

    // The grid's export: Windows-1251 texts.
    const FuncGrid grid(ascii.size(), 1, [&](std::size_t r, std::size_t) { return ascii[r]; });
    ExportGridToXlsx(grid, "g", ws.File("grid.xlsx"));
    const auto g = ReadXlsxWithOpenpyxl(ws, ws.File("grid.xlsx"));
    ASSERT_EQ(g.size(), 1u);
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        const XlsxCell* cell = g[0].Find(int(i + 1), 1);
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_EQ(cell->value, ascii[i]) << i;
    }
}

struct ChildOutcome {
    int status = -1;
    std::string err;
    long maxRssKb = 0;
};

// Runs `work` in a child process allowed `files` file descriptors, its
// stderr kept apart; tells how it ended and its peak memory.
ChildOutcome RunInChild(const Workspace& ws, rlim_t files, const std::function<void()>& work) {
    const std::string errPath = ws.File(".child.err"), rssPath = ws.File(".child.rss");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(90);
        ::close(err);
        const rlimit limit{files, files};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(91);
        int status = 0;
        try {
            work();
        } catch (const std::exception& e) {
            const std::string message = std::string("exception: ") + e.what();
            if (::write(STDERR_FILENO, message.data(), message.size()) < 0) status = 92;
            status = 1;
        }
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const std::string rss = std::to_string(usage.ru_maxrss);
        const int out = ::open(rssPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::write(out, rss.data(), rss.size()) < 0) status = 93;
        ::_exit(status);
    }
    ChildOutcome outcome;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.err = ReadAll(errPath);
    outcome.maxRssKb = std::atol(ReadAll(rssPath).c_str());
    return outcome;
}

// A workbook of thousands of sheets needs no file descriptor and no memory
// of its own per sheet, and says nothing on the terminal.
TEST(XlsxManySheets, NeitherFilesNorMemoryPerSheet) {
    SchemaFixture f({"t"});
    const auto exportSheets = [&](const Workspace& ws, std::size_t sheets) {
        std::vector<TableSchema> schemas(sheets, f.schemas[0]);
        for (std::size_t i = 0; i < sheets; ++i) schemas[i].Name = "table " + std::to_string(i);
        return RunInChild(ws, 16, [&] {
            std::vector<TableReport> reports;
            WriteAllTables(*MakeXlsxWriter(ws.File("out.xlsx"), {false, {}}), schemas, Records(), reports);
        });
    };
    Workspace few, many;
    const ChildOutcome small = exportSheets(few, 20);
    const ChildOutcome large = exportSheets(many, 4000);
    for (const ChildOutcome* o : {&small, &large}) {
        EXPECT_EQ(o->status, 0) << o->err;
        EXPECT_EQ(o->err, "");
        EXPECT_GT(o->maxRssKb, 0);
    }
    // The old writer took about 136 KB and a descriptor per sheet: 530 MB here.
    // Under a sanitizer, its shadow memory and its record of every lock grow
    // with what the export touches (60 MB more under ThreadSanitizer): the
    // bound is the plain build's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool plainBuild = false;
#else
    constexpr bool plainBuild = true;
#endif
    if (plainBuild) {
        EXPECT_LT(large.maxRssKb - small.maxRssKb, 16 * 1024) << small.maxRssKb << " KB, then " << large.maxRssKb << " KB";
    }
    const RunResult unzip = RunProgram(many, {"/usr/bin/unzip", "-tq", many.File("out.xlsx")});
    EXPECT_EQ(unzip.status, 0) << unzip.out;
    if (HaveOpenpyxl()) {
        const auto sheets = ReadXlsxWithOpenpyxl(many, many.File("out.xlsx"));
        ASSERT_EQ(sheets.size(), 4000u);
        EXPECT_EQ(sheets.back().name, "table 3999");
        EXPECT_EQ(sheets.back().rows, 3);
    }
}

}  // namespace
}  // namespace qelm::exporttest
