// Loading a database file into pages.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "Database.h"
#include "Fixtures.h"
#include "LittleEndian.h"
#include "PageImage.h"

namespace qelm {
namespace {

// Truncates or creates the file and writes the bytes unchanged. A fatal assertion inside a void
// helper ends only the helper, so the calling test goes on after a failed write.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

// Bytes that differ from page to page and within a page, so that a page cut
// at the wrong place or copied from the wrong page shows.
std::string PatternBytes(std::size_t size) {
    std::string s(size, '\0');
    // Byte i is (7·i + 13·(i / PageSize) + 1) mod 256, so byte 0 is 1 and byte 1 is 8. The second
    // term adds 13 for each whole page before i, so equal offsets in different pages tend to
    // differ.
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / PageSize * 13 + 1) & 0xFF);
    return s;
}

// Loads into a fresh list and returns the text of the runtime_error. A load that succeeds is
// recorded as a non-fatal failure and gives an empty string, so the caller's find checks fail as
// well. Exceptions of other types are not caught here.
std::string Message(const std::string& path) {
    PageList pages;
    try {
        LoadPages(pages, path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "LoadPages accepted " << path;
    return {};
}

// A load inside the bytes gives the stored value, the last whole one
// included; one that would leave them is refused, never read as a zero.
TEST(LittleEndianLoads, InsideGiveTheValueOutsideAreRefused) {
    // Six bytes read little-endian: 01 02 at offset 0 give 0x0201. Offset 4 holds the last whole
    // 16-bit value and offset 2 the last whole 32-bit one.
    const std::uint8_t raw[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF};
    const Bytes bytes(raw);
    EXPECT_EQ(LoadU16(bytes, 0), 0x0201u);
    EXPECT_EQ(LoadU16(bytes, 4), 0xFFFFu);
    EXPECT_EQ(LoadU32(bytes, 0), 0x04030201u);
    EXPECT_EQ(LoadU32(bytes, 2), 0xFFFF0403u);
    // The same two FF bytes as at offset 4 above, read as signed, give -1.
    EXPECT_EQ(LoadI16(bytes, 4), -1);
    struct Outside {
        std::size_t off, width;
    };
    // Offset 5 with width 2 needs byte 6, one past the end, and offset 3 with width 4 needs it
    // too. Offset 6 starts at the end. With the SIZE_MAX offsets, offset + width overflows size_t
    // (SIZE_MAX + 2 wraps to 1), so a bound built on that sum would let them through.
    for (const Outside o : {Outside{5, 2}, Outside{6, 2}, Outside{3, 4}, Outside{SIZE_MAX, 2}, Outside{SIZE_MAX - 1, 4}}) {
        SCOPED_TRACE(o.off);
        if (o.width == 2) {
            // Width 2 goes through LoadU16. Width 4 goes through both the unsigned and the signed
            // 32-bit loads.
            EXPECT_THROW(LoadU16(bytes, o.off), std::out_of_range);
        } else {
            EXPECT_THROW(LoadU32(bytes, o.off), std::out_of_range);
            EXPECT_THROW(LoadI32(bytes, o.off), std::out_of_range);
        }
    }
}

TEST(LoadPages, FilesShorterThanOnePageGiveNoPages) {
    test::ScratchDir dir;
    // Sizes 0, 1 and one byte short of a page are written to the same path in turn. Each run
    // rewrites the file.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, PageSize - 1}) {
        const std::string path = dir.File("short.00");
        WriteFile(path, PatternBytes(size));
        // The list starts with one page, so an empty result shows that the load replaced the old
        // pages rather than merely adding none.
        PageList pages = test::PagesOf(PatternBytes(PageSize));  // something to replace
        LoadPages(pages, path);
        EXPECT_TRUE(pages.empty()) << size << " bytes";
    }
}

TEST(LoadPages, CutsWholePagesAndIgnoresTheRemainder) {
    struct Case {
        std::size_t pages, remainder;
    };
    test::ScratchDir dir;
    // The remainders are 0, 1 and PageSize - 1 bytes. Any trailing partial page is dropped: 2
    // pages plus PageSize - 1 bytes still give 2 pages.
    for (const Case c : {Case{1, 0}, Case{3, 0}, Case{2, 1}, Case{2, PageSize - 1}}) {
        const std::string bytes = PatternBytes(c.pages * PageSize + c.remainder);
        const std::string path = dir.File("db.00");
        WriteFile(path, bytes);
        PageList pages;
        LoadPages(pages, path);
        ASSERT_EQ(pages.size(), c.pages) << c.pages << " pages + " << c.remainder;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // A page's Offset is its position in the file as a 32-bit signed value, page i
            // starting at i * PageSize.
            EXPECT_EQ(pages[i].Offset, static_cast<std::int32_t>(i * PageSize));
            // Compares the whole page with the file slice. Thanks to PatternBytes, a page cut one
            // byte off or taken from a neighbour shows.
            const std::string data(reinterpret_cast<const char*>(pages[i].Data.data()), PageSize);
            EXPECT_EQ(data, bytes.substr(i * PageSize, PageSize)) << "page " << i;
        }
    }
}

