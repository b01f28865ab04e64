// The block's layout and the lookups of the version functions over it.
#include "VersionBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LittleEndian.h"
#include "VersionFunctions.h"

namespace qelm::version {
namespace {

struct Filled {
    std::vector<std::uint8_t> Buffer;

    explicit Filled(const std::vector<std::uint8_t>& block) : Buffer(VersionBufferSize(block)) {
        EXPECT_TRUE(FillVersionBuffer(block, Buffer));
    }
    bool Query(const char* path, const void** value, std::uint32_t* len) const {
        return VerQueryValueA(Buffer.data(), path, value, len);
    }
    std::string Text(const char* path) const {
        const void* value = nullptr;
        std::uint32_t len = 0;
        if (!Query(path, &value, &len)) return "<absent>";
        return static_cast<const char*>(value);
    }
};

TEST(VersionBlock, RootNodeAndFixedPart) {
    const auto block = BuildVersionBlock(ProgramVersionResource());
    const Bytes b(block);
    EXPECT_EQ(LoadU16(b, 0), block.size());  // the last node ends the block
    EXPECT_EQ(LoadU16(b, 2), 52);            // VS_FIXEDFILEINFO
    EXPECT_EQ(LoadU16(b, 4), 0);
    // "VS_VERSION_INFO" and its zero take 32 bytes from offset 6; the fixed
    // part starts at the next 32-bit boundary.
    const std::u16string key = u"VS_VERSION_INFO";
    for (std::size_t i = 0; i < key.size(); ++i) EXPECT_EQ(LoadU16(b, 6 + 2 * i), key[i]);
    const std::uint32_t fixed[] = {0xFEEF04BD, 0x00010000, 0x00010000, 0x00010006, 0x00010000, 0x00010006, 0x3F,
                                   0,          0x4,        0x1,        0,          0,          0};
    for (std::size_t i = 0; i < std::size(fixed); ++i) EXPECT_EQ(LoadU32(b, 40 + 4 * i), fixed[i]) << i;

    Filled f(block);
    const void* value = nullptr;
    std::uint32_t len = 0;
    ASSERT_TRUE(f.Query("\\", &value, &len));
    EXPECT_EQ(len, 52u);
    EXPECT_EQ(static_cast<const std::uint8_t*>(value), f.Buffer.data() + 40);
}

TEST(VersionBlock, TranslationIsOneRussianCyrillicPair) {
    Filled f(BuildVersionBlock(ProgramVersionResource()));
    const void* value = nullptr;
    std::uint32_t len = 0;
    ASSERT_TRUE(f.Query("\\VarFileInfo\\Translation", &value, &len));
    ASSERT_EQ(len, 4u);
    const Bytes pair(static_cast<const std::uint8_t*>(value), 4);
    EXPECT_EQ(LoadU16(pair, 0), 0x0419);
    EXPECT_EQ(LoadU16(pair, 2), 0x04E3);
}

TEST(VersionBlock, StringTableValuesInStoredOrder) {
    const auto block = BuildVersionBlock(ProgramVersionResource());
    // The names appear in the block in this order, each once.
    const char* order[] = {"CompanyName",    "FileDescription", "FileVersion", "InternalName",   "LegalCopyright",
                           "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"};
    std::size_t last = 0;
    for (const char* name : order) {
        std::vector<std::uint8_t> wide;
        for (const char* c = name; *c; ++c) wide.insert(wide.end(), {static_cast<std::uint8_t>(*c), 0});
        wide.insert(wide.end(), {0, 0});
        const auto at = std::search(block.begin(), block.end(), wide.begin(), wide.end());
        ASSERT_NE(at, block.end()) << name;
        EXPECT_GT(std::size_t(at - block.begin()), last) << name;
        last = std::size_t(at - block.begin());
    }

    Filled f(block);
    struct Case {
        const char* path;
        std::string text;
    };
    const Case cases[] = {
        {"\\StringFileInfo\\041904E3\\ProductName", "qelm_data.00 Viewer"},
        {"\\StringFileInfo\\041904E3\\FileVersion", "1.0.1.6"},
        {"\\StringFileInfo\\041904E3\\ProductVersion", "1.0.0.0"},
        {"\\StringFileInfo\\041904E3\\CompanyName", ""},
        {"\\StringFileInfo\\041904E3\\Comments", ""},
        {"\\stringfileinfo\\041904e3\\productname", "qelm_data.00 Viewer"},  // keys ignore ASCII case
        {"\\StringFileInfo\\041904E3\\Product", "<absent>"},
        {"\\StringFileInfo\\040904E4\\ProductName", "<absent>"},
        {"\\StringFileInfo\\ProductName", "<absent>"},
    };
    for (const auto& c : cases) EXPECT_EQ(f.Text(c.path), c.text) << c.path;
}

// Text values come back in the ANSI code page, with '?' where it has no
// character; the UTF-16 block is left as it is.
TEST(VersionBlock, TextValuesAnswerAnAnsiCopy) {
    VersionResource r = ProgramVersionResource();
    r.Strings = {{"ProductName", "\xCF\xF0\xEE\xF1\xEC\xEE\xF2\xF0"}, {"Comments", "x"}};  // "Просмотр"
    const auto block = BuildVersionBlock(r);
    Filled f(block);
    EXPECT_EQ(f.Text("\\StringFileInfo\\041904E3\\ProductName"), "\xCF\xF0\xEE\xF1\xEC\xEE\xF2\xF0");
    const void* value = nullptr;
    std::uint32_t len = 0;
    ASSERT_TRUE(f.Query("\\StringFileInfo\\041904E3\\ProductName", &value, &len));
    EXPECT_EQ(len, 9u);  // characters with the terminating zero
    EXPECT_TRUE(std::equal(block.begin(), block.end(), f.Buffer.begin()));
}

TEST(VersionBlock, FillNeedsTheWholeReportedSize) {
    const auto block = BuildVersionBlock(ProgramVersionResource());
    const std::uint32_t size = VersionBufferSize(block);
    EXPECT_EQ(size, 2 * ((block.size() + 3) / 4 * 4));
    std::vector<std::uint8_t> small(size - 1);
    EXPECT_FALSE(FillVersionBuffer(block, small));
    // A block whose first word is no plausible length has no size.
    EXPECT_EQ(VersionBufferSize(std::vector<std::uint8_t>{4, 0, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(VersionBufferSize(std::vector<std::uint8_t>{0xFF, 0, 0, 0, 0, 0}), 0u);
    // Nor has one too short to hold that word, or a node's header.
    for (const std::vector<std::uint8_t>& shorter : {std::vector<std::uint8_t>{}, {6}, {6, 0, 0}}) {
        EXPECT_EQ(VersionBufferSize(shorter), 0u) << shorter.size();
        std::vector<std::uint8_t> buffer(64);
        EXPECT_FALSE(FillVersionBuffer(shorter, buffer)) << shorter.size();
    }
}

// Each byte of the block set to a few damaging values: filling and looking up
// every path stays inside the buffer (the sanitizer build checks), and every
// value found lies inside it.
TEST(VersionBlock, DamagedBlocksStayInsideTheBuffer) {
    const auto good = BuildVersionBlock(ProgramVersionResource());
    const char* paths[] = {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\041904E3\\ProductName",
                           "\\StringFileInfo\\041904E3\\Comments", "\\StringFileInfo\\041904E3",
                           "\\StringFileInfo"};
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (std::uint8_t v : {0x00, 0x01, 0x7F, 0xFF}) {
            auto block = good;
            block[at] = v;
            const std::uint32_t size = VersionBufferSize(block);
            if (size == 0) continue;
            std::vector<std::uint8_t> buffer(size);
            ASSERT_TRUE(FillVersionBuffer(block, buffer));
            for (const char* path : paths) {
                const void* value = nullptr;
                std::uint32_t len = 0;
                if (!VerQueryValueA(buffer.data(), path, &value, &len)) continue;
                const auto* p = static_cast<const std::uint8_t*>(value);
                if (len == 0) continue;
                ASSERT_GE(p, buffer.data()) << at << ' ' << path;
                ASSERT_LE(p + len, buffer.data() + buffer.size()) << at << ' ' << path;
            }
        }
    }
}

}  // namespace
}  // namespace qelm::version
