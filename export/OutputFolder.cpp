#include "OutputFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "FileError.h"

namespace qelm {

OutputFolder::OutputFolder(std::string path, const OutputOptions& options)
    : path_(std::move(path)), options_(options) {
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
    if (path_.empty()) throw std::runtime_error("Cannot write to \"\": it is not a folder name.");
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        if (options_.Database.Same(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)))
            throw std::runtime_error("Cannot write to \"" + path_ + "\": it is the database file being read.");
        if (!S_ISDIR(st.st_mode))
            throw std::runtime_error("Cannot write to \"" + path_ + "\": it is not a folder.");
        return;
    }
    if (errno != ENOENT) throw FileError("Cannot create folder", path_, errno);
    if (::mkdir(path_.c_str(), 0777) != 0) throw FileError("Cannot create folder", path_, errno);
    made_ = true;
}

OutputFolder::~OutputFolder() {
    if (kept_) return;
    for (const std::string& file : added_) ::unlink(file.c_str());
    if (made_) ::rmdir(path_.c_str());  // only when empty: nothing of anyone else's goes
}

std::string OutputFolder::PathOf(const std::string& name) const {
    return path_ == "/" ? "/" + name : path_ + "/" + name;
}

void OutputFolder::Check(const std::string& name) const { CheckOutputTarget(PathOf(name), options_); }

void OutputFolder::Placed(const std::string& path, bool existed) {
    if (!existed) added_.push_back(path);
}

}  // namespace qelm
