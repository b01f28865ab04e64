#include "PageAppender.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "AtomicFile.h"
#include "FileError.h"

namespace qelm {

namespace {

// One descriptor of the export file, closed however the page ends. Errors
// name `shownAs`, the file the user chose (the bytes may go to a temporary
// file that becomes it).
class PageFile {
public:
    PageFile(const std::string& path, const std::string& shownAs)
        : path_(shownAs), fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)) {
        if (fd_ < 0) throw FileError("Cannot open file", path_, errno);
    }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    ~PageFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Writes all of `bytes` at the end.
    void Write(Bytes bytes) { WriteFully(fd_, bytes, path_); }

    // Closes now, so that an error the file system reports only on closing
    // (a network share, a delayed allocation) is not lost.
    void Close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) throw FileError("Cannot write file", path_, errno);
    }

private:
    const std::string& path_;
    int fd_;
};

void AppendOne(const std::string& path, const std::string& shownAs, Bytes page) {
    PageFile file(path, shownAs);
    file.Write(page);
    file.Close();
}

class PlainAppender final : public PageAppender {
public:
    PlainAppender(std::string path, std::string shownAs) : path_(std::move(path)), shownAs_(std::move(shownAs)) {}
    void Append(std::span<const Bytes> pages, const std::function<void(std::size_t)>& pageDone) override {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            AppendOne(path_, shownAs_, pages[i]);
            if (pageDone) pageDone(i + 1);
        }
    }

private:
    std::string path_;
    std::string shownAs_;
};

}  // namespace

std::unique_ptr<PageAppender> MakePlainAppender(const std::string& path, const std::string& shownAs) {
    return std::make_unique<PlainAppender>(path, shownAs.empty() ? path : shownAs);
}

}  // namespace qelm
