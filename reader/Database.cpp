/*
 * Builds into a local Database, moving it into `db` only once every step has returned.
 */
#include "Database.h"

namespace qelm {

void OpenDatabase(Database& db, const std::string& path, const CatalogReport& report) {
    Database opened;
    LoadPages(opened.Pages, path);
    BuildTableMap(opened);
    BuildCatalog(opened, report);
    db = std::move(opened);
}

}  // namespace qelm
