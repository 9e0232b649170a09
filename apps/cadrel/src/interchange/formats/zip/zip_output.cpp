#include "interchange/formats/zip/zip_output.h"

#include <pthread.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace cadrel {
namespace {

// The fields of a ZIP file without ZIP64 hold sizes and offsets in 32 bits,
// and 0xFFFFFFFF already means "see the ZIP64 field".
constexpr std::uint64_t kMaxZip32 = 0xFFFFFFFEu;
constexpr std::size_t kMaxEntries = 0xFFFF;
// 1980-01-01 00:00 in MS-DOS form: date ((1980-1980)<<9 | 1<<5 | 1), time 0.
constexpr std::uint16_t kDosDate = (1 << 5) | 1;
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kVersionNeeded = 20;  // 2.0: deflate
constexpr std::uint16_t kDeflatedCode = 8;
constexpr std::uint16_t kStoredCode = 0;
constexpr std::size_t kChunk = 64 * 1024;
// Commands waiting for the worker: enough to keep it busy while the caller
// fills the next pieces, few enough to bound memory to a few pieces. A caller
// that finds the queue full waits until it is half empty, so on a busy machine
// the two threads wake each other once per several pieces, not per piece.
constexpr std::size_t kQueuedCommands = 8;
// Threads that deflate pieces side by side; the writer joins their output in
// order.
constexpr int kDeflaters = 2;
// A piece is deflated with the end of the piece before it as its dictionary,
// as one stream would see it: deflate looks back at most 32 KiB.
constexpr std::size_t kDictionaryBytes = 32 * 1024;
// zlib counts in 32 bits: it is fed at most 1 GiB at a time.
constexpr std::size_t kZlibSlice = std::size_t{1} << 30;

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string errno_text() { return std::strerror(errno); }

std::uint16_t method_code(ZipMethod method) { return method == ZipMethod::Stored ? kStoredCode : kDeflatedCode; }

struct Entry {
  std::string name;
  ZipMethod method = ZipMethod::Deflated;
  std::uint32_t crc = 0;
  std::uint32_t compressed = 0;
  std::uint32_t size = 0;
  std::uint32_t header_offset = 0;
};

class FileSink final : public ZipSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  ~FileSink() override {
    if (file_) std::fclose(file_);
  }
  orvo::Expected<void, std::string> write(std::string_view bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return orvo::unexpected(errno_text());
    return {};
  }
  orvo::Expected<void, std::string> write_at(std::uint64_t offset, std::string_view bytes) override {
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fseek(file_, 0, SEEK_END) != 0) {
      return orvo::unexpected(errno_text());
    }
    return {};
  }
  orvo::Expected<void, std::string> close() override {
    std::FILE* file = std::exchange(file_, nullptr);
    if (std::fclose(file) != 0) return orvo::unexpected(errno_text());
    return {};
  }

 private:
  std::FILE* file_;
};

class StringSink final : public ZipSink {
 public:
  explicit StringSink(std::string& bytes) : bytes_(bytes), start_(bytes.size()) {}
  orvo::Expected<void, std::string> write(std::string_view bytes) override {
    bytes_.append(bytes);
    return {};
  }
  orvo::Expected<void, std::string> write_at(std::uint64_t offset, std::string_view bytes) override {
    bytes_.replace(start_ + offset, bytes.size(), bytes);
    return {};
  }
  orvo::Expected<void, std::string> close() override { return {}; }

 private:
  std::string& bytes_;
  std::size_t start_;
};

// What the caller asks of the worker, in order.
struct BeginEntry {
  std::string name;
  ZipMethod method;
};
// A piece of a deflated entry, deflated on its own (ending on a byte
// boundary, not final) with the previous piece's end as its dictionary, so
// the pieces joined in order are one valid deflate stream that differs from a
// single pass only where blocks end.
struct DeflatedPiece {
  std::string input;
  std::string dictionary;
  // Set by a deflater, under the State's mutex once `done`.
  std::string output;
  std::uint32_t crc = 0;
  std::optional<std::string> error;
  bool done = false;
};

