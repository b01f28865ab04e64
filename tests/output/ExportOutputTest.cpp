// The raw page export and the workbook export as outputs: each appears whole
// or not at all, never over the database, never into a FIFO or a device,
// whatever fails or interrupts it on the way.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Database.h"
#include "ExcelExport.h"
#include "FuncGrid.h"
#include "RawExport.h"
#include "TableGrid.h"
#include "TestDatabase.h"
#include "TestSupport.h"

namespace qelm::exporttest {
namespace {

using testdb::DatabaseBuilder;
using testdb::Record;

constexpr std::size_t AlphaPages = 64;

// Table "alpha", one record per page, so that its raw export is 64 pages
// (512 KiB) and its grid 67 rows.
testdb::FileImage AlphaDatabase() {
    DatabaseBuilder b;
    auto& alpha = b.AddTable("alpha", 40, {{"id", testdb::Int, 4}, {"name", testdb::Char, 16}});
    b.recordsPerPage = 1;
    for (std::uint32_t i = 1; i <= AlphaPages; ++i)
        b.AddRecord(alpha, Record().Int(i).Char("name " + std::to_string(i), 16).Raw(std::string(12, '\0')));
    return b.Build();
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

enum class Export { Raw, Xls };
const char* NameOf(Export e) { return e == Export::Raw ? "raw" : "xls"; }

// A database file in a scratch folder, and the two exports of its table
// "alpha" (the workbook export takes a grid of `xlsRows` rows when given,
// else the table's grid).
class Exports {
public:
    Exports() : dbPath_(dir.File("qelm_data.00")) {
        AlphaDatabase().Save(dbPath_);
        OpenDatabase(db_, dbPath_);
        grid_ = BuildTableGrid(db_, db_.Tables.at(0));
    }

    const std::string& DbPath() const { return dbPath_; }
    const Database& Db() const { return db_; }

    void Run(Export kind, const std::string& out, const std::function<void(std::size_t)>& step = {},
             std::size_t xlsRows = 0) const {
        if (kind == Export::Raw) {
            RawExportTable(db_, "alpha", out, [&](const ExportProgress& p) {
                if (step) step(p.Done);
                return true;
            });
            return;
        }
        ExcelExportOptions options;
        options.Output.Database = db_.Pages.Source();
        std::size_t steps = 0;
        options.Steps = [&](const ExcelExportStep&) {
            if (step) step(++steps);
        };
        if (xlsRows > 0)
            ExportGridToExcel(FuncGrid(xlsRows, 4), "alpha", out, options);
        else
            ExportGridToExcel(TableGridSource(grid_), "alpha", out, options);
    }

    ScratchDir dir;

private:
    std::string dbPath_;
    Database db_;
    GridText grid_;
};

// Every target that is the database, or no regular file, is refused before
// anything is written: nothing new appears, nothing changes.
TEST(ExportTargets, RefusedBeforeAnythingIsWritten) {
    Exports e;
    const std::string dbBytes = ReadAll(e.DbPath());
    ASSERT_EQ(::link(e.DbPath().c_str(), e.dir.File("hard.xls").c_str()), 0);
    ASSERT_EQ(::symlink(e.DbPath().c_str(), e.dir.File("soft.tbl").c_str()), 0);
    ASSERT_EQ(::mkfifo(e.dir.File("fifo.out").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(e.dir.File("many2.xls").c_str(), 0600), 0);
    std::filesystem::create_directory(e.dir.File("folder"));
    struct stat fullBefore {};
    const bool haveFull = ::stat("/dev/full", &fullBefore) == 0;
    const std::string database = "it is the database file being read.";
    const std::string special = "it is not a regular file.";
    struct Case {
        std::string out;
        std::string refused;  // the path the message names
        std::string says;
        std::size_t xlsRows = 0;
    };
    std::vector<Case> cases = {
        {e.DbPath(), e.DbPath(), database},
        {e.dir.Dir() + "/./qelm_data.00", e.dir.Dir() + "/./qelm_data.00", database},
        {e.dir.File("hard.xls"), e.dir.File("hard.xls"), database},
        {e.dir.File("soft.tbl"), e.dir.File("soft.tbl"), database},
        {e.dir.File("fifo.out"), e.dir.File("fifo.out"), special},
        {e.dir.File("folder"), e.dir.File("folder"), special},
    };
    if (haveFull) cases.push_back({"/dev/full", "/dev/full", special});
    const auto before = Names(e.dir.Dir());
    for (Export kind : {Export::Raw, Export::Xls}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(NameOf(kind)) + " to " + c.out);
            EXPECT_EQ(ErrorOf([&] { e.Run(kind, c.out); }), "Cannot write to \"" + c.refused + "\": " + c.says);
        }
    }
    // The second of two workbooks would go into a FIFO: not even the first is written.
    EXPECT_EQ(ErrorOf([&] { e.Run(Export::Xls, e.dir.File("many.xls"), {}, 65537); }),
              "Cannot write to \"" + e.dir.File("many2.xls") + "\": " + special);
    EXPECT_EQ(Names(e.dir.Dir()), before);
    EXPECT_EQ(ReadAll(e.DbPath()), dbBytes);
    if (haveFull) {
        struct stat fullAfter {};
        ASSERT_EQ(::stat("/dev/full", &fullAfter), 0);
        EXPECT_TRUE(S_ISCHR(fullAfter.st_mode));
        EXPECT_EQ(fullAfter.st_rdev, fullBefore.st_rdev);
    }
}

// A tmpfs of 256 KiB mounted for the test (needs root).
class SmallDisk {
public:
    explicit SmallDisk(const std::string& dir) : dir_(dir) {
        std::filesystem::create_directory(dir_);
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

private:
    std::string dir_;
    bool mounted_ = false;
};

// A file size limit of 100 KiB for this process, and SIGXFSZ ignored, so
// that a write past it fails with EFBIG as a full disk fails with ENOSPC.
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_;
        small.rlim_cur = 100 << 10;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }

private:
    struct rlimit old_ {};
    void (*handler_)(int) = SIG_DFL;
};

// An export that runs out of room half-way: the error names the file, an
// existing target keeps its old bytes, a new one does not appear, and no
// temporary file stays.
TEST(ExportTargets, FailedWriteKeepsWhatWasThere) {
    enum class Room { SmallDisk, FileSizeLimit };
    struct Case {
        Room room;
        Export kind;
        bool existing;
        std::string says;
    } const cases[] = {
        {Room::SmallDisk, Export::Raw, true, "No space left on device"},
        {Room::SmallDisk, Export::Raw, false, "No space left on device"},
        {Room::SmallDisk, Export::Xls, true, "No space left on device"},
        {Room::FileSizeLimit, Export::Raw, true, "File too large"},
        {Room::FileSizeLimit, Export::Raw, false, "File too large"},
        {Room::FileSizeLimit, Export::Xls, true, "File too large"},
        {Room::FileSizeLimit, Export::Xls, false, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.kind)) + (c.room == Room::SmallDisk ? " on a full disk" : " past the size limit") +
                     (c.existing ? " over an old file" : " to a new file"));
        Exports e;
        const std::string folder = e.dir.File("out");
        std::filesystem::create_directory(folder);
        std::optional<SmallDisk> disk;
        if (c.room == Room::SmallDisk) {
            disk.emplace(folder);
            if (!disk->Mounted()) {
                std::printf("[  SKIPPED ] full-disk case: mounting a small tmpfs needs root\n");
                continue;
            }
        }
        const std::string out = folder + "/alpha." + (c.kind == Export::Raw ? "tbl" : "xls");
        if (c.existing) WriteAll(out, "old");
        std::string message;
        {
            std::optional<FileSizeLimit> limit;
            if (c.room == Room::FileSizeLimit) limit.emplace();
            // 512 KiB of pages, or a workbook of some 20,000 distinct texts.
            message = ErrorOf([&] { e.Run(c.kind, out, {}, c.kind == Export::Xls ? 20000 : 0); });
        }
        EXPECT_NE(message.find("\"" + out + "\". " + c.says), std::string::npos) << message;
        if (c.existing) {
            EXPECT_EQ(ReadAll(out), "old");
            EXPECT_EQ(Names(folder), std::vector<std::string>{out.substr(folder.size() + 1)});
        } else {
            EXPECT_TRUE(Names(folder).empty());
        }
    }
}

