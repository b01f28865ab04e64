#pragma once
// Parsing a command's arguments with CLI11 while keeping qelmdump's words
// for a wrong call (UsageError: exit status 2).
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace qelm::cli {

// Parses `args` into `app` (which allows extras and has no help flag of its
// own); an unknown option, an option without its value or a missing
// argument throws UsageError. Positional arguments left over stay in
// app.remaining().
void ParseCommandLine(CLI::App& app, const std::vector<std::string>& args);

}  // namespace qelm::cli
