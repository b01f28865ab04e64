#pragma once
// What proves where an export came from: the tool and its version, the
// command, when it ran and where, every source read (its path as given, size,
// modification time and the SHA-256 of the bytes read), per source and table
// the records written and the warnings, and every output file with its size
// and SHA-256. It goes beside a single-file output as OUT.manifest.json and
// into a folder output as manifest.json; the SQLite export holds the same
// facts in its tables qelm_provenance and qelm_sources.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AtomicFile.h"
#include "ExportReport.h"
#include "PageImage.h"

namespace qelm {

// One source of a run.
struct ManifestSource {
    std::string Path;  // as given
    enum class State { Read, Failed, Duplicate } Status = State::Read;
    std::string Error;  // why it failed, or the path it duplicates
    std::uint64_t Size = 0;
    SourceFacts Facts;
    std::vector<TableReport> Tables;  // counts only: the listed warnings stay in --report
    std::string Sha256() const { return HexDigest(Facts.Digest); }
    // The short id rows carry with many sources: the first 12 hex digits.
    std::string Id() const { return Sha256().substr(0, 12); }
};
std::string_view StateName(ManifestSource::State state);  // "read", "failed", "duplicate"

// The source's facts from the database loaded from `path`.
ManifestSource SourceOf(const std::string& path, const PageList& pages);

// Who ran what, and when: known before the first output is written.
struct Provenance {
    std::string Tool = "qelmdump";
    std::string Version;
    std::vector<std::string> CommandLine;
    std::string Host;     // the machine's name
    std::string Started;  // UTC, ISO 8601
    std::string Case, Examiner, Note;  // empty when not given
    std::vector<ManifestSource> Sources;
};
// A provenance with the host and the start filled in now.
Provenance StartProvenance(std::string tool, std::string version, std::vector<std::string> commandLine);

// The moment now in UTC as ISO 8601 to the microsecond: "2024-03-31T01:30:00.000123Z".
std::string UtcNow();
// A file time in UTC, as above.
std::string UtcTime(std::int64_t seconds, std::int64_t nanoseconds);

struct ManifestFile {
    std::string Name;  // relative to the manifest's folder
    std::uint64_t Size = 0;
    std::string Sha256;
};
// Reads `path` back and hashes it; `name` is what the manifest calls it.
ManifestFile DescribeFile(const std::string& path, std::string name);

// Where the manifest of `out` goes: OUT.manifest.json beside a file,
// OUT/manifest.json in a folder.
std::string ManifestPath(const std::string& out, bool folder);
inline constexpr std::string_view ManifestFileName = "manifest.json";

// The manifest as JSON.
std::string ManifestJson(const Provenance& provenance, std::string_view format, std::string_view output,
                         std::string_view finished, const std::vector<ManifestFile>& files);

// Hashes `files` (paths as written; named in it relative to its folder) and
// writes the manifest whole at `path`, by the rules of `output`; `out` is
// the output as the user named it.
void WriteManifest(const std::string& path, const Provenance& provenance, std::string_view format,
                   const std::string& out, const std::vector<std::string>& files, const OutputOptions& output);

}  // namespace qelm
