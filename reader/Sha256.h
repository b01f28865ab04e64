#pragma once
// SHA-256 of bytes fed in pieces (OpenSSL's implementation, which uses the
// processor's SHA instructions where there are some). The loader feeds it
// each block of the database file as it is read, so the file's hash costs no
// second pass over its bytes.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qelm {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything fed; the hash starts afresh afterwards.
    Sha256Digest Finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// The digest in lowercase hexadecimal, 64 digits (as sha256sum writes it).
std::string HexDigest(const Sha256Digest& digest);

}  // namespace qelm
