#pragma once
// Appending pages to an export file, each page by itself: open the file
// (it must exist), write the page's 8192 bytes at its end, close it.
//
// Two ways do this. The plain one makes the three system calls per page.
// The batched one hands the same open, write and close of up to 64 pages
// to the kernel at once through io_uring, linked so that they run one after
// another in page order; the file is still opened and closed once per page,
// but a 100,000-page table costs some 3,000 system calls instead of
// 300,000. It is used where the kernel offers io_uring (not, for instance,
// inside containers that forbid it). qelm_page_append_bench (bench/export)
// times both ways side by side; keep the batched one only while it wins.
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "LittleEndian.h"

namespace qelm {

class PageAppender {
public:
    virtual ~PageAppender() = default;
    // Appends every page in order; `pageDone` is called after each page
    // with the number of pages appended so far. Throws std::runtime_error
    // with "Cannot open file "%s". %s" or "Cannot write file "%s". %s"; the
    // pages appended before stay in the file.
    virtual void Append(std::span<const Bytes> pages, const std::function<void(std::size_t)>& pageDone) = 0;
};

// The pages go into the file at `path`; messages name `shownAs` (the file
// the user chose, when `path` is the temporary file that becomes it), or
// `path` when it is empty.
std::unique_ptr<PageAppender> MakePlainAppender(const std::string& path, const std::string& shownAs = {});
// Nothing when the kernel offers no io_uring.
std::unique_ptr<PageAppender> MakeBatchedAppender(const std::string& path, const std::string& shownAs = {});

}  // namespace qelm
