#pragma once
// The version block in the standard version-resource layout: a tree of nodes,
// each `wLength, wValueLength, wType`, a zero-terminated UTF-16 key, zero
// padding to a 32-bit boundary, the value, padding again, then the children.
// The root "VS_VERSION_INFO" holds the fixed part (VS_FIXEDFILEINFO) and two
// children: "StringFileInfo" with one string table per language and code
// page, and "VarFileInfo" with the "Translation" list.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qelm::version {

// The fixed part, as the 13 doublewords of VS_FIXEDFILEINFO after the
// signature and structure version.
struct FixedFileInfo {
    std::uint32_t FileVersionMS = 0, FileVersionLS = 0;
    std::uint32_t ProductVersionMS = 0, ProductVersionLS = 0;
    std::uint32_t FileFlagsMask = 0, FileFlags = 0;
    std::uint32_t FileOS = 0, FileType = 0, FileSubtype = 0;
    std::uint32_t FileDateMS = 0, FileDateLS = 0;
};

struct VersionResource {
    FixedFileInfo Fixed;
    // The string table's key, 8 hexadecimal digits (language, code page);
    // no "StringFileInfo" node at all when empty.
    std::string TableKey;
    // Names and values in the order they are stored; Windows-1251 text.
    std::vector<std::pair<std::string, std::string>> Strings;
    // "\VarFileInfo\Translation": (language, code page) pairs; no
    // "VarFileInfo" node at all when empty.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> Translations;
};

// What the executables of this program carry: the project's version (the
// build's project() line), Russian language, code page 1251.
VersionResource ProgramVersionResource();

// The block in the binary layout. Throws std::length_error when a node
// outgrows the 16-bit length field.
std::vector<std::uint8_t> BuildVersionBlock(const VersionResource& resource);

}  // namespace qelm::version
