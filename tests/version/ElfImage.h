/*
 * Builds an in-memory ELF image for tests and writes it to disk. MakeElf appends each section's
 * bytes after the file header and then the name table, pads to 8 bytes, and fills the section
 * headers and the header fields that point at them. PutLE writes those fields, and tests can call
 * it themselves to damage a field at SectionTableOffset plus a header's index times 64.
 */
#pragma once
// The smallest 64-bit little-endian ELF file that names sections: the file
// header, the sections' bytes, the section-name table and the section
// headers (index 0 is the null section, the name table comes last).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ScratchDir.h"

namespace qelm::version::test {

struct ElfImage {
    std::vector<std::uint8_t> Bytes;
    std::size_t SectionTableOffset = 0;  // where the section headers start
};

// Writes the low `width` bytes of v, least significant first; `out` must already reach `at +
// width`. For example, v = 0x1234 with width 2 gives 0x34, 0x12.
inline void PutLE(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline ElfImage MakeElf(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& sections) {
    ElfImage image;
    auto& b = image.Bytes;
    // These 64 zero bytes are the ELF64 file header; any field that is not set below stays zero.
    b.assign(64, 0);
    // The magic, then class 2 (64-bit), data 1 (little-endian) and version 1.
    const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), b.begin());

    // The leading zero makes name offset 0 the empty name that the null section uses.
    std::vector<std::uint8_t> names{0};
    struct Placed {
        std::size_t name, offset, size;
    };
    std::vector<Placed> placed;
    for (const auto& [name, data] : sections) {
        // Each section records its name offset, file offset and size before its bytes are
        // appended. For example, {".text", 2 bytes} alone gives name 1, offset 64 and size 2.
        placed.push_back({names.size(), b.size(), data.size()});
        names.insert(names.end(), name.begin(), name.end());
        names.push_back(0);
        b.insert(b.end(), data.begin(), data.end());
    }
    const std::size_t namesName = names.size();
    const std::string shstrtab = ".shstrtab";
    names.insert(names.end(), shstrtab.begin(), shstrtab.end());
    names.push_back(0);
    placed.push_back({namesName, b.size(), names.size()});
    b.insert(b.end(), names.begin(), names.end());
    while (b.size() % 8) b.push_back(0);

    // The padding above keeps the header table on an 8-byte boundary.
    image.SectionTableOffset = b.size();
    // One more header than placed sections, for the all-zero null header at index 0.
    const std::size_t count = placed.size() + 1;
    b.resize(b.size() + count * 64, 0);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // Placed entry i goes into header i + 1, past the null header.
        const std::size_t h = image.SectionTableOffset + (i + 1) * 64;
        PutLE(b, h + 0x00, placed[i].name, 4);
        PutLE(b, h + 0x04, i + 1 == placed.size() ? 3 : 1, 4);  // SHT_STRTAB, SHT_PROGBITS
        // 0x18 is the section's file offset and 0x20 its size; 0x00 and 0x04 above are the name
        // offset and type.
        PutLE(b, h + 0x18, placed[i].offset, 8);
        PutLE(b, h + 0x20, placed[i].size, 8);
    }
    PutLE(b, 0x28, image.SectionTableOffset, 8);  // e_shoff
    PutLE(b, 0x3A, 64, 2);                        // e_shentsize
    PutLE(b, 0x3C, count, 2);                     // e_shnum
    // The name table is always the last header.
    PutLE(b, 0x3E, count - 1, 2);                 // e_shstrndx
    return image;
}

// Truncates an existing file, so a test can rewrite the same path.
inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using ScratchDir = qelm::testsupport::ScratchDir;

}  // namespace qelm::version::test
