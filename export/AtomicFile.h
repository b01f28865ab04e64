#pragma once
// Every file the program writes appears whole or not at all. The bytes go
// into a temporary file beside the target (same folder, so the final rename
// cannot cross file systems); Commit() flushes it to the disk and renames it
// over the target. Until then the target keeps whatever it held before; a
// failure, an exception or SIGINT/SIGTERM removes the temporary file.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "LittleEndian.h"
#include "PageImage.h"

namespace qelm {

struct OutputOptions {
    // Replace an existing regular file at the target (the save dialogs have
    // asked already); otherwise an existing target is refused.
    bool Overwrite = true;
    // The database being read: a target that is this file, through any
    // path, hard link or symbolic link, is refused before anything is written.
    FileIdentity Database;
};

// Refuses a target that is the database, is not a regular file (a FIFO, a
// device, a folder), or exists while `Overwrite` is off. Throws the
// user-facing message; writes nothing.
void CheckOutputTarget(const std::string& path, const OutputOptions& options);

// The folder of `path`: "." for a bare name, "/" for a file at the root.
std::string FolderOf(const std::string& path);

// The process's file mode creation mask, learnt without setting it (a
// worker thread may ask): new files get 0666 without its bits.
mode_t FileModeMask();

// Writes all of `bytes` to `fd`, retrying short writes for the rest; a write
// that stores nothing (a full disk, a quota) or fails is an error that names
// `shownAs` with the system's reason.
void WriteFully(int fd, Bytes bytes, std::string_view shownAs);

// A temporary folder being filled: SIGINT, SIGTERM or SIGHUP removes it and
// the files in it (not folders within) until it is unregistered. Returns
// the registration (-1 when none could be made: the folder is then still
// removed on every other way out).
int RegisterTemporaryFolder(const std::string& path);
void UnregisterTemporary(int registration);

class AtomicFile {
public:
    // Checks the target and creates the temporary file.
    AtomicFile(std::string path, const OutputOptions& options);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Removes the temporary file unless Commit() succeeded.
    ~AtomicFile();

    const std::string& Path() const { return path_; }
    // Where a writer that opens files by name (a library) puts the bytes.
    const std::string& TempPath() const { return temp_; }
    int Fd() const { return fd_; }

    // Appends all of `bytes`; a short write that stores nothing, or an
    // error, throws "Cannot write file ...".
    void Write(Bytes bytes);
    void Write(std::string_view text) {
        Write(Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

    // Flushes the temporary file to the disk and closes it, keeping it
    // under its temporary name: a finished file that waits for Commit()
    // holds no descriptor. Nothing can be written after it.
    void Close();

    // Flushes the temporary file to the disk (unless Close() did) and
    // renames it to the target.
    void Commit();

private:
    std::string path_;
    std::string temp_;
    OutputOptions options_;
    int fd_ = -1;
    int slot_ = -1;  // the temporary's entry in the signal clean-up list
    bool committed_ = false;
};

}  // namespace qelm
