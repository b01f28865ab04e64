// qelmdump: lists, prints and exports the tables of a database file.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "Command.h"
#include "ControlEscape.h"
#include "Output.h"
#include "VersionInfoCore.h"


namespace {

void PrintUsage(std::FILE* out) {
    std::fputs("usage: qelmdump COMMAND [ARGS]\n\nCommands:\n", out);
    // Each command's usage line, in the order of Commands().
    for (const auto& c : qelm::cli::Commands()) std::fprintf(out, "  qelmdump %.*s\n", int(c.usage.size()), c.usage.data());
    std::fputs("  qelmdump --version\n", out);
    std::fputs("\n'qelmdump COMMAND --help' describes a command. Exit status: 0 on success, 1 on an error,\n"
               "2 on a usage error.\n", out);
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the locale from the environment.
    std::setlocale(LC_ALL, "");
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintUsage(stderr);
        // With no command at all, the usage goes to stderr with status 2, a usage error.
        return 2;
    }
    if (args[0] == "--version") {
        // The caption the viewer shows, from this executable's own version block.
        try {
            std::printf("%s\n", qelm::AnsiToUtf8(qelm::version::VersionInfoCore().Caption()).c_str());
            // A failed flush of the caption turns success into status 1.
            return std::fflush(stdout) == 0 ? 0 : 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qelmdump: %s\n", e.what());
            return 1;
        }
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintUsage(stdout);
        return 0;
    }
    const qelm::cli::Command* command = nullptr;
    for (const auto& c : qelm::cli::Commands())
        if (c.name == args[0]) command = &c;
    if (!command) {
        std::fprintf(stderr, "qelmdump: unknown command \"%s\"\n", qelm::ControlsEscaped(args[0]).c_str());
        PrintUsage(stderr);
        return 2;
    }
    args.erase(args.begin());
    // --help or -h anywhere before "--" prints the command's help. After "--", these words go to
    // the command unchanged.
    for (const auto& a : args) {
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            std::printf("usage: qelmdump %.*s\n\n%.*s", int(command->usage.size()), command->usage.data(),
                        int(command->help.size()), command->help.data());
            return 0;
        }
    }
    try {
        const int rc = command->run(args);
        // The shared buffer writes to the file descriptor directly, so it is flushed before
        // stdio's stdout. A write error throws and is caught below with status 1.
        qelm::cli::StandardOutput().Flush();
        if (std::fflush(stdout) != 0) {
            std::perror("qelmdump: writing the output");
            return 1;
        }
        return rc;
    } catch (const qelm::cli::UsageError& e) {
        // Messages may quote names from the file or the command line.
        std::fprintf(stderr, "qelmdump: %s\nusage: qelmdump %.*s\n", qelm::ControlsEscaped(e.what()).c_str(), int(command->usage.size()),
                     command->usage.data());
        return 2;
    } catch (const std::exception& e) {
        // Any other failure prints one escaped line and gives status 1.
        std::fprintf(stderr, "qelmdump: %s\n", qelm::ControlsEscaped(e.what()).c_str());
        return 1;
    }
}
