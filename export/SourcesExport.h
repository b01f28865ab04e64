#pragma once
// One export of many database files (the phones of a case) into one output:
//   sqlite          one database; the tables of the same name are one table
//                   whose columns are the union by name (a column whose type
//                   differs between sources is declared without a type, so
//                   every value keeps its own), and a column "source"
//                   holding the source's short id; qelm_tables and
//                   qelm_fields gain a column "source"; qelm_sources and
//                   qelm_provenance say where it all came from
//   csv, json, jsonl
//                   the folder layout that engines reading folders of files
//                   take as it is: OUT/table=NAME/source=ID/part.EXT, the
//                   source in the path
// Sources are read `Jobs` at a time, each on its own thread with its own
// memory (the file and the writer's buffers). A source that cannot be read
// is reported in the manifest and the rest are done; the same bytes given
// twice are exported once. A failure to write ends the run, leaving nothing.
// The output is built beside OUT and put into place whole at the end; the
// manifest (OUT/manifest.json, or OUT.manifest.json beside the database)
// lists every source, its tables' counts, and every file with its SHA-256.
#include <functional>
#include <string>
#include <vector>

#include "DatabaseExport.h"
#include "Manifest.h"

namespace qelm {

struct SourcesExportOptions {
    ExportOptions Export;  // Format, Tables, Overwrite, Bom, Delimiter (Progress is not used)
    unsigned Jobs = 0;     // 0: one per processor
    // Called from the jobs' threads after each source: sources done, all
    // sources; returns false to cancel.
    std::function<bool(std::size_t done, std::size_t total)> Progress;
};

struct SourcesExportSummary {
    std::vector<std::string> Files;  // every file written, the manifest last
    std::size_t Failed = 0;          // sources that could not be read
};

// `provenance.Sources` is filled, one per path, in the order given.
SourcesExportSummary ExportSources(const std::vector<std::string>& paths, const std::string& out,
                                   const SourcesExportOptions& options, Provenance& provenance);

// A folder beside `target` that exists while the object does: the output is
// built in it, then moved into place whole. Removed with what it holds
// unless Release()d.
class StagingFolder {
public:
    explicit StagingFolder(const std::string& target);
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder();
    const std::string& Path() const { return path_; }
    // Moves the folder to `target`: a new name, or (when `overwrite`) in
    // exchange with a folder there, which is then removed.
    void PutInPlace(const std::string& target, bool overwrite);

private:
    std::string path_;
    bool placed_ = false;
};

}  // namespace qelm
