// The saved form of a document: its state image and its whole history,
// compact and checked.
// Internal to the library; `Document::save` and `Document::load` use it.
//
// File layout (extension `kFileExtension`, "orcd"), version 4, written:
//
//   magic       4 bytes  "ORCD"
//   version     1 byte   4
//   header size 4 bytes, little-endian: the bytes of the header's body
//   header body form, 1 byte: 3 or 2, the image's form as in those versions
//               (below); then the count of sections (at least one), then per
//               section its size in bytes and its CRC-32C (4 bytes,
//               little-endian)
//   header check 4 bytes: the CRC-32C of every byte before it
//   sections    back to back, as declared: the image block, then the
//               segment blocks, each a block as in versions 3 and 2
//   nothing may follow the last section
//
// Every byte that decides what a document shows is under one of the checks,
// so damage is found before anything is read from it: a file whose image
// passes opens from it even when a segment of its history fails (the
// history is then known damaged, and a version-3 image opens only when
// every value it names is in a segment that passed, or in one whose single
// flipped bit the check found and put right); one whose history passes is
// rebuilt from it even when the image fails; with both failing, or the
// header (unless one flipped bit in it was put right), the file is refused.
//
// Versions 3 and 2, still read (never written): the same sections without
// the header and its checks:
//
//   magic       4 bytes  "ORCD"
//   version     1 byte   3, or 2 (below)
//   image       a block: the state image (state_image.h), so that a document
//               opens without replaying its history
//   segments    count, then that many blocks: the history, in causal order,
//               cut into segments that each encode their changes on their own
//               (so a save can copy the segments of a history it saved or
//               loaded before and encode only the changes added since)
//   nothing may follow the last block
//
// Version 3 stores every key and value once: its image names each value by
// the id of the operation that wrote it and takes the key and value from
// that operation in the history (`HistoryWrites`), so opening decompresses
// the segments and reads their changes' authors, counters and op counts and
// their action, key and value columns, without decoding the changes.
// A save writes version 3 while the history is small (`version_for`), and
// version 2 beyond, where the image holds its own keys and values and
// opening reads nothing of the history.
//
// A block: compression 1 byte (0 = stored as is, 1 = one zstd frame), the
// body size once decompressed, the stored size, then the stored bytes.
//
// A segment's body is the version-1 body below without its heads (the image
// holds them) and with an 18th column: a dependency written as 0 names a
// change outside the segment (an earlier one) by its 32-byte hash, taken in
// turn from that column. Each segment has its own actor and key tables, and
// its first change's start_op delta counts from 0.
//
// Version 1, still read (never written): magic, version 1, compression
// 1 byte, body size, then the body, which is the rest of the file.
//
// Body (all numbers unsigned LEB128 unless marked zigzag):
//
//   actors      count, then 16 bytes per actor (order of first use)
//   keys        count, then per map key: length, UTF-8 bytes (first use)
//   changes     count of changes
//   heads       count, then 32-byte SHA-256 hashes, ascending: the heads
//               the history must have once loaded (this checks every hash)
//   columns     17 columns, each its length then its bytes, in the order of
//               `Column` in file_format.cpp; every column must be used up.
//
// Changes come in causal order (a change after every change it depends
// on), one row per change in the change columns: author (actor index), seq,
// start_op (zigzag delta from the previous change's), op count, dep count,
// then each dep as (own index - dep index) >= 1, then the count of other
// actors its ops name and their actor indices; an op names an actor by its
// place in that change's table: 0 is the author, 1.. the others.
// Every key of the table must be used.
//
// Ops follow, one row per op of every change in turn. An op's own counter is
// its change's start_op plus its place, so it is not stored; every counter
// an op refers to (object, element, predecessor) is earlier than its own and
// is stored as (own counter - counter), a "distance", with 0 meaning the root
// map or the list head (no actor follows then). Columns:
//   action      1 byte (op.h)
//   object      0 or 1: the object of the most recent op of this change, or
//               the one before it (a different one); both start as the root;
//               otherwise 2 + distance [object actor]
//   key         map ops: 0 for the next key of the key table not used yet
//               (keys are stored in order of first use), else 1 + its index
//   element     list ops: distance [element actor]
//   value tag   PutKey and Insert (value_tag.h), then the value in the
//               number column (Int zigzag, Uint, F64 as 8 bytes
//               little-endian) or the length and data columns (Text, Bytes)
//   pred        count, then per predecessor: distance, actor
//
// Loading checks every count and length against the bytes that remain, every
// index against its table, the decompressed size against 1024 times the
// compressed size (plus 1 MiB; `save` stores a body raw rather than exceed
// that), and rejects trailing bytes; the document then checks every
// dependency and object reference as it applies the changes, and the
// recomputed heads against the stored ones. A version-2 or 3 document
// opens from its image (a version-3 image only when every value it names is
// one its history wrote, under the key it stands at); its history is checked
// (replayed, and the image it gives compared byte for byte with the stored
// one) before it is merged, either at once (`Document::load`) or later, off
// the caller's thread (`Document::open`, `HistoryCheck`). Nothing recurses
// on nesting.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crdt/change.h"
#include "crdt/encoding/leb128.h"
#include "crdt/error.h"
#include "crdt/value_tag.h"
#include "runtime/base/result.h"

