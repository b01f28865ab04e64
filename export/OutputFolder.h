#pragma once
// The folder the csv and json exports fill, one file per table. Each file
// goes into it whole (temporary name, then rename), and the folder itself
// is whole too:
// - a folder that is not there is made, and removed again when the export
//   fails;
// - an existing folder without --overwrite takes the new files beside what
//   it holds (each refused when it exists); a failed export takes back the
//   files it added;
// - an existing folder with --overwrite is replaced as a whole: the new
//   export is built in a temporary folder beside it (".NAME.XXXXXX") and
//   exchanged with it only when complete, then the old one is removed. An
//   export that fails, is cancelled or is ended by SIGINT/SIGTERM leaves the
//   old folder as it was, never a mix of two exports. So that nothing but an
//   earlier export can be lost, such a folder may hold only regular files
//   with the format's extension; any other entry refuses the export.
#include <string>
#include <vector>

#include "AtomicFile.h"

namespace qelm {

class OutputFolder {
public:
    // Refuses a path that is the database or names something other than a
    // folder; makes the folder (or the one that will replace it). `extension`
    // with its dot: the files an earlier export of the format wrote.
    OutputFolder(std::string path, const OutputOptions& options, const std::string& extension);
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    // Unless Keep() was called: removes the files added and the folder made.
    ~OutputFolder();

    // Where the export writes the file `name` now (in the temporary folder
    // while one is built).
    std::string PathOf(const std::string& name) const;
    // Where the file `name` is once the export is kept.
    std::string FinalPathOf(const std::string& name) const;
    // Refuses a file the export would write at `name` (it exists and may not
    // be replaced, it is the database, it is no regular file).
    void Check(const std::string& name) const;
    // The file at `path` has been put into place; `existed`: it replaced one.
    void Placed(const std::string& path, bool existed);
    // Every file is written: they stay (the folder built beside the old one
    // takes its place, and the old one is removed).
    void Keep();

    const OutputOptions& Options() const { return options_; }

private:
    static std::string Join(const std::string& folder, const std::string& name);
    // Checks that the existing folder holds only an earlier export.
    void CheckReplaceable() const;

    std::string target_;     // the folder as the user named it
    std::string path_;       // where the files go: target_, or the folder built beside it
    std::string extension_;
    OutputOptions options_;
    bool made_ = false;      // path_ was made by this export
    bool replacing_ = false; // path_ is built beside target_ and replaces it when kept
    bool kept_ = false;
    int registration_ = -1;  // of path_ for the signal clean-up, while replacing
    std::vector<std::string> added_;
};

}  // namespace qelm
