#include "JsonLinesExport.h"

#include "JsonExport.h"
#include "TableFiles.h"

namespace qelm {

namespace {

class JsonLinesWriter final : public TableWriter {
public:
    JsonLinesWriter(const std::string& folder, const OutputOptions& output) : files_(folder, output, ".jsonl") {}

    void Start(const std::vector<TableSchema>& tables) override { files_.Claim(tables); }

    void BeginTable(const TableSchema& table, TableReport& report) override {
        report_ = &report;
        file_ = &files_.Open();
        keys_ = JsonRecordKeys(table);
        table_ = &table;
    }

    void WriteRecord(const TypedRecord& record) override {
        std::string& out = file_->Buffer();
        std::size_t k = 0;
        for (const FieldValue& v : record.Fields) {
            out += keys_[k++];
            AppendJsonValue(out, v);
        }
        out += keys_[k++];
        AppendJsonValue(out, record.Trailer);
        TailValues(*table_, record, tail_);
        for (const FieldValue& v : tail_) {
            out += keys_[k++];
            AppendJsonValue(out, v);
        }
        out += "}\n";
        file_->Written();
        ++report_->RowsWritten;
    }

    void EndTable() override {
        files_.Close();
        file_ = nullptr;
    }

    void Finish() override { files_.Keep(); }
    std::vector<std::string> Files() const override { return files_.Files(); }

private:
    TableFiles files_;
    BufferedFile* file_ = nullptr;  // the table's, in files_
    std::vector<std::string> keys_;
    TableReport* report_ = nullptr;
    const TableSchema* table_ = nullptr;
    std::vector<FieldValue> tail_;
};

}  // namespace

std::unique_ptr<TableWriter> MakeJsonLinesWriter(const std::string& folder, const OutputOptions& output) {
    return std::make_unique<JsonLinesWriter>(folder, output);
}

}  // namespace qelm
