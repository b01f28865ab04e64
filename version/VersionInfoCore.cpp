#include "VersionInfoCore.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qelm::version {

std::string RunningExecutablePath() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

VersionInfoCore::VersionInfoCore(std::string fileName, VersionFunctions functions)
    : FFileName(std::move(fileName)), FFunctions(std::move(functions)) {}

void VersionInfoCore::SetFileName(std::string fileName) {
    ReleaseBuffer();
    FFileName = std::move(fileName);
}

void VersionInfoCore::LoadInfo() {
    if (FBuffer) return;
    std::uint32_t handle = 0;
    const std::uint32_t size = FFunctions.GetFileVersionInfoSize(FFileName.c_str(), &handle);
    if (size == 0) throw VersionInfoError("Error in detecting VersionInfo size!");
    // Stored before it is filled: the translation lookup below goes through
    // QueryValue, which loads first and must find the block loaded.
    FBuffer = std::make_unique<std::uint8_t[]>(size);
    FBufferSize = size;
    try {
        if (!FFunctions.GetFileVersionInfo(FFileName.c_str(), 0, size, FBuffer.get()))
            throw VersionInfoError("Error in detecting VersionInfo!");
    } catch (...) {
        ReleaseBuffer();
        throw;
    }
    const void* translation = nullptr;
    std::uint32_t length = 0;
    // The list's length is checked before its first pair is read.
    if (QueryValue("\\VarFileInfo\\Translation", &translation, &length) && length >= 4) {
        const auto* words = static_cast<const std::uint8_t*>(translation);
        const unsigned language = words[0] | words[1] << 8;
        const unsigned codePage = words[2] | words[3] << 8;
        char key[9];
        std::snprintf(key, sizeof key, "%.4X%.4X", language, codePage);
        FTranslation = key;
    } else {
        FTranslation.clear();
    }
}

bool VersionInfoCore::QueryValue(std::string_view subBlock, const void** value, std::uint32_t* length) {
    LoadInfo();
    return FFunctions.VerQueryValue(FBuffer.get(), std::string(subBlock).c_str(), value, length);
}

std::string VersionInfoCore::StringValue(std::string_view name) {
    LoadInfo();
    if (FTranslation.empty()) return {};
    const std::string path = "\\StringFileInfo\\" + FTranslation + "\\" + std::string(name);
    const void* value = nullptr;
    if (!QueryValue(path, &value) || !value) return {};
    const char* text = static_cast<const char*>(value);
    // The copy ends at its terminating zero; within the loaded buffer it can
    // go no further than the buffer's end.
    const auto* begin = FBuffer.get();
    const auto* at = static_cast<const std::uint8_t*>(value);
    if (std::less_equal<>()(begin, at) && std::less<>()(at, begin + FBufferSize))
        return std::string(text, strnlen(text, static_cast<std::size_t>(begin + FBufferSize - at)));
    return std::string(text);
}

}  // namespace qelm::version