struct EntryBytes {
  std::string bytes;                      // a stored entry's bytes
  std::shared_ptr<DeflatedPiece> piece;  // or a deflated entry's piece
};
struct EndEntry {};
struct Finish {};
using Command = std::variant<BeginEntry, EntryBytes, EndEntry, Finish>;

// The worker's side: the sink, the deflater and the entries written so far.
// Touched only by the worker thread once it runs.
class PackageWriter {
 public:
  explicit PackageWriter(std::unique_ptr<ZipSink> sink) : sink_(std::move(sink)) {}
  ~PackageWriter() {
    if (deflater_ready_) deflateEnd(&deflater_);
  }

  orvo::Expected<void, std::string> start() {
    // Raw deflate (no zlib header), as ZIP stores it.
    if (deflateInit2(&deflater_, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      return orvo::unexpected(std::string("could not start deflating"));
    }
    deflater_ready_ = true;
    return {};
  }

  orvo::Expected<void, std::string> run(Command& command) {
    return std::visit([&](auto& c) { return step(c); }, command);
  }

 private:
  orvo::Expected<void, std::string> put(std::string_view bytes) {
    if (bytes.empty()) return {};
    if (auto written = sink_->write(bytes); !written) return written;
    offset_ += bytes.size();
    if (offset_ > kMaxZip32) return orvo::unexpected(std::string("the ZIP package would exceed 4 GiB"));
    return {};
  }

  // Runs the deflater over its pending input with `flush`, writing what it
  // makes.
  orvo::Expected<void, std::string> pump(int flush) {
    for (;;) {
      deflater_.next_out = out_.data();
      deflater_.avail_out = static_cast<uInt>(out_.size());
      const int rc = deflate(&deflater_, flush);
      if (rc == Z_STREAM_ERROR) return orvo::unexpected(std::string("could not deflate a ZIP entry"));
      const std::size_t made = out_.size() - deflater_.avail_out;
      entry_compressed_ += made;
      if (auto written = put(std::string_view(reinterpret_cast<const char*>(out_.data()), made)); !written) {
        return written;
      }
      if (flush == Z_FINISH ? rc == Z_STREAM_END : deflater_.avail_out != 0) return {};
    }
  }

  orvo::Expected<void, std::string> step(BeginEntry& begin) {
    entries_.push_back(Entry{std::move(begin.name), begin.method, 0, 0, 0, static_cast<std::uint32_t>(offset_)});
    const Entry& entry = entries_.back();
    // The CRC and sizes are zero until the entry's end writes them over.
    std::string header;
    put32(header, 0x04034b50);
    put16(header, kVersionNeeded);
    put16(header, 0);  // flags
    put16(header, method_code(entry.method));
    put16(header, kDosTime);
    put16(header, kDosDate);
    put32(header, 0);  // CRC-32
    put32(header, 0);  // compressed size
    put32(header, 0);  // size
    put16(header, static_cast<std::uint16_t>(entry.name.size()));
    put16(header, 0);  // extra field length
    header += entry.name;
    if (auto written = put(header); !written) return written;
    if (deflateReset(&deflater_) != Z_OK) return orvo::unexpected(std::string("could not start deflating"));
    entry_size_ = 0;
    entry_compressed_ = 0;
    entry_crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    return {};
  }

  orvo::Expected<void, std::string> step(EntryBytes& command) {
    if (const DeflatedPiece* piece = command.piece.get()) {
      if (piece->error) return orvo::unexpected(*piece->error);
      entry_size_ += piece->input.size();
      if (entry_size_ > kMaxZip32) return orvo::unexpected(std::string("the ZIP package would exceed 4 GiB"));
      entry_crc_ = static_cast<std::uint32_t>(
          crc32_combine(entry_crc_, piece->crc, static_cast<z_off_t>(piece->input.size())));
      entry_compressed_ += piece->output.size();
      return put(piece->output);
    }
    std::string_view bytes = command.bytes;
    while (!bytes.empty()) {
      const std::string_view piece = bytes.substr(0, kZlibSlice);
      bytes.remove_prefix(piece.size());
      entry_size_ += piece.size();
      if (entry_size_ > kMaxZip32) return orvo::unexpected(std::string("the ZIP package would exceed 4 GiB"));
      const auto* data = reinterpret_cast<const Bytef*>(piece.data());
      entry_crc_ = static_cast<std::uint32_t>(crc32(entry_crc_, data, static_cast<uInt>(piece.size())));
      if (entries_.back().method == ZipMethod::Stored) {
        entry_compressed_ += piece.size();
        if (auto written = put(piece); !written) return written;
        continue;
      }
      deflater_.next_in = const_cast<Bytef*>(data);
      deflater_.avail_in = static_cast<uInt>(piece.size());
      if (auto pumped = pump(Z_NO_FLUSH); !pumped) return pumped;
    }
    return {};
  }

  orvo::Expected<void, std::string> step(EndEntry&) {
    Entry& entry = entries_.back();
    if (entry.method == ZipMethod::Deflated) {
      deflater_.next_in = nullptr;
      deflater_.avail_in = 0;
      if (auto pumped = pump(Z_FINISH); !pumped) return pumped;
    }
    entry.crc = entry_crc_;
    entry.compressed = static_cast<std::uint32_t>(entry_compressed_);
    entry.size = static_cast<std::uint32_t>(entry_size_);
    std::string sizes;
    put32(sizes, entry.crc);
    put32(sizes, entry.compressed);
    put32(sizes, entry.size);
    // The CRC is at byte 14 of the local header, the sizes right after it.
    return sink_->write_at(std::uint64_t{entry.header_offset} + 14, sizes);
  }

  orvo::Expected<void, std::string> step(Finish&) {
    const std::uint64_t directory_offset = offset_;
    std::string directory;
    for (const Entry& e : entries_) {
      put32(directory, 0x02014b50);
      put16(directory, kVersionNeeded);  // made by: MS-DOS, 2.0
      put16(directory, kVersionNeeded);
      put16(directory, 0);  // flags
      put16(directory, method_code(e.method));
      put16(directory, kDosTime);
      put16(directory, kDosDate);
      put32(directory, e.crc);
      put32(directory, e.compressed);
      put32(directory, e.size);
      put16(directory, static_cast<std::uint16_t>(e.name.size()));
      put16(directory, 0);  // extra field length
      put16(directory, 0);  // comment length
      put16(directory, 0);  // disk number
      put16(directory, 0);  // internal attributes
      put32(directory, 0);  // external attributes
      put32(directory, e.header_offset);
      directory += e.name;
    }
    if (auto written = put(directory); !written) return written;
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);  // this disk
    put16(end, 0);  // the directory's disk
    put16(end, static_cast<std::uint16_t>(entries_.size()));
    put16(end, static_cast<std::uint16_t>(entries_.size()));
    put32(end, static_cast<std::uint32_t>(directory.size()));
    put32(end, static_cast<std::uint32_t>(directory_offset));
    put16(end, 0);  // comment length
    if (auto written = put(end); !written) return written;
    return sink_->close();
  }

