/*
 * Formats values as CSV text and writes one CSV file per table. AppendPlainValue renders non-text
 * values, and AppendCsvText quotes a text only when it holds a special character. CsvWriter writes
 * the header line in Begin, then each value with a delimiter before all but the first, and CRLF
 * after each record. Formula-like texts can get an apostrophe in front before quoting.
 */
#include "CsvExport.h"

#include <charconv>
#include <stdexcept>

#include "TableFiles.h"

namespace qelm {

void AppendHexBytes(std::string& out, Bytes bytes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    const std::size_t at = out.size();
    // One resize, then two uppercase digits per byte, high nibble first: 0x3C becomes "3C".
    out.resize(at + 2 * bytes.size());
    char* p = out.data() + at;
    for (std::uint8_t b : bytes) {
        *p++ = Hex[b >> 4];
        *p++ = Hex[b & 15];
    }
}

bool AppendPlainValue(std::string& out, const FieldValue& value) {
    switch (value.Type) {
        case ValueType::Null: return false;
        case ValueType::Integer: {
            char buf[24];
            out.append(buf, std::to_chars(buf, buf + sizeof buf, value.Integer).ptr);
            return true;
        }
        case ValueType::Text: out += value.Text; return true;
        case ValueType::DateTime: return AppendIsoDateTime(out, value.Integer);
        case ValueType::Bytes: AppendHexBytes(out, value.Raw); return true;
    }
    return false;
}

void AppendCsvText(std::string& out, std::string_view text, std::string_view special) {
    // Two quotes keep an empty text apart from a null, which writes nothing.
    if (text.empty()) {
        out += "\"\"";
        return;
    }
    if (text.find_first_of(special) == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    // Copies through each quote and adds one more: a"b becomes "a""b".
    for (std::size_t from = 0;;) {
        const std::size_t q = text.find('"', from);
        if (q == std::string_view::npos) {
            out.append(text.substr(from));
            break;
        }
        out.append(text.substr(from, q + 1 - from));
        out += '"';
        from = q + 1;
    }
    out += '"';
}

bool BeginsLikeFormula(std::string_view text) {
    // Only the first character counts: "-5" matches, "a=b" does not.
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

namespace {

class CsvWriter final : public FolderTableWriter<CsvWriter> {
public:
    CsvWriter(const std::string& folder, const OutputOptions& output, const CsvOptions& options)
        : FolderTableWriter(folder, output, ".csv"), options_(options) {
        const char d = options.Delimiter;
        if (d == '"' || d == '\r' || d == '\n' || d == '\0' || static_cast<unsigned char>(d) >= 0x80)
            throw std::runtime_error("the delimiter must be an ASCII character other than a quote, CR or LF");
        // Slot 0 swaps the default comma for the chosen delimiter, so quoting follows the
        // delimiter in use.
        special_[0] = d;
    }

    void Begin(const TableSchema& table, std::string& out) {
        if (options_.Bom) out += "\xEF\xBB\xBF";
        for (const ExportColumn& c : table.Fields) {
            AppendText(out, c.Name);
            out += options_.Delimiter;
        }
        // Every field name ends with a delimiter and every tail name begins with one, so the
        // trailer sits between them with no separator of its own.
        AppendText(out, table.Trailer.Name);
        for (const ExportColumn* c : TailColumns(table)) {
            out += options_.Delimiter;
            AppendText(out, c->Name);
        }
        out += "\r\n";
    }

    void Value(std::string& out, std::size_t k, const FieldValue& v) {
        if (k > 0) out += options_.Delimiter;
        // Only texts go through escaping and quoting; a null adds nothing, leaving an empty field
        // between delimiters.
        if (v.Type == ValueType::Text) AppendText(out, v.Text);
        else AppendPlainValue(out, v);
    }
    void EndRecord(std::string& out) { out += "\r\n"; }

private:
    void AppendText(std::string& out, std::string_view text) const {
        if (options_.EscapeFormulas && BeginsLikeFormula(text)) {
            // escaped_ is reused between calls, and text views it until the next call.
            escaped_.assign(1, '\'');
            escaped_ += text;
            text = escaped_;
        }
        AppendCsvText(out, text, std::string_view(special_, sizeof special_));
    }

    CsvOptions options_;
    char special_[4] = {',', '"', '\r', '\n'};
    mutable std::string escaped_;  // a text with its "'" in front
};

}  // namespace

std::unique_ptr<TableWriter> MakeCsvWriter(const std::string& folder, const OutputOptions& output,
                                           const CsvOptions& options) {
    return std::make_unique<CsvWriter>(folder, output, options);
}

}  // namespace qelm
