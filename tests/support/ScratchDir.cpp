#include "ScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace qelm::testsupport {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qelm-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

ScratchDir::~ScratchDir() {
    // A test may have taken the folder's permissions away; the removal needs them back.
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
}

std::string ScratchDir::File(std::string_view name) const { return dir_ + "/" + std::string(name); }

}  // namespace qelm::testsupport