  std::unique_ptr<ZipSink> sink_;
  z_stream deflater_{};
  bool deflater_ready_ = false;
  std::uint64_t offset_ = 0;  // bytes written so far
  std::uint64_t entry_size_ = 0;
  std::uint64_t entry_compressed_ = 0;
  std::uint32_t entry_crc_ = 0;
  std::vector<Entry> entries_;
  std::vector<unsigned char> out_ = std::vector<unsigned char>(kChunk);
};

std::string exception_text();

// Deflates one piece with `deflater` (raw, level 1), ending it with a sync
// flush.
void deflate_piece(z_stream& deflater, DeflatedPiece& piece) {
  if (deflateReset(&deflater) != Z_OK) {
    piece.error = "could not deflate a ZIP entry";
    return;
  }
  if (!piece.dictionary.empty() &&
      deflateSetDictionary(&deflater, reinterpret_cast<const Bytef*>(piece.dictionary.data()),
                           static_cast<uInt>(piece.dictionary.size())) != Z_OK) {
    piece.error = "could not deflate a ZIP entry";
    return;
  }
  std::string_view input = piece.input;
  piece.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  piece.output.resize(deflateBound(&deflater, static_cast<uLong>(std::min(input.size(), kZlibSlice))) + 64);
  std::size_t made = 0;
  do {
    const std::string_view slice = input.substr(0, kZlibSlice);
    input.remove_prefix(slice.size());
    const auto* data = reinterpret_cast<const Bytef*>(slice.data());
    piece.crc = static_cast<std::uint32_t>(crc32(piece.crc, data, static_cast<uInt>(slice.size())));
    deflater.next_in = const_cast<Bytef*>(data);
    deflater.avail_in = static_cast<uInt>(slice.size());
    const int flush = input.empty() ? Z_SYNC_FLUSH : Z_NO_FLUSH;
    for (;;) {
      if (piece.output.size() - made < 64) piece.output.resize(piece.output.size() * 2);
      const std::size_t room = std::min(piece.output.size() - made, kZlibSlice);
      deflater.next_out = reinterpret_cast<Bytef*>(piece.output.data() + made);
      deflater.avail_out = static_cast<uInt>(room);
      if (deflate(&deflater, flush) == Z_STREAM_ERROR) {
        piece.error = "could not deflate a ZIP entry";
        return;
      }
      made += room - deflater.avail_out;
      // Done with this slice once deflate left output room unused.
      if (deflater.avail_out != 0) break;
    }
  } while (!input.empty());
  piece.output.resize(made);
}

