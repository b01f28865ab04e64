#include "JsonExport.h"

#include <charconv>

#include "CsvExport.h"
#include "JsonString.h"
#include "TableFiles.h"

namespace qelm {

void AppendJsonValue(std::string& out, const FieldValue& v) {
    switch (v.Type) {
        case ValueType::Null: out += "null"; return;
        case ValueType::Integer: AppendPlainValue(out, v); return;
        case ValueType::Text: AppendJsonString(out, v.Text); return;
        case ValueType::DateTime:
            out += '"';
            if (!AppendIsoDateTime(out, v.Integer)) {
                out.back() = 'n';
                out += "ull";
                return;
            }
            out += '"';
            return;
        case ValueType::Bytes:
            out += '"';
            AppendHexBytes(out, v.Raw);
            out += '"';
            return;
    }
}

std::vector<std::string> JsonRecordKeys(const TableSchema& table) {
    std::vector<const ExportColumn*> columns;
    for (const ExportColumn& c : table.Fields) columns.push_back(&c);
    columns.push_back(&table.Trailer);
    for (const ExportColumn* c : TailColumns(table)) columns.push_back(c);
    std::vector<std::string> keys;
    keys.reserve(columns.size());
    for (const ExportColumn* c : columns) {
        std::string key = keys.empty() ? "{" : ", ";
        AppendJsonString(key, c->Name);
        key += ": ";
        keys.push_back(std::move(key));
    }
    return keys;
}

namespace {

class JsonWriter final : public TableWriter {
public:
    JsonWriter(const std::string& folder, const OutputOptions& output) : files_(folder, output, ".json") {}

    void Start(const std::vector<TableSchema>& tables) override { files_.Claim(tables); }

    void BeginTable(const TableSchema& table, TableReport& report) override {
        report_ = &report;
        file_ = &files_.Open();
        std::string& out = file_->Buffer();
        out += "{\"table\": ";
        AppendJsonString(out, table.Name);
        out += ",\n \"fields\": [";
        bool first = true;
        const auto field = [&](const ExportColumn& c, std::int64_t length) {
            out += first ? "\n  {\"name\": " : ",\n  {\"name\": ";
            first = false;
            AppendJsonString(out, c.Name);
            out += ", \"type\": ";
            AppendJsonString(out, c.TypeName);
            out += ", \"length\": " + std::to_string(length) + "}";
        };
        for (const ExportColumn& c : table.Fields) field(c, c.StorageLength != -1 ? c.StorageLength : c.Length);
        field(table.Trailer, table.Trailer.Length);
        out += "],\n \"records\": [";
        keys_ = JsonRecordKeys(table);
        table_ = &table;
        firstRecord_ = true;
        file_->Written();
    }

    void WriteRecord(const TypedRecord& record) override {
        std::string& out = file_->Buffer();
        out += firstRecord_ ? "\n  " : ",\n  ";
        firstRecord_ = false;
        std::size_t k = 0;
        for (const FieldValue& v : record.Fields) AppendValue(out, keys_[k++], v);
        AppendValue(out, keys_[k++], record.Trailer);
        TailValues(*table_, record, tail_);
        for (const FieldValue& v : tail_) AppendValue(out, keys_[k++], v);
        out += '}';
        file_->Written();
        ++report_->RowsWritten;
    }

    void EndTable() override {
        file_->Append(firstRecord_ ? "]}\n" : "\n ]}\n");
        files_.Close();
        file_ = nullptr;
    }

    void Finish() override { files_.Keep(); }
    std::vector<std::string> Files() const override { return files_.Files(); }

private:
    static void AppendValue(std::string& out, const std::string& key, const FieldValue& v) {
        out += key;
        AppendJsonValue(out, v);
    }

    TableFiles files_;
    BufferedFile* file_ = nullptr;  // the table's, in files_
    bool firstRecord_ = true;
    std::vector<std::string> keys_;
    TableReport* report_ = nullptr;
    const TableSchema* table_ = nullptr;
    std::vector<FieldValue> tail_;
};

}  // namespace

std::unique_ptr<TableWriter> MakeJsonWriter(const std::string& folder, const OutputOptions& output) {
    return std::make_unique<JsonWriter>(folder, output);
}

}  // namespace qelm
