#include "DeflatePipeline.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace qelm {

namespace {

// A raw deflate stream (no zlib header: the zip entry is the wrapper) at
// zlib's fastest level: four to five times faster than its default on a
// worksheet's XML, for a file about a third larger.
class Deflater {
public:
    Deflater() {
        if (deflateInit2(&z_, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() { deflateEnd(&z_); }

    // `input` deflated after `dictionary` into `output` (grown as needed,
    // never shrunk: its first `used` bytes are the result); ends on a byte
    // boundary (sync flush) or, when `last`, with the final block.
    void Compress(const std::string& dictionary, const std::string& input, bool last, std::string& output,
                  std::size_t& used) {
        if (deflateReset(&z_) != Z_OK) throw std::runtime_error("deflate failed");
        if (!dictionary.empty() &&
            deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(dictionary.data()),
                                 static_cast<uInt>(dictionary.size())) != Z_OK)
            throw std::runtime_error("deflate failed");
        // The bound covers the blocks; a sync flush adds an empty stored block.
        const std::size_t bound = deflateBound(&z_, static_cast<uLong>(input.size())) + 64;
        if (output.size() < bound) output.resize(bound);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        z_.avail_in = static_cast<uInt>(input.size());
        used = 0;
        for (;;) {
            z_.next_out = reinterpret_cast<Bytef*>(output.data() + used);
            z_.avail_out = static_cast<uInt>(output.size() - used);
            const int rc = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw std::runtime_error("deflate failed");
            used = output.size() - z_.avail_out;
            if (last ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out > 0)) break;
            output.resize(output.size() * 2);
        }
    }

private:
    z_stream z_{};
};

}  // namespace

DeflatePipeline::DeflatePipeline(ZipArchive& zip, unsigned threads, std::size_t chunkBytes)
    : zip_(zip), chunkBytes_(std::max<std::size_t>(chunkBytes, 1)) {
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // Each thread has a chunk to compress and one waiting, besides the one
    // being filled.
    ring_.resize(2 * std::size_t(threads) + 1);
    for (auto& c : ring_) c = std::make_unique<Chunk>();
    current_ = ring_[0].get();
    current_->state = State::Filling;
    current_->Input.reserve(chunkBytes_ + chunkBytes_ / 4);
    threads_.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    } catch (...) {
        StopThreads();
        throw;
    }
}

DeflatePipeline::~DeflatePipeline() { StopThreads(); }

void DeflatePipeline::StopThreads() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void DeflatePipeline::BeginPart(std::string name) {
    current_->PartName = std::move(name);
    tail_.clear();
}

void DeflatePipeline::Submit(bool last) {
    Chunk* chunk = current_;
    chunk->Last = last;
    chunk->Dictionary = tail_;
    // The window the next chunk of this part may refer back to.
    if (last) {
        tail_.clear();
    } else if (chunk->Input.size() >= Window) {
        tail_.assign(chunk->Input, chunk->Input.size() - Window, Window);
    } else {
        tail_ += chunk->Input;
        if (tail_.size() > Window) tail_.erase(0, tail_.size() - Window);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    chunk->state = State::Queued;
    queue_.push_back(chunk);
    ++inFlight_;
    work_.notify_one();
    next_ = (next_ + 1) % ring_.size();
    // The ring is full when the next slot still holds the oldest chunk.
    while (ring_[next_]->state != State::Free) WriteOldest(lock);
    // Whatever is compressed already goes out now, keeping the file busy.
    while (inFlight_ > 0 && ring_[oldest_]->state == State::Done) WriteOldest(lock);
    current_ = ring_[next_].get();
    current_->state = State::Filling;
    current_->Input.clear();
    current_->PartName.clear();
}

void DeflatePipeline::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (inFlight_ > 0) WriteOldest(lock);
}

void DeflatePipeline::WriteOldest(std::unique_lock<std::mutex>& lock) {
    Chunk& c = *ring_[oldest_];
    done_.wait(lock, [&] { return c.state == State::Done; });
    // Only this thread touches a compressed chunk: the archive is written
    // without holding the lock.
    lock.unlock();
    struct Relock {
        std::unique_lock<std::mutex>& lock;
        ~Relock() { lock.lock(); }
    } relock{lock};
    if (c.Error) std::rethrow_exception(c.Error);
    if (!c.PartName.empty()) {
        zip_.BeginEntry(c.PartName);
        partCrc_ = 0;
        partBytes_ = 0;
    }
    zip_.Write(std::string_view(c.Output).substr(0, c.OutputBytes));
    partCrc_ = static_cast<std::uint32_t>(crc32_combine(partCrc_, c.Crc, static_cast<z_off_t>(c.Input.size())));
    partBytes_ += c.Input.size();
    if (c.Last) zip_.EndEntry(partCrc_, partBytes_);
    c.state = State::Free;
    oldest_ = (oldest_ + 1) % ring_.size();
    --inFlight_;
}

void DeflatePipeline::Work() {
    std::unique_ptr<Deflater> deflater;
    std::exception_ptr setupError;
    try {
        deflater = std::make_unique<Deflater>();
    } catch (...) {
        setupError = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        Chunk* c = queue_.front();
        queue_.pop_front();
        lock.unlock();
        c->Error = setupError;
        if (!c->Error) {
            try {
                deflater->Compress(c->Dictionary, c->Input, c->Last, c->Output, c->OutputBytes);
                // libdeflate's CRC-32 folds with carry-less multiplication:
                // several times zlib's speed.
                c->Crc = libdeflate_crc32(0, c->Input.data(), c->Input.size());
            } catch (...) {
                c->Error = std::current_exception();
            }
        }
        lock.lock();
        c->state = State::Done;
        done_.notify_all();
    }
}

}  // namespace qelm
