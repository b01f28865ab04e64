/*
 * Writes grid rows as CSV, TSV or JSON directly into an Output buffer. Each cell is scanned once
 * against a 256-entry table: plain ASCII is copied as it is, bytes the format must mark are quoted
 * or escaped, and high bytes become UTF-8 through AnsiUtf8Table. GridWriter writes the JSON head
 * in its constructor, a separator and row end in each Row, and the tail in Finish. CSV and TSV
 * have neither head nor tail.
 */
#include "GridFormat.h"

#include <array>
#include <cstring>

#include "AnsiText.h"
#include "JsonString.h"

namespace qelm::cli {

namespace {

// Each cell is written in one pass straight into the output buffer: plain
// ASCII is copied as it is, a Windows-1251 letter becomes its UTF-8 bytes,
// and only the characters a format must mark are quoted or escaped.

// Per byte: 0 plain ASCII, 1 to be marked by the format, 2 above 0x7F.
using ByteClasses = std::array<std::uint8_t, 256>;

// Bytes 0x80 and above get class 2, and the listed characters get class 1. With `controls`, bytes
// 0x00 to 0x1F are also class 1.
constexpr ByteClasses Classes(std::string_view marked, bool controls) {
    ByteClasses c{};
    for (unsigned b = 0x80; b < 0x100; ++b) c[b] = 2;
    if (controls)
        for (unsigned b = 0; b < 0x20; ++b) c[b] = 1;
    for (char m : marked) c[static_cast<unsigned char>(m)] = 1;
    return c;
}
constexpr ByteClasses CsvSpecial = Classes(",\"\r\n", false);
constexpr ByteClasses TsvSpecial = Classes("\t\n\r\\", false);
// JSON takes its ASCII classes from JsonEscaped. Bytes from 0x80 up stay class 2.
constexpr ByteClasses JsonSpecial = [] {
    ByteClasses c = Classes("", false);
    for (unsigned b = 0; b < 0x80; ++b) c[b] = JsonEscaped(static_cast<unsigned char>(b)) ? 1 : 0;
    return c;
}();

// Copies a fixed 4 bytes but advances only by Length. The room reserved for each cell therefore
// covers the spill past the last character.
inline char* PutHigh(char* o, unsigned char c) {
    const Utf8OfAnsi& e = AnsiUtf8Table[c];
    std::memcpy(o, e.Bytes, 4);
    return o + e.Length;
}

// RFC 4180: a cell holding a comma, a quote, CR or LF is quoted, its quotes
// doubled. The opening quote is put in front once the first such character
// turns up.
void PutCsvCell(Output& out, std::string_view cell) {
    // Reserves 3 bytes per input byte, enough for UTF-8 or a doubled quote, plus 3 for the two
    // quotes and the 4-byte copy.
    char* const begin = out.Room(3 * cell.size() + 3);
    char* o = begin;
    bool quoted = false;
    for (const char ch : cell) {
        const auto c = static_cast<unsigned char>(ch);
        const std::uint8_t k = CsvSpecial[c];
        if (k == 0) {
            *o++ = ch;
        } else if (k == 2) {
            o = PutHigh(o, c);
        } else {
            if (!quoted) {
                // Shifts what has been written one place to the right and puts the opening quote
                // in front. For example, "ab,c" becomes "ab, then "ab,c once the rest is copied.
                std::memmove(begin + 1, begin, static_cast<std::size_t>(o - begin));
                *begin = '"';
                ++o;
                quoted = true;
            }
            // A quote inside a cell is written twice, as RFC 4180 requires.
            if (ch == '"') *o++ = '"';
            *o++ = ch;
        }
    }
    // The closing quote is added only if an opening one was inserted.
    if (quoted) *o++ = '"';
    out.Commit(o);
}

void PutTsvCell(Output& out, std::string_view cell) {
    // TSV never quotes. Tab, LF, CR and backslash become \t, \n, \r and \\, 2 bytes each.
    char* o = out.Room(3 * cell.size() + 1);
    for (const char ch : cell) {
        const auto c = static_cast<unsigned char>(ch);
        const std::uint8_t k = TsvSpecial[c];
        if (k == 0) {
            *o++ = ch;
        } else if (k == 2) {
            o = PutHigh(o, c);
        } else {
            *o++ = '\\';
            *o++ = ch == '\t' ? 't' : ch == '\n' ? 'n' : ch == '\r' ? 'r' : '\\';
        }
    }
    out.Commit(o);
}

void PutJsonString(Output& out, std::string_view cell) {
    // Reserves JsonEscapeRoom bytes per byte, plus the two quotes and one byte of slack.
    char* o = out.Room(JsonEscapeRoom * cell.size() + 3);
    *o++ = '"';
    for (const char ch : cell) {
        const auto c = static_cast<unsigned char>(ch);
        const std::uint8_t k = JsonSpecial[c];
        if (k == 0)
            *o++ = ch;
        else if (k == 2)
            o = PutHigh(o, c);
        else
            o = PutJsonEscape(o, c);
    }
    *o++ = '"';
    out.Commit(o);
}

}  // namespace

// Only the exact lowercase names are accepted.
std::optional<GridFormat> ParseGridFormat(std::string_view name) {
    if (name == "csv") return GridFormat::Csv;
    if (name == "tsv") return GridFormat::Tsv;
    if (name == "json") return GridFormat::Json;
    return std::nullopt;
}

GridWriter::GridWriter(Output& out, GridFormat format, std::string_view tableName, std::size_t columns)
    : out_(out), format_(format) {
    // CSV and TSV have no head.
    if (format_ != GridFormat::Json) return;
    out_.Put("{\"table\": ");
    PutJsonString(out_, tableName);
    out_.Put(", \"columns\": ");
    out_.Put(std::to_string(columns));
    out_.Put(", \"rows\": [");
}

void GridWriter::Cell(std::string_view ansi) {
    switch (format_) {
        case GridFormat::Csv: PutCsvCell(out_, ansi); break;
        case GridFormat::Tsv: PutTsvCell(out_, ansi); break;
        case GridFormat::Json: PutJsonString(out_, ansi); break;
    }
}

void GridWriter::Row(std::string_view first, std::span<const std::string> rest) {
    const std::string_view separator = format_ == GridFormat::Csv ? "," : format_ == GridFormat::Tsv ? "\t" : ", ";
    // Puts a comma before each JSON row except the first.
    if (format_ == GridFormat::Json) out_.Put(firstRow_ ? "\n  [" : ",\n  [");
    firstRow_ = false;
    Cell(first);
    for (const std::string& cell : rest) {
        out_.Put(separator);
        Cell(cell);
    }
    switch (format_) {
        // CSV ends each row with CRLF and TSV with LF. A JSON row ends with ']'.
        case GridFormat::Csv: out_.Put("\r\n"); break;
        case GridFormat::Tsv: out_.Put('\n'); break;
        case GridFormat::Json: out_.Put(']'); break;
    }
}

void GridWriter::Finish() {
    // Closes the rows array and the object. Without this call, the JSON is left unterminated.
    if (format_ == GridFormat::Json) out_.Put("\n]}\n");
}

}  // namespace qelm::cli
