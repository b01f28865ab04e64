#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "FileError.h"

namespace qelm {

namespace {

// The temporary files being written, for the SIGINT/SIGTERM handler: a fixed
// table of plain paths, since a signal handler may only call unlink() on
// what it finds, never allocate or lock. An export of many workbooks keeps
// each finished one under its temporary name until all are saved, hence
// room for many; slots never touched cost no memory.
constexpr std::size_t CleanupSlots = 1024;
enum SlotState : int { Free, Claimed, Ready, ReadyFolder };  // the handler reads only Ready ones
struct CleanupSlot {
    std::atomic<int> state{Free};
    char path[PATH_MAX]{};
};
std::array<CleanupSlot, CleanupSlots> cleanupSlots;

// Removes the files of a folder, then the folder, with system calls alone
// (no allocation: this runs in the signal handler). Its temporaries are
// removed by their own slots first.
void RemoveFolderInHandler(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) static char entries[8192];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
                unsigned short length;
                std::memcpy(&length, entries + at + 16, sizeof length);
                const char* name = entries + at + 19;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(fd, name, 0);
                at += length;
            }
        }
        ::close(fd);
    }
    ::rmdir(path);
}

extern "C" void RemoveTemporariesAndDie(int signal) {
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.state.load(std::memory_order_acquire) == Ready) ::unlink(slot.path);
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.state.load(std::memory_order_acquire) == ReadyFolder) RemoveFolderInHandler(slot.path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Installs the handler for the signals that end a run, unless the program
// has chosen its own disposition for them (an ignored SIGINT stays ignored).
void InstallCleanupHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = RemoveTemporariesAndDie;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

int Register(const std::string& path, SlotState kind = Ready) {
    if (path.size() >= PATH_MAX) return -1;
    for (std::size_t i = 0; i < cleanupSlots.size(); ++i) {
        CleanupSlot& slot = cleanupSlots[i];
        int expected = Free;
        if (!slot.state.compare_exchange_strong(expected, Claimed, std::memory_order_acq_rel)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(kind, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;  // more than 1024 files at once: the temporary is still removed on every other way out
}

void Unregister(int slot) {
    if (slot >= 0) cleanupSlots[static_cast<std::size_t>(slot)].state.store(Free, std::memory_order_release);
}

[[noreturn]] void Refuse(const std::string& path, std::string_view why) {
    throw std::runtime_error("Cannot write to \"" + path + "\": " + std::string(why));
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int RegisterTemporaryFolder(const std::string& path) {
    InstallCleanupHandler();
    return Register(path, ReadyFolder);
}

void UnregisterTemporary(int registration) { Unregister(registration); }

void CheckOutputTarget(const std::string& path, const OutputOptions& options) {
    if (path.empty() || path.back() == '/') Refuse(path, "it is not a file name.");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return;  // a new file
        throw FileError("Cannot create file", path, errno);
    }
    if (options.Database.Same(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)))
        Refuse(path, "it is the database file being read.");
    if (!S_ISREG(st.st_mode)) Refuse(path, "it is not a regular file.");
    if (!options.Overwrite) Refuse(path, "the file exists.");
}

namespace {

// The file mode creation mask as the process started with it: read once,
// before main and so before any thread, the only moment umask() (which can
// only be read by setting it) cannot change it under another thread.
const mode_t StartUmask = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

}  // namespace

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t FileModeMask() {
    // The kernel tells the mask in /proc/self/status ("Umask:\t0022") without
    // anything being set; the mask from the start where it does not.
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return StartUmask;
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
        found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    return found ? static_cast<mode_t>(mask & 0777) : StartUmask;
}

AtomicFile::AtomicFile(std::string path, const OutputOptions& options) : path_(std::move(path)), options_(options) {
    CheckOutputTarget(path_, options_);
    InstallCleanupHandler();
    // ".NAME.XXXXXX" beside the target; the name is cut so that the
    // temporary's stays within the 255 bytes a folder entry may have.
    const std::string folder = FolderOf(path_);
    temp_ = (folder == "." && path_.find('/') == std::string::npos ? std::string() : folder + "/") + "." +
            NameOf(path_).substr(0, 200) + ".XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) throw FileError("Cannot create file", path_, errno);
    slot_ = Register(temp_);
    // mkostemp makes the file 0600; give it the mode a new file would get.
    ::fchmod(fd_, 0666 & ~FileModeMask());
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temp_.c_str());
    Unregister(slot_);
}

void WriteFully(int fd, Bytes bytes, std::string_view shownAs) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError("Cannot write file", shownAs, errno);
        }
        if (n == 0) throw FileError("Cannot write file", shownAs, ENOSPC);
        done += static_cast<std::size_t>(n);
    }
}

void AtomicFile::Write(Bytes bytes) {
    if (fd_ < 0) throw FileError("Cannot write file", path_, EBADF);
    WriteFully(fd_, bytes, path_);
}

void AtomicFile::Close() {
    if (fd_ < 0) return;
    // Data a file system accepts only on flushing or closing (a full disk
    // with delayed allocation, a network share) fails here, before the rename.
    if (::fsync(fd_) != 0 && errno != EINVAL) throw FileError("Cannot write file", path_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throw FileError("Cannot write file", path_, errno);
}

void AtomicFile::Commit() {
    Close();
    // The target may have changed since the check (another run, a link made
    // to the database): check again just before replacing it.
    CheckOutputTarget(path_, options_);
    const int renamed = options_.Overwrite
                            ? ::rename(temp_.c_str(), path_.c_str())
                            : ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
    if (renamed != 0) {
        if (errno == EEXIST) Refuse(path_, "the file exists.");
        throw FileError("Cannot write file", path_, errno);
    }
    committed_ = true;
    Unregister(slot_);
    slot_ = -1;
    // Make the new name itself durable.
    const int dir = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace qelm
