#pragma once
// The csv export: a folder with one RFC 4180 file per table, UTF-8, CRLF
// line ends, a header row of column names, then a row per record. A field
// holding the delimiter, a quote, CR or LF is quoted and its quotes doubled;
// an empty text is written as "" so that it differs from NULL, which is an
// empty field. Numbers in decimal, date-times in ISO 8601, bytes in
// hexadecimal.
#include <memory>
#include <string>
#include <string_view>

#include "AtomicFile.h"
#include "TableWriter.h"

namespace qelm {

struct CsvOptions {
    bool Bom = false;      // start each file with the UTF-8 byte-order mark
    char Delimiter = ',';  // an ASCII character other than a quote, CR or LF
    // For files meant to be opened in a spreadsheet program: a text that
    // begins with a character such a program takes as the start of a
    // formula ('=', '+', '-', '@', TAB or CR) is written with a "'" in
    // front, so it is shown as text and never evaluated. Off by default: the
    // texts are then written exactly as stored.
    bool EscapeFormulas = false;
};

// Whether a spreadsheet program may read `text` as a formula.
bool BeginsLikeFormula(std::string_view text);

std::unique_ptr<TableWriter> MakeCsvWriter(const std::string& folder, const OutputOptions& output,
                                           const CsvOptions& options);

// The value as CSV text (the part of the format the json export shares):
// integers in decimal, date-times in ISO 8601, bytes in uppercase
// hexadecimal. Null and a date out of range append nothing and return false.
bool AppendPlainValue(std::string& out, const FieldValue& value);
void AppendHexBytes(std::string& out, Bytes bytes);
// A text field: as it is, or quoted with its quotes doubled when it holds
// one of `special` (the delimiter, a quote, CR, LF); an empty text as "".
void AppendCsvText(std::string& out, std::string_view text, std::string_view special = ",\"\r\n");

}  // namespace qelm
