#include "ElfSection.h"

#include <gtest/gtest.h>

#include "ElfImage.h"

namespace qelm::version {
namespace {

using test::ElfImage;
using test::MakeElf;
using test::PutLE;
using test::ScratchDir;
using test::WriteFile;

const std::vector<std::uint8_t> Payload{1, 2, 3, 4, 5, 6, 7, 8, 9};

ElfImage TwoSections() { return MakeElf({{".text", {0xC3, 0xC3}}, {".qelm_version", Payload}}); }

TEST(ElfSection, FindsTheSectionByItsWholeName) {
    ScratchDir dir;
    const auto image = MakeElf({{".qelm_versionx", {7}}, {".qelm_version", Payload}, {".qelm", {8}}});
    WriteFile(dir.File("a.out"), image.Bytes);
    EXPECT_EQ(ReadElfSection(dir.File("a.out"), VersionSectionName), Payload);
    EXPECT_EQ(ReadElfSection(dir.File("a.out"), ".qelm"), std::vector<std::uint8_t>{8});
    EXPECT_FALSE(ReadElfSection(dir.File("a.out"), ".data"));
}

TEST(ElfSection, MissingFileOrNoElfFileHasNoSection) {
    ScratchDir dir;
    EXPECT_FALSE(ReadElfSection(dir.File("absent"), VersionSectionName));
    WriteFile(dir.File("text"), std::vector<std::uint8_t>(200, 'x'));
    EXPECT_FALSE(ReadElfSection(dir.File("text"), VersionSectionName));
    // A 32-bit or big-endian file is not one of ours.
    for (auto [at, value] : {std::pair{4, 1}, std::pair{5, 2}}) {
        auto image = TwoSections();
        image.Bytes[at] = static_cast<std::uint8_t>(value);
        WriteFile(dir.File("other"), image.Bytes);
        EXPECT_FALSE(ReadElfSection(dir.File("other"), VersionSectionName)) << at;
    }
}

// Every prefix of a valid file: the section is found only once its bytes and
// all headers are in the file; nothing is read past the end (the sanitizer
// build runs this too).
TEST(ElfSection, TruncatedFilesNeverReadPastTheirEnd) {
    ScratchDir dir;
    const auto image = TwoSections();
    for (std::size_t size = 0; size < image.Bytes.size(); ++size) {
        WriteFile(dir.File("cut"), std::vector<std::uint8_t>(image.Bytes.begin(), image.Bytes.begin() + size));
        EXPECT_FALSE(ReadElfSection(dir.File("cut"), VersionSectionName)) << size;
    }
}

TEST(ElfSection, DamagedOffsetsAndSizesAreRejected) {
    const auto good = TwoSections();
    const std::size_t table = good.SectionTableOffset;
    const std::size_t version = table + 2 * 64;  // header of .qelm_version
    const std::size_t names = table + 3 * 64;    // header of .shstrtab
    struct Damage {
        const char* what;
        std::size_t at;
        std::uint64_t value;
        int width;
    };
    const Damage damages[] = {
        {"table offset past the end", 0x28, 1u << 30, 8},
        {"table offset wrapping around", 0x28, ~std::uint64_t{0} - 8, 8},
        {"section count beyond the file", 0x3C, 0xFFFE, 2},
        {"header size too small", 0x3A, 8, 2},
        {"name table index out of range", 0x3E, 40, 2},
        {"name table offset wrapping around", names + 0x18, ~std::uint64_t{0}, 8},
        {"name table size past the end", names + 0x20, 1u << 20, 8},
        {"name offset past the name table", version + 0x00, 5000, 4},
        {"section offset past the end", version + 0x18, std::uint64_t{1} << 40, 8},
        {"section size wrapping around", version + 0x20, ~std::uint64_t{0}, 8},
        {"section size past the end", version + 0x20, good.Bytes.size(), 8},
        {"section without file bytes", version + 0x04, 8, 4},
    };
    ScratchDir dir;
    for (const auto& d : damages) {
        auto bytes = good.Bytes;
        PutLE(bytes, d.at, d.value, d.width);
        WriteFile(dir.File("bad"), bytes);
        EXPECT_FALSE(ReadElfSection(dir.File("bad"), VersionSectionName)) << d.what;
    }
}

// A name without its closing zero at the end of the name table does not match.
TEST(ElfSection, NameRunningOffTheNameTableDoesNotMatch) {
    auto image = MakeElf({{".qelm_version", Payload}});
    const std::size_t names = image.SectionTableOffset + 2 * 64;
    // Shorten the name table so that it ends inside ".qelm_version".
    PutLE(image.Bytes, names + 0x20, 5, 8);
    ScratchDir dir;
    WriteFile(dir.File("short"), image.Bytes);
    EXPECT_FALSE(ReadElfSection(dir.File("short"), VersionSectionName));
}

}  // namespace
}  // namespace qelm::version
