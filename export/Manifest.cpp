/*
 * Builds and writes the provenance manifest. StartProvenance records the tool, command line, host
 * and start time. SourceOf takes a source's size and facts from its loaded pages. WriteManifest
 * hashes each output file with DescribeFile and names it relative to the manifest's folder. It
 * then writes ManifestJson's text through an AtomicFile, committed only after the whole text is
 * written. ManifestJson emits the keys in a fixed order and leaves out case, examiner and note
 * when they are empty.
 */
#include "Manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "AtomicFile.h"
#include "FileError.h"
#include "JsonString.h"
#include "LargeArray.h"

namespace qelm {

namespace {

void AppendNumber(std::string& out, std::uint64_t v) { out += std::to_string(v); }

void AppendKey(std::string& out, std::string_view indent, std::string_view key) {
    out += indent;
    AppendJsonString(out, key);
    out += ": ";
}

// Closes a descriptor on every way out.
struct Descriptor {
    // Takes the result of open as given. A negative value (a failed open) is never closed, and
    // deleting the copies keeps the close to one per descriptor.
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

}  // namespace

std::string_view StateName(ManifestSource::State state) {
    switch (state) {
        case ManifestSource::State::Read: return "read";
        case ManifestSource::State::Failed: return "failed";
        case ManifestSource::State::Duplicate: return "duplicate";
    }
    // An enum value outside the three listed states yields an empty name.
    return "";
}

ManifestSource SourceOf(const std::string& path, const PageList& pages) {
    ManifestSource s;
    s.Path = path;
    s.Size = pages.FileSize();
    s.Facts = pages.Facts();
    return s;
}

std::string UtcTime(std::int64_t seconds, std::int64_t nanoseconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // gmtime_r fails on a time it cannot represent, and the caller then gets an empty string
    // instead of a date.
    if (!::gmtime_r(&t, &tm)) return "";
    char buf[48];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. Nanoseconds are truncated
    // to microseconds, so 123456789 ns prints as .123456.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(nanoseconds / 1000));
    return buf;
}

std::string UtcNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return UtcTime(now.tv_sec, now.tv_nsec);
}

Provenance StartProvenance(std::string tool, std::string version, std::vector<std::string> commandLine) {
    Provenance p;
    p.Tool = std::move(tool);
    p.Version = std::move(version);
    p.CommandLine = std::move(commandLine);
    char host[256] = {};
    // The zeroed buffer and the length one short of it keep a terminating NUL even for a truncated
    // name. When gethostname fails, Host stays empty.
    if (::gethostname(host, sizeof host - 1) == 0) p.Host = host;
    p.Started = UtcNow();
    return p;
}

ManifestFile DescribeFile(const std::string& path, std::string name) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) throw FileError("Cannot read file", path, errno);
    // The file is hashed in 1 MiB blocks, so an output of any size is read without holding it
    // whole.
    constexpr std::size_t Block = std::size_t{1} << 20;
    LargeArray<std::uint8_t> buffer(Block);
    Sha256 hash;
    ManifestFile f;
    f.Name = std::move(name);
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer.data(), Block);
        if (got < 0) {
            // A read interrupted by a signal is retried; any other error throws, naming the path.
            if (errno == EINTR) continue;
            throw FileError("Cannot read file", path, errno);
        }
        // A read of 0 is the end of the file. Size is summed from the same blocks that are hashed,
        // so size and digest describe the same bytes.
        if (got == 0) break;
        hash.Update({buffer.data(), static_cast<std::size_t>(got)});
        f.Size += static_cast<std::uint64_t>(got);
    }
    f.Sha256 = HexDigest(hash.Finish());
    return f;
}

std::string ManifestPath(const std::string& out, bool folder) {
    if (!folder) return out + ".manifest.json";
    std::string path = out;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path + "/" + std::string(ManifestFileName);
}

