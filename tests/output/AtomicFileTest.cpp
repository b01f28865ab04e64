// Output files appear whole or not at all, and never over the database.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AtomicFile.h"
#include "OutputFolder.h"
#include "Process.h"

namespace qelm {
namespace {

using testsupport::ReadAll;
using testsupport::ScratchDir;
using testsupport::WriteAll;

// The names in a folder, so that a test sees any temporary left behind.
std::vector<std::string> Names(const std::string& dir) {
    // Sorted, so that comparisons do not depend on directory order. Every entry is listed,
    // temporaries included.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A failing stat is recorded as a test failure, but an identity is still returned from the zeroed
// struct.
FileIdentity IdentityOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

// Returns the message of a std::runtime_error thrown by action, or an empty string if none was
// thrown; other exception types pass through.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST(AtomicFile, TargetChangesOnlyOnCommit) {
    ScratchDir ws;
    const std::string out = ws.File("out.tbl");
    WriteAll(out, "old");
    {
        AtomicFile file(out, {});
        file.Write(std::string_view("new bytes"));
        EXPECT_EQ(ReadAll(out), "old");  // not yet
        // The target plus a temporary beside it in the same folder.
        EXPECT_EQ(Names(ws.Dir()).size(), 2u);
        file.Commit();
    }
    EXPECT_EQ(ReadAll(out), "new bytes");
    EXPECT_EQ(Names(ws.Dir()), std::vector<std::string>{"out.tbl"});
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // 0044 are the group and other read bits; at least one must be set.
    EXPECT_NE(st.st_mode & 0044, 0u) << "a new file gets the usual mode, not the temporary's 0600";
}

// A file made on another thread gets the mode the process's mask gives, and
// learning the mask there leaves it as it is (nothing sets it for a moment).
TEST(AtomicFile, ModeFollowsTheMaskWithoutSettingIt) {
    ScratchDir ws;
    // umask returns the previous mask, which is restored after the loop.
    const mode_t before = ::umask(022);
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002), mode_t(0)}) {
        ::umask(mask);
        const std::string out = ws.File("mask" + std::to_string(mask));
        // The file is made on another thread, so the mask must be learnt there too.
        std::thread([&] {
            EXPECT_EQ(FileModeMask(), mask);
            AtomicFile file(out, {});
            file.Write(std::string_view("x"));
            file.Commit();
        }).join();
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        // For mask 077 that is 0666 & ~077 = 0600; for 002 it is 0664.
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
        // umask returns the mask it replaces, so the returned mask equal to the one set shows that
        // nothing changed it in between.
        EXPECT_EQ(::umask(mask), mask) << "the mask is as it was";
    }
    ::umask(before);
}

// The exception unwinds through an uncommitted file: the old contents and no temporary must
// remain.
TEST(AtomicFile, AbandonedWriteLeavesWhatWasThere) {
    ScratchDir ws;
    const std::string out = ws.File("out.xls");
    WriteAll(out, "old");
    EXPECT_NE(ErrorOf([&] {
                  AtomicFile file(out, {});
                  file.Write(std::string_view("half"));
                  throw std::runtime_error("the export failed");
              }),
              "");
    EXPECT_EQ(ReadAll(out), "old");
    EXPECT_EQ(Names(ws.Dir()), std::vector<std::string>{"out.xls"});
}

// Targets refused before anything is written, whatever path leads there.
TEST(AtomicFile, RefusedTargets) {
    ScratchDir ws;
    const std::string db = ws.File("qelm_data.00");
    WriteAll(db, "database");
    // Carries the database's device and inode, so any path reaching that file is refused.
    const OutputOptions guard{true, IdentityOf(db)};
    ASSERT_EQ(::link(db.c_str(), ws.File("hard.tbl").c_str()), 0);
    ASSERT_EQ(::symlink(db.c_str(), ws.File("soft.tbl").c_str()), 0);
    ASSERT_EQ(::mkfifo(ws.File("fifo.tbl").c_str(), 0600), 0);
    std::filesystem::create_directory(ws.File("folder"));
    WriteAll(ws.File("exists.csv"), "kept");
    struct Case {
        std::string path;
        OutputOptions options;
        std::string says;
    };
    // The hard link, the symlink and the "/./" path all reach the database's identity. The fifo,
    // /dev/full and the folder are not regular files.
    const Case cases[] = {
        {db, guard, "it is the database file being read."},
        {ws.File("hard.tbl"), guard, "it is the database file being read."},
        {ws.File("soft.tbl"), guard, "it is the database file being read."},
        {ws.Dir() + "/./qelm_data.00", guard, "it is the database file being read."},
        {ws.File("fifo.tbl"), {}, "it is not a regular file."},
        {"/dev/full", {}, "it is not a regular file."},
        {ws.File("folder"), {}, "it is not a regular file."},
        {ws.File("exists.csv"), {false, {}}, "the file exists."},
    };
    const auto before = Names(ws.Dir());
    for (const Case& c : cases) {
        // The constructor alone must throw; nothing is written.
        const std::string message = ErrorOf([&] { AtomicFile file(c.path, c.options); });
        EXPECT_EQ(message, "Cannot write to \"" + c.path + "\": " + c.says) << c.path;
    }
    // No temporary was created for any refused target.
    EXPECT_EQ(Names(ws.Dir()), before);
    EXPECT_EQ(ReadAll(db), "database");
    EXPECT_EQ(ReadAll(ws.File("exists.csv")), "kept");
}

