#pragma once
// The folder the csv and json exports fill, one file per table. The folder
// is made when it is not there; each file goes into it whole (temporary
// name, then rename). An export that fails takes back what it put there:
// the files it added and the folder when it made it, so a failed run leaves
// the folder as it found it (a file it replaced under --overwrite stays,
// whole, in its new form).
#include <string>
#include <vector>

#include "AtomicFile.h"

namespace qelm {

class OutputFolder {
public:
    // Refuses a path that is the database or names something other than a
    // folder; makes the folder when it does not exist.
    OutputFolder(std::string path, const OutputOptions& options);
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    // Unless Keep() was called: removes the files added and the folder made.
    ~OutputFolder();

    std::string PathOf(const std::string& name) const;
    // Refuses a file the export would write at `name` (it exists and may not
    // be replaced, it is the database, it is no regular file).
    void Check(const std::string& name) const;
    // The file at `path` has been put into place; `existed`: it replaced one.
    void Placed(const std::string& path, bool existed);
    void Keep() { kept_ = true; }

    const OutputOptions& Options() const { return options_; }

private:
    std::string path_;
    OutputOptions options_;
    bool made_ = false;
    bool kept_ = false;
    std::vector<std::string> added_;
};

}  // namespace qelm
