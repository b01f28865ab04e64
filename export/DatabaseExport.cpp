#include "DatabaseExport.h"

#include <memory>

#include "CsvExport.h"
#include "Database.h"
#include "JsonExport.h"
#include "JsonLinesExport.h"
#include "Manifest.h"
#include "SqliteExport.h"
#include "TableSchema.h"
#include "TypedRecord.h"

namespace qelm {

namespace {

// How often the progress sink hears of the records, at most.
constexpr std::uint64_t ProgressEvery = 16384;

std::unique_ptr<TableWriter> MakeWriter(const std::string& out, const ExportOptions& options,
                                        const OutputOptions& output) {
    switch (options.Format) {
        case ExportFormat::Sqlite: return MakeSqliteWriter(out, output);
        case ExportFormat::Xlsx: return MakeXlsxWriter(out, output, options.Xlsx);
        case ExportFormat::Csv: return MakeCsvWriter(out, output, {options.Bom, options.Delimiter});
        case ExportFormat::Json: return MakeJsonWriter(out, output);
        case ExportFormat::Jsonl: return MakeJsonLinesWriter(out, output);
    }
    return nullptr;
}

}  // namespace

std::optional<ExportFormat> ParseExportFormat(std::string_view name) {
    for (ExportFormat f : {ExportFormat::Sqlite, ExportFormat::Xlsx, ExportFormat::Csv, ExportFormat::Json,
                           ExportFormat::Jsonl})
        if (ExportFormatName(f) == name) return f;
    return std::nullopt;
}

std::string_view ExportFormatName(ExportFormat format) {
    switch (format) {
        case ExportFormat::Sqlite: return "sqlite";
        case ExportFormat::Xlsx: return "xlsx";
        case ExportFormat::Csv: return "csv";
        case ExportFormat::Json: return "json";
        case ExportFormat::Jsonl: return "jsonl";
    }
    return "";
}

bool IsFolderFormat(ExportFormat format) {
    return format == ExportFormat::Csv || format == ExportFormat::Json || format == ExportFormat::Jsonl;
}

ExportSummary ExportDatabase(const Database& db, const std::string& out, const ExportOptions& options) {
    std::vector<TableSchema> schemas;
    for (const Table* t : SelectTables(db, options.Tables)) schemas.push_back(MakeTableSchema(db, *t));
    std::uint64_t total = 0;
    for (const TableSchema& s : schemas) total += s.Records;

    OutputOptions output;
    output.Overwrite = options.Overwrite;
    output.Database = db.Pages.Source();
    const std::unique_ptr<TableWriter> writer = MakeWriter(out, options, output);
    writer->Start(schemas);

    ExportSummary summary;
    summary.Format = std::string(ExportFormatName(options.Format));
    summary.Output = out;
    std::uint64_t done = 0;
    const auto progress = [&](std::string_view table) {
        if (options.Progress && !options.Progress({done, total, table})) throw ExportCancelled();
    };
    for (const TableSchema& schema : schemas) {
        TableReport& report = summary.Tables.emplace_back();
        report.Name = schema.Name;
        report.System = schema.System;
        report.ObjectId = schema.ObjectId;
        report.Pages = schema.Pages;
        progress(schema.Name);
        writer->BeginTable(schema, report);
        DecodeTypedRecords(
            db, *schema.Source,
            [&](const TypedRecord& record) {
                ++report.RecordsDecoded;
                writer->WriteRecord(record);
                if (++done % ProgressEvery == 0) progress(schema.Name);
            },
            [&](const DecodeAnomaly& a) {
                // Record 0: the page as a whole (its record count), no field.
                const std::string& field = a.Record == 0                     ? std::string()
                                           : a.Field < schema.Fields.size() ? schema.Fields[a.Field].Name
                                                                             : schema.Trailer.Name;
                report.Add({std::string(AnomalyName(a.Kind)), a.Record, field, a.PageIndex, a.Offset, true});
            });
        writer->EndTable();
    }
    progress({});
    if (options.Provenance) writer->Describe(*options.Provenance);
    writer->Finish();
    summary.Files = writer->Files();
    return summary;
}

ExportSummary ExportDatabaseWithManifest(const Database& db, const std::string& sourcePath, const std::string& out,
                                         ExportOptions options, Provenance& provenance) {
    provenance.Sources = {SourceOf(sourcePath, db.Pages)};
    options.Provenance = &provenance;
    ExportSummary summary = ExportDatabase(db, out, options);
    for (TableReport table : summary.Tables) {
        table.Warnings.clear();
        provenance.Sources.front().Tables.push_back(std::move(table));
    }
    OutputOptions output;
    output.Overwrite = options.Overwrite;
    output.Database = db.Pages.Source();
    const std::string manifest = ManifestPath(out, IsFolderFormat(options.Format));
    WriteManifest(manifest, provenance, ExportFormatName(options.Format), out, summary.Files, output);
    summary.Files.push_back(manifest);
    return summary;
}

}  // namespace qelm
