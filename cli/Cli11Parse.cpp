/*
 * Runs CLI11 on a command's arguments and maps its error kinds to qelmdump's wording for
 * UsageError.
 */
#include "Cli11Parse.h"

#include "Command.h"

namespace qelm::cli {

void ParseCommandLine(CLI::App& app, const std::vector<std::string>& args) {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        const std::string what = e.what();
        const std::size_t dash = what.find("--");
        // Takes the first "--" in CLI11's message up to a space or colon as the option's name, or
        // an empty name if the message has none.
        const std::string name = dash == std::string::npos ? "" : what.substr(dash, what.find_first_of(" :", dash) - dash);
        throw UsageError("option \"" + name + "\" needs a value");
    } catch (const CLI::RequiredError&) {
        throw UsageError("wrong number of arguments");
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    // A leftover that starts with "-" was not taken by any option; its name is cut at "=".
    for (const std::string& extra : app.remaining()) {
        if (extra.size() >= 2 && extra[0] == '-')
            throw UsageError("unknown option \"" + extra.substr(0, extra.find('=')) + "\"");
    }
}

}  // namespace qelm::cli
