#pragma once
// Small helpers the reader's tests share: a database held in memory straight
// from a builder's file image, the rows of one table, and a scratch folder.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Database.h"
#include "RecordDecoder.h"
#include "ScratchDir.h"
#include "TestDatabase.h"

namespace qelm::test {

// The page image of a file's bytes, cut as LoadPages cuts a file.
inline PageList PagesOf(std::string_view bytes) {
    FileBuffer buffer(bytes.size());
    if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
    return PageList(std::move(buffer));
}

// The directory and catalog read from the image, as the open command reads them.
inline Database DatabaseOf(const testdb::FileImage& image) {
    Database db;
    db.Pages = PagesOf(image.Bytes());
    BuildTableMap(db);
    BuildCatalog(db, {});
    return db;
}

// Every record of the first table named `name`, as the decoder hands it over.
inline std::vector<RecordCells> RowsOf(const Database& db, std::string_view name) {
    std::vector<RecordCells> rows;
    for (const Table& t : db.Tables) {
        if (t.Name() != name) continue;
        DecodeRecords(db, t, [&](RecordCells& cells) { rows.push_back(cells); });
        return rows;
    }
    ADD_FAILURE() << "no table named " << name;
    return rows;
}

using testsupport::ScratchDir;

}  // namespace qelm::test
