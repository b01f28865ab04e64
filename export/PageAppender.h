#pragma once
// Appending pages to an export file, each page by itself: open the file
// (it must exist), write the page's 8192 bytes at its end, close it; an
// error a page meets ends the appending, the pages before it staying whole.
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

}  // namespace qelm
