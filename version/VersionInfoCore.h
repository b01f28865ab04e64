#pragma once
// The lookups of the version-information component without the Qt object
// around it: TVersionInfo (the viewer's caption) and qelmdump --version
// share it.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "VersionFunctions.h"

namespace qelm::version {

// A failed load; the message is the one the user sees.
class VersionInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform functions a lookup goes through. The defaults are the real
// ones; tests put in wrappers that count the file reads.
struct VersionFunctions {
    std::function<std::uint32_t(const char*, std::uint32_t*)> GetFileVersionInfoSize = GetFileVersionInfoSizeA;
    std::function<bool(const char*, std::uint32_t, std::uint32_t, void*)> GetFileVersionInfo = GetFileVersionInfoA;
    std::function<bool(const void*, const char*, const void**, std::uint32_t*)> VerQueryValue = VerQueryValueA;
};

// Full path of the running executable (/proc/self/exe); empty when it
// cannot be read.
std::string RunningExecutablePath();

// Reads string values from the version block of one file. The block is read
// on the first lookup and kept until the file name is written or the object
// goes away, so any number of lookups read the file once.
//
// A block without "\VarFileInfo\Translation" (or with a list shorter than one
// language and code page pair) loads without error and leaves the
// translation key empty: every string value then reads as empty.
class VersionInfoCore {
public:
    explicit VersionInfoCore(std::string fileName = RunningExecutablePath(), VersionFunctions functions = {});

    // Path in the file system's own 8-bit encoding.
    const std::string& FileName() const { return FFileName; }
    // Discards the loaded block, also when the path is the one already set.
    void SetFileName(std::string fileName);

    std::string ProductName() { return StringValue("ProductName"); }
    std::string FileVersion() { return StringValue("FileVersion"); }
    // "PRODUCT vVERSION", the viewer's caption, in Windows-1251.
    std::string Caption() { return ProductName() + " v" + FileVersion(); }

    // Text (Windows-1251) of a value in the first translation's string
    // table; empty when the table lacks it. Throws VersionInfoError when
    // the block cannot be loaded.
    std::string StringValue(std::string_view name);
    // Loads, then looks `subBlock` up; on success *value addresses the value
    // inside the loaded block and *length, when given, is the length the
    // platform reports for it.
    bool QueryValue(std::string_view subBlock, const void** value, std::uint32_t* length = nullptr);
    // Loads the block unless it is loaded. Throws VersionInfoError with
    // "Error in detecting VersionInfo size!" when the file has no block (or
    // cannot be read) and "Error in detecting VersionInfo!" when reading it
    // fails; either way nothing stays loaded.
    void LoadInfo();
    void ReleaseBuffer() { FBuffer.reset(); }

    bool Loaded() const { return FBuffer != nullptr; }
    // The string table key of the loaded block's first translation
    // ("041904E3"); keeps its value after ReleaseBuffer.
    const std::string& Translation() const { return FTranslation; }

private:
    std::unique_ptr<std::uint8_t[]> FBuffer;
    std::uint32_t FBufferSize = 0;
    std::string FFileName;
    std::string FTranslation;
    VersionFunctions FFunctions;
};

}  // namespace qelm::version
