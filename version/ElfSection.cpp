#include "ElfSection.h"

#include <fstream>
#include <span>

#include "LittleEndian.h"

namespace qelm::version {

namespace {

// ELF64 file header fields.
constexpr std::size_t ElfHeaderSize = 64;
constexpr std::size_t EiClass = 4, EiData = 5;
constexpr std::uint8_t ElfClass64 = 2, ElfDataLittle = 1;
constexpr std::size_t EShoff = 0x28, EShentsize = 0x3A, EShnum = 0x3C, EShstrndx = 0x3E;
// ELF64 section header fields.
constexpr std::size_t SectionHeaderSize = 64;
constexpr std::size_t ShName = 0x00, ShType = 0x04, ShOffset = 0x18, ShSize = 0x20, ShLink = 0x28;
constexpr std::uint32_t ShtNobits = 8;
constexpr std::uint16_t ShnXindex = 0xFFFF;

class FileReader {
public:
    explicit FileReader(const std::string& path) : FStream(path, std::ios::binary) {
        if (!FStream) return;
        FStream.seekg(0, std::ios::end);
        const std::streamoff end = FStream.tellg();
        if (end < 0) return;
        FSize = static_cast<std::uint64_t>(end);
        FOpen = true;
    }
    bool Open() const { return FOpen; }
    std::uint64_t Size() const { return FSize; }

    // The `len` bytes at `off`, or nothing when they do not all lie in the file.
    std::optional<std::vector<std::uint8_t>> ReadAt(std::uint64_t off, std::uint64_t len) {
        if (!FOpen || off > FSize || len > FSize - off) return std::nullopt;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(len));
        FStream.clear();
        FStream.seekg(static_cast<std::streamoff>(off));
        if (len > 0 && !FStream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(len)))
            return std::nullopt;
        return bytes;
    }

private:
    std::ifstream FStream;
    std::uint64_t FSize = 0;
    bool FOpen = false;
};

std::uint64_t LoadU64(Bytes bytes, std::size_t off) { return ReadUnsignedLE(bytes, off, 8).value_or(0); }

// The name at `off` in the section-name table, up to its zero byte; nothing
// when the name does not end inside the table.
std::optional<std::string_view> NameAt(Bytes names, std::uint64_t off) {
    if (off >= names.size()) return std::nullopt;
    for (std::size_t i = static_cast<std::size_t>(off); i < names.size(); ++i)
        if (names[i] == 0)
            return std::string_view(reinterpret_cast<const char*>(names.data()) + off, i - static_cast<std::size_t>(off));
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadElfSection(const std::string& path, std::string_view name) {
    FileReader file(path);
    const auto header = file.ReadAt(0, ElfHeaderSize);
    if (!header) return std::nullopt;
    const Bytes h(*header);
    if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F' || h[EiClass] != ElfClass64 ||
        h[EiData] != ElfDataLittle)
        return std::nullopt;
    const std::uint64_t tableOffset = LoadU64(h, EShoff);
    const std::uint16_t entrySize = LoadU16(h, EShentsize);
    std::uint64_t count = LoadU16(h, EShnum);
    std::uint64_t namesIndex = LoadU16(h, EShstrndx);
    if (tableOffset == 0 || entrySize < SectionHeaderSize) return std::nullopt;

    // With many sections the count and the name table's index move into the
    // first section header (sh_size and sh_link).
    if (count == 0 || namesIndex == ShnXindex) {
        const auto first = file.ReadAt(tableOffset, SectionHeaderSize);
        if (!first) return std::nullopt;
        if (count == 0) count = LoadU64(*first, ShSize);
        if (namesIndex == ShnXindex) namesIndex = LoadU32(*first, ShLink);
    }
    // Every header must lie in the file; checking the count against the
    // file's size first keeps the product below from overflowing.
    if (count == 0 || count > file.Size() / entrySize || namesIndex >= count) return std::nullopt;
    const auto table = file.ReadAt(tableOffset, count * entrySize);
    if (!table) return std::nullopt;
    auto entry = [&](std::uint64_t i) {
        return Bytes(*table).subspan(static_cast<std::size_t>(i * entrySize), SectionHeaderSize);
    };

    const Bytes namesHeader = entry(namesIndex);
    if (LoadU64(namesHeader, ShSize) > MaxSectionSize) return std::nullopt;
    const auto names = file.ReadAt(LoadU64(namesHeader, ShOffset), LoadU64(namesHeader, ShSize));
    if (!names) return std::nullopt;

    for (std::uint64_t i = 0; i < count; ++i) {
        const Bytes s = entry(i);
        if (NameAt(*names, LoadU32(s, ShName)) != name) continue;
        if (LoadU32(s, ShType) == ShtNobits) return std::nullopt;
        const std::uint64_t size = LoadU64(s, ShSize);
        if (size > MaxSectionSize) return std::nullopt;
        return file.ReadAt(LoadU64(s, ShOffset), size);
    }
    return std::nullopt;
}

}  // namespace qelm::version
