#pragma once
// How a file error reads wherever the program reports one:
//   Cannot open file "PATH". No such file or directory
// `what` says what could not be done ("Cannot open file", "Cannot save the
// workbook"), the path stands in quotes, the reason follows.
#include <stdexcept>
#include <string>
#include <string_view>

namespace qelm {

// The system's text for an errno value.
std::string SystemReason(int err);

std::runtime_error FileError(std::string_view what, std::string_view path, std::string_view reason);
// The reason is the system's text for `err`.
std::runtime_error FileError(std::string_view what, std::string_view path, int err);

}  // namespace qelm
