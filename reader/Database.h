#pragma once
#include <string>
#include <vector>

#include "Catalog.h"
#include "PageImage.h"

namespace qelm {

// The reader's state for one open database: the page image, the directory
// and the catalog, always replaced all together. `TableRows` and `Tables`
// are index-aligned, in catalog order.
struct Database {
    PageList Pages;
    std::vector<TableMapRec> TableMap;
    std::vector<TableRow> TableRows;
    std::vector<Table> Tables;
};

// Opens a database file: loads the pages, reads the directory and the
// catalog, reporting each table. When the file cannot be read, `db` keeps
// the database it held before and the error is thrown on.
void OpenDatabase(Database& db, const std::string& path, const CatalogReport& report = {});

}  // namespace qelm