TEST(PageList, PagesOfAnObjectInFileOrder) {
    testdb::FileImage image;
    // The pages are added in file order, so object 5 sits at indices 0, 2 and 6, and 7 at 1 and 5.
    // -1 is treated as an ordinary id.
    for (const std::int32_t id : {5, 7, 5, -1, 9, 7, 5}) image.Add(id);
    const PageList pages = test::PagesOf(image.Bytes());
    const auto of = [&](std::int32_t id) {
        const std::span<const std::uint32_t> found = pages.PagesOf(id);
        return std::vector<std::uint32_t>(found.begin(), found.end());
    };
    EXPECT_EQ(of(5), (std::vector<std::uint32_t>{0, 2, 6}));
    EXPECT_EQ(of(7), (std::vector<std::uint32_t>{1, 5}));
    EXPECT_EQ(of(-1), (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(of(9), (std::vector<std::uint32_t>{4}));
    // An id with no pages gives an empty span, whether it falls between the present ids (6) or
    // above all of them (10).
    EXPECT_EQ(of(6), (std::vector<std::uint32_t>{}));
    EXPECT_EQ(of(10), (std::vector<std::uint32_t>{}));
    EXPECT_TRUE(PageList().PagesOf(5).empty());
}

TEST(LoadPages, PagesShareTheOneFileBuffer) {
    // The file's bytes are held once: every page is a view into one buffer.
    test::ScratchDir dir;
    WriteFile(dir.File("db.00"), PatternBytes(3 * PageSize));
    PageList pages;
    LoadPages(pages, dir.File("db.00"));
    ASSERT_EQ(pages.size(), 3u);
    // Page 1 starts exactly PageSize bytes after page 0, so the pages are contiguous views of one
    // block rather than separate copies.
    EXPECT_EQ(pages[1].Data.data(), pages[0].Data.data() + PageSize);
    EXPECT_EQ(pages[2].Data.data(), pages[0].Data.data() + 2 * PageSize);
}

TEST(LoadPages, HeaderFieldsAreTakenAsStored) {
    testdb::FileImage image;
    image.Add(1056, 0, 0, 0);
    // Extreme values for kind, count and address in turn. 0x8000 cast to int16 is -32768, and the
    // count is the largest uint32.
    image.Add(-5, static_cast<std::int16_t>(0x8000), 0xFFFFFFFFu, -8192);
    image.Add(0, -1, 7, 0x7FFFFFFF);
    test::ScratchDir dir;
    image.Save(dir.File("db.00"));
    const std::string bytes = image.Bytes();
    // The object id of the first page occupies file bytes 28 to 31, little-endian.
    ASSERT_EQ(std::string("\x20\x04\x00\x00", 4), bytes.substr(28, 4));  // what 1056 looks like in the file

    PageList pages;
    LoadPages(pages, dir.File("db.00"));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].ObjectId, 1056);
    EXPECT_EQ(pages[1].ObjectId, -5);
    // Every header field comes back unchanged: the sign is kept for the 16-bit kind and the 32-bit
    // address, and the count keeps its full unsigned range.
    EXPECT_EQ(pages[1].PageKind(), -32768);
    EXPECT_EQ(pages[1].RecordCount(), 0xFFFFFFFFu);
    EXPECT_EQ(pages[1].PageAddress(), -8192);
    EXPECT_EQ(pages[2].ObjectId, 0);
    EXPECT_EQ(pages[2].PageKind(), -1);
    EXPECT_EQ(pages[2].RecordCount(), 7u);
    EXPECT_EQ(pages[2].PageAddress(), 0x7FFFFFFF);
}

TEST(LoadPages, AnotherFileReplacesEveryPage) {
    test::ScratchDir dir;
    testdb::FileImage first, second;
    for (int i = 0; i < 3; ++i) first.Add(10 + i);
    second.Add(99);
    first.Save(dir.File("first.00"));
    second.Save(dir.File("second.00"));
    PageList pages;
    LoadPages(pages, dir.File("first.00"));
    // A second load into the same list replaces the pages rather than appending: 3 pages become 1.
    LoadPages(pages, dir.File("second.00"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].ObjectId, 99);
    // The list grows back from 1 page to 3, which shows that replacement works in both directions.
    LoadPages(pages, dir.File("first.00"));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].ObjectId, 12);
}

