// The state image: a document's current objects, keys and values with the
// operation ids that later merges need, and the summary of its history
// (authors with their progress, change count, heads), so that a saved
// document opens without replaying its history. Internal to the library;
// the file format (file_format.h) stores it beside the history.
//
// The encoding is canonical: two documents with the same history give the
// same bytes, whatever order their actors were met in, which is how a
// replayed history is checked against a saved image.
//
// Body (numbers unsigned LEB128 unless marked zigzag):
//
//   authors   count, then per author, ascending by actor bytes: 16 bytes,
//             seq and max_op of its last change (every author of the history;
//             ids below name an actor by its place here)
//   changes   the number of changes of the history
//   heads     count, then 32-byte hashes, ascending
//   columns   10 columns, each its length then its bytes, in the order of
//             `ImageColumn` in state_image.cpp; every column must be used up.
//
// Live objects are written breadth first from the root map: the root's rows,
// then those of each object met as a value, in the order met. Per object:
//   size      map: its key count; list: its element count, deleted ones too
//   key       map keys in strictly ascending byte order: length, then bytes
//             in the key data column
//   element   list elements in list order: zigzag counter delta from the
//             previous element written, author
//   slot      per key (at least 1) or element (0 once deleted): value count
//   id        per value, winner first (strictly descending op order): zigzag
//             counter delta from the previous value written, author
//   value     tag, number, length and data columns as in the history; a new
//             map or list is the object whose rows come later.
// Reading checks every count against the bytes left, every author index,
// every counter against its author's max_op, the key and value orders, and
// that no two objects share an id. Nothing recurses on nesting.
//
// Without its values (`Values::FromHistory`, the form file version 3
// stores) the key length, key data, tag, number, length and data columns
// stay empty: each key and value is the one its operation (named by the
// value's id) wrote, read from the history beside the image
// (`HistoryWrites`). All values of one key must have been written under
// that key, a list's values by inserts, a map's by puts.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "crdt/change_graph.h"
#include "crdt/error.h"
#include "crdt/file_format.h"
#include "crdt/object_store.h"
#include "runtime/base/result.h"

namespace crdt {

enum class Values {
  Stored,       // keys and values in the image (file version 2)
  FromHistory,  // taken from the history by id (file version 3)
};

std::string encode_image(const ObjectStore& store, const ChangeGraph& graph, Values values);

struct DecodedImage {
  ObjectStore store;  // its actors are the authors, in order
  std::size_t change_count = 0;
  Heads heads;
  std::vector<std::pair<ActorId, ChangeGraph::ActorProgress>> authors;
};

// `history` holds the keys and values of an image without them; null for
// an image that stores its own.
orvo::Expected<DecodedImage, Error> decode_image(std::span<const std::uint8_t> body, const HistoryWrites* history);

// Only the heads of an image (its objects unread).
orvo::Expected<Heads, Error> image_heads(std::span<const std::uint8_t> body);

}  // namespace crdt
