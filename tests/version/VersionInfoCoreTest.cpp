// Loading and lookups of the version-information component, over this test
// executable's own block and over small ELF files holding variant blocks.
#include "VersionInfoCore.h"

#include <gtest/gtest.h>

#include "ElfImage.h"
#include "VersionBlock.h"

namespace qelm::version {
namespace {

using test::MakeElf;
using test::ScratchDir;
using test::WriteFile;

// ProductName is looked up in its own statement, so it always runs before FileVersion.
std::string Caption(VersionInfoCore& info) {
    const std::string productName = info.ProductName();
    return productName + " v" + info.FileVersion();
}

// Version functions that count the file reads (size queries and fills).
struct CountingFunctions {
    int sizeReads = 0;
    int fills = 0;
    // With failFill set, the fill wrapper still counts the call but skips the real read and
    // reports failure.
    bool failFill = false;

    VersionFunctions Functions() {
        VersionFunctions f;
        // The lambdas capture `this`, so the counter must outlive any VersionInfoCore that holds
        // these functions.
        f.GetFileVersionInfoSize = [this](const char* name, std::uint32_t* handle) {
            ++sizeReads;
            return GetFileVersionInfoSizeA(name, handle);
        };
        f.GetFileVersionInfo = [this](const char* name, std::uint32_t handle, std::uint32_t size, void* data) {
            ++fills;
            return !failFill && GetFileVersionInfoA(name, handle, size, data);
        };
        return f;
    }
};

// Rewrites the same path on every call with the same name, and returns that path.
std::string WriteElfWithBlock(const ScratchDir& dir, const std::string& name, const VersionResource& r) {
    WriteFile(dir.File(name), MakeElf({{".qelm_version", BuildVersionBlock(r)}}).Bytes);
    return dir.File(name);
}

// Relies on this test executable carrying a block with these values.
TEST(VersionInfoCore, CaptionFromThisExecutablesBlock) {
    VersionInfoCore info;
    EXPECT_EQ(info.FileName(), RunningExecutablePath());
    EXPECT_FALSE(info.Loaded());  // the constructor reads nothing
    EXPECT_EQ(Caption(info), "qelm_data.00 Viewer v1.0.1.6");
    EXPECT_EQ(info.Translation(), "041904E3");
}

// The key is the first pair, each half zero-padded to 4 upper-case digits.
TEST(VersionInfoCore, TranslationKeyFromTheFirstPair) {
    ScratchDir dir;
    struct Case {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
        std::string key;
    };
    // The second case shows that only the first pair counts; the third shows that lower-case input
    // comes back upper-case.
    const Case cases[] = {
        {{{0x0419, 0x04E3}}, "041904E3"},
        {{{0x0009, 0x00AB}, {0x0419, 0x04E3}}, "000900AB"},
        {{{0xFFFF, 0xbeef}}, "FFFFBEEF"},
    };
    for (const auto& c : cases) {
        VersionResource r = ProgramVersionResource();
        r.Translations = c.pairs;
        // Each case builds a new object on the rewritten file, and LoadInfo is called explicitly
        // before Translation.
        VersionInfoCore info(WriteElfWithBlock(dir, "t", r));
        info.LoadInfo();
        EXPECT_EQ(info.Translation(), c.key);
    }
}

TEST(VersionInfoCore, CaptionOfVariantBlocks) {
    ScratchDir dir;
    // Returns the program's resource with the named strings removed.
    auto without = [](std::initializer_list<std::string> names) {
        VersionResource r = ProgramVersionResource();
        std::erase_if(r.Strings, [&](const auto& s) { return std::find(names.begin(), names.end(), s.first) != names.end(); });
        return r;
    };
    VersionResource otherTable = ProgramVersionResource();
    otherTable.TableKey = "040904E4";  // strings under a key the translation does not name
    VersionResource noTranslation = ProgramVersionResource();
    noTranslation.Translations.clear();
    struct Case {
        const char* what;
        VersionResource resource;
        std::string caption;
    };
    const Case cases[] = {
        {"whole block", ProgramVersionResource(), "qelm_data.00 Viewer v1.0.1.6"},
        {"no ProductName", without({"ProductName"}), " v1.0.1.6"},
        {"no ProductName, no FileVersion", without({"ProductName", "FileVersion"}), " v"},
        {"no FileVersion: not ProductVersion instead", without({"FileVersion"}), "qelm_data.00 Viewer v"},
        {"string table of another translation", otherTable, " v"},
        {"no translation list", noTranslation, " v"},
    };
    for (const auto& c : cases) {
        VersionInfoCore info(WriteElfWithBlock(dir, "variant", c.resource));
        EXPECT_EQ(Caption(info), c.caption) << c.what;
    }
}

// One size read and one fill for two lookups shows that the first lookup loads the block and the
// second reuses it.
TEST(VersionInfoCore, TwoLookupsReadTheFileOnce) {
    CountingFunctions counter;
    VersionInfoCore info(RunningExecutablePath(), counter.Functions());
    EXPECT_EQ(info.ProductName(), "qelm_data.00 Viewer");
    EXPECT_EQ(info.FileVersion(), "1.0.1.6");
    EXPECT_EQ(counter.sizeReads, 1);
    EXPECT_EQ(counter.fills, 1);
}

TEST(VersionInfoCore, WritingTheSameFileNameReadsTheFileAgain) {
    ScratchDir dir;
    const std::string path = WriteElfWithBlock(dir, "v", ProgramVersionResource());
    CountingFunctions counter;
    VersionInfoCore info(path, counter.Functions());
    EXPECT_EQ(info.ProductName(), "qelm_data.00 Viewer");
    // The file changes on disk; only writing the file name makes it count.
    VersionResource changed = ProgramVersionResource();
    changed.Strings = {{"ProductName", "Other"}};
    WriteElfWithBlock(dir, "v", changed);
    // The old value is still returned because the cached block is used and the file is not read
    // again.
    EXPECT_EQ(info.ProductName(), "qelm_data.00 Viewer");
    // Setting the same path still drops the loaded block.
    info.SetFileName(path);
    EXPECT_FALSE(info.Loaded());
    EXPECT_EQ(info.ProductName(), "Other");
    // Two of each, one per load.
    EXPECT_EQ(counter.sizeReads, 2);
    EXPECT_EQ(counter.fills, 2);
}

TEST(VersionInfoCore, FileWithoutBlockFailsWithTheSizeMessage) {
    ScratchDir dir;
    WriteFile(dir.File("plain"), MakeElf({{".text", {0xC3}}}).Bytes);
    // A file without the section, a missing file and an empty name all fail at the size query,
    // before any fill.
    for (const std::string& path : {dir.File("plain"), dir.File("absent"), std::string()}) {
        VersionInfoCore info(path);
        try {
            info.ProductName();
            ADD_FAILURE() << "no failure for " << path;
        } catch (const VersionInfoError& e) {
            EXPECT_STREQ(e.what(), "Error in detecting VersionInfo size!") << path;
        }
        EXPECT_FALSE(info.Loaded());
    }
}

// A failing fill leaves nothing loaded, so the next lookup starts a full load again.
TEST(VersionInfoCore, FailedReadReleasesTheBlockAndTheNextLookupTriesAgain) {
    CountingFunctions counter;
    counter.failFill = true;
    VersionInfoCore info(RunningExecutablePath(), counter.Functions());
    try {
        info.FileVersion();
        ADD_FAILURE() << "no failure";
    } catch (const VersionInfoError& e) {
        EXPECT_STREQ(e.what(), "Error in detecting VersionInfo!");
    }
    EXPECT_FALSE(info.Loaded());
    counter.failFill = false;
    EXPECT_EQ(info.FileVersion(), "1.0.1.6");
    // One failed fill and one successful fill.
    EXPECT_EQ(counter.fills, 2);
}

}  // namespace
}  // namespace qelm::version