// A failing load must throw with the path in its message and leave the earlier pages untouched.
// This is checked both for a path that does not exist and for a directory.
TEST(LoadPages, FailuresNameTheFileAndKeepThePreviousPages) {
    test::ScratchDir dir;
    const std::string good = dir.File("good.00");
    WriteFile(good, PatternBytes(2 * PageSize));
    const std::string missing = dir.File("missing.00");
    const std::string folder = dir.File("folder.00");
    std::filesystem::create_directory(folder);

    for (const std::string& bad : {missing, folder}) {
        PageList pages;
        LoadPages(pages, good);
        // Kept to show that after the failure the pages still point into the same buffer, so it
        // was neither freed nor reloaded.
        const std::uint8_t* before = pages[0].Data.data();
        try {
            LoadPages(pages, bad);
            ADD_FAILURE() << "LoadPages accepted " << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
        ASSERT_EQ(pages.size(), 2u) << bad;
        EXPECT_EQ(pages[0].Data.data(), before);
        // Reads a byte of the old page 1 and compares it with the pattern byte at offset PageSize,
        // so the retained view still holds the first file's contents.
        EXPECT_EQ(pages[1].Data[0], static_cast<std::uint8_t>(PatternBytes(2 * PageSize)[PageSize]));
    }
    // Each message must also name the kind of failure, not just the path.
    EXPECT_NE(Message(missing).find("No such file"), std::string::npos) << Message(missing);
    EXPECT_NE(Message(folder).find("directory"), std::string::npos) << Message(folder);
}

TEST(LoadPages, FilesOf2GiBOrMoreAreRefusedWithTheirSize) {
    test::ScratchDir dir;
    const std::string big = dir.File("big.00");
    // 0x80000000 is the first size that no longer fits the int32 page offset. 0x100000001 exceeds
    // 32 bits, and a size truncated to 32 bits would read as 1.
    for (const off_t size : {off_t{0x80000000LL}, off_t{0x100000001LL}}) {
        {
            const int fd = ::open(big.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            const int rc = ::ftruncate(fd, size);  // sparse: nothing is written
            ::close(fd);
            ASSERT_EQ(rc, 0);
        }
        WriteFile(dir.File("good.00"), PatternBytes(PageSize));
        PageList pages;
        LoadPages(pages, dir.File("good.00"));
        try {
            LoadPages(pages, big);
            ADD_FAILURE() << "a file of " << size << " bytes was accepted";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(big), std::string::npos) << what;
            // The refusal must give the size in decimal, as std::to_string formats it.
            EXPECT_NE(what.find(std::to_string(size)), std::string::npos) << what;
        }
        // good.00 was loaded just before, and its single page survives the refused load.
        EXPECT_EQ(pages.size(), 1u);
    }
}

TEST(LoadPages, AShortReadIsAnError) {
    // Kernel attribute files claim a size of a whole memory page but hold a
    // few bytes: the read ends before the size the file gave.
    const std::string path = "/sys/devices/system/cpu/online";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) GTEST_SKIP() << path << " is not there";
    std::ifstream f(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The test runs only where the file exists and really reads back shorter than stat reports.
    if (static_cast<off_t>(content.size()) >= st.st_size) GTEST_SKIP() << path << " reads whole";

    // Preloaded with one page, so the throwing load below can also be checked for leaving the list
    // as it was.
    PageList pages = test::PagesOf(PatternBytes(PageSize));
    const std::string what = Message(path);
    EXPECT_NE(what.find(path), std::string::npos) << what;
    EXPECT_NE(what.find(std::to_string(st.st_size)), std::string::npos) << what;
    // The message must carry the size that stat gave, which the read never reached.
    EXPECT_THROW(LoadPages(pages, path), std::runtime_error);
    EXPECT_EQ(pages.size(), 1u);
}

TEST(LoadPages, ReadOnlyFileAndFileOpenForWritingLoad) {
    test::ScratchDir dir;
    const std::string path = dir.File("db.00");
    WriteFile(path, PatternBytes(2 * PageSize));
    // Read permission alone must be enough to load the file.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    PageList pages;
    LoadPages(pages, path);
    EXPECT_EQ(pages.size(), 2u);

    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // The file is held open for writing while the load runs. The descriptor is closed only after
    // the load has finished.
    const int writer = ::open(path.c_str(), O_WRONLY);  // another program holds it open for writing
    ASSERT_GE(writer, 0);
    PageList again;
    LoadPages(again, path);
    ::close(writer);
    EXPECT_EQ(again.size(), 2u);
}

TEST(OpenDatabase, AFailedOpenKeepsTheWholePreviousDatabase) {
    testdb::DatabaseBuilder b;
    auto& t = b.AddTable("phones", 40, {{"id", testdb::Int, 4}});
    // One record: the int 7 followed by 12 zero bytes.
    b.AddRecord(t, testdb::Record().Int(7).Raw(std::string(12, '\0')));
    test::ScratchDir dir;
    b.Build().Save(dir.File("db.00"));

    Database db;
    std::vector<std::string> reported;
    // The callback receives each table's name as it is read: the two catalog tables first, then
    // the user table.
    OpenDatabase(db, dir.File("db.00"), [&](const std::string& name, bool) { reported.push_back(name); });
    EXPECT_EQ(reported, (std::vector<std::string>{"systables", "sysfields", "phones"}));
    const std::size_t pages = db.Pages.size();
    // Opening a missing file must throw before the earlier database is touched.
    EXPECT_THROW(OpenDatabase(db, dir.File("gone.00"), [&](const std::string& name, bool) { reported.push_back(name); }),
                 std::runtime_error);
    EXPECT_EQ(db.Pages.size(), pages);
    EXPECT_EQ(db.TableMap.size(), 3u);
    ASSERT_EQ(db.Tables.size(), 3u);
    EXPECT_EQ(db.TableRows.size(), 3u);
    EXPECT_EQ(db.Tables[2].Name(), "phones");
    // The failed open never called the callback, because no names were added.
    EXPECT_EQ(reported.size(), 3u);
}

}  // namespace
}  // namespace qelm

