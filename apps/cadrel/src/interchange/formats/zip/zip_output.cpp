#include "interchange/formats/zip/zip_output.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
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
constexpr std::uint16_t kDeflated = 8;
constexpr std::size_t kChunk = 64 * 1024;

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string errno_text() { return std::strerror(errno); }

struct Entry {
  std::string name;
  std::uint32_t crc = 0;
  std::uint32_t compressed = 0;
  std::uint32_t size = 0;
  std::uint32_t header_offset = 0;
};

}  // namespace

struct ZipOutput::State {
  std::FILE* file = nullptr;
  z_stream deflater{};
  bool deflater_ready = false;
  bool in_entry = false;
  std::uint64_t offset = 0;  // bytes written so far
  std::uint64_t entry_size = 0;
  std::uint64_t entry_compressed = 0;
  std::uint32_t entry_crc = 0;
  std::vector<Entry> entries;
  std::vector<unsigned char> out = std::vector<unsigned char>(kChunk);

  ~State() {
    if (deflater_ready) deflateEnd(&deflater);
    if (file) std::fclose(file);
  }

  orvo::Expected<void, std::string> put(const void* bytes, std::size_t n) {
    if (n == 0) return {};
    if (std::fwrite(bytes, 1, n, file) != n) return orvo::unexpected(errno_text());
    offset += n;
    if (offset > kMaxZip32) return orvo::unexpected(std::string("the ZIP package would exceed 4 GiB"));
    return {};
  }

  // Runs the deflater over its pending input with `flush`, writing what it
  // makes.
  orvo::Expected<void, std::string> pump(int flush) {
    for (;;) {
      deflater.next_out = out.data();
      deflater.avail_out = static_cast<uInt>(out.size());
      const int rc = deflate(&deflater, flush);
      if (rc == Z_STREAM_ERROR) return orvo::unexpected(std::string("could not deflate a ZIP entry"));
      const std::size_t made = out.size() - deflater.avail_out;
      entry_compressed += made;
      if (auto written = put(out.data(), made); !written) return written;
      if (flush == Z_FINISH ? rc == Z_STREAM_END : deflater.avail_out != 0) return {};
    }
  }
};

ZipOutput::ZipOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipOutput::ZipOutput(ZipOutput&&) noexcept = default;
ZipOutput& ZipOutput::operator=(ZipOutput&&) noexcept = default;
ZipOutput::~ZipOutput() = default;

