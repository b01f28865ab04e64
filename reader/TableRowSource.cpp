/*
 * Serves a table's grid rows without holding them all: the constructor builds the header rows
 * once, and Cell decodes record rows on demand into chunks of neighbouring records. ChunkFor finds
 * or decodes the chunk that holds a record, and Evict then trims the cache by age, chunk count and
 * bytes, never dropping the chunk just read. ForEachRow and DecodeRecords stream rows through a
 * decoder they are given or make, leaving the cache alone. Record numbers run over the live
 * records from the page index first, then over the recovered ones, each read from its page and
 * slot.
 */
#include "TableRowSource.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Catalog.h"
#include "Database.h"

namespace qelm {

namespace {
// Column 0 of a record row: its number, from 1.
std::string_view NumberText(char (&buffer)[24], std::uint64_t record) {
    // 24 bytes hold the 20 digits of any 64-bit number; record 0 reads "1".
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, record + 1).ptr;
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}
}  // namespace

TableRowSource::TableRowSource(const Database& db, const Table& table, TextMode mode,
                               std::shared_ptr<const RecoveredLocators> recovered)
    : db_(db), table_(table), mode_(mode), cols_(table.Fields.size() + 2), index_(db, table),
      recovered_(recovered && !recovered->empty() ? std::move(recovered) : nullptr), decoder_(db, table, mode) {
    // Row-major: the text of header row r, column c sits at r * cols_ + c.
    header_.reserve(HeaderRowCount * cols_);
    ForEachTableHeaderRow(
        table,
        [&](std::string_view first, std::span<const std::string> rest) {
            header_.emplace_back(first);
            header_.insert(header_.end(), rest.begin(), rest.end());
        },
        mode);
}

TableRowSource::~TableRowSource() = default;

std::string_view TableRowSource::Cell(std::uint64_t row, std::size_t col) const {
    if (col >= cols_ || row >= RowCount()) return {};
    if (row < HeaderRowCount) return header_[static_cast<std::size_t>(row) * cols_ + col];
    const std::uint64_t record = row - HeaderRowCount;
    // A table without records has RowCount 4; row 3 gives record 0, which is not below 0, so it
    // reads empty.
    if (record >= RecordCount() + RecoveredCount()) return {};  // the empty row of a table without records
    // Labels go into the shared number_ buffer, so the next Cell call overwrites this view.
    if (col == 0) return LabelOf(number_, record);
    const Chunk& chunk = ChunkFor(record);
    // A chunk keeps cols_ - 1 texts per record (column 0 is made on the fly); with cols_ 5, column
    // 3 of the chunk's third record is i = 2 * 4 + 2 = 10, spanning ends[9] to ends[10].
    const std::size_t i = static_cast<std::size_t>(record - chunk.first) * (cols_ - 1) + (col - 1);
    const std::size_t begin = i == 0 ? 0 : chunk.ends[i - 1];
    return std::string_view(chunk.text).substr(begin, chunk.ends[i] - begin);
}

const TableRowSource::Chunk& TableRowSource::ChunkFor(std::uint64_t record) const {
    // Neighbouring cells mostly hit the chunk read last, which skips the scan.
    if (last_ < chunks_.size() && chunks_[last_].Holds(record)) {
        chunks_[last_].used = ++clock_;
        return chunks_[last_];
    }
    // At most CacheChunks chunks are held, so this scan stays short.
    for (std::size_t k = 0; k < chunks_.size(); ++k) {
        if (!chunks_[k].Holds(record)) continue;
        last_ = k;
        chunks_[k].used = ++clock_;
        return chunks_[k];
    }
    Chunk chunk;
    // From the start of the row's block of ChunkRows, or from where a cached
    // chunk of that block ended early (rows of much text), so that no row
    // is read twice; the chunk always reaches `record`.
    chunk.first = record - record % ChunkRows;
    for (const Chunk& c : chunks_)
        if (c.first + c.count > chunk.first && c.first + c.count <= record) chunk.first = c.first + c.count;
    // Throwing this local type is the only way out of DecodeRecords before its count is reached;
    // the catch lets nothing else through.
    struct Stop {};
    try {
        ++chunksDecoded_;
        DecodeRecords(decoder_, chunk.first, ChunkRows, [&](RecordCells& cells) {
            ++recordsDecoded_;
            // The cut is made before a record is added, and only once the record asked for is held
            // and 1 MiB of text has gathered.
            if (chunk.first + chunk.count > record && chunk.text.size() >= ChunkBytes) throw Stop{};
            for (const std::string& cell : cells) {
                chunk.text += cell;
                chunk.ends.push_back(chunk.text.size());
            }
            ++chunk.count;
        });
    } catch (const Stop&) {
    }
    // Bytes() counts capacity, so trimming keeps the eviction bound close to the text actually
    // held.
    chunk.text.shrink_to_fit();
    chunk.ends.shrink_to_fit();
    chunk.used = ++clock_;
    chunks_.push_back(std::move(chunk));
    last_ = chunks_.size() - 1;
    // Evict may swap chunks around, but it keeps last_ pointing at the new chunk, so the reference
    // returned stays right.
    Evict();
    return chunks_[last_];
}

