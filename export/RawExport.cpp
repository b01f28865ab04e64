#include "RawExport.h"

#include <vector>

#include "Catalog.h"
#include "Database.h"
#include "PageAppender.h"

namespace qelm {

void RawExportTable(const Database& db, const std::string& tableName, const std::string& path,
                    const ExportProgressSink& progress, OutputOptions output) {
    if (!output.Database.Known) output.Database = db.Pages.Source();
    // The temporary file starts empty: whatever `path` held is replaced
    // only when the last page is in.
    AtomicFile file(path, output);
    const std::int32_t objectId = FindObjectId(db, tableName);
    std::vector<Bytes> pages;
    for (const PageRec& page : db.Pages)
        if (page.ObjectId == objectId) pages.push_back(page.Data);
    if (!pages.empty()) {
        MakePlainAppender(file.TempPath(), path)->Append(pages, [&](std::size_t written) {
            ReportProgress(progress, {written, pages.size(), {}});
        });
    }
    file.Commit();
}

}  // namespace qelm
