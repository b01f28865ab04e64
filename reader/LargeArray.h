#pragma once
// A growable array for big buffers of plain values. A large one lives in its
// own anonymous mapping: growing moves the mapping's pages (mremap) instead
// of copying them, new elements arrive as the kernel's zero pages without a
// fill, and the mapping is advised for transparent huge pages, which makes
// touching hundreds of megabytes several times cheaper than with 4 KB pages.
// A small one (up to SmallBytes) lives on the ordinary heap: a mapping of its
// own would cost two system calls, a page fault per page and a flush of the
// address translations when it goes, far more than the array's bytes.
#include <sys/mman.h>

#include <cstddef>
#include <algorithm>
#include <cstdlib>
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

    // Arrays up to this many bytes stay on the heap; larger ones are mapped
    // in whole huge pages.
    static constexpr std::size_t SmallBytes = std::size_t(64) << 10;
    static constexpr std::size_t HugePageBytes = std::size_t(1) << 21;

private:
    static std::size_t Bytes(std::size_t n) {
        if (n > (std::size_t(-1) - HugePageBytes) / sizeof(T)) throw std::bad_alloc();
        std::size_t b = n * sizeof(T);
        if (b <= SmallBytes) return (b + 4095) & ~std::size_t(4095);
        return (b + HugePageBytes - 1) & ~(HugePageBytes - 1);
    }

    void Reserve(std::size_t n) {
        std::size_t want = n;
        if (capacity_ > 0 && want < capacity_ * 2) want = capacity_ * 2;
        if (want < 1024 / sizeof(T) + 1) want = 1024 / sizeof(T) + 1;
        const std::size_t bytes = Bytes(want);
        void* p;
        if (bytes <= SmallBytes) {
            // Zeroed, as mapped pages would be; the elements written so far move over.
            p = std::calloc(bytes, 1);
            if (p == nullptr) throw std::bad_alloc();
            if (data_ != nullptr) std::memcpy(p, data_, used_ * sizeof(T));
            Unmap();
        } else if (data_ == nullptr || onHeap_) {
            p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            if (data_ != nullptr) std::memcpy(p, data_, used_ * sizeof(T));
            Unmap();
        } else {
            p = ::mremap(data_, mapped_, bytes, MREMAP_MAYMOVE);
            if (p == MAP_FAILED) throw std::bad_alloc();
        }
        if (bytes >= HugePageBytes) ::madvise(p, bytes, MADV_HUGEPAGE);  // advice only
        data_ = static_cast<T*>(p);
        mapped_ = bytes;
        capacity_ = bytes / sizeof(T);
        onHeap_ = bytes <= SmallBytes;
    }

    // Gives the memory back, heap or mapping, keeping the counts.
    void Unmap() noexcept {
        if (data_ == nullptr) return;
        if (onHeap_) std::free(data_);
        else ::munmap(data_, mapped_);
        data_ = nullptr;
    }
    void Release() noexcept {
        Unmap();
        size_ = capacity_ = used_ = mapped_ = 0;
        onHeap_ = false;
    }
    void Take(LargeArray& other) noexcept {
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        used_ = std::exchange(other.used_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
        onHeap_ = std::exchange(other.onHeap_, false);
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;  // elements ever written since the memory was taken
    std::size_t mapped_ = 0;  // bytes of memory held
    bool onHeap_ = false;
};

}  // namespace qelm
