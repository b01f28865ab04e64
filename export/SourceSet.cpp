/*
 * Turns the FILE arguments into source paths, picks a job count, and runs indexed work on threads
 * that stop at the first exception. ReadSources runs one JobRunner task per path: each task opens
 * the database, fills its provenance entry, marks a source as Duplicate when another job has
 * already claimed the same identity, and hands the rest to the caller's reader. One mutex guards
 * the claimed ids and the done count. The runner's State lives on Run's stack and is seen through
 * Stopped() only while Run is running.
 */
#include "SourceSet.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "ExportProgress.h"
#include "FileError.h"

namespace qelm {

namespace fs = std::filesystem;

SourceSet FindSources(const std::vector<std::string>& arguments, bool recursive) {
    SourceSet set;
    for (const std::string& argument : arguments) {
        struct stat st {};
        // "-", a path stat cannot reach, and anything that is not a folder are kept as given, so
        // their errors surface when they are read.
        if (argument == "-" || ::stat(argument.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            set.Paths.push_back(argument);
            continue;
        }
        set.FromFolder = true;
        std::vector<std::string> found;
        std::error_code error;
        const auto take = [&](const fs::directory_entry& entry) {
            std::error_code e;
            // is_regular_file with an error code leaves out an entry it cannot check instead of
            // throwing.
            if (entry.path().filename() == DatabaseFileName && entry.is_regular_file(e)) found.push_back(entry.path().string());
        };
        // Links to folders are not followed: a loop of links cannot make the
        // search endless, and no file is found twice that way.
        if (recursive) {
            fs::recursive_directory_iterator it(argument, fs::directory_options::skip_permission_denied, error), end;
            // increment(error) ends the walk at the first error, which is thrown below;
            // skip_permission_denied skips an unreadable subfolder instead.
            for (; !error && it != end; it.increment(error)) take(*it);
        } else {
            fs::directory_iterator it(argument, fs::directory_options::skip_permission_denied, error), end;
            for (; !error && it != end; it.increment(error)) take(*it);
        }
        if (error) throw FileError("Cannot read folder", argument, error.value());
        // Sorting gives the same order on every run, whatever order the folder is listed in.
        std::sort(found.begin(), found.end());
        set.Paths.insert(set.Paths.end(), found.begin(), found.end());
    }
    return set;
}

unsigned JobCount(unsigned requested, std::size_t sources) {
    unsigned jobs = requested ? requested : std::max(1u, std::thread::hardware_concurrency());
    // For example, 8 requested over 3 sources gives 3 jobs; no sources still gives 1.
    if (sources < jobs) jobs = static_cast<unsigned>(std::max<std::size_t>(sources, 1));
    return jobs;
}

struct JobRunner::State {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::exception_ptr error;
};

// False outside Run, since state_ is null then.
bool JobRunner::Stopped() const { return state_ && state_->stopped.load(std::memory_order_relaxed); }

void JobRunner::Run(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work) {
    State state;
    state_ = &state;
    const auto loop = [&] {
        for (;;) {
            if (state.stopped.load(std::memory_order_relaxed)) return;
            // fetch_add hands each index to exactly one thread, so no index runs twice.
            const std::size_t i = state.next.fetch_add(1);
            if (i >= count) return;
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(state.mutex);
                // Only the first exception is kept; once stopped is set, the indices not yet
                // claimed are skipped.
                if (!state.error) state.error = std::current_exception();
                state.stopped = true;
            }
        }
    };
    if (jobs <= 1) {
        loop();
    } else {
        // The jthreads join as the vector is destroyed, so every worker has ended before state_ is
        // cleared and state leaves scope.
        std::vector<std::jthread> threads;
        for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(loop);
    }
    state_ = nullptr;
    if (state.error) std::rethrow_exception(state.error);
}

std::vector<FileIdentity> ReadSources(
    const std::vector<std::string>& paths, unsigned jobs, Provenance& provenance, const SourceProgress& progress,
    const std::function<void(const Database& db, std::size_t index, ManifestSource& source,
                             const std::function<bool()>& stopped)>& read) {
    provenance.Sources.assign(paths.size(), {});
    std::vector<FileIdentity> identities(paths.size());
    std::mutex mutex;  // guards the ids claimed and the count done
    std::unordered_map<std::string, std::size_t> ids;
    std::size_t done = 0;
    JobRunner runner;
    const std::function<bool()> stopped = [&] { return runner.Stopped(); };
    runner.Run(paths.size(), jobs, [&](std::size_t i) {
        ManifestSource& source = provenance.Sources[i];
        source.Path = paths[i];
        {
            // Scoped so that the database's memory is released before the next source is opened.
            Database db;
            try {
                OpenDatabase(db, paths[i]);
            } catch (const std::exception& e) {
                source.Status = ManifestSource::State::Failed;
                source.Error = e.what();
            }
            if (source.Status == ManifestSource::State::Read) {
                source = SourceOf(paths[i], db.Pages);
                identities[i] = db.Pages.Source();
                bool first = true;
                {
                    const std::lock_guard lock(mutex);
                    // emplace fails when another job has already claimed this identity; that
                    // source becomes Duplicate and names the claimer's path.
                    const auto [at, added] = ids.emplace(source.Id(), i);
                    first = added;
                    if (!first) {
                        source.Status = ManifestSource::State::Duplicate;
                        source.Error = "the same bytes as \"" + paths[at->second] + "\"";
                    }
                }
                // Called outside the lock so that sources are read side by side.
                if (first) read(db, i, source, stopped);
            }
        }  // the source's memory goes before the next is read
        const std::lock_guard lock(mutex);
        ++done;
        // Under the lock, progress is never called from two threads at once and `done` only rises;
        // the throw goes through Run, which stops the other jobs and throws it on.
        if (progress && !progress(done, paths.size())) throw ExportCancelled();
    });
    return identities;
}

}  // namespace qelm