std::string exception_text() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "the ZIP writer failed";
  }
}

}  // namespace

struct ZipOutput::State {
  // The caller's side: what it may ask next.
  bool in_entry = false;
  ZipMethod method = ZipMethod::Deflated;
  std::string dictionary;  // the end of the open entry's last piece
  std::size_t entries = 0;
  bool finished = false;

  // Shared with the workers, under `mutex`.
  std::mutex mutex;
  std::condition_variable has_work;       // the writer waits on it
  std::condition_variable has_room;       // the caller waits on it
  std::condition_variable has_piece;      // deflaters wait on it
  std::condition_variable piece_done;     // the writer waits on it for its next piece
  bool worker_waiting = false;
  bool caller_waiting = false;
  std::deque<Command> queue;
  std::deque<std::shared_ptr<DeflatedPiece>> pieces;  // not yet taken by a deflater
  std::vector<std::string> spent;  // emptied buffers, kept for their capacity
  std::vector<std::string> spent_outputs;  // likewise for deflated pieces
  std::optional<std::string> failure;
  bool stop = false;  // the package is abandoned: drop what is queued

  PackageWriter writer;
  std::thread worker;
  std::vector<std::thread> deflaters;

  explicit State(std::unique_ptr<ZipSink> sink) : writer(std::move(sink)) {}
  ~State() { stop_workers(); }

  void start() {
    worker = std::thread([this] { work(); });
    pthread_setname_np(worker.native_handle(), "cadrel-zip");
    for (int i = 0; i < kDeflaters; ++i) {
      deflaters.emplace_back([this] { deflate_pieces(); });
      pthread_setname_np(deflaters.back().native_handle(), "cadrel-deflate");
    }
  }

