#pragma once
// The files of the folder exports (csv, json): one per table, named after it
// with the format's extension, in the output folder. The names are made and
// every target checked before the first file is written; each file goes into
// place whole when its table is over; a failed export takes back what it
// put into the folder.
#include <optional>
#include <string>
#include <vector>

#include "BufferedFile.h"
#include "OutputFolder.h"
#include "TableSchema.h"

namespace qelm {

class TableFiles {
public:
    // `extension` with its dot: ".csv".
    TableFiles(const std::string& folder, const OutputOptions& output, std::string extension)
        : folder_(folder, output, extension), extension_(std::move(extension)) {}

    // Names a file for each table that will follow and refuses any that may
    // not be written.
    void Claim(const std::vector<TableSchema>& tables);
    // The next table's file, empty, under its temporary name.
    BufferedFile& Open();
    BufferedFile& Current() { return *file_; }
    // Writes the rest of the table's file and puts it into place.
    void Close();
    // Every table is written: the files stay.
    void Keep() { folder_.Keep(); }
    // The files put into place, in order.
    const std::vector<std::string>& Files() const { return files_; }

private:
    OutputFolder folder_;
    std::string extension_;
    std::vector<std::string> names_;
    std::size_t next_ = 0;
    std::optional<BufferedFile> file_;
    bool existed_ = false;
    std::vector<std::string> files_;
};

}  // namespace qelm
