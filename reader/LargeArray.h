#pragma once
// A growable array for big buffers of plain values. It lives in its own anonymous
// mapping: growing moves the mapping's pages (mremap) instead of copying
// them, new elements arrive as the kernel's zero pages without a fill, and
// the mapping is advised for transparent huge pages, which makes touching
// hundreds of megabytes several times cheaper than with 4 KB pages.
#include <sys/mman.h>

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace qelm {

template <typename T>
class LargeArray {
    static_assert(std::is_trivially_copyable_v<T>, "LargeArray holds plain values");

public:
    LargeArray() = default;
    // `n` zero elements.
    explicit LargeArray(std::size_t n) { resize(n); }
    LargeArray(LargeArray&& other) noexcept { Take(other); }
    LargeArray& operator=(LargeArray&& other) noexcept {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;
    ~LargeArray() { Release(); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    // New elements are zero.
    void resize(std::size_t n) {
        if (n > capacity_) Reserve(n);
        if (n > size_ && size_ < used_) std::memset(data_ + size_, 0, (std::min(n, used_) - size_) * sizeof(T));
        size_ = n;
        if (n > used_) used_ = n;
    }
    void push_back(const T& value) {
        if (size_ == capacity_) Reserve(size_ + 1);
        data_[size_++] = value;
        if (size_ > used_) used_ = size_;
    }
    // Room for `n` more elements at the end, to be filled by the caller.
    T* grow_by(std::size_t n) {
        const std::size_t old = size_;
        if (old + n > capacity_) Reserve(old + n);
        size_ = old + n;
        if (size_ > used_) used_ = size_;
        return data_ + old;
    }
    void clear() { size_ = 0; }

private:
    static constexpr std::size_t Granule = std::size_t(1) << 21;  // one huge page

    static std::size_t Bytes(std::size_t n) {
        if (n > (std::size_t(-1) - Granule) / sizeof(T)) throw std::bad_alloc();
        std::size_t b = n * sizeof(T);
        // Small arrays stay small; larger ones grow in whole huge pages.
        if (b <= (std::size_t(64) << 10)) return (b + 4095) & ~std::size_t(4095);
        return (b + Granule - 1) & ~(Granule - 1);
    }

    void Reserve(std::size_t n) {
        std::size_t want = n;
        if (capacity_ > 0 && want < capacity_ * 2) want = capacity_ * 2;
        if (want < 1024 / sizeof(T) + 1) want = 1024 / sizeof(T) + 1;
        const std::size_t bytes = Bytes(want);
        void* p;
        if (data_ == nullptr) {
            p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        } else {
            p = ::mremap(data_, mapped_, bytes, MREMAP_MAYMOVE);
        }
        if (p == MAP_FAILED) throw std::bad_alloc();
        if (bytes >= Granule) ::madvise(p, bytes, MADV_HUGEPAGE);  // advice only
        data_ = static_cast<T*>(p);
        mapped_ = bytes;
        capacity_ = bytes / sizeof(T);
    }

    void Release() noexcept {
        if (data_ != nullptr) ::munmap(data_, mapped_);
        data_ = nullptr;
        size_ = capacity_ = used_ = mapped_ = 0;
    }
    void Take(LargeArray& other) noexcept {
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        used_ = std::exchange(other.used_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;  // elements ever written since the mapping was made
    std::size_t mapped_ = 0;
};

}  // namespace qelm
