#pragma once
// What tests that run programs share: a scratch folder, whole-file reads and
// writes, and running a program without a shell.
#include <string>
#include <vector>

namespace qelm::testsupport {

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

// A scratch folder, removed with everything in it at the end.
class Workspace {
public:
    Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    ~Workspace();
    std::string File(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
};

struct RunResult {
    int status = -1;  // the exit status, or 128 + the signal that ended the program
    std::string out, err;
};
// Runs `args` (args[0] is the program's path) under LC_ALL=C.UTF-8, stdin
// from /dev/null, stdout and stderr caught in files of `ws`.
RunResult RunProgram(const Workspace& ws, std::vector<std::string> args);

}  // namespace qelm::testsupport