// SIGTERM or SIGINT in the middle of an export (sent from the progress
// callback): the process ends by the signal, the targets hold what they
// held, and no temporary file stays. For workbooks: once after the first
// workbook is written out but not saved, once after it is saved.
TEST(ExportTargets, SignalMidExportLeavesNoTemporary) {
    struct Case {
        Export kind;
        int signal;
        std::size_t atStep;   // raw: pages appended; xls: steps done (2 workbooks: fill, fill, save, save)
        bool firstSaved;      // xls: the first workbook was saved before the signal
    } const cases[] = {
        {Export::Raw, SIGTERM, 2, false}, {Export::Raw, SIGINT, 40, false},
        {Export::Xls, SIGTERM, 2, false}, {Export::Xls, SIGINT, 2, false},
        {Export::Xls, SIGTERM, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.kind)) + " signal " + std::to_string(c.signal) + " at step " +
                     std::to_string(c.atStep));
        Exports e;
        const std::string folder = e.dir.File("out");
        std::filesystem::create_directory(folder);
        const bool raw = c.kind == Export::Raw;
        const std::string out = folder + (raw ? "/alpha.tbl" : "/alpha.xls");
        const std::vector<std::string> targets =
            raw ? std::vector<std::string>{out} : std::vector<std::string>{folder + "/alpha1.xls", folder + "/alpha2.xls"};
        for (const std::string& t : targets) WriteAll(t, "old");
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                e.Run(c.kind, out, [&](std::size_t step) {
                    if (step == c.atStep) std::raise(c.signal);
                }, raw ? 0 : 65537);
            } catch (...) {
            }
            _exit(0);  // not reached when the signal ends the run
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        std::vector<std::string> names;
        for (const std::string& t : targets) names.push_back(t.substr(folder.size() + 1));
        EXPECT_EQ(Names(folder), names);
        for (std::size_t k = 0; k < targets.size(); ++k) {
            if (k == 0 && c.firstSaved) {
                EXPECT_TRUE(HaveXlrd() ? ReadWithXlrd(e.dir, targets[0]).sheets.at(0).rows == 65536
                                       : ReadAll(targets[0]).size() > 65536)
                    << "the saved workbook is whole";
            } else {
                EXPECT_EQ(ReadAll(targets[k]), "old") << targets[k];
            }
        }
    }
}

