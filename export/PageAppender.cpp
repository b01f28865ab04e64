#include "PageAppender.h"

#include <fcntl.h>
#include <liburing.h>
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

class BatchedAppender final : public PageAppender {
public:
    static constexpr unsigned Batch = 64;

    BatchedAppender(std::string path, std::string shownAs) : path_(std::move(path)), shownAs_(std::move(shownAs)) {}
    BatchedAppender(const BatchedAppender&) = delete;
    BatchedAppender& operator=(const BatchedAppender&) = delete;
    ~BatchedAppender() override {
        if (ready_) io_uring_queue_exit(&ring_);  // also closes a page left open by a failed write
    }

    bool Start() {
        if (io_uring_queue_init(Batch * 3, &ring_, 0) != 0) return false;
        ready_ = true;
        // One slot for the page being appended: the file is opened into it,
        // written through it and closed from it without a descriptor of
        // the process's own.
        return io_uring_register_files_sparse(&ring_, 1) == 0;
    }

    void Append(std::span<const Bytes> pages, const std::function<void(std::size_t)>& pageDone) override {
        std::size_t done = 0;
        std::vector<int> results(Batch * 3);
        while (done < pages.size()) {
            const std::size_t count = std::min<std::size_t>(Batch, pages.size() - done);
            for (std::size_t i = 0; i < count; ++i) {
                const Bytes page = pages[done + i];
                io_uring_sqe* open = io_uring_get_sqe(&ring_);
                io_uring_prep_openat_direct(open, AT_FDCWD, path_.c_str(), O_WRONLY | O_APPEND, 0, 0);
                io_uring_sqe* write = io_uring_get_sqe(&ring_);
                io_uring_prep_write(write, 0, page.data(), unsigned(page.size()), 0);
                io_uring_sqe* close = io_uring_get_sqe(&ring_);
                io_uring_prep_close_direct(close, 0);
                open->flags |= IOSQE_IO_LINK;
                write->flags |= IOSQE_IO_LINK | IOSQE_FIXED_FILE;
                // Each page's steps wait for the page before: appends keep page order.
                if (i + 1 < count) close->flags |= IOSQE_IO_LINK;
                io_uring_sqe_set_data64(open, 3 * i);
                io_uring_sqe_set_data64(write, 3 * i + 1);
                io_uring_sqe_set_data64(close, 3 * i + 2);
            }
            const int submitted = io_uring_submit_and_wait(&ring_, unsigned(3 * count));
            if (submitted < 0) throw FileError("Cannot write file", shownAs_, -submitted);
            for (unsigned seen = 0; seen < 3 * count;) {
                io_uring_cqe* cqe = nullptr;
                const int rc = io_uring_wait_cqe(&ring_, &cqe);
                if (rc == -EINTR) continue;
                if (rc < 0) throw FileError("Cannot write file", shownAs_, -rc);
                results.at(io_uring_cqe_get_data64(cqe)) = cqe->res;
                io_uring_cqe_seen(&ring_, cqe);
                ++seen;
            }
            if (!proven_) {
                // A kernel too old for descriptors opened into a slot refuses
                // the very first open: the plain way does it all then.
                if (results[0] == -EINVAL || results[0] == -EOPNOTSUPP || results[0] == -EBADF) {
                    PlainAppender(path_, shownAs_).Append(pages.subspan(done), [&](std::size_t k) {
                        if (pageDone) pageDone(done + k);
                    });
                    return;
                }
                proven_ = true;
            }
            // The pages up to the first failing step are in the file.
            const std::size_t first = done;
            for (std::size_t i = 0; i < count; ++i) {
                const int opened = results[3 * i], wrote = results[3 * i + 1], closed = results[3 * i + 2];
                const Bytes page = pages[first + i];
                if (opened < 0) throw FileError("Cannot open file", shownAs_, -opened);
                if (wrote < 0) throw FileError("Cannot write file", shownAs_, -wrote);
                if (std::size_t(wrote) < page.size()) {
                    // A short write ends the chain. The page's rest goes the
                    // plain way, which finishes it or says why it cannot;
                    // the batch goes on after it.
                    CloseSlot();
                    PageFile file(path_, shownAs_);
                    file.Write(page.subspan(std::size_t(wrote)));
                    file.Close();
                    ++done;
                    if (pageDone) pageDone(done);
                    break;
                }
                if (closed < 0) throw FileError("Cannot write file", shownAs_, -closed);
                ++done;
                if (pageDone) pageDone(done);
            }
        }
    }

private:
    void CloseSlot() {
        io_uring_sqe* close = io_uring_get_sqe(&ring_);
        io_uring_prep_close_direct(close, 0);
        io_uring_submit_and_wait(&ring_, 1);
        io_uring_cqe* cqe = nullptr;
        if (io_uring_wait_cqe(&ring_, &cqe) == 0) io_uring_cqe_seen(&ring_, cqe);
    }

    std::string path_;
    std::string shownAs_;
    io_uring ring_{};
    bool ready_ = false;
    bool proven_ = false;  // an open through the ring has worked
};

}  // namespace

std::unique_ptr<PageAppender> MakePlainAppender(const std::string& path, const std::string& shownAs) {
    return std::make_unique<PlainAppender>(path, shownAs.empty() ? path : shownAs);
}

std::unique_ptr<PageAppender> MakeBatchedAppender(const std::string& path, const std::string& shownAs) {
    auto appender = std::make_unique<BatchedAppender>(path, shownAs.empty() ? path : shownAs);
    if (!appender->Start()) return nullptr;
    return appender;
}

}  // namespace qelm