orvo::Expected<ZipOutput, std::string> ZipOutput::create(const std::string& path) {
  auto state = std::make_unique<State>();
  state->file = std::fopen(path.c_str(), "wb");
  if (!state->file) return orvo::unexpected(errno_text());
  // Raw deflate (no zlib header), as ZIP stores it.
  if (deflateInit2(&state->deflater, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return orvo::unexpected(std::string("could not start deflating"));
  }
  state->deflater_ready = true;
  return ZipOutput(std::move(state));
}

orvo::Expected<void, std::string> ZipOutput::begin_entry(std::string_view name) {
  State& s = *state_;
  if (s.in_entry) return orvo::unexpected(std::string("a ZIP entry is still open"));
  if (s.entries.size() >= kMaxEntries) return orvo::unexpected(std::string("the ZIP package would exceed 65,535 entries"));
  if (name.size() > std::numeric_limits<std::uint16_t>::max()) {
    return orvo::unexpected(std::string("a ZIP entry name is too long"));
  }
  s.entries.push_back(Entry{std::string(name), 0, 0, 0, static_cast<std::uint32_t>(s.offset)});
  // The CRC and sizes are zero until end_entry writes them over.
  std::string header;
  put32(header, 0x04034b50);
  put16(header, kVersionNeeded);
  put16(header, 0);  // flags
  put16(header, kDeflated);
  put16(header, kDosTime);
  put16(header, kDosDate);
  put32(header, 0);  // CRC-32
  put32(header, 0);  // compressed size
  put32(header, 0);  // size
  put16(header, static_cast<std::uint16_t>(name.size()));
  put16(header, 0);  // extra field length
  header += name;
  if (auto written = s.put(header.data(), header.size()); !written) return written;
  if (deflateReset(&s.deflater) != Z_OK) return orvo::unexpected(std::string("could not start deflating"));
  s.in_entry = true;
  s.entry_size = 0;
  s.entry_compressed = 0;
  s.entry_crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  return {};
}

orvo::Expected<void, std::string> ZipOutput::write(std::string_view bytes) {
  State& s = *state_;
  if (!s.in_entry) return orvo::unexpected(std::string("no ZIP entry is open"));
  while (!bytes.empty()) {
    // zlib counts in 32 bits: feed it at most 1 GiB at a time.
    const std::string_view piece = bytes.substr(0, std::size_t{1} << 30);
    bytes.remove_prefix(piece.size());
    s.entry_size += piece.size();
    if (s.entry_size > kMaxZip32) return orvo::unexpected(std::string("the ZIP package would exceed 4 GiB"));
    const auto* data = reinterpret_cast<const Bytef*>(piece.data());
    s.entry_crc = static_cast<std::uint32_t>(crc32(s.entry_crc, data, static_cast<uInt>(piece.size())));
    s.deflater.next_in = const_cast<Bytef*>(data);
    s.deflater.avail_in = static_cast<uInt>(piece.size());
    if (auto pumped = s.pump(Z_NO_FLUSH); !pumped) return pumped;
  }
  return {};
}

orvo::Expected<void, std::string> ZipOutput::end_entry() {
  State& s = *state_;
  if (!s.in_entry) return orvo::unexpected(std::string("no ZIP entry is open"));
  s.deflater.next_in = nullptr;
  s.deflater.avail_in = 0;
  if (auto pumped = s.pump(Z_FINISH); !pumped) return pumped;
  s.in_entry = false;
  Entry& entry = s.entries.back();
  entry.crc = s.entry_crc;
  entry.compressed = static_cast<std::uint32_t>(s.entry_compressed);
  entry.size = static_cast<std::uint32_t>(s.entry_size);
  std::string sizes;
  put32(sizes, entry.crc);
  put32(sizes, entry.compressed);
  put32(sizes, entry.size);
  // The CRC is at byte 14 of the local header, the sizes right after it.
  if (std::fseek(s.file, static_cast<long>(entry.header_offset) + 14, SEEK_SET) != 0 ||
      std::fwrite(sizes.data(), 1, sizes.size(), s.file) != sizes.size() || std::fseek(s.file, 0, SEEK_END) != 0) {
    return orvo::unexpected(errno_text());
  }
  return {};
}

orvo::Expected<void, std::string> ZipOutput::add_entry(std::string_view name, std::string_view bytes) {
  if (auto begun = begin_entry(name); !begun) return begun;
  if (auto written = write(bytes); !written) return written;
  return end_entry();
}

orvo::Expected<void, std::string> ZipOutput::finish() {
  State& s = *state_;
  if (s.in_entry) return orvo::unexpected(std::string("a ZIP entry is still open"));
  const std::uint64_t directory_offset = s.offset;
  std::string directory;
  for (const Entry& e : s.entries) {
    put32(directory, 0x02014b50);
    put16(directory, kVersionNeeded);  // made by: MS-DOS, 2.0
    put16(directory, kVersionNeeded);
    put16(directory, 0);  // flags
    put16(directory, kDeflated);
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
  if (auto written = s.put(directory.data(), directory.size()); !written) return written;
  std::string end;
  put32(end, 0x06054b50);
  put16(end, 0);  // this disk
  put16(end, 0);  // the directory's disk
  put16(end, static_cast<std::uint16_t>(s.entries.size()));
  put16(end, static_cast<std::uint16_t>(s.entries.size()));
  put32(end, static_cast<std::uint32_t>(directory.size()));
  put32(end, static_cast<std::uint32_t>(directory_offset));
  put16(end, 0);  // comment length
  if (auto written = s.put(end.data(), end.size()); !written) return written;
  std::FILE* file = s.file;
  s.file = nullptr;
  if (std::fclose(file) != 0) return orvo::unexpected(errno_text());
  return {};
}

}  // namespace cadrel
