// What the whole-database export refuses, and what it leaves behind when the
// disk says no: never a file posing as a whole one, never the database.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "CsvExport.h"
#include "DatabaseExport.h"
#include "ExportReadBack.h"
#include "JsonExport.h"
#include "SqliteExport.h"
#include "XlsxExport.h"

namespace qelm::exporttest {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadAll;
using testsupport::WriteAll;

// Names in a folder (the test harness's own dot files left out).
std::vector<std::string> Listing(const std::string& dir) {
    // Each name's filename is taken as text so that the harness's own entries can be left out by
    // their prefix.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (!n.starts_with(".std")) names.push_back(n);
    }
    // Sorting makes two listings comparable with EXPECT_EQ whatever order the directory iterator
    // yields its entries in.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `run` and returns the text of any std::exception it throws; an export that wrongly succeeds
// yields a fixed marker, so the ends_with check fails with a readable message rather than the test
// stopping.
std::string Refusal(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing refused)";
}

TEST(ExportRefusal, NothingIsWrittenOverTheDatabaseOrAnExistingFile) {
    // One refusal to check: the export format, whether overwriting is allowed, how the folder is
    // prepared, and the tail of the error expected.
    struct Case {
        const char* name;
        const char* format;
        bool overwrite;
        // Prepares the folder `dir` holding the database "db"; returns OUT.
        std::function<std::string(const std::string& dir)> prepare;
        std::string message;  // the end of the error
    };
    // Several cases set Overwrite to true, so the refusal must come from what the target is (the
    // database by any name, a folder, a device), not from the file merely existing.
    const Case cases[] = {
        {"sqlite over an existing file", "sqlite", false,
         [](const std::string& dir) {
             WriteAll(dir + "/out.sqlite", "old");
             return dir + "/out.sqlite";
         },
         "out.sqlite\": the file exists."},
        {"xlsx over an existing file", "xlsx", false,
         [](const std::string& dir) {
             WriteAll(dir + "/out.xlsx", "old");
             return dir + "/out.xlsx";
         },
         "out.xlsx\": the file exists."},
        {"sqlite over the database, by its own path", "sqlite", true,
         [](const std::string& dir) { return dir + "/db"; }, "db\": it is the database file being read."},
        {"sqlite over a hard link to the database", "sqlite", true,
         [](const std::string& dir) {
             fs::create_hard_link(dir + "/db", dir + "/hard");
             return dir + "/hard";
         },
         "hard\": it is the database file being read."},
        {"xlsx over a symbolic link to the database", "xlsx", true,
         [](const std::string& dir) {
             fs::create_symlink(dir + "/db", dir + "/soft");
             return dir + "/soft";
         },
         "soft\": it is the database file being read."},
        {"json folder that is the database", "json", true,
         [](const std::string& dir) { return dir + "/db"; }, "db\": it is the database file being read."},
        {"csv folder that is a file", "csv", true,
         [](const std::string& dir) {
             WriteAll(dir + "/plain", "old");
             return dir + "/plain";
         },
         "plain\": it is not a folder."},
        {"csv over a table's file in the folder", "csv", false,
         [](const std::string& dir) {
             fs::create_directory(dir + "/out");
             WriteAll(dir + "/out/task.csv", "old");
             return dir + "/out";
         },
         "task.csv\": the file exists."},
        {"json over a hard link to the database in the folder", "json", true,
         [](const std::string& dir) {
             fs::create_directory(dir + "/out");
             fs::create_hard_link(dir + "/db", dir + "/out/task.json");
             return dir + "/out";
         },
         "task.json\": it is the database file being read."},
        {"sqlite onto a device", "sqlite", true, [](const std::string&) { return std::string("/dev/full"); },
         "\"/dev/full\": it is not a regular file."},
    };
    // Every case gets a fresh fixture, so links and files made by one prepare never reach the next
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemaFixture f({"calendar", "task"});
        // The database bytes are read before prepare runs, so a hard link made by prepare shares
        // those same bytes.
        const std::string dbBytes = ReadAll(f.ws.File("db"));
        const std::string out = c.prepare(f.ws.Dir());
        const auto before = Listing(f.ws.Dir());
        // Only the csv and json cases create "out", and its contents are compared as well, since
        // those exports write their table files inside it.
        const bool outFolder = fs::is_directory(f.ws.File("out"));
        const auto beforeOut = outFolder ? Listing(f.ws.File("out")) : std::vector<std::string>{};

        ExportOptions options;
        options.Format = c.format;
        options.Overwrite = c.overwrite;
        const std::string message = Refusal([&] { ExportDatabase(f.db, out, options); });
        // Only the tail is compared because the message begins with the full path inside the
        // per-test workspace, for example ending "db\": it is the database file being read."
        EXPECT_TRUE(message.ends_with(c.message)) << message;
        EXPECT_EQ(ReadAll(f.ws.File("db")), dbBytes);
        // An unchanged listing shows the refused export left no temporary or partial file beside
        // the target.
        EXPECT_EQ(Listing(f.ws.Dir()), before);
        if (outFolder) {
            EXPECT_EQ(Listing(f.ws.File("out")), beforeOut);
        }
        // Each case creates at most one of these files, and exists skips the others; any that is
        // present must still hold the "old" that prepare wrote.
        for (const char* old : {"out.sqlite", "out.xlsx", "plain", "out/task.csv"}) {
            if (fs::exists(f.ws.File(old))) {
                EXPECT_EQ(ReadAll(f.ws.File(old)), "old") << old;
            }
        }
    }
}

