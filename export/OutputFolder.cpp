/*
 * Owns the folder that an export's files go into and undoes the export unless told to keep it. The
 * constructor picks one of three cases: make a missing folder, add to an existing one, or, with
 * Overwrite, build a temporary folder beside the existing one. The caller checks each name, writes
 * at PathOf, and reports each file through Placed, so that added_ lists the files new to the
 * folder. Keep commits the export, swapping the temporary folder in when replacing and removing
 * the old export's files. Without Keep, the destructor removes the added files and any folder it
 * made.
 */
#include "OutputFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "FileError.h"
#include "Manifest.h"

namespace qelm {

namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// For example, "t.csv" ends with ".csv", but "csv" does not, since it is shorter than the ending.
bool EndsWith(std::string_view s, std::string_view end) { return s.size() >= end.size() && s.substr(s.size() - end.size()) == end; }

}  // namespace

std::string OutputFolder::Join(const std::string& folder, const std::string& name) {
    // Joining onto the root would otherwise give "//name".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

OutputFolder::OutputFolder(std::string path, const OutputOptions& options, const std::string& extension)
    : target_(std::move(path)), extension_(extension), options_(options) {
    while (target_.size() > 1 && target_.back() == '/') target_.pop_back();
    if (target_.empty()) throw std::runtime_error("Cannot write to \"\": it is not a folder name.");
    path_ = target_;
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) {
        // Compares the device and inode of the target with the database being read, so another
        // name for the same file is refused too.
        if (options_.Database.Same(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)))
            throw std::runtime_error("Cannot write to \"" + target_ + "\": it is the database file being read.");
        if (!S_ISDIR(st.st_mode))
            throw std::runtime_error("Cannot write to \"" + target_ + "\": it is not a folder.");
        // Without Overwrite, the existing folder is used as it stands. made_ stays false, so a
        // failed export removes only the files it added, never the folder.
        if (!options_.Overwrite) return;
        CheckReplaceable();
        // The folder that will replace it, beside it (same file system, so
        // the exchange is one rename), with the old one's permissions.
        std::string real(PATH_MAX, '\0');
        // realpath resolves symbolic links and relative parts. The temporary folder then sits
        // beside the real folder on the same file system, and the exchange acts on the real
        // folder.
        if (::realpath(target_.c_str(), real.data()) == nullptr) throw FileError("Cannot write to folder", target_, errno);
        // Trims the PATH_MAX buffer at the NUL that realpath wrote.
        real.resize(std::char_traits<char>::length(real.c_str()));
        if (real == "/") throw std::runtime_error("Cannot write to \"" + target_ + "\": it is the root folder.");
        const std::size_t slash = real.rfind('/');
        // For the real path /data/out this gives /data/.out.XXXXXX, which mkdtemp fills in. At
        // most 200 characters of the base name are used.
        std::string temp = real.substr(0, slash + 1) + "." + real.substr(slash + 1, 200) + ".XXXXXX";
        if (::mkdtemp(temp.data()) == nullptr) throw FileError("Cannot create folder", temp, errno);
        ::chmod(temp.c_str(), st.st_mode & 07777);
        target_ = real;
        path_ = std::move(temp);
        made_ = replacing_ = true;
        // Registered so that the signal clean-up can remove the half-built folder if the run is
        // ended.
        registration_ = RegisterTemporaryFolder(path_);
        return;
    }
    // Any stat failure other than a missing path is an error. A missing folder is made, with 0777
    // narrowed by the umask.
    if (errno != ENOENT) throw FileError("Cannot create folder", target_, errno);
    if (::mkdir(target_.c_str(), 0777) != 0) throw FileError("Cannot create folder", target_, errno);
    made_ = true;
}

void OutputFolder::CheckReplaceable() const {
    const DirHandle dir(::opendir(target_.c_str()));
    if (!dir) throw FileError("Cannot read folder", target_, errno);
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // lstat-style, so a symbolic link counts as not regular even when it points to a file. The
        // database check runs for every entry.
        const bool regular = ::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        if (options_.Database.Same(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)))
            throw std::runtime_error("Cannot write to \"" + Join(target_, name) + "\": it is the database file being read.");
        // The manifest is a file of an earlier export too.
        if (!regular || (!EndsWith(name, extension_) && name != ManifestFileName))
            throw std::runtime_error("Cannot replace the folder \"" + target_ + "\": it holds \"" + name +
                                     "\", which is not a file of an earlier export. Choose an empty folder or a new one.");
    }
}

OutputFolder::~OutputFolder() {
    // Once kept, nothing is removed.
    if (kept_) return;
    // Only files new to the folder are unlinked. rmdir succeeds only on an empty folder, so
    // anything else present keeps it.
    for (const std::string& file : added_) ::unlink(file.c_str());
    if (made_) ::rmdir(path_.c_str());  // only when empty: nothing of anyone else's goes
    UnregisterTemporary(registration_);
}

std::string OutputFolder::PathOf(const std::string& name) const { return Join(path_, name); }
std::string OutputFolder::FinalPathOf(const std::string& name) const {
    // While replacing, files are written into the temporary folder but end up under target_.
    return replacing_ ? Join(target_, name) : Join(path_, name);
}

void OutputFolder::Check(const std::string& name) const { CheckOutputTarget(PathOf(name), options_); }

void OutputFolder::Placed(const std::string& path, bool existed) {
    // A file that replaced an existing one is not tracked, so a failed export never deletes it.
    if (!existed) added_.push_back(path);
}

void OutputFolder::Keep() {
    if (replacing_) {
        // The new folder and the old one change places in one step; where
        // the file system cannot exchange, the old one is moved aside first.
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
            // EINVAL or ENOSYS mean the exchange is not supported here, so the code falls back to
            // renames. Any other error aborts with the old folder untouched.
            if (errno != EINVAL && errno != ENOSYS) throw FileError("Cannot replace the folder", target_, errno);
            std::string aside = path_ + ".old";
            if (::rename(target_.c_str(), aside.c_str()) != 0) throw FileError("Cannot replace the folder", target_, errno);
            // If moving the new folder in fails, the old one is moved back before throwing.
            if (::rename(path_.c_str(), target_.c_str()) != 0) {
                const int err = errno;
                ::rename(aside.c_str(), target_.c_str());
                throw FileError("Cannot replace the folder", target_, err);
            }
            ::rename(aside.c_str(), path_.c_str());
        }
        // The old export, now at path_: its files, then the folder (kept
        // when anything else appeared in it meanwhile).
        if (const DirHandle dir{::opendir(path_.c_str())}) {
            // Removes only the format's files and the manifest. Entries that appeared meanwhile
            // make the following rmdir fail, and the folder then stays.
            while (const dirent* e = ::readdir(dir.get()))
                if (EndsWith(e->d_name, extension_) || e->d_name == ManifestFileName)
                    ::unlinkat(::dirfd(dir.get()), e->d_name, 0);
        }
        ::rmdir(path_.c_str());
        // Unregistering stops the signal clean-up from acting on path_, and -1 keeps the
        // destructor from unregistering it again.
        UnregisterTemporary(registration_);
        registration_ = -1;
    }
    kept_ = true;
}

}  // namespace qelm
