#include "RawExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "Catalog.h"
#include "Database.h"

namespace qelm {

namespace {

std::string SystemReason(int err) { return std::error_code(err, std::generic_category()).message(); }

[[noreturn]] void Fail(const char* what, const std::string& path, int err) {
    throw std::runtime_error(std::string(what) + " file \"" + path + "\". " + SystemReason(err));
}

// One open descriptor of the output file, closed however the page ends.
class OutputFile {
public:
    OutputFile(const std::string& path, int flags) : path_(path), fd_(::open(path.c_str(), flags | O_CLOEXEC, 0666)) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool IsOpen() const { return fd_ >= 0; }

    // Appends all of `bytes` at the file's end (the descriptor is opened for
    // appending, which saves a seek per page). A write that stores fewer
    // bytes than asked is retried for the rest; one that stores nothing (a
    // full disk, a quota) ends the export with the system's reason.
    void Append(Bytes bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("Cannot write", path_, errno);
            }
            if (n == 0) Fail("Cannot write", path_, ENOSPC);
            done += static_cast<std::size_t>(n);
        }
    }

    // Closes now, so that an error the file system reports only on closing
    // (a network share, a delayed allocation) is not lost.
    void Close(const char* what) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) Fail(what, path_, errno);
    }

private:
    const std::string& path_;
    int fd_;
};

}  // namespace

void RawExportTable(const Database& db, const std::string& tableName, const std::string& path,
                    const std::function<void(std::size_t, std::size_t)>& progress) {
    {
        // An existing file is emptied before the first page goes in.
        OutputFile created(path, O_WRONLY | O_CREAT | O_TRUNC);
        if (!created.IsOpen()) Fail("Cannot create", path, errno);
        created.Close("Cannot create");
    }
    const std::int32_t objectId = FindObjectId(db, tableName);
    std::size_t total = 0;
    for (const PageRec& page : db.Pages) total += page.ObjectId == objectId ? 1 : 0;

    std::size_t written = 0;
    for (const PageRec& page : db.Pages) {
        if (page.ObjectId != objectId) continue;
        // Each page opens the file afresh: it must still exist.
        OutputFile file(path, O_WRONLY | O_APPEND);
        if (!file.IsOpen()) Fail("Cannot open", path, errno);
        file.Append(page.Data);
        file.Close("Cannot write");
        ++written;
        if (progress) progress(written, total);
    }
}

}  // namespace qelm