  void deflate_pieces() {
    z_stream deflater{};
    // Raw deflate (no zlib header), as ZIP stores it.
    const bool ready = deflateInit2(&deflater, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    for (;;) {
      std::shared_ptr<DeflatedPiece> piece;
      {
        std::unique_lock lock(mutex);
        has_piece.wait(lock, [&] { return !pieces.empty() || stop; });
        if (stop) break;
        piece = std::move(pieces.front());
        pieces.pop_front();
      }
      // The piece is this thread's alone until it is marked done.
      try {
        if (ready) deflate_piece(deflater, *piece);
        else piece->error = "could not start deflating";
      } catch (...) {
        piece->error = exception_text();
      }
      {
        std::lock_guard lock(mutex);
        piece->done = true;
      }
      piece_done.notify_all();
    }
    if (ready) deflateEnd(&deflater);
  }

  void work() {
    for (;;) {
      Command command;
      bool wake_caller = false;
      bool failed = false;
      {
        std::unique_lock lock(mutex);
        worker_waiting = true;
        has_work.wait(lock, [&] { return !queue.empty() || stop; });
        worker_waiting = false;
        if (stop) return;
        command = std::move(queue.front());
        queue.pop_front();
        wake_caller = caller_waiting && queue.size() <= kQueuedCommands / 2;
        failed = failure.has_value();
        // Even after a failure: the piece's buffer is reused once it is done.
        if (auto* bytes = std::get_if<EntryBytes>(&command); bytes && bytes->piece) {
          const DeflatedPiece& piece = *bytes->piece;
          piece_done.wait(lock, [&] { return piece.done || stop; });
          if (stop) return;
        }
      }
      if (wake_caller) has_room.notify_one();
      const bool last = std::holds_alternative<Finish>(command);
      // After a failure the rest is only drained, so the caller never waits
      // on a full queue.
      std::optional<std::string> error;
      if (!failed) {
        try {
          if (auto done = writer.run(command); !done) error = std::move(done.error());
        } catch (...) {
          error = exception_text();
        }
      }
      {
        std::lock_guard lock(mutex);
        if (error && !failure) failure = std::move(error);
        if (auto* bytes = std::get_if<EntryBytes>(&command); bytes && spent.size() < kQueuedCommands) {
          std::string& buffer = bytes->piece ? bytes->piece->input : bytes->bytes;
          buffer.clear();
          spent.push_back(std::move(buffer));
          if (bytes->piece) {
            bytes->piece->output.clear();
            spent_outputs.push_back(std::move(bytes->piece->output));
          }
        }
      }
      if (error) has_room.notify_one();
      if (last) return;
    }
  }

  // Queues `command` (and its piece for the deflaters), waiting while the
  // queue is full; answers the writer's failure instead once there is one.
  orvo::Expected<void, std::string> send(Command command) {
    bool wake_worker = false;
    bool wake_deflater = false;
    {
      std::unique_lock lock(mutex);
      if (queue.size() >= kQueuedCommands) {
        caller_waiting = true;
        has_room.wait(lock, [&] { return queue.size() <= kQueuedCommands / 2 || failure; });
        caller_waiting = false;
      }
      if (failure) return orvo::unexpected(*failure);
      if (auto* bytes = std::get_if<EntryBytes>(&command); bytes && bytes->piece) {
        pieces.push_back(bytes->piece);
        wake_deflater = true;
      }
      queue.push_back(std::move(command));
      wake_worker = worker_waiting;
    }
    if (wake_deflater) has_piece.notify_one();
    if (wake_worker) has_work.notify_one();
    return {};
  }

  void stop_workers() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    has_work.notify_all();
    has_piece.notify_all();
    piece_done.notify_all();
    if (worker.joinable()) worker.join();
    for (std::thread& t : deflaters) t.join();
    deflaters.clear();
  }

  orvo::Expected<void, std::string> failure_so_far() {
    std::lock_guard lock(mutex);
    if (failure) return orvo::unexpected(*failure);
    return {};
  }
};

ZipOutput::ZipOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipOutput::ZipOutput(ZipOutput&&) noexcept = default;
ZipOutput& ZipOutput::operator=(ZipOutput&&) noexcept = default;
ZipOutput::~ZipOutput() = default;

orvo::Expected<ZipOutput, std::string> ZipOutput::create(std::unique_ptr<ZipSink> sink) {
  try {
    auto state = std::make_unique<State>(std::move(sink));
    if (auto started = state->writer.start(); !started) return orvo::unexpected(std::move(started.error()));
    state->start();
    return ZipOutput(std::move(state));
  } catch (...) {
    return orvo::unexpected(exception_text());
  }
}

