// A sheet's charts and comment threads in the document.
//
// A sheet map holds `charts` (chart id -> map with `title`, `kind`, `c0`,
// `r0`, `c1`, `r1`), `comments` (comment id -> map with `author`, `body`,
// `resolved`, the anchor `c0` .. `r1`, and in older copies a `replies` map
// read but never written) and `comment_replies` (reply id -> map with
// `parent_id`, `author`, `body`). When two copies each created one of these
// three maps and were merged, the key holds several concurrent maps: writers
// that add an entry use the first, and readers and the writers that change
// or delete entries walk them all, an id being taken from the first map
// that holds it.
//
// Readers take the document by const reference and write nothing; entries
// they cannot read (a kind other than "column" or "line", a bound that is
// missing or outside 0 .. 4294967295) are skipped. Writers do nothing where
// no sheet map stands, and put only the fields whose stored value differs,
// so rewriting an unchanged entry adds nothing to the history. Records are
// owned copies. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/chart_kind.h"
#include "doc/document_values.h"

namespace cadrel {

struct SheetChart {
  std::string id;
  std::string title;
  ChartKind kind = ChartKind::Column;
  std::uint32_t c0 = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c1 = 0;
  std::uint32_t r1 = 0;
  friend bool operator==(const SheetChart&, const SheetChart&) = default;
};

struct CommentReply {
  std::string id;
  std::string author;
  std::string body;
  friend bool operator==(const CommentReply&, const CommentReply&) = default;
};

struct CommentThread {
  std::string id;
  std::string author;
  std::string body;
  std::vector<CommentReply> replies;
  std::uint32_t c0 = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c1 = 0;
  std::uint32_t r1 = 0;
  bool resolved = false;
  friend bool operator==(const CommentThread&, const CommentThread&) = default;
};

inline constexpr std::string_view kChartsKey = "charts";
inline constexpr std::string_view kCommentsKey = "comments";
inline constexpr std::string_view kCommentRepliesKey = "comment_replies";

// The first concurrent child map under `key` (put new when the key holds no
// map); nothing without a sheet map at the position.
std::optional<crdt::ObjId> sheet_child_map(WorkbookDocument& doc, std::size_t position, std::string_view key);
// Every concurrent child map under `key`, in the document's order.
std::vector<crdt::ObjId> sheet_child_maps(const WorkbookDocument& doc, std::size_t position, std::string_view key);

// Charts, sorted by id.
std::vector<SheetChart> read_sheet_charts(const WorkbookDocument& doc, std::size_t position);
void put_chart_object(WorkbookDocument& doc, std::size_t position, const SheetChart& chart);
void delete_chart_object(WorkbookDocument& doc, std::size_t position, std::string_view chart_id);

// Threads sorted by id, each with its replies sorted by reply id. A reply is
// listed once even when an older copy also keeps it inside its thread.
std::vector<CommentThread> read_sheet_comments(const WorkbookDocument& doc, std::size_t position);
// Writes the thread's fields, then each of its replies under its id.
void put_comment_object(WorkbookDocument& doc, std::size_t position, const CommentThread& thread);
void put_reply_object(WorkbookDocument& doc, std::size_t position, std::string_view parent_id,
                      const CommentReply& reply);
// Change the thread in every concurrent `comments` map that holds it.
void edit_comment_body(WorkbookDocument& doc, std::size_t position, std::string_view comment_id,
                       std::string_view body);
void set_comment_resolved_value(WorkbookDocument& doc, std::size_t position, std::string_view comment_id,
                                bool resolved);
// Deletes the thread from every `comments` map and every reply whose
// `parent_id` is its id from every `comment_replies` map.
void delete_comment_object(WorkbookDocument& doc, std::size_t position, std::string_view comment_id);

}  // namespace cadrel
