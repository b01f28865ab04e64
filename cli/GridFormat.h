#pragma once
// Writes grid rows of Windows-1251 texts as UTF-8 CSV (RFC 4180), TSV or
// JSON, one row at a time as the rows are made.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Output.h"

namespace qelm::cli {

enum class GridFormat { Csv, Tsv, Json };

std::optional<GridFormat> ParseGridFormat(std::string_view name);

// The JSON form is one object:
// {"table": NAME, "columns": C, "rows": [[cell, ...], ...]}.
class GridWriter {
public:
    // Starts the document (the JSON head).
    GridWriter(Output& out, GridFormat format, std::string_view tableName, std::size_t columns);
    // One row: column 0, then the others.
    void Row(std::string_view first, std::span<const std::string> rest);
    // Ends the document (the JSON tail).
    void Finish();

private:
    void Cell(std::string_view ansi);

    Output& out_;
    GridFormat format_;
    bool firstRow_ = true;
};

}  // namespace qelm::cli
