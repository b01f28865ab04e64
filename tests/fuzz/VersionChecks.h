#pragma once
// What the version fuzz targets check of a filled version buffer: every
// lookup the caption and `qelmdump --version` make, and that each value a
// lookup hands back lies inside the buffer (a text's copy ends with its zero
// byte inside it).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "VersionFunctions.h"
#include "VersionInfoCore.h"

namespace qelm::fuzz {

inline void Check(bool ok) {
    if (!ok) std::abort();
}

// Looks `path` up in `buffer` and checks where the answer points.
inline void CheckQuery(std::span<const std::uint8_t> buffer, const char* path, bool text) {
    const void* value = nullptr;
    std::uint32_t length = 0;
    if (!version::VerQueryValueA(buffer.data(), path, &value, &length)) return;
    Check(value != nullptr);
    const auto* at = static_cast<const std::uint8_t*>(value);
    const auto* begin = buffer.data();
    const auto* end = begin + buffer.size();
    if (length == 0) return;  // an empty text may point at a static empty string
    Check(begin <= at && at < end);
    if (text) {
        // A text's length counts its characters and the zero that ends them.
        Check(length <= static_cast<std::size_t>(end - at));
        Check(::strnlen(static_cast<const char*>(value), static_cast<std::size_t>(end - at)) < static_cast<std::size_t>(end - at));
    } else {
        Check(length <= static_cast<std::size_t>(end - at));
    }
}

// The lookups of the caption through the component, over the platform
// functions given.
inline void CheckComponent(const std::string& fileName, version::VersionFunctions functions) {
    version::VersionInfoCore info(fileName, std::move(functions));
    try {
        (void)info.ProductName();
        (void)info.FileVersion();
        (void)info.StringValue("ProductVersion");
        Check(info.Loaded());
        Check(info.Translation().empty() || info.Translation().size() == 8);
    } catch (const version::VersionInfoError&) {
        Check(!info.Loaded());
    }
}

}  // namespace qelm::fuzz
