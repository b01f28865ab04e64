// libFuzzer target: the input's bytes are an executable file. It is handed
// over as a file (an in-memory one, named through /proc/self/fd) to the
// version functions, which find the version section in it and read the
// version block from there, as the caption does with the program's own file.
// Nothing may crash or read outside the file; a section that is found must
// be bytes of the file.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ElfSection.h"
#include "VersionChecks.h"

namespace {

using qelm::fuzz::Check;

constexpr std::size_t MaxInputBytes = 1u << 17;

// An in-memory file holding the input, closed when the input is done.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(::memfd_create("fuzz-elf", MFD_CLOEXEC)) {
        Check(fd_ >= 0);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            Check(n > 0);
            done += static_cast<std::size_t>(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxInputBytes) return 0;
    const MemoryFile file(data, size);
    const auto section = qelm::version::ReadElfSection(file.Path(), qelm::version::VersionSectionName);
    if (!section) {
        std::uint32_t handle = 1;
        Check(qelm::version::GetFileVersionInfoSizeA(file.Path().c_str(), &handle) == 0 && handle == 0);
        return 0;
    }
    Check(section->size() <= qelm::version::MaxSectionSize && section->size() <= size);
    Check(section->empty() || std::search(data, data + size, section->begin(), section->end()) != data + size);

    // The block in the section, through the functions the caption calls.
    const std::uint32_t needed = qelm::version::GetFileVersionInfoSizeA(file.Path().c_str(), nullptr);
    Check(needed == qelm::version::VersionBufferSize(*section));
    if (needed != 0) {
        std::vector<std::uint8_t> buffer(needed);
        Check(qelm::version::GetFileVersionInfoA(file.Path().c_str(), 0, needed, buffer.data()));
        qelm::fuzz::CheckQuery(buffer, "\\", false);
        qelm::fuzz::CheckQuery(buffer, "\\VarFileInfo\\Translation", false);
    }
    // The component over the real functions, on the in-memory file.
    qelm::fuzz::CheckComponent(file.Path(), {});
    return 0;
}
