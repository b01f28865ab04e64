#pragma once
// Writes every page of one table, unchanged and in file order, into a file.
#include <string>

#include "AtomicFile.h"
#include "ExportProgress.h"

namespace qelm {

struct Database;

// `tableName` is the tree node's text (Windows-1251); the pages are those of
// FindObjectId(tableName). The file appears whole or not at all: the pages
// go into a temporary file beside `path`, each appended by opening, writing
// 8192 bytes and closing, and the temporary file replaces `path` once every
// page is in and flushed. An error, SIGINT or SIGTERM removes it and leaves
// `path` as it was.
// A target that is the database `db` was read from (through any path or
// link), or is not a regular file, is refused before anything is written;
// `output.Database` defaults to the identity of `db`'s file.
// Throws std::runtime_error with "Cannot create file "%s". %s", "Cannot open
// file "%s". %s", "Cannot write file "%s". %s" or "Cannot write to "%s": ...",
// each naming `path`.
// `progress` is told after each page of the pages written and the pages in
// all; its false cancels the export (ExportCancelled, `path` as it was).
void RawExportTable(const Database& db, const std::string& tableName, const std::string& path,
                    const ExportProgressSink& progress = {}, OutputOptions output = {});

}  // namespace qelm