namespace crdt {

inline constexpr std::uint8_t kFormatChecked = 4;  // written, in one of the two forms below
// The forms of the image, and the versions 3 and 2 that stored them without checks.
inline constexpr std::uint8_t kFormatVersion = 3;  // written while the history is small
inline constexpr std::uint8_t kFormat2 = 2;        // written once it is large
inline constexpr std::uint8_t kFormat1 = 1;        // still read

// How much history (segment bodies, decompressed) a version-3 image takes
// its keys and values from, as opening reads all of it: any history of up to
// `kHistoryReadAlways`, else one of up to `kImageRefersUpTo` and at most
// `kHistoryPerImage` times the image body (a history mostly of superseded
// values is not worth reading to open); beyond, the file is version 2.
inline constexpr std::uint64_t kHistoryReadAlways = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kImageRefersUpTo = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kHistoryPerImage = 8;

// --- versions 2 and 3 --------------------------------------------------------

// A block holding `body`, compressed when that helps.
std::string block(std::string_view body);
// The body of one segment of `changes` (causal order; deps outside them
// are earlier changes).
std::string encode_segment(std::span<const ChangePtr> changes);
// A whole version-4 file of image form `form` (3 or 2) from its image block
// and its segment blocks, each section under its check.
std::vector<std::uint8_t> encode_file(std::uint8_t form, std::string_view image_block,
                                      std::span<const std::string_view> segment_blocks);
// The same sections as a file of version `form` (3 or 2), without checks, as
// earlier saves wrote it (tests write them to check that they still load).
std::vector<std::uint8_t> encode_unchecked_file(std::uint8_t form, std::string_view image_block,
                                                std::span<const std::string_view> segment_blocks);

// The version a save writes for these segment blocks beside a version-3
// image body of `image_size` bytes (above).
std::uint8_t version_for(std::uint64_t image_size, std::span<const std::string_view> segment_blocks);

struct StoredBlock {
  std::uint8_t compression = 0;
  std::uint64_t size = 0;                // of the body
  std::span<const std::uint8_t> stored;  // the stored bytes
  std::span<const std::uint8_t> whole;   // the block as written
};
orvo::Expected<StoredBlock, Error> read_block(encoding::ByteReader& in);

// A file split into its parts: for version 1 only the version; for versions
// 2 and 3 the image body (decompressed) and each segment block as written
// (spans into `bytes`), checked for framing only, and for version 3 that
// the segments' bodies add up to at most `kImageRefersUpTo` (as saved).
// A version-4 file is split the same way, with its checks: a section that
// fails its check is left out and counted, never read (and the image body is
// then empty); its header must pass, and its framing, as for the others.
//
// One flipped bit is put right where the check finds it (within sections of
// up to 16 MiB): in the header, which then counts as damaged
// (`header_repaired`), and in a segment, which still counts as damaged and
// is left out of `segments`, but whose repaired bytes an image without its
// own values may take its values from (`readable_segments`). The image is
// never repaired: when it fails, the history rebuilds the document.
struct FileParts {
  std::uint8_t version = 0;  // 1, or the image's form: 3 or 2
  bool checked = false;      // a version-4 file: each section had its check
  bool header_repaired = false;
  bool image_damaged = false;
  std::size_t damaged_segments = 0;
  std::vector<std::uint8_t> image;
  std::vector<std::span<const std::uint8_t>> segments;  // those that passed
  // Those that passed and those repaired, in the file's order (version 4).
  std::vector<std::span<const std::uint8_t>> readable_segments;
  std::vector<std::vector<std::uint8_t>> repaired;  // owns the repaired ones
};
orvo::Expected<FileParts, Error> split_file(std::span<const std::uint8_t> bytes);

// The changes of one segment block, hashed, in order.
orvo::Expected<std::vector<ChangePtr>, Error> decode_segment(std::span<const std::uint8_t> whole_block);

// What each operation of a history wrote (its key, its value), found by the
// operation's id: read from the segment blocks' change rows and their
// action, key and value columns only, without decoding or replaying the
// changes. A version-3 image takes its keys and values from it. Owns the
// decompressed bodies that its keys point into.
class HistoryWrites {
 public:
  // One operation's write as read from the columns, in 24 bytes: its key
  // and its text or bytes stay in the decompressed bodies, so opening builds
  // only the values its image names, and the lookups, which follow the
  // image's key order rather than the history's, touch fewer cache lines.
  struct Write {
    std::uint64_t number = 0;   // Int, Uint, F64: its bits; Text, Bytes: their length
    std::uint32_t key = 0;      // PutKey: its place among all segments' keys
    std::uint32_t data = 0;     // Text, Bytes: where they start in the body
    std::uint32_t segment = 0;  // whose body
    ValueTag tag = ValueTag::Null;
    bool list = false;          // Insert: a list element's value; else PutKey
    bool wrote = false;         // false for an operation that removes
  };

  static orvo::Expected<HistoryWrites, Error> read(std::span<const std::span<const std::uint8_t>> segment_blocks);

  // The writes of one actor's changes; null when it made none.
  struct ActorWrites;
  const ActorWrites* actor(const ActorId& actor) const;
  // What operation `counter` of `writes` wrote; null when there is none
  // (no such operation, or one that removes).
  const Write* find(const ActorWrites& writes, std::uint64_t counter) const;
  std::string_view key(const Write& w) const;
  OpValue value(const Write& w) const;

  struct Data;  // file_format.cpp's alone

  HistoryWrites();
  HistoryWrites(HistoryWrites&&) noexcept;
  HistoryWrites& operator=(HistoryWrites&&) noexcept;
  ~HistoryWrites();

 private:
  std::unique_ptr<Data> data_;
};

// --- version 1 ---------------------------------------------------------------

struct DecodedHistory {
  std::vector<ChangePtr> changes;  // hashed, in causal order
  Heads heads;                     // as stored
};

// A whole version-1 file (tests write them to check that they still load).
// `changes` in causal order (every dep before its dependents).
std::string encode_history(const std::vector<ChangePtr>& changes, const Heads& heads);

orvo::Expected<DecodedHistory, Error> decode_history(std::span<const std::uint8_t> bytes);

}  // namespace crdt
