// libFuzzer target: the input's bytes are a version block (VS_VERSIONINFO,
// the tree of nodes an executable carries in its version section). The
// buffer is sized and filled as GetFileVersionInfoA fills it, then every
// lookup the program makes is run on it, directly and through the
// version-information component. Nothing may crash, read outside the buffer
// or answer with a value outside it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "VersionChecks.h"

namespace {

using qelm::fuzz::Check;

// The version section is read only up to this size; a block has a 16-bit length.
constexpr std::size_t MaxInputBytes = 1u << 17;

const char* const BinaryPaths[] = {"\\", "\\VarFileInfo\\Translation", "\\VarFileInfo", "\\\\", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxInputBytes) return 0;
    const qelm::Bytes block(data, size);
    const std::uint32_t needed = qelm::version::VersionBufferSize(block);
    if (needed == 0) {
        std::vector<std::uint8_t> small(64);
        Check(!qelm::version::FillVersionBuffer(block, small));
        return 0;
    }
    // A buffer one byte short is refused; the exact size is filled.
    std::vector<std::uint8_t> buffer(needed);
    Check(!qelm::version::FillVersionBuffer(block, std::span(buffer).first(needed - 1)));
    Check(qelm::version::FillVersionBuffer(block, buffer));
    // The block comes first in the buffer, as long as its first word says.
    const std::size_t length = data[0] | std::size_t{data[1]} << 8;
    Check(length <= size && std::memcmp(buffer.data(), data, length) == 0);

    for (const char* path : BinaryPaths) qelm::fuzz::CheckQuery(buffer, path, false);
    // The string table of every translation the block lists, and its values.
    const void* list = nullptr;
    std::uint32_t listBytes = 0;
    if (qelm::version::VerQueryValueA(buffer.data(), "\\VarFileInfo\\Translation", &list, &listBytes)) {
        const auto* words = static_cast<const std::uint8_t*>(list);
        for (std::uint32_t k = 0; k + 4 <= listBytes && k < 64; k += 4) {
            char key[9];
            std::snprintf(key, sizeof key, "%.4X%.4X", words[k] | words[k + 1] << 8, words[k + 2] | words[k + 3] << 8);
            for (const char* name : {"ProductName", "FileVersion", "Comments", ""}) {
                const std::string path = std::string("\\StringFileInfo\\") + key + "\\" + name;
                qelm::fuzz::CheckQuery(buffer, path.c_str(), *name != '\0');
            }
        }
    }

    // The component, with platform functions that hand it this block.
    qelm::version::VersionFunctions functions;
    functions.GetFileVersionInfoSize = [&](const char*, std::uint32_t* handle) {
        if (handle) *handle = 0;
        return needed;
    };
    functions.GetFileVersionInfo = [&](const char*, std::uint32_t, std::uint32_t n, void* out) {
        return qelm::version::FillVersionBuffer(block, std::span(static_cast<std::uint8_t*>(out), n));
    };
    qelm::fuzz::CheckComponent("block", std::move(functions));
    return 0;
}
