/*
 * Runs a test program as a child process without a shell and collects its exit status and output,
 * plus whole-file read and write helpers. RunProgram builds an argv and an environment that point
 * into local string copies, redirects the child's stdin, stdout and stderr through spawn file
 * actions, waits for the child, and only then reads the captured files back with ReadAll.
 */
#include "Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace qelm::testsupport {

// A file that cannot be opened throws nothing here; whatever the stream yields, possibly nothing,
// is returned.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The stream state is checked once after the write, so a failed open and a failed write both end
// in the same exception.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

RunResult RunProgram(const ScratchDir& dir, std::vector<std::string> args) {
    std::vector<char*> argv;
    // argv points into the buffers of `args`, which is taken by value so that those pointers stay
    // valid until posix_spawn has copied them.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The caller's environment without its locale, then a fixed UTF-8 one.
    std::vector<std::string> envStore;
    // Entries starting with "LC_" or "LANG" are dropped, which also drops LANGUAGE, so the child's
    // output does not depend on the caller's locale.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG", 4) != 0) envStore.emplace_back(*e);
    envStore.emplace_back("LC_ALL=C.UTF-8");
    envStore.emplace_back("PYTHONIOENCODING=utf-8");
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string out = dir.File(".stdout"), err = dir.File(".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output files are truncated on every run, so nothing from an earlier run in the same
    // folder mixes into the result.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn takes argv[0] as a path and does not search PATH; it returns an error number
    // instead of setting errno, which is why rc goes to strerror.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    // The actions are released whether or not the spawn succeeded.
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(rc));
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    RunResult r;
    // For example, a child killed by signal 9 reports 137.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    // The files are read only after waitpid, so the child has finished writing them.
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

}  // namespace qelm::testsupport
