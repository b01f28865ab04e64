/*
 * Runs the recover command: it parses the arguments, opens the database, and for each selected
 * table walks the records RecordRecovery finds, writing them as text, CSV or JSON to standard
 * output. Table and field names are turned from ANSI to UTF-8 once per table. Each record is built
 * into one reused string and put whole. JSON brackets and separators are written around the loops,
 * driven by the firstTable and firstRecord flags, so an empty table or an empty selection still
 * gives valid JSON.
 */
#include "RecoverCommand.h"

#include <string>

#include "AnsiText.h"
#include "Arguments.h"
#include "Command.h"
#include "ControlEscape.h"
#include "CsvExport.h"
#include "Database.h"
#include "JsonString.h"
#include "Output.h"
#include "RecordRecovery.h"
#include "TableSelection.h"

namespace qelm::cli {

namespace {

enum class Format { Text, Csv, Json };

// A CSV field: quoted, its quotes doubled, when it holds a comma, a quote, CR or LF.
void AppendCsv(std::string& out, std::string_view text) {
    // Plain text is copied as is. Only text holding a comma, quote or line end is quoted, so a"b
    // becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
}

}  // namespace

int RunRecover(const std::vector<std::string>& args) {
    std::string formatName = "text", file;
    std::vector<std::string> tables;
    Arguments()
        .Repeated("--tables", tables)
        .Option("--format", formatName)
        .Positional("FILE", file)
        .Parse(args);
    // Unknown formats are refused before the database is opened.
    Format format;
    if (formatName == "text") format = Format::Text;
    else if (formatName == "csv") format = Format::Csv;
    else if (formatName == "json") format = Format::Json;
    else throw UsageError("unknown format \"" + formatName + "\"");
    const TableSelection selection = TableSelection::Parse(tables);

    Database db;
    OpenDatabase(db, file);
    RecordRecovery recovery(db);
    Output& out = StandardOutput();
    std::string line;
    // The CSV header comes once, ahead of every table, with the CRLF line ends RFC 4180 uses.
    if (format == Format::Csv) out.Put("table,recovered,offset,page,method,confidence,reasons,field,value\r\n");
    if (format == Format::Json) out.Put("{\"tables\": [");
    bool firstTable = true;
    for (const Table* table : SelectTables(db, selection)) {
        const std::string name = AnsiToUtf8(table->Name());
        std::vector<std::string> fields;
        for (const FieldRow& f : table->Fields) fields.push_back(AnsiToUtf8(f.Name()));
        if (format == Format::Text) {
            // The text heading needs its counts before the records, so they come from a separate
            // Count call ahead of ForEach.
            const RecoveryCounts c = recovery.Count(*table);
            out.Put("table \"" + ControlsEscaped(name) + "\": " + std::to_string(c.Total()) + " recovered (" +
                    std::to_string(c.High) + " high, " + std::to_string(c.Medium) + " medium, " +
                    std::to_string(c.Low) + " low)\n");
        } else if (format == Format::Json) {
            line.assign(firstTable ? "\n " : ",\n ");
            line += "{\"table\": ";
            AppendJsonString(line, name);
            line += ", \"recovered\": [";
            out.Put(line);
        }
        // Cleared for every format, but only the JSON separator reads it.
        firstTable = false;
        bool firstRecord = true;
        recovery.ForEach(*table, [&](const TypedRecord& record, const RecoveredInfo& info) {
            const std::string number = std::to_string(info.Number);
            const std::string offset = std::to_string(info.Offset);
            const std::string page = std::to_string(info.PageIndex);
            // An index past the record's fields means the trailer, so value(Fields.size()) is the
            // trailer's text.
            const auto value = [&](std::size_t i) {
                std::string v;
                AppendPlainValue(v, i < record.Fields.size() ? record.Fields[i] : record.Trailer);
                return v;
            };
            const std::size_t columns = record.Fields.size() + 1;
            // A record wider than the table's field list gets "unk_data" for the extra columns and
            // for the trailer: 3 fields against 2 names give the two names, then unk_data twice.
            const auto fieldName = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string("unk_data"); };
            if (format == Format::Text) {
                line = "  #" + number + " offset " + offset + " page " + page + ", " +
                       std::string(RecoveryMethodName(info.Method)) + ", " + std::string(ConfidenceName(info.Level)) +
                       ": " + ControlsEscaped(info.Reasons) + "\n";
                for (std::size_t i = 0; i < columns; ++i)
                    line += "    " + ControlsEscaped(fieldName(i)) + " = " + ControlsEscaped(value(i)) + "\n";
            } else if (format == Format::Csv) {
                line.clear();
                // CSV has one row per column, each repeating the table and record columns, so a
                // record with 3 fields writes 4 rows.
                for (std::size_t i = 0; i < columns; ++i) {
                    AppendCsv(line, name);
                    line += "," + number + "," + offset + "," + page + "," + std::string(RecoveryMethodName(info.Method)) +
                            "," + std::string(ConfidenceName(info.Level)) + ",";
                    AppendCsv(line, info.Reasons);
                    line += ',';
                    AppendCsv(line, fieldName(i));
                    line += ',';
                    AppendCsv(line, value(i));
                    line += "\r\n";
                }
            } else {
                line.assign(firstRecord ? "\n  " : ",\n  ");
                line += "{\"number\": " + number + ", \"offset\": " + offset + ", \"page\": " + page + ", \"method\": ";
                AppendJsonString(line, RecoveryMethodName(info.Method));
                line += ", \"confidence\": ";
                AppendJsonString(line, ConfidenceName(info.Level));
                line += ", \"reasons\": ";
                AppendJsonString(line, info.Reasons);
                line += ", \"values\": {";
                for (std::size_t i = 0; i < columns; ++i) {
                    if (i > 0) line += ", ";
                    AppendJsonString(line, fieldName(i));
                    line += ": ";
                    const FieldValue& v = i < record.Fields.size() ? record.Fields[i] : record.Trailer;
                    // JSON keeps nulls and integers unquoted; every other type goes as a string of
                    // its plain text.
                    if (v.Type == ValueType::Null) line += "null";
                    else if (v.Type == ValueType::Integer) line += value(i);
                    else AppendJsonString(line, value(i));
                }
                line += "}}";
            }
            firstRecord = false;
            out.Put(line);
        });
        // A table with no records closes as "recovered": []} on the same line; otherwise the list
        // ends on a line of its own.
        if (format == Format::Json) out.Put(firstRecord ? "]}" : "\n ]}");
    }
    if (format == Format::Json) out.Put(firstTable ? "]}\n" : "\n]}\n");
    return 0;
}

}  // namespace qelm::cli
