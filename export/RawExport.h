#pragma once
// Writes every page of one table, unchanged and in file order, into a file.
#include <functional>
#include <string>

namespace qelm {

struct Database;

// `tableName` is the tree node's text (Windows-1251); the pages are those of
// FindObjectId(tableName). The file is created (emptied) first, then each
// page is appended by opening, writing 8192 bytes and closing. Throws
// std::runtime_error with "Cannot create file "%s". %s", "Cannot open file
// "%s". %s" or a message naming the file when a write stores fewer bytes.
// `progress`, when given, is called after each page with (written, total).
void RawExportTable(const Database& db, const std::string& tableName, const std::string& path,
                    const std::function<void(std::size_t, std::size_t)>& progress = {});

}  // namespace qelm
