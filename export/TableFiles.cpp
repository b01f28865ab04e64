/*
 * Names and writes one file per table, in order. Claim fixes every name first; each Open–Close
 * pair then writes the next table's file and records its final path, so Close must follow its
 * Open.
 */
#include "TableFiles.h"

#include <unistd.h>

#include "Manifest.h"
#include "SafeFileName.h"

namespace qelm {

void TableFiles::Claim(const std::vector<TableSchema>& tables) {
    SafeFileNames names;
    // The manifest's name is never a table's (a table "manifest" in json).
    names.Make("manifest", ".json");
    for (const TableSchema& t : tables) {
        names_.push_back(names.Make(t.Name, extension_));
        folder_.Check(names_.back());
    }
}

BufferedFile& TableFiles::Open() {
    const std::string path = folder_.PathOf(names_.at(next_++));
    // Whether the target already existed is kept for Placed, which Close calls once the file is
    // committed.
    existed_ = ::access(path.c_str(), F_OK) == 0;
    return file_.emplace(path, folder_.Options());
}

void TableFiles::Close() {
    file_->Commit();
    folder_.Placed(file_->Path(), existed_);
    files_.push_back(folder_.FinalPathOf(names_.at(next_ - 1)));
    file_.reset();
}

}  // namespace qelm
