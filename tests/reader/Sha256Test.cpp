// SHA-256 against the standard's test vectors, fed whole and in pieces, and
// the hash the loader computes while it reads a file.
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "PageImage.h"
#include "ScratchDir.h"
#include "Sha256.h"

namespace qelm {
namespace {

std::span<const std::uint8_t> BytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct Vector {
    std::string message;
    const char* digest;
};

TEST(Sha256, KnownVectorsWholeAndInPieces) {
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) {
        Sha256 whole;
        whole.Update(BytesOf(v.message));
        EXPECT_EQ(HexDigest(whole.Finish()), v.digest) << v.message.size();
        // Pieces of uneven sizes, across the 64-byte blocks; then the same
        // object again, which starts afresh after Finish.
        for (int round = 0; round < 2; ++round) {
            for (std::size_t at = 0, step = 1; at < v.message.size(); at += step, step = step * 3 + 1)
                whole.Update(BytesOf(std::string_view(v.message).substr(at, step)));
            EXPECT_EQ(HexDigest(whole.Finish()), v.digest) << v.message.size();
        }
    }
}

TEST(Sha256, LoadingAFileHashesEveryByteReadAndKeepsItsTime) {
    testsupport::ScratchDir dir;
    // Several of the loader's read blocks and a partial page at the end: the
    // hash covers the bytes no page holds as well.
    std::string bytes((3u << 20) + PageSize + 5, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    const std::string path = dir.File("db.00");
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Sha256 expected;
    expected.Update(BytesOf(bytes));

    PageList pages;
    LoadPages(pages, path);
    EXPECT_EQ(pages.Facts().Digest, expected.Finish());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(pages.Facts().HasModified);
    EXPECT_EQ(pages.Facts().ModifiedSeconds, st.st_mtim.tv_sec);
    EXPECT_EQ(pages.Facts().ModifiedNanoseconds, st.st_mtim.tv_nsec);
    EXPECT_EQ(pages.FileSize(), bytes.size());
}

}  // namespace
}  // namespace qelm
