#pragma once
// A scratch folder for one test: a fresh folder under the system's
// temporary folder, removed with everything in it when the test is done.
#include <string>
#include <string_view>

namespace qelm::testsupport {

class ScratchDir {
public:
    ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir();

    // The folder's own path, and the path of `name` inside it.
    const std::string& Dir() const { return dir_; }
    std::string File(std::string_view name) const;

private:
    std::string dir_;
};

}  // namespace qelm::testsupport
