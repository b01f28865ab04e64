#pragma once
// The sources of a run over many database files: the FILE arguments as
// given, each folder among them searched for files named qelm_data.00
// (its subfolders too when recursive), and the jobs that read them side by
// side.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Database.h"
#include "Manifest.h"

namespace qelm {

inline constexpr std::string_view DatabaseFileName = "qelm_data.00";

struct SourceSet {
    std::vector<std::string> Paths;  // in the order given; a folder's finds sorted by path
    bool FromFolder = false;         // a folder was among the arguments
    // Many sources get the many-source layout: more than one argument, or a
    // folder (so that a folder's layout does not depend on how many it holds).
    bool Many() const { return Paths.size() > 1 || FromFolder; }
};

// Expands the arguments. A folder that cannot be listed throws; a path
// that is no folder is kept as given (it is read, or reported, later).
SourceSet FindSources(const std::vector<std::string>& arguments, bool recursive);

// The jobs a run uses when asked for `requested` (0: one per processor),
// never more than the sources.
unsigned JobCount(unsigned requested, std::size_t sources);

// Calls `work(i)` for i in [0, count), `jobs` at a time on as many threads
// (on the caller's thread when jobs is 1). The first exception `work` throws
// is thrown on after the threads end; `work` sees `Stopped()` true then.
class JobRunner {
public:
    void Run(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work);
    bool Stopped() const;

private:
    struct State;
    State* state_ = nullptr;
};

// Reads the sources `paths` side by side, `jobs` at a time: opens each and
// fills its entry of `provenance.Sources` (its identity; why it could not be
// read; or which source before it holds the same bytes), and hands each
// source read first to `read` (its database, its index and its entry),
// `stopped` telling whether another job has failed. After each source,
// `progress(done, total)` unless empty; false cancels (ExportCancelled).
// Returns the identity of every file opened, so that an output is never
// one of them.
using SourceProgress = std::function<bool(std::size_t done, std::size_t total)>;
std::vector<FileIdentity> ReadSources(
    const std::vector<std::string>& paths, unsigned jobs, Provenance& provenance, const SourceProgress& progress,
    const std::function<void(const Database& db, std::size_t index, ManifestSource& source,
                             const std::function<bool()>& stopped)>& read);

}  // namespace qelm