namespace qelm {
namespace {

// Only regular files are read from a path: anything else is refused at once,
// a FIFO with no writer included (a blocking open would wait for ever).
TEST(LoadPages, RefusesWhatIsNotARegularFile) {
    test::ScratchDir dir;
    const std::string fifo = dir.File("pipe.00");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO that no program writes to, and a character device. Both must be refused with the path
    // in double quotes.
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
        const std::string message = Message(path);
        EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
        EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
    }
}

// "-" is standard input, read until its end whether it is a pipe or a file;
// only a file gives the pages an identity that outputs are checked against.
TEST(LoadPages, DashReadsStandardInputToItsEnd) {
    test::ScratchDir dir;
    const std::string bytes = PatternBytes(3 * PageSize + 5);
    const std::string file = dir.File("db.00");
    WriteFile(file, bytes);
    // Standard input is saved so that each case can restore it. Without this, later tests would
    // read from the file or the pipe.
    const int savedStdin = ::dup(STDIN_FILENO);
    ASSERT_GE(savedStdin, 0);
    struct Case {
        const char* name;
        bool viaPipe;
    };
    // The same bytes arrive once through a pipe and once from a regular file. In both cases the
    // five bytes after the third page are dropped.
    for (const Case c : {Case{"pipe", true}, Case{"file", false}}) {
        int source;
        int fds[2] = {-1, -1};
        if (c.viaPipe) {
            // More than a pipe's buffer: the writer must run beside the reader.
            ASSERT_EQ(::pipe(fds), 0);
            source = fds[0];
        } else {
            source = ::open(file.c_str(), O_RDONLY);
        }
        ASSERT_GE(source, 0);
        // Standard input now refers to the source, so the original descriptor can be closed. In
        // the pipe case, closing it leaves only the read end held by standard input.
        ASSERT_EQ(::dup2(source, STDIN_FILENO), STDIN_FILENO);
        ::close(source);
        // A jthread joins in its destructor, so an ASSERT that returns early does not leave the
        // writer running.
        std::jthread writer;  // joined on every way out
        if (c.viaPipe) {
            writer = std::jthread([&, fd = fds[1]] {
                // The loop retries after partial writes and stops on an error. Closing the write
                // end afterwards is what gives the reader its end of input.
                for (std::size_t done = 0; done < bytes.size();) {
                    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                    if (n <= 0) break;
                    done += static_cast<std::size_t>(n);
                }
                ::close(fd);
            });
        }
        PageList pages;
        LoadPages(pages, std::string(StandardInputPath));
        // The writer is joined before standard input is restored, while the pipe's read end is
        // still standard input.
        if (writer.joinable()) writer.join();
        ASSERT_EQ(::dup2(savedStdin, STDIN_FILENO), STDIN_FILENO);
        ASSERT_EQ(pages.size(), 3u) << c.name;
        EXPECT_EQ(pages[2].Data[7], static_cast<std::uint8_t>(bytes[2 * PageSize + 7])) << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // A regular file on standard input matches the file's device and inode. A pipe matches
        // neither, so Same must be false for it.
        EXPECT_EQ(pages.Source().Same(st.st_dev, st.st_ino), !c.viaPipe) << c.name;
    }
    ::close(savedStdin);
}

}  // namespace
}  // namespace qelm