// A folder on a file system of its own, mounted for the test and gone after.
class SmallDisk {
public:
    // The mount point "disk" is created inside the workspace first; when the mount fails,
    // Mounted() is false and Why() gives the text the tests skip with.
    SmallDisk(const Workspace& ws, unsigned kib, bool readOnly = false) : dir_(ws.File("disk")) {
        fs::create_directory(dir_);
        mounted_ = MountSmallTmpfs(dir_, kib, why_, readOnly);
    }
    // Unmounts only what was mounted, so a skipped test leaves the plain folder to the workspace.
    ~SmallDisk() {
        if (mounted_) Unmount(dir_);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_, why_;
    bool mounted_ = false;
};

// Enough records that their files cannot fit on a 64 KiB disk.
std::vector<HandRecord> ManyRecords() {
    // 3000 records, each with a text that grows with its number, together with Unicode text, a
    // date, raw bytes and a trailer, so the writers' output runs past 64 KiB.
    std::vector<HandRecord> records;
    for (std::uint64_t n = 1; n <= 3000; ++n) {
        records.emplace_back(n);
        records.back()
            .Int(std::int64_t(n))
            .Text("a text of some length to fill the disk " + std::to_string(n))
            .Text("Ünïcödé")
            .Date(Stored(1709214307 + std::int64_t(n)))
            .Raw({1, 2, 3, 4})
            .Int(1)
            .Trailer(TrailerBytes);
    }
    return records;
}

struct WriterCase {
    const char* name;
    std::function<std::unique_ptr<TableWriter>(const std::string& dir)> make;
};
// The sqlite and xlsx writers target one file on the disk, the csv and json writers a folder "out"
// there; each test's empty-listing check covers both kinds.
const WriterCase Writers[] = {
    {"sqlite", [](const std::string& dir) { return MakeSqliteWriter(dir + "/out.sqlite", {false, {}}); }},
    {"xlsx", [](const std::string& dir) { return MakeXlsxWriter(dir + "/out.xlsx", {false, {}}); }},
    {"csv", [](const std::string& dir) { return MakeCsvWriter(dir + "/out", {false, {}}, {}); }},
    {"json", [](const std::string& dir) { return MakeJsonWriter(dir + "/out", {false, {}}); }},
};

TEST(ExportOnAFullDisk, FailsWithTheReasonAndLeavesNothing) {
    // Built once and shared by all four writers, since the records do not depend on the writer.
    const auto records = ManyRecords();
    for (const WriterCase& w : Writers) {
        SCOPED_TRACE(w.name);
        SchemaFixture f({"calendar", "task"});
        SmallDisk disk(f.ws, 64);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        std::vector<TableReport> reports;
        // The writer made by w.make lives until the end of this full expression, so WriteAllTables
        // uses it and it is destroyed before the checks.
        const std::string message = Refusal([&] { WriteAllTables(*w.make(disk.Dir()), f.schemas, records, reports); });
        EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
        // The reason is expected on a single line, with no line breaks in the message.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        // After the failure the disk must be empty: no partial file, folder or temporary left
        // behind.
        EXPECT_EQ(Listing(disk.Dir()), std::vector<std::string>{});
    }
}

TEST(ExportOnAReadOnlyDisk, FailsWithTheReasonAndLeavesNothing) {
    for (const WriterCase& w : Writers) {
        SCOPED_TRACE(w.name);
        SchemaFixture f({"task"});
        // Mounted read-only, so the first attempt to create anything fails with the file system's
        // own reason.
        SmallDisk disk(f.ws, 64, true);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        std::vector<TableReport> reports;
        const std::string message = Refusal([&] { WriteAllTables(*w.make(disk.Dir()), f.schemas, Records(), reports); });
        EXPECT_NE(message.find("Read-only file system"), std::string::npos) << message;
        EXPECT_EQ(Listing(disk.Dir()), std::vector<std::string>{});
    }
}

TEST(ExportWithANameTooLong, FailsWithTheReasonAndLeavesNothing) {
    for (const WriterCase& w : Writers) {
        SCOPED_TRACE(w.name);
        SchemaFixture f({"task"});
        // A 300-character path component is longer than a Linux file system allows for a single
        // name, so creating it fails with "File name too long".
        const std::string dir = f.ws.File(std::string(300, 'n'));
        std::vector<TableReport> reports;
        // The listing is taken before the writer is made, so anything the writer itself creates
        // also counts against it.
        const auto before = Listing(f.ws.Dir());
        const std::string message = Refusal([&] { WriteAllTables(*w.make(dir), f.schemas, Records(), reports); });
        EXPECT_NE(message.find("File name too long"), std::string::npos) << message;
        EXPECT_EQ(Listing(f.ws.Dir()), before);
    }
}

}  // namespace
}  // namespace qelm::exporttest
