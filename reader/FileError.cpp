/*
 * Builds file-error exceptions whose message joins what failed, the quoted path and a reason.
 */
#include "FileError.h"

#include <system_error>

namespace qelm {

// std::generic_category reads the value as a POSIX errno, not an OS-specific code.
std::string SystemReason(int err) { return std::error_code(err, std::generic_category()).message(); }

std::runtime_error FileError(std::string_view what, std::string_view path, std::string_view reason) {
    std::string message(what);
    message += " \"";
    message += path;
    message += "\". ";
    message += reason;
    return std::runtime_error(message);
}

std::runtime_error FileError(std::string_view what, std::string_view path, int err) {
    return FileError(what, path, SystemReason(err));
}

}  // namespace qelm
