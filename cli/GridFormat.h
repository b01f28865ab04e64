#pragma once
// Writes a grid of Windows-1251 texts as UTF-8 CSV (RFC 4180), TSV or JSON.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "TableGrid.h"

namespace qelm::cli {

enum class GridFormat { Csv, Tsv, Json };

std::optional<GridFormat> ParseGridFormat(std::string_view name);

// Writes every row and column of `grid`. The JSON form is one object:
// {"table": NAME, "columns": C, "rows": [[cell, ...], ...]}.
void WriteGrid(std::FILE* out, const GridText& grid, GridFormat format, std::string_view tableName);

}  // namespace qelm::cli
