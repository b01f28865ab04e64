/*
 * Writes the JSON Lines export: each record is one line built from the json export's key prefixes
 * and values. The first prefix opens the object, and EndRecord closes it with "}\n". Begin only
 * computes the keys and writes nothing, so no file header precedes the records.
 */
#include "JsonLinesExport.h"

#include "JsonExport.h"
#include "TableFiles.h"

namespace qelm {

namespace {

class JsonLinesWriter final : public FolderTableWriter<JsonLinesWriter> {
public:
    JsonLinesWriter(const std::string& folder, const OutputOptions& output)
        : FolderTableWriter(folder, output, ".jsonl") {}

    void Begin(const TableSchema& table, std::string&) { keys_ = JsonRecordKeys(table); }
    void Value(std::string& out, std::size_t k, const FieldValue& v) {
        out += keys_[k];
        AppendJsonValue(out, v);
    }
    void EndRecord(std::string& out) { out += "}\n"; }

private:
    std::vector<std::string> keys_;
};

}  // namespace

std::unique_ptr<TableWriter> MakeJsonLinesWriter(const std::string& folder, const OutputOptions& output) {
    return std::make_unique<JsonLinesWriter>(folder, output);
}

}  // namespace qelm
