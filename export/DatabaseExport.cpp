/*
 * Runs a whole-database export. It builds a schema per selected table and makes the writer of the
 * named format. It then feeds the writer each table's decoded records, then any recovered ones,
 * between BeginTable and EndTable, before Describe and Finish. The manifest variant records the
 * source in a Provenance, exports with it, copies the table reports into it and writes the
 * manifest.
 */
#include "DatabaseExport.h"

#include <memory>

#include "Database.h"
#include "Manifest.h"
#include "RecordRecovery.h"
#include "TableSchema.h"
#include "TypedRecord.h"

namespace qelm {

namespace {

// How often the progress sink hears of the records, at most.
constexpr std::uint64_t ProgressEvery = 16384;

}  // namespace

ExportSummary ExportDatabase(const Database& db, const std::string& out, const ExportOptions& options) {
    std::vector<TableSchema> schemas;
    // The schemas' record counts sum to the progress total below.
    for (const Table* t : SelectTables(db, options.Tables)) schemas.push_back(MakeTableSchema(db, *t, options.Recovered));
    std::unique_ptr<RecordRecovery> recovery;
    if (options.Recovered) {
        recovery = std::make_unique<RecordRecovery>(db);
        recovery->SetReasons(false);  // no column takes them
    }
    std::uint64_t total = 0;
    for (const TableSchema& s : schemas) total += s.Records;

    OutputOptions output;
    output.Overwrite = options.Overwrite;
    output.Database = db.Pages.Source();
    const ExportFormatInfo* format = ParseExportFormat(options.Format);
    // An unknown format throws before any writer is made.
    if (format == nullptr) throw std::runtime_error("unknown format \"" + options.Format + "\"");
    const std::unique_ptr<TableWriter> writer = format->MakeWriter(out, output, options);
    writer->Start(schemas);

    ExportSummary summary;
    summary.Format = std::string(format->Name);
    summary.Output = out;
    std::uint64_t done = 0;
    // Each report carries done and total, counted over all chosen tables.
    const auto progress = [&](std::string_view table) { ReportProgress(options.Progress, {done, total, table}); };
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
                // Only decoded records advance done and RecordsDecoded; recovered ones below are
                // written without either.
                if (++done % ProgressEvery == 0) progress(schema.Name);
            },
            [&](const DecodeAnomaly& a) { ReportAnomaly(report, schema, a); });
        if (recovery)
            recovery->ForEach(*schema.Source, [&](const TypedRecord& record, const RecoveredInfo&) {
                writer->WriteRecord(record);
            });
        writer->EndTable();
    }
    // A final report with an empty table name closes the progress.
    progress({});
    if (options.Provenance) writer->Describe(*options.Provenance);
    writer->Finish();
    summary.Files = writer->Files();
    return summary;
}

bool IsFolderFormat(std::string_view name) {
    const ExportFormatInfo* format = ParseExportFormat(name);
    return format && format->Target == ExportTarget::Folder;
}

ExportSummary ExportDatabaseWithManifest(const Database& db, const std::string& sourcePath, const std::string& out,
                                         ExportOptions options, Provenance& provenance) {
    provenance.Sources = {SourceOf(sourcePath, db.Pages)};
    options.Provenance = &provenance;
    ExportSummary summary = ExportDatabase(db, out, options);
    // Each report is copied, so the summary keeps its warnings while the provenance's copy has
    // none.
    for (TableReport table : summary.Tables) {
        table.Warnings.clear();
        provenance.Sources.front().Tables.push_back(std::move(table));
    }
    OutputOptions output;
    output.Overwrite = options.Overwrite;
    output.Database = db.Pages.Source();
    // IsFolderFormat decides whether the manifest goes inside the output folder or beside the
    // output file.
    const std::string manifest = ManifestPath(out, IsFolderFormat(options.Format));
    WriteManifest(manifest, provenance, options.Format, out, summary.Files, output);
    // Added after writing, so the manifest does not list itself.
    summary.Files.push_back(manifest);
    return summary;
}

}  // namespace qelm