void TableRowSource::Evict() const {
    const auto total = [&] {
        std::uint64_t bytes = 0;
        for (const Chunk& c : chunks_) bytes += c.Bytes();
        return bytes;
    };
    std::uint64_t bytes = total();
    // At least one chunk always stays, and the chunk read last is left out of the byte total, so a
    // single huge chunk is never evicted at once.
    while (chunks_.size() > 1 &&
           (chunks_.size() > CacheChunks || bytes - chunks_[last_].Bytes() > CacheBytes)) {
        // The chunk read longest ago goes; the one read last stays.
        std::size_t oldest = last_ == 0 ? 1 : 0;
        for (std::size_t k = 0; k < chunks_.size(); ++k)
            if (k != last_ && chunks_[k].used < chunks_[oldest].used) oldest = k;
        bytes -= chunks_[oldest].Bytes();
        // Swapping with the back makes the removal cheap; the order of chunks_ carries no meaning.
        if (oldest != chunks_.size() - 1) std::swap(chunks_[oldest], chunks_.back());
        // If the chunk read last was the back, the swap moved it to the freed index.
        if (last_ == chunks_.size() - 1) last_ = oldest;
        chunks_.pop_back();
    }
}

void TableRowSource::ForEachRow(std::uint64_t first, std::uint64_t count, const GridRowSink& sink,
                                const std::stop_token& stop) const {
    // Clamping count first keeps first + count from overflowing; first 2, count 10 and RowCount 7
    // give end 7.
    const std::uint64_t end = std::min(RowCount(), first + std::min(count, RowCount()));
    std::uint64_t row = first;
    for (; row < end && row < HeaderRowCount; ++row) {
        const auto at = header_.begin() + static_cast<std::ptrdiff_t>(row * cols_);
        // The sink takes strings, so the header texts are copied out.
        const std::vector<std::string> rest(at + 1, at + static_cast<std::ptrdiff_t>(cols_));
        sink(*at, rest);
    }
    if (row >= end) return;
    if (RecordCount() + RecoveredCount() == 0) {
        const std::vector<std::string> empty(cols_ - 1);
        sink("", empty);
        return;
    }
    // A decoder of its own: `sink` may read cells through the cache.
    RecordRangeDecoder decoder(db_, table_, mode_);
    std::uint64_t record = row - HeaderRowCount;
    char number[24];
    // Labels follow the order the records arrive in, counted up from the first one asked for.
    DecodeRecords(decoder, record, end - row, [&](RecordCells& cells) { sink(LabelOf(number, record++), cells); }, stop);
}

const RecoveredLocator* TableRowSource::RecoveredAt(std::uint64_t row) const {
    // Header rows and live-record rows show no recovered record.
    if (row < HeaderRowCount || row - HeaderRowCount < RecordCount()) return nullptr;
    const std::uint64_t k = row - HeaderRowCount - RecordCount();
    return k < RecoveredCount() ? &(*recovered_)[static_cast<std::size_t>(k)] : nullptr;
}

std::string_view TableRowSource::LabelOf(char (&buffer)[24], std::uint64_t record) const {
    if (record < RecordCount()) return NumberText(buffer, record);
    // With 10 live records, record 12 reads the recovered label followed by "3".
    const std::string_view label = mode_ == TextMode::Unicode ? RecoveredLabelUtf8 : RecoveredLabel;
    std::memcpy(buffer, label.data(), label.size());
    const auto end = std::to_chars(buffer + label.size(), buffer + sizeof buffer, record - RecordCount() + 1).ptr;
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

void TableRowSource::DecodeRecords(RecordRangeDecoder& decoder, std::uint64_t first, std::uint64_t count,
                                   const RecordSink& sink, const std::stop_token& stop) const {
    const std::uint64_t live = RecordCount();
    if (first < live) {
        // With 100 live records, first 98 and count 5: records 98 and 99 come from the index, then
        // recovered 0 to 2.
        const std::uint64_t n = std::min(count, live - first);
        index_.Decode(decoder, first, n, sink, stop);
        first += n;
        count -= n;
    }
    // The recovered records after the live ones, each from its slot.
    for (std::uint64_t k = first - live; count > 0 && k < RecoveredCount() && !stop.stop_requested(); ++k, --count) {
        const RecoveredLocator& at = (*recovered_)[static_cast<std::size_t>(k)];
        // One slot only: the range from Slot to Slot + 1, read from that slot's page.
        decoder.DecodePage(at.Page, at.Slot, std::int64_t{at.Slot} + 1, sink);
    }
}

std::uint64_t TableRowSource::MemoryBytes() const {
    // Capacities, not sizes, so the total matches what the vectors and strings take.
    std::uint64_t bytes = sizeof *this + index_.MemoryBytes() + header_.capacity() * sizeof(std::string) +
                          RecoveredCount() * sizeof(RecoveredLocator);
    for (const std::string& h : header_) bytes += h.capacity();
    for (const Chunk& c : chunks_) bytes += c.Bytes();
    return bytes + chunks_.capacity() * sizeof(Chunk);
}

std::uint64_t TableRowSource::CachedRows() const {
    std::uint64_t rows = 0;
    for (const Chunk& c : chunks_) rows += c.count;
    return rows;
}

}  // namespace qelm
