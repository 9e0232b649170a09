/*
 * Reads and writes a sheet's charts, comment threads and replies, which are stored as child maps
 * under fixed keys of the sheet map. Readers go through for_each_entry, which merges the
 * concurrent child maps that a merge can leave under one key, skips entries they cannot read and
 * sorts the result by id. Writers that add entries use the first child map, which sheet_child_map
 * creates when none exists; writers that change or delete entries walk every concurrent map.
 * Replies are read from a thread's older `replies` map and from `comment_replies`, then joined to
 * their threads through `parent_id`.
 */
#include "doc/sheet_annotations.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "doc/workbook_layout.h"

namespace cadrel {

namespace {

// Anchor corners in the stored key order; nothing here requires c0 <= c1 or r0 <= r1.
struct Bounds {
  std::uint32_t c0, r0, c1, r1;
};

// The four corners, each a stored integer in 0 .. 4294967295; nothing when
// any is missing or out of range.
std::optional<Bounds> read_bounds(const WorkbookDocument& doc, const crdt::ObjId& obj) {
  // The array is filled one corner at a time; an early return throws away any corners already
  // read.
  std::array<std::uint32_t, 4> out{};
  constexpr std::array<std::string_view, 4> keys = {"c0", "r0", "c1", "r1"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::optional<std::int64_t> v = int_under(doc, obj, keys[i]);
    // The full stored int64 is checked before narrowing: -1 and 4294967296 are rejected, while
    // 4294967295 is kept as the largest uint32.
    if (!v || *v < 0 || *v > std::int64_t{0xFFFFFFFF}) return std::nullopt;
    out[i] = static_cast<std::uint32_t>(*v);
  }
  return Bounds{out[0], out[1], out[2], out[3]};
}

// Each corner is compared on its own, so moving one corner writes only one key.
void put_bounds(WorkbookDocument& doc, const crdt::ObjId& obj, Bounds b) {
  put_int_if_changed(doc, obj, "c0", b.c0);
  put_int_if_changed(doc, obj, "r0", b.r0);
  put_int_if_changed(doc, obj, "c1", b.c1);
  put_int_if_changed(doc, obj, "r1", b.r1);
}

// Calls `visit(key, entry map)` once per id over the concurrent maps under
// `key`, the id taken from the first map that holds it; entries that are not
// maps are skipped (and still hide the id in later maps).
template <class Visit>
void for_each_entry(const WorkbookDocument& doc, std::size_t position, std::string_view key, Visit visit) {
  // The id goes into `seen` before the map check, which is why an entry that is not a map hides
  // the same id in later maps.
  std::set<std::string, std::less<>> seen;
  for (const crdt::ObjId& map : sheet_child_maps(doc, position, key)) {
    for (const std::string& id : doc.keys(map)) {
      if (!seen.insert(id).second) continue;
      if (const std::optional<crdt::ObjId> entry = map_under(doc, map, id)) visit(id, *entry);
    }
  }
}

}  // namespace

// Takes a non-const document because it may write: when the key holds no map (missing or a
// scalar), a new empty map is put under it.
std::optional<crdt::ObjId> sheet_child_map(WorkbookDocument& doc, std::size_t position, std::string_view key) {
  const std::optional<crdt::ObjId> sheet = sheet_object(doc, position);
  if (!sheet) return std::nullopt;
  const std::vector<crdt::ObjId> maps = maps_under(doc, *sheet, key);
  if (!maps.empty()) return maps.front();
  return put_map_object(doc, *sheet, key);
}

// Returns nothing without a sheet, so callers that loop over the result change nothing in that
// case.
std::vector<crdt::ObjId> sheet_child_maps(const WorkbookDocument& doc, std::size_t position, std::string_view key) {
  const std::optional<crdt::ObjId> sheet = sheet_object(doc, position);
  if (!sheet) return {};
  return maps_under(doc, *sheet, key);
}

// --- charts ---------------------------------------------------------------------

std::vector<SheetChart> read_sheet_charts(const WorkbookDocument& doc, std::size_t position) {
  std::vector<SheetChart> charts;
  for_each_entry(doc, position, kChartsKey, [&](const std::string& id, const crdt::ObjId& entry) {
    // The kind is checked before the bounds; failing either drops the chart.
    const std::optional<ChartKind> kind = chart_kind_from_text(text_or_empty(doc, entry, "kind"));
    if (!kind) return;
    const std::optional<Bounds> b = read_bounds(doc, entry);
    if (!b) return;
    charts.push_back(SheetChart{id, text_or_empty(doc, entry, "title"), *kind, b->c0, b->r0, b->c1, b->r1});
  });
  // Ids collected from several concurrent maps arrive in per-map order; sorting gives callers one
  // order.
  std::sort(charts.begin(), charts.end(), [](const SheetChart& a, const SheetChart& b) { return a.id < b.id; });
  return charts;
}

// New and existing charts both go through the first child map. When the id exists only in a later
// concurrent map, a new entry is made in the first one, and that entry then shadows the older one
// on read.
void put_chart_object(WorkbookDocument& doc, std::size_t position, const SheetChart& chart) {
  const std::optional<crdt::ObjId> charts = sheet_child_map(doc, position, kChartsKey);
  if (!charts) return;
  const crdt::ObjId entry = ensure_map_under(doc, *charts, chart.id);
  put_text_if_changed(doc, entry, "title", chart.title);
  put_text_if_changed(doc, entry, "kind", chart_kind_text(chart.kind));
  put_bounds(doc, entry, Bounds{chart.c0, chart.r0, chart.c1, chart.r1});
}

void delete_chart_object(WorkbookDocument& doc, std::size_t position, std::string_view chart_id) {
  // delete_key records nothing for an id a map lacks, so deleting an unknown chart leaves the
  // history unchanged.
  for (const crdt::ObjId& charts : sheet_child_maps(doc, position, kChartsKey)) delete_key(doc, charts, chart_id);
}

// --- comments -------------------------------------------------------------------

std::vector<CommentThread> read_sheet_comments(const WorkbookDocument& doc, std::size_t position) {
  std::vector<CommentThread> threads;
  // A thread whose bounds do not read is dropped together with every reply that names it as
  // parent.
  for_each_entry(doc, position, kCommentsKey, [&](const std::string& id, const crdt::ObjId& entry) {
    const std::optional<Bounds> b = read_bounds(doc, entry);
    if (!b) return;
    CommentThread thread{id, text_or_empty(doc, entry, "author"), text_or_empty(doc, entry, "body"), {},
                         b->c0, b->r0, b->c1, b->r1, bool_under(doc, entry, "resolved").value_or(false)};
    // Older copies keep replies inside the thread; only entries that are maps are taken, in the
    // legacy map's key order.
    if (const std::optional<crdt::ObjId> legacy = map_under(doc, entry, "replies")) {
      for (const std::string& reply_id : doc.keys(*legacy)) {
        if (const std::optional<crdt::ObjId> reply = map_under(doc, *legacy, reply_id)) {
          thread.replies.push_back(
              CommentReply{reply_id, text_or_empty(doc, *reply, "author"), text_or_empty(doc, *reply, "body")});
        }
      }
    }
    threads.push_back(std::move(thread));
  });
  // Sorting here is what makes the binary search in thread_of valid.
  std::sort(threads.begin(), threads.end(),
            [](const CommentThread& a, const CommentThread& b) { return a.id < b.id; });

  // Returns null for a parent id that no readable thread has, so that reply is left out.
  auto thread_of = [&](std::string_view parent_id) -> CommentThread* {
    auto it = std::lower_bound(threads.begin(), threads.end(), parent_id,
                               [](const CommentThread& t, std::string_view id) { return t.id < id; });
    return it != threads.end() && it->id == parent_id ? &*it : nullptr;
  };
  // This pass runs after the legacy one, so a reply stored in both places ends up with the
  // `comment_replies` content.
  for_each_entry(doc, position, kCommentRepliesKey, [&](const std::string& id, const crdt::ObjId& entry) {
    CommentThread* thread = thread_of(text_or_empty(doc, entry, "parent_id"));
    if (!thread) return;
    CommentReply reply{id, text_or_empty(doc, entry, "author"), text_or_empty(doc, entry, "body")};
    // A reply carried over from an older copy's `replies` map is stored in
    // `comment_replies` once a thread is rewritten; list it once, as stored
    // there.
    auto same = std::find_if(thread->replies.begin(), thread->replies.end(),
                             [&](const CommentReply& r) { return r.id == id; });
    if (same != thread->replies.end()) {
      *same = std::move(reply);
    } else {
      thread->replies.push_back(std::move(reply));
    }
  });
  // Legacy and stored replies end up interleaved, so each thread's list is sorted again by reply
  // id.
  for (CommentThread& thread : threads) {
    std::sort(thread.replies.begin(), thread.replies.end(),
              [](const CommentReply& a, const CommentReply& b) { return a.id < b.id; });
  }
  return threads;
}

// Writing every reply through put_reply_object copies any legacy replies into `comment_replies`;
// the legacy map itself is left in place and is deduplicated on read.
void put_comment_object(WorkbookDocument& doc, std::size_t position, const CommentThread& thread) {
  const std::optional<crdt::ObjId> comments = sheet_child_map(doc, position, kCommentsKey);
  if (!comments) return;
  const crdt::ObjId entry = ensure_map_under(doc, *comments, thread.id);
  put_text_if_changed(doc, entry, "author", thread.author);
  put_text_if_changed(doc, entry, "body", thread.body);
  put_bool_if_changed(doc, entry, "resolved", thread.resolved);
  put_bounds(doc, entry, Bounds{thread.c0, thread.r0, thread.c1, thread.r1});
  for (const CommentReply& reply : thread.replies) put_reply_object(doc, position, thread.id, reply);
}

void put_reply_object(WorkbookDocument& doc, std::size_t position, std::string_view parent_id,
                      const CommentReply& reply) {
  const std::optional<crdt::ObjId> replies = sheet_child_map(doc, position, kCommentRepliesKey);
  if (!replies) return;
  const crdt::ObjId entry = ensure_map_under(doc, *replies, reply.id);
  // `parent_id` is what read_sheet_comments and delete_comment_object join on.
  put_text_if_changed(doc, entry, "parent_id", parent_id);
  put_text_if_changed(doc, entry, "author", reply.author);
  put_text_if_changed(doc, entry, "body", reply.body);
}

// map_under only finds existing entries, so an unknown id creates nothing. The put is
// unconditional and is written again even when the body is unchanged.
void edit_comment_body(WorkbookDocument& doc, std::size_t position, std::string_view comment_id,
                       std::string_view body) {
  for (const crdt::ObjId& comments : sheet_child_maps(doc, position, kCommentsKey)) {
    if (const std::optional<crdt::ObjId> entry = map_under(doc, comments, comment_id)) {
      put_text(doc, *entry, "body", body);
    }
  }
}

void set_comment_resolved_value(WorkbookDocument& doc, std::size_t position, std::string_view comment_id,
                                bool resolved) {
  for (const crdt::ObjId& comments : sheet_child_maps(doc, position, kCommentsKey)) {
    if (const std::optional<crdt::ObjId> entry = map_under(doc, comments, comment_id)) {
      put_bool(doc, *entry, "resolved", resolved);
    }
  }
}

// Deleting the thread entry also takes away its legacy `replies` map, which lives inside that
// entry.
void delete_comment_object(WorkbookDocument& doc, std::size_t position, std::string_view comment_id) {
  for (const crdt::ObjId& comments : sheet_child_maps(doc, position, kCommentsKey)) {
    delete_key(doc, comments, comment_id);
  }
  for (const crdt::ObjId& replies : sheet_child_maps(doc, position, kCommentRepliesKey)) {
    // Ids are collected first and deleted afterwards, so the map is not changed while its keys are
    // being walked.
    std::vector<std::string> doomed;
    for (const std::string& id : doc.keys(replies)) {
      const std::optional<crdt::ObjId> entry = map_under(doc, replies, id);
      // A reply with no `parent_id` text reads as absent and never matches.
      if (entry && text_under(doc, *entry, "parent_id") == comment_id) doomed.push_back(id);
    }
    for (const std::string& id : doomed) delete_key(doc, replies, id);
  }
}

}  // namespace cadrel
