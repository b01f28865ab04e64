#pragma once
// The jsonl export (JSON Lines): a folder with one file per table, one JSON
// object per record per line, {COLUMN: VALUE, ...} with the keys and values
// of the json export's records, LF line ends, UTF-8. Search clusters and
// engines that read folders of files take it line by line, so no file is
// ever one value that must be read whole.
#include <memory>
#include <string>

#include "AtomicFile.h"
#include "TableWriter.h"

namespace qelm {

std::unique_ptr<TableWriter> MakeJsonLinesWriter(const std::string& folder, const OutputOptions& output);

}  // namespace qelm
