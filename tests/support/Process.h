#pragma once
// What tests that run programs share: whole-file reads and writes, and
// running a program without a shell.
#include <string>
#include <vector>

#include "ScratchDir.h"

namespace qelm::testsupport {

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

struct RunResult {
    int status = -1;  // the exit status, or 128 + the signal that ended the program
    std::string out, err;
};
// Runs `args` (args[0] is the program's path) under LC_ALL=C.UTF-8, stdin
// from /dev/null, stdout and stderr caught in files of `dir`.
RunResult RunProgram(const ScratchDir& dir, std::vector<std::string> args);

}  // namespace qelm::testsupport
