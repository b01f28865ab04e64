#include "PageImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "FileError.h"

namespace qelm {

namespace {

// Closes a file descriptor on every way out.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

PageList::PageList(FileBuffer buffer, FileIdentity source) : buffer_(std::move(buffer)), source_(source) {
    const std::size_t n = buffer_.size() / PageSize;  // a trailing partial page is ignored
    pages_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::span<const std::uint8_t, PageSize> data(buffer_.data() + i * PageSize, PageSize);
        pages_.push_back(PageRec{static_cast<std::int32_t>(i * PageSize),
                                 LoadI32(data, PageHeader::ObjectId), data});
    }
}

void LoadPages(PageList& pages, const std::string& path) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw FileError("Cannot open file", path, errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) throw FileError("Cannot read file", path, errno);
    if (S_ISDIR(st.st_mode)) throw FileError("Cannot read file", path, EISDIR);
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (size >= MaxFileSize)
        throw FileError("Cannot open file", path,
                        "The file is " + std::to_string(size) +
                            " bytes long; files of 2 GiB (2147483648 bytes) or more are not supported.");

    FileBuffer buffer(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(file.get(), buffer.data() + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileError("Cannot read file", path, errno);
        }
        if (got == 0)
            throw FileError("Cannot read file", path,
                            "It ended after " + std::to_string(done) + " of " + std::to_string(size) + " bytes.");
        done += static_cast<std::size_t>(got);
    }
    pages = PageList(std::move(buffer), FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true});
}

}  // namespace qelm