// Two runs writing the same target: each file is whole, the last one wins.
TEST(AtomicFile, ConcurrentWritersNeverMix) {
    ScratchDir ws;
    const std::string out = ws.File("out.tbl");
    // 1 MiB of 'a' and 1 MiB of 'b', written in interleaved quarters.
    const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
    AtomicFile first(out, {}), second(out, {});
    for (int i = 0; i < 4; ++i) {
        first.Write(std::string_view(a).substr(0, a.size() / 4));
        second.Write(std::string_view(b).substr(0, b.size() / 4));
    }
    // Each commit replaces the whole target: first all 'a', then all 'b'.
    first.Commit();
    EXPECT_EQ(ReadAll(out), a);
    second.Commit();
    EXPECT_EQ(ReadAll(out), b);
    EXPECT_EQ(Names(ws.Dir()), std::vector<std::string>{"out.tbl"});
}

// SIGINT or SIGTERM while writing: the process still ends by that signal, and
// the temporary is gone.
TEST(AtomicFile, SignalsRemoveTheTemporary) {
    for (int signal : {SIGTERM, SIGINT}) {
        ScratchDir ws;
        const std::string out = ws.File("out.tbl");
        WriteAll(out, "old");
        // The signal ends the child, so the parent checks the results after waitpid.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicFile file(out, {});
            file.Write(std::string_view("half"));
            std::raise(signal);
            // _exit skips the exit handlers and static destructors of the forked copy.
            _exit(0);  // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must have died of the signal itself, not by exiting.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(ReadAll(out), "old");
        EXPECT_EQ(Names(ws.Dir()), std::vector<std::string>{"out.tbl"});
    }
}

// SIGINT while a folder export under --overwrite is half built: the old
// folder stays as it was, and the folder being built beside it is gone with
// the files already put into it and the one being written.
TEST(OutputFolder, SignalsRemoveTheFolderBeingBuilt) {
    ScratchDir ws;
    const std::string out = ws.File("out");
    std::filesystem::create_directory(out);
    WriteAll(out + "/a.csv", "old a");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Builds a new folder beside out. "new a" is committed into it, b.csv is left half
        // written, and then SIGINT arrives.
        OutputFolder folder(out, {}, ".csv");
        AtomicFile done(folder.PathOf("a.csv"), folder.Options());
        done.Write(std::string_view("new a"));
        done.Commit();
        AtomicFile half(folder.PathOf("b.csv"), folder.Options());
        half.Write(std::string_view("half"));
        std::raise(SIGINT);
        _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    // Only out remains: the folder being built is gone.
    EXPECT_EQ(Names(ws.Dir()), std::vector<std::string>{"out"});
    EXPECT_EQ(Names(out), std::vector<std::string>{"a.csv"});
    EXPECT_EQ(ReadAll(out + "/a.csv"), "old a");
}

// A tmpfs mounted for the test (needs root): full, and read-only.
class SmallMount {
public:
    // Mounting needs root; mounted_ records whether it worked, and the tests skip if it did not.
    SmallMount(const std::string& dir, const char* options) : dir_(dir) {
        std::filesystem::create_directory(dir_);
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallMount() {
        // MNT_DETACH unmounts even if something still holds the mount.
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    // Remounts the same tmpfs read-only.
    void MakeReadOnly() { ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr); }

private:
    std::string dir_;
    bool mounted_ = false;
};

TEST(AtomicFile, FullDiskLeavesNothingBehind) {
    ScratchDir ws;
    SmallMount disk(ws.File("disk"), "size=256k");
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string out = ws.File("disk/out.tbl");
    WriteAll(out, "old");
    const std::string message = ErrorOf([&] {
        AtomicFile file(out, {});
        const std::string chunk(64 << 10, 'x');
        // 16 × 64 KiB = 1 MiB, four times the 256 KiB mount, so writing or the commit must fail.
        for (int i = 0; i < 16; ++i) file.Write(std::string_view(chunk));
        file.Commit();
    });
    EXPECT_NE(message.find("Cannot write file \"" + out + "\". No space left on device"), std::string::npos)
        << message;
    EXPECT_EQ(ReadAll(out), "old");
    // The old file stays, and the temporary is removed after the failure.
    EXPECT_EQ(Names(ws.File("disk")), std::vector<std::string>{"out.tbl"});
}

TEST(AtomicFile, ReadOnlyFolderIsAnError) {
    ScratchDir ws;
    SmallMount disk(ws.File("ro"), "size=64k");
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    disk.MakeReadOnly();
    const std::string out = ws.File("ro/out.tbl");
    // Even the temporary cannot be made, so the constructor throws and the folder stays empty.
    EXPECT_EQ(ErrorOf([&] { AtomicFile file(out, {}); }),
              "Cannot create file \"" + out + "\". Read-only file system");
    EXPECT_TRUE(Names(ws.File("ro")).empty());
}

TEST(AtomicFile, NameTooLongIsAnError) {
    ScratchDir ws;
    // 300 letters plus ".csv" is 304 bytes, longer than the 255-byte name limit usual on Linux
    // file systems.
    const std::string out = ws.File(std::string(300, 'n') + ".csv");
    EXPECT_EQ(ErrorOf([&] { AtomicFile file(out, {}); }), "Cannot create file \"" + out + "\". File name too long");
    EXPECT_TRUE(Names(ws.Dir()).empty());
}

}  // namespace
}  // namespace qelm
