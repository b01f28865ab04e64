#pragma once
// The order of a table's records by one grid column, made in one decoding
// pass that keeps a compact key per record, never the records' texts:
//   - byte, word: by value; a number cut by the page's end (an empty cell)
//     first;
//   - int: an empty cell (cut) first, then "<NULL>" (FF FF FF FF), then the
//     values (the stored value taken as unsigned, as the grid shows it);
//   - date-time: an empty cell (cut, or outside the years 0001-9999) first,
//     then by moment;
//   - texts (char, nchar, varchar, nvarchar): the grid's text in the grid's
//     text mode (Windows-1251, or UTF-8 in Unicode mode), "<not found>"
//     included, by a TextCollation; an empty cell first;
//   - raw fields and the trailer ("Unk Data"): by their bytes, a shorter run
//     that is the start of a longer one first.
// Records with equal keys keep their stored order, in either direction.
//
// Recovered records (given by their locators) are numbered after the live
// ones, in their order, and sort among themselves after every live record.
//
// Cells the user has edited sort by their shown text: in a text column as
// that text; in a byte, word or int column a whole number in decimal (or
// "<NULL>", or an empty text) as the number it reads; in a raw column
// hexadecimal digits as the bytes they read; any other text after every
// value of the column, among such texts by the collation.
//
// What it costs per record while it runs: 16 bytes for a number or a
// date-time; 24 bytes for a text or raw column, plus, for the texts longer
// than 8 characters (8 bytes for raw, 3 characters in Unicode mode), their
// bytes and 4 more. The order it returns costs 4 bytes per record.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "RecordRecovery.h"
#include "TextCollation.h"

namespace qelm {

struct Database;
struct Table;

// Told now and then how far the work has come (0 to 1); returning false
// stops it.
using SortProgress = std::function<bool(double done)>;

// The shown texts of a column's edited cells (Windows-1251, UTF-8 in Unicode
// mode), by 0-based record number.
using EditedTexts = std::unordered_map<std::uint32_t, std::string>;

// The 0-based record numbers of `table` in the order of grid column
// `column` (1 to the field count for the fields, one more for the trailer;
// column 0, the record number, gives the stored order), ascending or
// descending. Nothing when `progress` stopped it.
std::optional<std::vector<std::uint32_t>> SortRecordsByColumn(const Database& db, const Table& table,
                                                              std::size_t column, bool descending,
                                                              const TextCollation& collation,
                                                              const SortProgress& progress = {},
                                                              const EditedTexts& edits = {},
                                                              TextMode textMode = TextMode::Ansi,
                                                              std::span<const RecoveredLocator> recovered = {});

}  // namespace qelm
