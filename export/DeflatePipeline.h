#pragma once
// The parts of a zip archive deflated on worker threads while the calling
// thread goes on making the next bytes. A part's bytes are cut into chunks
// of about a mebibyte; each chunk is deflated on its own (ISA-L's igzip at
// its fastest level with a search, primed with the 32 KiB before it so that matches still
// reach back across the cut) and ends on a byte boundary with an empty
// stored block (a sync flush), the part's last chunk with the final block,
// so the chunks laid end to end are one deflate stream. Chunks of one part
// and of the parts after it are compressed at the same time; the calling
// thread writes them into the archive in order, with the checksum of the
// whole part combined from the chunks' own.
//
// Memory is flat: a fixed ring of chunks, each with its input and output,
// whatever the parts' sizes. Output bytes depend only on the input, never on
// the number of threads or which finishes first.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZipArchive.h"

namespace qelm {

class DeflatePipeline {
public:
    // Threads that compress (0: one per processor, at most four); the chunk
    // size is smaller only in tests, to cut small parts into many chunks.
    explicit DeflatePipeline(ZipArchive& zip, unsigned threads = 0, std::size_t chunkBytes = DefaultChunkBytes);
    DeflatePipeline(const DeflatePipeline&) = delete;
    DeflatePipeline& operator=(const DeflatePipeline&) = delete;
    // Stops the threads; chunks not yet written are dropped.
    ~DeflatePipeline();

    // A part named `name`: its bytes are appended to Buffer(), each append
    // followed by Written().
    void BeginPart(std::string name);
    std::string& Buffer() { return current_->Input; }
    void Written() {
        if (current_->Input.size() >= chunkBytes_) Submit(false);
    }
    void EndPart() { Submit(true); }
    // Writes every chunk still on its way into the archive.
    void Drain();

    static constexpr std::size_t DefaultChunkBytes = std::size_t(1) << 20;

private:
    // Deflate's window: what a chunk's matches may reach back into.
    static constexpr std::size_t Window = 32768;

    enum class State { Free, Filling, Queued, Done };
    struct Chunk {
        State state = State::Free;
        std::string PartName;    // set on a part's first chunk: the entry begins before it
        std::string Dictionary;  // the part's last bytes before this chunk
        std::string Input, Output;  // Output: room kept from chunk to chunk
        std::size_t OutputBytes = 0;
        bool Last = false;  // the part's last chunk: the final block
        std::uint32_t Crc = 0;
        std::exception_ptr Error;
    };

    void Submit(bool last);
    void StopThreads();
    void Work();
    // Writes the oldest chunk once compressed, and frees it.
    void WriteOldest(std::unique_lock<std::mutex>& lock);

    ZipArchive& zip_;
    const std::size_t chunkBytes_;
    std::vector<std::unique_ptr<Chunk>> ring_;
    std::size_t oldest_ = 0, next_ = 0;  // ring positions: first not yet written, the one filling
    std::size_t inFlight_ = 0;           // chunks submitted and not yet written
    Chunk* current_ = nullptr;
    std::string pendingName_;  // the next part's, for the chunk that begins it
    std::string tail_;         // the last Window bytes of the part so far
    std::uint32_t partCrc_ = 0;
    std::uint64_t partBytes_ = 0;

    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<Chunk*> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace qelm
