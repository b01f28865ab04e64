/*
 * Exports many source databases into one output, built in a StagingFolder beside OUT and moved
 * into place at the end. Before anything is written, OUT is refused if it is a source, holds a
 * source, or is a folder with anything but an earlier export's layout. ReadSources calls
 * readSource for each source, possibly on several threads at once; each source's export goes under
 * ".source-ID" in the staging folder. Folder formats then move each table file into
 * table=NAME/source=ID/part.EXT, collecting the paths under a mutex, and write the manifest before
 * the swap. The sqlite format merges the per-source databases into OUT and writes its manifest
 * beside it.
 */
#include "SourcesExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "Database.h"
#include "FileError.h"
#include "SourceSet.h"
#include "SqliteMerge.h"

namespace qelm {

namespace fs = std::filesystem;

namespace {

// Drops trailing slashes but keeps a lone "/": "out//" becomes "out". Without this, appending
// ".partial-XXXXXX" to "out/" would put the staging folder inside OUT instead of beside it.
std::string Trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Refuses an OUT that would be written over a source: the database itself,
// or (for a folder) a folder that holds a source.
void RefuseSourcesAsOutput(const std::vector<std::string>& paths, const std::string& out, bool folder) {
    std::error_code e;
    const fs::path target = fs::weakly_canonical(out, e);
    struct stat outStat {};
    const bool outExists = ::stat(out.c_str(), &outStat) == 0;
    for (const std::string& path : paths) {
        struct stat st {};
        if (path == "-" || ::stat(path.c_str(), &st) != 0) continue;
        // Device and inode catch the same file reached by another name, such as a link or a
        // relative path.
        if (outExists && st.st_dev == outStat.st_dev && st.st_ino == outStat.st_ino)
            throw std::runtime_error("Cannot write to \"" + out + "\": it is a database file being read.");
        if (!folder || e) continue;
        std::error_code pe;
        const fs::path source = fs::weakly_canonical(path, pe);
        if (pe) continue;
        // The comparison is by path component: target /a/out holds /a/out/x.db, since every target
        // component matches, but not /a/outer/x.db.
        const auto [end, at] = std::mismatch(target.begin(), target.end(), source.begin(), source.end());
        if (end == target.end())
            throw std::runtime_error("Cannot write to \"" + out + "\": it holds the database file \"" + path +
                                     "\" being read.");
    }
}

// An earlier many-source export may be replaced; a folder holding anything
// else is refused, so that nobody's files go with it.
void CheckEarlierLayout(const std::string& out, const std::string& extension) {
    std::error_code e;
    for (fs::recursive_directory_iterator it(out, e), end; !e && it != end; it.increment(e)) {
        const fs::path relative = it->path().lexically_relative(out);
        const std::vector<std::string> parts(relative.begin(), relative.end());
        // A symlink to a folder counts as a file here, so it passes only where a file is allowed.
        const bool isDir = it->is_directory() && !it->is_symlink();
        const bool fits =
            (parts.size() == 1 && !isDir && parts[0] == ManifestFileName) ||
            (parts.size() == 1 && isDir && parts[0].starts_with("table=")) ||
            (parts.size() == 2 && isDir && parts[0].starts_with("table=") && parts[1].starts_with("source=")) ||
            (parts.size() == 3 && !isDir && it->is_regular_file() && parts[2] == "part" + extension);
        if (!fits)
            throw std::runtime_error("Cannot replace the folder \"" + out + "\": it holds \"" + relative.string() +
                                     "\", which is not a file of an earlier export. Choose an empty folder or a new one.");
    }
    if (e) throw FileError("Cannot read folder", out, e.value());
}

}  // namespace

StagingFolder::StagingFolder(const std::string& target) {
    // mkdtemp rewrites the trailing XXXXXX in place, which is why path_.data() is handed to it.
    path_ = Trimmed(target) + ".partial-XXXXXX";
    if (!::mkdtemp(path_.data())) {
        const int err = errno;
        // With path_ cleared, the message rebuilds the pattern rather than showing a half-written
        // name.
        path_.clear();
        throw FileError("Cannot create folder", Trimmed(target) + ".partial-XXXXXX", err);
    }
    // mkdtemp makes it 0700; give it the mode a new folder would get.
    ::chmod(path_.c_str(), 0777 & ~FileModeMask());
}

StagingFolder::~StagingFolder() {
    // placed_ is set only by a plain rename. After RENAME_EXCHANGE, path_ names the old folder, so
    // it is removed here.
    if (placed_ || path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void StagingFolder::PutInPlace(const std::string& target, bool overwrite) {
    const std::string to = Trimmed(target);
    // RENAME_NOREPLACE fails instead of replacing an existing OUT; EEXIST and ENOTEMPTY fall
    // through to the overwrite checks.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        placed_ = true;
        return;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) throw FileError("Cannot write to folder", to, errno);
    struct stat st {};
    if (::stat(to.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error("Cannot write to \"" + to + "\": it is not a folder.");
    if (!overwrite) throw std::runtime_error("Cannot write to \"" + to + "\": the folder exists.");
    // The new folder and the old one change places in one step; the old
    // one, now under the temporary name, goes with this object.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0)
        throw FileError("Cannot write to folder", to, errno);
}

SourcesExportSummary ExportSources(const std::vector<std::string>& paths, const std::string& out,
                                   const SourcesExportOptions& options, Provenance& provenance) {
    const std::string& format = options.Export.Format;
    const ExportFormatInfo* info = ParseExportFormat(format);
    if (!info) throw std::runtime_error("unknown format \"" + format + "\"");
    const bool folder = info->Target == ExportTarget::Folder;
    // Only sqlite among the single-target formats can merge several sources.
    if (!folder && format != "sqlite")
        throw std::runtime_error("The " + format + " format takes one source; sqlite and the folder formats take several.");
    if (out.empty()) throw std::runtime_error("Cannot write to \"\": it is not a file name.");
    RefuseSourcesAsOutput(paths, out, folder);
    struct stat outStat {};
    // An existing OUT must be the same kind as the output and is accepted only with Overwrite. An
    // existing folder must also pass the layout check.
    if (::stat(out.c_str(), &outStat) == 0) {
        if (folder != S_ISDIR(outStat.st_mode))
            throw std::runtime_error("Cannot write to \"" + out + "\": it is not a " + (folder ? "folder." : "regular file."));
        if (!options.Export.Overwrite)
            throw std::runtime_error("Cannot write to \"" + out + "\": the " + (folder ? "folder" : "file") + " exists.");
        if (folder) CheckEarlierLayout(out, "." + std::string(info->Extension));
    }

    // A staging folder is made for sqlite too: it holds the per-source database files until the
    // merge.
    StagingFolder staging(out);
    const std::string extension = "." + std::string(info->Extension);
    std::mutex mutex;  // guards the files
    std::vector<std::string> files;
    const auto readSource = [&](const Database& db, std::size_t, ManifestSource& source,
                                const std::function<bool()>& stopped) {
        ExportOptions o = options.Export;
        // Each part gets a fresh name, so Overwrite is off, and provenance is left to the merge
        // and manifest. Progress only relays cancellation.
        o.Overwrite = false;
        o.Provenance = nullptr;
        o.Progress = [&](const ExportProgress&) { return !stopped(); };
        const std::string id = source.Id();
        // For folder formats this names a folder that ExportDatabase fills with one file per
        // table. For sqlite it names a single file with the extension.
        const std::string part = staging.Path() + "/.source-" + id + (folder ? "" : extension);
        ExportSummary summary = ExportDatabase(db, part, o);
        for (TableReport& t : summary.Tables) t.Warnings.clear();
        source.Tables = std::move(summary.Tables);
        if (folder) {
            // Each table's file into table=NAME/source=ID/part.EXT.
            std::vector<std::string> placed;
            for (const std::string& file : summary.Files) {
                // The table's folder comes from the file stem: ".source-ID/Calls.csv" gives
                // "table=Calls".
                const std::string stem = fs::path(file).stem().string();
                const fs::path dir = fs::path(staging.Path()) / ("table=" + stem) / ("source=" + id);
                std::error_code e;
                fs::create_directories(dir, e);
                if (e) throw FileError("Cannot create folder", dir.string(), e.value());
                const fs::path to = dir / ("part" + extension);
                if (::rename(file.c_str(), to.c_str()) != 0) throw FileError("Cannot write file", to.string(), errno);
                placed.push_back(to.string());
            }
            // rmdir succeeds only on an empty folder, so anything left behind by ExportDatabase
            // ends the run.
            if (::rmdir(part.c_str()) != 0) throw FileError("Cannot write to folder", part, errno);
            // Only the shared list is locked; the moves above touch folders that belong to this
            // source alone.
            const std::lock_guard lock(mutex);
            files.insert(files.end(), placed.begin(), placed.end());
        }
    };
    ReadSources(paths, JobCount(options.Jobs, paths.size()), provenance, options.Progress, readSource);

    SourcesExportSummary summary;
    OutputOptions output;
    output.Overwrite = options.Export.Overwrite;
    if (folder) {
        // Sources finish in any order across threads, so sorting keeps the manifest's file list
        // the same from run to run.
        std::sort(files.begin(), files.end());
        const std::string manifest = staging.Path() + "/" + std::string(ManifestFileName);
        WriteManifest(manifest, provenance, format, out, files, output);
        staging.PutInPlace(out, options.Export.Overwrite);
        const std::string base = Trimmed(out) + "/";
        // Strips the staging path and its '/' to give the final path:
        // staging/table=T/source=S/part.csv becomes out/table=T/source=S/part.csv.
        for (const std::string& file : files) summary.Files.push_back(base + file.substr(staging.Path().size() + 1));
        summary.Files.push_back(base + std::string(ManifestFileName));
    } else {
        std::vector<SqlitePart> parts;
        // Only sources in the Read state have a part file in the staging folder to merge.
        for (const ManifestSource& s : provenance.Sources)
            if (s.Status == ManifestSource::State::Read)
                parts.push_back({s.Id(), staging.Path() + "/.source-" + s.Id() + extension});
        MergeSqliteParts(parts, out, output, provenance);
        const std::string manifest = ManifestPath(out, false);
        WriteManifest(manifest, provenance, format, out, {out}, output);
        summary.Files = {out, manifest};
    }
    // Each bool adds 0 or 1 to the count.
    for (const ManifestSource& s : provenance.Sources) summary.Failed += s.Status == ManifestSource::State::Failed;
    return summary;
}

}  // namespace qelm
