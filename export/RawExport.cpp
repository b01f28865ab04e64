#include "RawExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "Catalog.h"
#include "Database.h"
#include "FileError.h"
#include "PageAppender.h"

namespace qelm {

namespace {

// Creates the file, or empties an existing one, and closes it again.
void CreateEmpty(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw FileError("Cannot create file", path, errno);
    if (::close(fd) != 0 && errno != EINTR) throw FileError("Cannot create file", path, errno);
}

}  // namespace

void RawExportTable(const Database& db, const std::string& tableName, const std::string& path,
                    const std::function<void(std::size_t, std::size_t)>& progress) {
    // An existing file is emptied before the first page goes in.
    CreateEmpty(path);
    const std::int32_t objectId = FindObjectId(db, tableName);
    std::vector<Bytes> pages;
    for (const PageRec& page : db.Pages)
        if (page.ObjectId == objectId) pages.push_back(page.Data);
    if (pages.empty()) return;

    std::unique_ptr<PageAppender> appender = MakeBatchedAppender(path);
    if (!appender) appender = MakePlainAppender(path);
    appender->Append(pages, [&](std::size_t written) {
        if (progress) progress(written, pages.size());
    });
}

}  // namespace qelm
