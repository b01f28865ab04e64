/*
 * Writes the json export, one object per table file, streamed piece by piece. JsonWriter supplies
 * the Begin, Value, EndRecord and End hooks of FolderTableWriter, and its state is the key
 * prefixes and a flag marking whether a record has been written yet. Begin writes the table name
 * and the field list, then opens the records array. Value treats column index 0 as the start of a
 * record and writes the separator before it. The prefix from JsonRecordKeys opens each record's
 * brace, so EndRecord only closes it. AppendJsonValue and JsonRecordKeys are shared with the JSON
 * Lines export.
 */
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
                // The opening quote is already in `out`, so an out-of-range date-time turns that
                // quote into 'n' and appends "ull", giving null with no stray quote.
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

// The order is every field, then the trailer, then the tail columns. A writer's column index k
// must follow this same order. For columns a and b, the prefixes are {"a": and , "b": .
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

class JsonWriter final : public FolderTableWriter<JsonWriter> {
public:
    JsonWriter(const std::string& folder, const OutputOptions& output) : FolderTableWriter(folder, output, ".json") {}

    void Begin(const TableSchema& table, std::string& out) {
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
        // A StorageLength of -1 means none is known, so the declared Length is listed instead.
        for (const ExportColumn& c : table.Fields) field(c, c.StorageLength != -1 ? c.StorageLength : c.Length);
        field(table.Trailer, table.Trailer.Length);
        out += "],\n \"records\": [";
        keys_ = JsonRecordKeys(table);
        firstRecord_ = true;
    }

    void Value(std::string& out, std::size_t k, const FieldValue& v) {
        // Only the first column starts a record, so the comma goes between records and never
        // before the first one.
        if (k == 0) {
            out += firstRecord_ ? "\n  " : ",\n  ";
            firstRecord_ = false;
        }
        out += keys_[k];
        AppendJsonValue(out, v);
    }
    void EndRecord(std::string& out) { out += '}'; }
    // With no records the array closes on the same line, giving "records": []}.
    void End(std::string& out) { out += firstRecord_ ? "]}\n" : "\n ]}\n"; }

private:
    bool firstRecord_ = true;
    std::vector<std::string> keys_;
};

}  // namespace

std::unique_ptr<TableWriter> MakeJsonWriter(const std::string& folder, const OutputOptions& output) {
    return std::make_unique<JsonWriter>(folder, output);
}

}  // namespace qelm
