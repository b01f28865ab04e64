#include "DeflatePipeline.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace qelm {

namespace {

// A raw deflate stream (no header: the zip entry is the wrapper) by ISA-L's
// igzip at its level 1: on a worksheet's XML about four times the speed of
// zlib's fastest level, for a file about 4 % larger.
class Deflater {
public:
    Deflater() : stream_(std::make_unique<isal_zstream>()), levelBuffer_(ISAL_DEF_LVL1_DEFAULT) {}
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // `input` deflated after `dictionary` into `output` (grown as needed,
    // never shrunk: its first `used` bytes are the result); ends on a byte
    // boundary (sync flush: an empty stored block) or, when `last`, with the
    // final block.
    void Compress(const std::string& dictionary, const std::string& input, bool last, std::string& output,
                  std::size_t& used) {
        isal_zstream& s = *stream_;
        isal_deflate_init(&s);
        s.level = 1;
        s.level_buf = levelBuffer_.data();
        s.level_buf_size = static_cast<std::uint32_t>(levelBuffer_.size());
        s.flush = SYNC_FLUSH;
        s.end_of_stream = last ? 1 : 0;
        if (!dictionary.empty() &&
            isal_deflate_set_dict(&s, reinterpret_cast<std::uint8_t*>(const_cast<char*>(dictionary.data())),
                                  static_cast<std::uint32_t>(dictionary.size())) != COMP_OK)
            throw std::runtime_error("deflate failed");
        // Room for stored blocks should the bytes not compress; more is added
        // if even that is short.
        const std::size_t room = input.size() + input.size() / 16 + 1024;
        if (output.size() < room) output.resize(room);
        s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(input.data()));
        s.avail_in = static_cast<std::uint32_t>(input.size());
        used = 0;
        for (;;) {
            s.next_out = reinterpret_cast<std::uint8_t*>(output.data() + used);
            s.avail_out = static_cast<std::uint32_t>(output.size() - used);
            if (isal_deflate(&s) != COMP_OK) throw std::runtime_error("deflate failed");
            used = output.size() - s.avail_out;
            // Everything is out once the input is taken and room is left over
            // (the flush's block is written), or the final block is.
            if (last ? s.internal_state.state == ZSTATE_END : (s.avail_in == 0 && s.avail_out > 0)) break;
            output.resize(output.size() * 2);
        }
    }

private:
    std::unique_ptr<isal_zstream> stream_;  // large: its history and buffers
    std::vector<std::uint8_t> levelBuffer_;  // level 1's hash table and tokens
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
