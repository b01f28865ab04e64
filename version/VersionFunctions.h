#pragma once
// The version-information functions, ANSI forms, over the version block that
// an executable of this program carries in its ".qelm_version" section.
//
// How the ANSI forms answer text values: the block holds its texts in UTF-16
// as the layout has them. The buffer that GetFileVersionInfoA fills is twice
// the block's (32-bit aligned) length: the block itself, then an area of the
// same size in which each text value of the block has an ANSI copy
// (Windows-1251, '?' for characters the code page lacks, always
// zero-terminated) at the same offset from the area's start as the UTF-16
// value has from the block's start. A UTF-16 value of n units takes 2n bytes
// in the block and its copy at most n bytes, so the copies never overlap.
// VerQueryValueA answers a text value with a pointer to its ANSI copy and its
// length in characters, the terminating zero included; a binary value
// (the fixed part, "Translation") with a pointer into the block and its
// length in bytes.
#include <cstdint>
#include <span>

#include "LittleEndian.h"

namespace qelm::version {

// Size of the buffer that GetFileVersionInfoA fills for the file, or 0 when
// the file cannot be read, has no version section or holds no block that
// starts with a plausible length. *handle, when given, is set to 0.
std::uint32_t GetFileVersionInfoSizeA(const char* fileName, std::uint32_t* handle);

// Reads the file's version block into `data` (`size` bytes, as reported by
// GetFileVersionInfoSizeA) and writes the ANSI copies of its texts. False
// when the file has no block or `size` is smaller than the block needs.
// `handle` is ignored.
bool GetFileVersionInfoA(const char* fileName, std::uint32_t handle, std::uint32_t size, void* data);

// Looks up `subBlock` ("\" for the fixed part, "\VarFileInfo\Translation",
// "\StringFileInfo\041904E3\ProductName", ...; keys compare without regard
// to the case of ASCII letters) in a buffer that GetFileVersionInfoA filled.
// On success *buffer addresses the value inside `block` and *len, when
// given, is its length.
bool VerQueryValueA(const void* block, const char* subBlock, const void** buffer, std::uint32_t* len);

// The buffer size for a block: the block's 32-bit aligned length, twice;
// 0 when `block` does not start with a length of at least one node header
// that lies within it.
std::uint32_t VersionBufferSize(Bytes block);

// What GetFileVersionInfoA does once it has the block's bytes: copies the
// block to the start of `buffer` and writes the ANSI copies behind it. False
// when `buffer` is smaller than VersionBufferSize(block) or that is 0.
bool FillVersionBuffer(Bytes block, std::span<std::uint8_t> buffer);

}  // namespace qelm::version
