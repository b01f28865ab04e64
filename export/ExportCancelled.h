#pragma once
// What an export throws when its user cancelled it through its progress
// callback: the export has removed whatever it had begun, so nothing of it
// is left behind.
#include <stdexcept>

namespace qelm {

struct ExportCancelled : std::runtime_error {
    ExportCancelled() : std::runtime_error("The export was cancelled.") {}
};

}  // namespace qelm
