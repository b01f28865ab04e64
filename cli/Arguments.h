#pragma once
// How every qelmdump command reads its arguments: options anywhere before a
// "--" (--NAME VALUE or --NAME=VALUE; a flag is --NAME alone), then the
// positional arguments in order. CLI11 parses them; a wrong call is a
// UsageError in qelmdump's own words, the same for every command:
//   unknown option "--x"          an option the command does not take
//   option "--x" needs a value    a valued option with nothing, or an empty
//                                 value, after it
//   option "--x" takes no value   a flag given as --x=VALUE
//   option "--x" given twice      an option that is taken once, repeated
//   wrong number of arguments     too few or too many positional arguments
#include <string>
#include <string_view>
#include <vector>

namespace qelm::cli {

class Arguments {
public:
    // --NAME VALUE, at most once; `value` keeps what it holds when absent.
    Arguments& Option(std::string_view name, std::string& value);
    // --NAME VALUE, as often as wanted, each value in turn.
    Arguments& Repeated(std::string_view name, std::vector<std::string>& values);
    // --NAME, at most once.
    Arguments& Flag(std::string_view name, bool& value);
    // The next positional argument, required.
    Arguments& Positional(std::string_view name, std::string& value);
    // One or more positional arguments (FILE...), before the ones named by
    // Positional, which take the last places; given at most once.
    Arguments& Several(std::string_view name, std::vector<std::string>& values);

    // Fills the variables named above from `args` (the command's arguments,
    // its name left out); throws UsageError.
    void Parse(const std::vector<std::string>& args) const;

private:
    enum class Kind { Single, Repeated, Flag };
    struct Named {
        std::string name;
        Kind kind;
        std::string* value = nullptr;
        std::vector<std::string>* values = nullptr;
        bool* flag = nullptr;
    };
    struct Place {
        std::string name;
        std::string* value;
    };
    std::vector<Named> named_;
    std::vector<Place> positional_;
    std::vector<std::string>* several_ = nullptr;
};

}  // namespace qelm::cli
