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
#include "TableWriter.h"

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

// A writer of one file per table (csv, json, json lines). `Format` says how
// a table's file begins (`Begin(table, out)`), how each value of a record is
// written (`Value(out, k, value)`, k counting the record's fields, then its
// trailer, then the locator's columns), how a record ends (`EndRecord(out)`)
// and how the file ends (`End(out)`); the walk over a record's values, the
// files and the counts are here, once. Called without a virtual call a value.
template <class Format>
class FolderTableWriter : public TableWriter {
public:
    void Start(const std::vector<TableSchema>& tables) override { files_.Claim(tables); }

    void BeginTable(const TableSchema& table, TableReport& report) override {
        report_ = &report;
        table_ = &table;
        file_ = &files_.Open();
        self().Begin(table, file_->Buffer());
        file_->Written();
    }

    void WriteRecord(const TypedRecord& record) override {
        std::string& out = file_->Buffer();
        Format& format = self();
        std::size_t k = 0;
        for (const FieldValue& v : record.Fields) format.Value(out, k++, v);
        format.Value(out, k++, record.Trailer);
        TailValues(*table_, record, tail_);
        for (const FieldValue& v : tail_) format.Value(out, k++, v);
        format.EndRecord(out);
        file_->Written();
        ++report_->RowsWritten;
    }

    void EndTable() override {
        self().End(file_->Buffer());
        files_.Close();
        file_ = nullptr;
    }

    void Finish() override { files_.Keep(); }
    std::vector<std::string> Files() const override { return files_.Files(); }

protected:
    // `extension` with its dot: ".csv".
    FolderTableWriter(const std::string& folder, const OutputOptions& output, std::string extension)
        : files_(folder, output, std::move(extension)) {}

    // A format without an ending writes nothing there.
    void End(std::string&) {}

private:
    Format& self() { return static_cast<Format&>(*this); }

    TableFiles files_;
    BufferedFile* file_ = nullptr;  // the table's, in files_
    TableReport* report_ = nullptr;
    const TableSchema* table_ = nullptr;
    std::vector<FieldValue> tail_;
};

}  // namespace qelm