std::string ManifestJson(const Provenance& p, std::string_view format, std::string_view output,
                         std::string_view finished, const std::vector<ManifestFile>& files) {
    std::string out = "{\n";
    // The indent argument carries the preceding comma and line break, so each key is written with
    // its separator in one call.
    const auto text = [&](std::string_view indent, std::string_view key, std::string_view value) {
        AppendKey(out, indent, key);
        AppendJsonString(out, value);
    };
    text("  ", "tool", p.Tool);
    text(",\n  ", "version", p.Version);
    AppendKey(out, ",\n  ", "command_line");
    out += '[';
    for (std::size_t i = 0; i < p.CommandLine.size(); ++i) {
        if (i) out += ", ";
        AppendJsonString(out, p.CommandLine[i]);
    }
    out += ']';
    text(",\n  ", "started_utc", p.Started);
    text(",\n  ", "finished_utc", finished);
    text(",\n  ", "host", p.Host);
    if (!p.Case.empty()) text(",\n  ", "case", p.Case);
    if (!p.Examiner.empty()) text(",\n  ", "examiner", p.Examiner);
    if (!p.Note.empty()) text(",\n  ", "note", p.Note);
    text(",\n  ", "format", format);
    text(",\n  ", "output", output);
    AppendKey(out, ",\n  ", "sources");
    out += '[';
    for (std::size_t i = 0; i < p.Sources.size(); ++i) {
        const ManifestSource& s = p.Sources[i];
        out += i ? ",\n    {" : "\n    {";
        text("", "path", s.Path);
        text(", ", "status", StateName(s.Status));
        // Only a source that was read gets an id, size, modification time (when known) and hash. A
        // failed or duplicate source gets its error text instead.
        if (s.Status == ManifestSource::State::Read) {
            text(", ", "id", s.Id());
            AppendKey(out, ", ", "size");
            AppendNumber(out, s.Size);
            if (s.Facts.HasModified)
                text(", ", "modified_utc", UtcTime(s.Facts.ModifiedSeconds, s.Facts.ModifiedNanoseconds));
            text(", ", "sha256", s.Sha256());
        } else {
            text(", ", "error", s.Error);
        }
        // The tables array is written for every source, whatever its state.
        AppendKey(out, ",\n     ", "tables");
        out += '[';
        for (std::size_t k = 0; k < s.Tables.size(); ++k) {
            const TableReport& t = s.Tables[k];
            out += k ? ",\n       {" : "\n       {";
            text("", "name", t.Name);
            AppendKey(out, ", ", "records_decoded");
            AppendNumber(out, t.RecordsDecoded);
            AppendKey(out, ", ", "rows_written");
            AppendNumber(out, t.RowsWritten);
            AppendKey(out, ", ", "warnings");
            AppendNumber(out, t.WarningTotal());
            AppendKey(out, ", ", "warnings_by_kind");
            out += '{';
            bool first = true;
            for (const auto& [kind, count] : t.WarningCounts) {
                AppendKey(out, first ? "" : ", ", kind);
                AppendNumber(out, count);
                first = false;
            }
            out += "}}";
        }
        // An empty array closes on the same line as "[]"; a non-empty one closes on a new indented
        // line.
        out += s.Tables.empty() ? "]}" : "\n     ]}";
    }
    out += p.Sources.empty() ? "]" : "\n  ]";
    AppendKey(out, ",\n  ", "outputs");
    out += '[';
    for (std::size_t i = 0; i < files.size(); ++i) {
        out += i ? ",\n    {" : "\n    {";
        text("", "name", files[i].Name);
        AppendKey(out, ", ", "size");
        AppendNumber(out, files[i].Size);
        text(", ", "sha256", files[i].Sha256);
        out += '}';
    }
    out += files.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

void WriteManifest(const std::string& path, const Provenance& provenance, std::string_view format,
                   const std::string& out, const std::vector<std::string>& files, const OutputOptions& output) {
    // parent_path is empty when the manifest path names no folder, and "." then stands for the
    // current one.
    const std::filesystem::path base = std::filesystem::path(path).parent_path();
    std::vector<ManifestFile> described;
    described.reserve(files.size());
    for (const std::string& file : files) {
        // Names relative to the manifest's folder, so the set can move as a whole.
        std::string name = std::filesystem::path(file).lexically_relative(base.empty() ? "." : base).generic_string();
        // With the manifest at out/manifest.json, the file out/t.csv is named "t.csv". A file
        // outside that folder, whose relative name begins with "..", or one with no relative name,
        // keeps its path as written.
        if (name.empty() || name.starts_with("..")) name = file;
        described.push_back(DescribeFile(file, std::move(name)));
    }
    AtomicFile manifest(path, output);
    // The finish time is taken after every output is hashed, so it follows all of them.
    manifest.Write(ManifestJson(provenance, format, out, UtcNow(), described));
    manifest.Commit();
}

}  // namespace qelm
