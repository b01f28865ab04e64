/*
 * Records pointers to the caller's variables under option and positional names through chained
 * calls, then Parse checks the arguments in qelmdump's own words and hands CLI11 a rewritten list,
 * which it writes back through those pointers. The variables must therefore stay alive until Parse
 * returns. Parse only reads the registrations and builds a fresh CLI11 app on each call.
 */
#include "Arguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "Command.h"

namespace qelm::cli {

// Only `value` is set; the other pointers stay null, and Parse reads the one that matches `kind`.
Arguments& Arguments::Option(std::string_view name, std::string& value) {
    named_.push_back({std::string(name), Kind::Single, &value});
    return *this;
}

// Only `values` is set; Parse never counts this kind for the "given twice" check.
Arguments& Arguments::Repeated(std::string_view name, std::vector<std::string>& values) {
    named_.push_back({std::string(name), Kind::Repeated, nullptr, &values});
    return *this;
}

Arguments& Arguments::Flag(std::string_view name, bool& value) {
    named_.push_back({std::string(name), Kind::Flag, nullptr, nullptr, &value});
    return *this;
}

// Positional arguments are matched in the order of these calls.
Arguments& Arguments::Positional(std::string_view name, std::string& value) {
    positional_.push_back({std::string(name), &value});
    return *this;
}

// The name is not used; a second call replaces the first vector, so only the last one is filled.
Arguments& Arguments::Several(std::string_view, std::vector<std::string>& values) {
    several_ = &values;
    return *this;
}

void Arguments::Parse(const std::vector<std::string>& args) const {
    // First the call is checked in qelmdump's words and brought into one
    // form, --NAME=VALUE, --NAME, then "--" and the positional arguments:
    // CLI11 then meets nothing it would word its own way (a value that
    // begins with "-", "--flag=false", a repeated option).
    std::vector<std::string> options, positional;
    // One counter per entry of named_, at the same index, used to catch an option given twice.
    std::vector<std::size_t> seen(named_.size(), 0);
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-", anything not starting with "-", and everything after "--" counts as
        // positional.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Without "=", key is the whole argument; "--format=json" gives key "--format" and value
        // "json".
        const std::size_t eq = arg.find('=');
        const std::string key = arg.substr(0, eq);
        const auto named = std::find_if(named_.begin(), named_.end(), [&](const Named& n) { return n.name == key; });
        if (named == named_.end()) throw UsageError("unknown option \"" + key + "\"");
        if (named->kind != Kind::Repeated && ++seen[std::size_t(named - named_.begin())] > 1)
            throw UsageError("option \"" + key + "\" given twice");
        if (named->kind == Kind::Flag) {
            if (eq != std::string::npos) throw UsageError("option \"" + key + "\" takes no value");
            options.push_back(key);
        } else {
            // The separate form needs a following argument: "--format" as the last argument fails
            // here.
            if (eq == std::string::npos && i + 1 >= args.size())
                throw UsageError("option \"" + key + "\" needs a value");
            // The separate form takes the next argument even if it starts with "-": "--format -x"
            // gives the value "-x".
            const std::string value = eq != std::string::npos ? arg.substr(eq + 1) : args[++i];
            if (value.empty()) throw UsageError("option \"" + key + "\" needs a value");
            // Rewritten as KEY=VALUE so that CLI11 never reads the value as an option of its own.
            options.push_back(key + "=" + value);
        }
    }
    if (several_) {
        // Several needs at least one argument of its own. With one Positional (TABLE) and "a b c",
        // `several_` gets "a b" and "c" is left for TABLE.
        if (positional.size() < positional_.size() + 1) throw UsageError("wrong number of arguments");
        const auto end = positional.end() - static_cast<std::ptrdiff_t>(positional_.size());
        several_->assign(positional.begin(), end);
        positional.erase(positional.begin(), end);
    }
    if (positional.size() != positional_.size()) throw UsageError("wrong number of arguments");

    CLI::App app;
    app.set_help_flag();  // qelmdump answers --help itself
    for (const Named& n : named_) {
        switch (n.kind) {
            case Kind::Single: app.add_option(n.name, *n.value); break;
            case Kind::Repeated:
                // Each occurrence carries one value, and TakeAll keeps all of them in the order
                // given.
                app.add_option(n.name, *n.values)->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
                break;
            case Kind::Flag: app.add_flag(n.name, *n.flag); break;
        }
    }
    // Already counted above, so CLI11's required check only confirms what Parse has checked.
    for (const Place& p : positional_) app.add_option(p.name, *p.value)->required();
    std::vector<std::string> call = options;
    call.push_back("--");
    call.insert(call.end(), positional.begin(), positional.end());
    std::reverse(call.begin(), call.end());  // CLI11 takes them last first
    try {
        app.parse(call);
    } catch (const CLI::ParseError& e) {
        // Any CLI11 complaint that still gets through becomes a usage error with CLI11's own text.
        throw UsageError(e.what());
    }
}

}  // namespace qelm::cli
