#pragma once
// Finds a named section in a 64-bit little-endian ELF file (the executables
// this program is built into) and reads its bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::version {

// Name of the section that holds the version block.
inline constexpr std::string_view VersionSectionName = ".qelm_version";

// Sections larger than this are not read: a version block is at most 64 KiB.
inline constexpr std::uint64_t MaxSectionSize = 1u << 20;

// The bytes of the section called `name` in the file at `path`. Nothing when
// the file cannot be opened, is not a 64-bit little-endian ELF file, has no
// section of that name, or has tables or a section that do not lie within
// the file. Every offset and size read from the file is checked against the
// file's size before it is used.
std::optional<std::vector<std::uint8_t>> ReadElfSection(const std::string& path, std::string_view name);

}  // namespace qelm::version