orvo::Expected<ZipOutput, std::string> ZipOutput::create(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return orvo::unexpected(errno_text());
  return create(std::make_unique<FileSink>(file));
}

orvo::Expected<ZipOutput, std::string> ZipOutput::create_in_memory(std::string& bytes) {
  return create(std::make_unique<StringSink>(bytes));
}

orvo::Expected<void, std::string> ZipOutput::begin_entry(std::string_view name, ZipMethod method) {
  State& s = *state_;
  if (s.finished) return orvo::unexpected(std::string("the ZIP package is finished"));
  if (s.in_entry) return orvo::unexpected(std::string("a ZIP entry is still open"));
  if (s.entries >= kMaxEntries) return orvo::unexpected(std::string("the ZIP package would exceed 65,535 entries"));
  if (name.size() > std::numeric_limits<std::uint16_t>::max()) {
    return orvo::unexpected(std::string("a ZIP entry name is too long"));
  }
  if (auto sent = s.send(BeginEntry{std::string(name), method}); !sent) return sent;
  s.in_entry = true;
  s.method = method;
  s.dictionary.clear();
  ++s.entries;
  return {};
}

orvo::Expected<void, std::string> ZipOutput::write(std::string_view bytes) {
  if (!state_->in_entry) return orvo::unexpected(std::string("no ZIP entry is open"));
  if (bytes.empty()) return state_->failure_so_far();
  std::string copy(bytes);
  return hand_over(copy);
}

orvo::Expected<void, std::string> ZipOutput::hand_over(std::string& buffer) {
  State& s = *state_;
  if (!s.in_entry) return orvo::unexpected(std::string("no ZIP entry is open"));
  std::string next;
  std::string output;
  {
    std::lock_guard lock(s.mutex);
    if (!s.spent.empty()) {
      next = std::move(s.spent.back());
      s.spent.pop_back();
    }
    if (!s.spent_outputs.empty()) {
      output = std::move(s.spent_outputs.back());
      s.spent_outputs.pop_back();
    }
  }
  std::string bytes = std::exchange(buffer, std::move(next));
  if (bytes.empty()) return s.failure_so_far();
  if (s.method == ZipMethod::Stored) return s.send(EntryBytes{std::move(bytes), nullptr});
  auto piece = std::make_shared<DeflatedPiece>();
  piece->output = std::move(output);
  piece->dictionary = s.dictionary;
  // The next piece's dictionary: the last 32 KiB of the stream so far.
  if (bytes.size() >= kDictionaryBytes) {
    s.dictionary.assign(bytes, bytes.size() - kDictionaryBytes, kDictionaryBytes);
  } else {
    s.dictionary.append(bytes);
    if (s.dictionary.size() > kDictionaryBytes) s.dictionary.erase(0, s.dictionary.size() - kDictionaryBytes);
  }
  piece->input = std::move(bytes);
  return s.send(EntryBytes{std::string(), std::move(piece)});
}

orvo::Expected<void, std::string> ZipOutput::end_entry() {
  State& s = *state_;
  if (!s.in_entry) return orvo::unexpected(std::string("no ZIP entry is open"));
  s.in_entry = false;
  return s.send(EndEntry{});
}

orvo::Expected<void, std::string> ZipOutput::add_entry(std::string_view name, std::string_view bytes, ZipMethod method) {
  if (auto begun = begin_entry(name, method); !begun) return begun;
  if (auto written = write(bytes); !written) return written;
  return end_entry();
}

orvo::Expected<void, std::string> ZipOutput::finish() {
  State& s = *state_;
  if (s.finished) return orvo::unexpected(std::string("the ZIP package is finished"));
  if (s.in_entry) return orvo::unexpected(std::string("a ZIP entry is still open"));
  s.finished = true;
  if (auto sent = s.send(Finish{}); !sent) {
    s.stop_workers();
    return sent;
  }
  s.worker.join();
  auto result = s.failure_so_far();
  s.stop_workers();
  return result;
}

}  // namespace cadrel