// Two runs writing one OUT at the same time, three times each: OUT is always
// one whole export, never pages or workbooks of both mixed.
TEST(ExportTargets, TwoRunsOnOneOutGiveWholeFiles) {
    for (Export kind : {Export::Raw, Export::Xls}) {
        SCOPED_TRACE(NameOf(kind));
        Exports e;
        const std::string ext = kind == Export::Raw ? ".tbl" : ".xls";
        const std::string alone = e.dir.File("alone" + ext);
        e.Run(kind, alone, {}, kind == Export::Raw ? 0 : 3000);
        const std::string expected = ReadAll(alone);
        const std::string out = e.dir.File("both" + ext);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::fflush(nullptr);
        pid_t children[2];
        for (pid_t& child : children) {
            child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(go[1]);
                char c;
                while (::read(go[0], &c, 1) < 0) {
                }
                int failed = 0;
                for (int i = 0; i < 3; ++i) {
                    try {
                        e.Run(kind, out, {}, kind == Export::Raw ? 0 : 3000);
                    } catch (...) {
                        failed = 1;
                    }
                }
                _exit(failed);
            }
        }
        ::close(go[0]);
        ::close(go[1]);  // both start now
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_EQ(ReadAll(out), expected);
        EXPECT_EQ(Names(e.dir.Dir()), (std::vector<std::string>{"alone" + ext, "both" + ext, "qelm_data.00"}));
    }
}

}  // namespace
}  // namespace qelm::exporttest
