#include "GridFormat.h"

#include "AnsiText.h"

namespace qelm::cli {

namespace {

// Output is gathered in a buffer and written in large pieces.
class Output {
public:
    explicit Output(std::FILE* out) : out_(out) { buf_.reserve(kFlushAt + 4096); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() { Flush(); }
    void Put(std::string_view s) {
        buf_ += s;
        if (buf_.size() >= kFlushAt) Flush();
    }
    void Put(char c) { buf_.push_back(c); }
    void Flush() {
        std::fwrite(buf_.data(), 1, buf_.size(), out_);
        buf_.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    std::FILE* out_;
    std::string buf_;
};

void PutCsvCell(Output& out, const std::string& utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        out.Put(utf8);
        return;
    }
    out.Put('"');
    for (char c : utf8) {
        if (c == '"') out.Put('"');
        out.Put(c);
    }
    out.Put('"');
}

void PutTsvCell(Output& out, const std::string& utf8) {
    for (char c : utf8) {
        switch (c) {
            case '\t': out.Put("\\t"); break;
            case '\n': out.Put("\\n"); break;
            case '\r': out.Put("\\r"); break;
            case '\\': out.Put("\\\\"); break;
            default: out.Put(c);
        }
    }
}

void PutJsonString(Output& out, const std::string& utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.Put('"');
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out.Put("\\\""); break;
            case '\\': out.Put("\\\\"); break;
            case '\n': out.Put("\\n"); break;
            case '\r': out.Put("\\r"); break;
            case '\t': out.Put("\\t"); break;
            default:
                if (c < 0x20) {
                    out.Put("\\u00");
                    out.Put(kHex[c >> 4]);
                    out.Put(kHex[c & 0xF]);
                } else {
                    out.Put(ch);
                }
        }
    }
    out.Put('"');
}

}  // namespace

std::optional<GridFormat> ParseGridFormat(std::string_view name) {
    if (name == "csv") return GridFormat::Csv;
    if (name == "tsv") return GridFormat::Tsv;
    if (name == "json") return GridFormat::Json;
    return std::nullopt;
}

void WriteGrid(std::FILE* file, const GridText& grid, GridFormat format, std::string_view tableName) {
    Output out(file);
    const std::size_t rows = grid.RowCount(), cols = grid.ColCount();
    if (format == GridFormat::Json) {
        out.Put("{\"table\": ");
        PutJsonString(out, AnsiToUtf8(tableName));
        out.Put(", \"columns\": ");
        out.Put(std::to_string(cols));
        out.Put(", \"rows\": [");
    }
    for (std::size_t r = 0; r < rows; ++r) {
        if (format == GridFormat::Json) out.Put(r ? ",\n  [" : "\n  [");
        for (std::size_t c = 0; c < cols; ++c) {
            const std::string cell = AnsiToUtf8(grid.Cell(r, c));
            switch (format) {
                case GridFormat::Csv:
                    if (c) out.Put(',');
                    PutCsvCell(out, cell);
                    break;
                case GridFormat::Tsv:
                    if (c) out.Put('\t');
                    PutTsvCell(out, cell);
                    break;
                case GridFormat::Json:
                    if (c) out.Put(", ");
                    PutJsonString(out, cell);
                    break;
            }
        }
        switch (format) {
            case GridFormat::Csv: out.Put("\r\n"); break;
            case GridFormat::Tsv: out.Put('\n'); break;
            case GridFormat::Json: out.Put(']'); break;
        }
    }
    if (format == GridFormat::Json) out.Put("\n]}\n");
}

}  // namespace qelm::cli
