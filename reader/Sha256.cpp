/*
 * Computes the incremental SHA-256 through OpenSSL's EVP digest calls. A heap-held Context owns
 * one EVP_MD_CTX, set up for SHA-256 when made and again after each Finish, so one object can hash
 * several inputs in turn.
 */
#include "Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace qelm {

struct Sha256::Context {
    Context() : ctx(EVP_MD_CTX_new()) {
        // A null context means allocation failed, so it is reported as bad_alloc.
        if (!ctx) throw std::bad_alloc();
        Start();
    }
    ~Context() { EVP_MD_CTX_free(ctx); }
    void Start() {
        if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 is not available");
    }
    EVP_MD_CTX* ctx;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size()) != 1) throw std::runtime_error("SHA-256 failed");
}

Sha256Digest Sha256::Finish() {
    Sha256Digest digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_->ctx, digest.data(), &size) != 1 || size != digest.size())
        throw std::runtime_error("SHA-256 failed");
    // Restarting here lets the next Update begin a fresh hash.
    context_->Start();
    return digest;
}

std::string HexDigest(const Sha256Digest& digest) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * digest.size());
    for (std::uint8_t b : digest) {
        // High nibble first: the byte 0xA5 becomes "a5".
        out += Hex[b >> 4];
        out += Hex[b & 15];
    }
    return out;
}

}  // namespace qelm
