// FormulaShapes: one parse per formula shape within a recalculation.
//
// A formula filled down a column ("=A1*2+$B$1", "=A2*2+$B$1", ...) differs
// from its neighbours only in where its references point: its relative parts
// move with its cell, its "$"-anchored parts stay. The shape of a formula is
// its text with each reference part written as its offset from the formula's
// cell (relative) or as itself (anchored); formulas of one shape parse to the
// same tree up to the relative offsets, so the tree is parsed once and then
// copied and moved. Only printable ASCII formulas are shaped (the key must never meet a
// byte that the tokenizer reads differently); a sheet whose formulas rarely
// share a shape stops shaping after a short trial. A formula's shape, once
// found, can be kept as a Handle and asked for again without its key: a sheet
// kept open between recalculations keys each formula once. Owned by one
// recalculation or one open sheet; not shared between threads; moved, never
// copied.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formula/expr.h"
#include "formula/parser.h"
#include "model/cell_address.h"
#include "model/cell_value.h"

namespace cadrel {

class FormulaShapes {
  struct Shape;

 public:
  // A shape held by this cache, for the formula it was found for: asked for
  // with the handle, that formula is answered as through its text, without
  // building its key. Valid as long as the cache lives (shapes are never
  // dropped); empty when the formula has no kept shape.
  class Handle {
   public:
    explicit operator bool() const { return shape_ != nullptr; }
    // Two handles of one cache are equal when their formulas share a shape.
    friend bool operator==(Handle a, Handle b) { return a.shape_ == b.shape_; }

   private:
    friend class FormulaShapes;
    Shape* shape_ = nullptr;
  };

  FormulaShapes() = default;
  FormulaShapes(FormulaShapes&&) = default;
  FormulaShapes& operator=(FormulaShapes&&) = default;

  // parse_formula_into for the formula `formula` (without its "=") of the
  // cell `origin`: the same tree or error, from the cache when it can. When
  // `kept` is given it receives the formula's shape (or nothing).
  std::optional<ErrorValue> parse(std::string_view formula, CellAddress origin, Expr& out, ParseScratch& scratch,
                                  Handle* kept = nullptr);
  // The same for a formula whose shape was kept: `handle` must come from
  // this cache for this very `formula` at this very `origin` (the key holds
  // the references' offsets from the cell).
  std::optional<ErrorValue> parse(Handle handle, std::string_view formula, CellAddress origin, Expr& out,
                                  ParseScratch& scratch);

  // The same without a copy: the tree (or the error) of the formula, held by
  // this cache and moved to `origin` in place. The tree stays valid and
  // unchanged only until the next call of view; calls of parse leave it be.
  struct View {
    std::optional<ErrorValue> error;
    const Expr* tree = nullptr;  // null when error
  };
  View view(std::string_view formula, CellAddress origin, ParseScratch& scratch, Handle* kept = nullptr);
  View view(Handle handle, std::string_view formula, CellAddress origin, ParseScratch& scratch);

  // The shape of `formula` at `origin`, found or added (parsed when it is
  // new), without a tree to answer with: what a recalculation from text
  // asks for the formulas down a column before it evaluates them as a run.
  // Empty when the formula is not shaped. Leaves every view standing.
  Handle shape_of(std::string_view formula, CellAddress origin, ParseScratch& scratch);
  // The same, comparing with `likely` first (the shape of the formula above
  // in a run).
  Handle shape_of(std::string_view formula, CellAddress origin, ParseScratch& scratch, Handle likely);

  // The anchoring of one reference corner, in the order of the text.
  struct Anchors {
    bool col = false;
    bool row = false;
  };

  // A reference corner that moves with its cell: a Ref's cell or one corner
  // of a Range, and which of its parts are relative. A fully anchored corner
  // has none, so moving a tree touches only what moves.
  struct Move {
    ExprId node = 0;
    bool second = false;  // a Range's second corner
    bool col = false;
    bool row = false;
  };

  // view, except that a cached shape without a function call comes back
  // unmoved: its tree as it stands for `tree_origin`, with `anchors` (one
  // per reference corner, in node order) telling which parts of each
  // reference move by the offset to `origin`. Reading the references so
  // spares moving the tree for a formula that is then computed on doubles.
  // `anchors` is null when the tree is the view at `origin` itself. Valid
  // until the next call of view or peek.
  struct Peek {
    View view;
    const std::vector<Anchors>* anchors = nullptr;
    CellAddress tree_origin;
  };
  Peek peek(std::string_view formula, CellAddress origin, ParseScratch& scratch, Handle* kept = nullptr);
  // peek for a kept shape without a function call, which needs neither the
  // formula's text nor its cell; nothing for any other (ask view).
  std::optional<Peek> peek(Handle handle) const;

 private:
  struct Shape {
    std::optional<ErrorValue> error;
    Expr tree;
    CellAddress origin;
    std::vector<Anchors> anchors;    // one per Ref corner and per Range corner, in node order
    std::vector<ExprId> references;  // the Ref and Range nodes, in node order
    std::vector<Move> moves;         // the corners with a relative part, in node order
    const std::string* key = nullptr;  // its key in shapes_ (a node's key never moves)
  };

  View view_anew(std::string_view formula, CellAddress origin, ParseScratch& scratch, Handle* kept);
  // A key length that says the formula is not shaped. A plain length rather
  // than an optional: the key is asked for once per formula, and an optional
  // handed back through memory stalls its reader.
  static constexpr std::size_t kUnshaped = SIZE_MAX;
  // view_anew with the key already built (its length, or kUnshaped when the
  // formula is not shaped) and looked up (its shape, or null when none).
  View view_keyed(std::string_view formula, CellAddress origin, ParseScratch& scratch, std::size_t length,
                  Shape* found, Handle* kept);
  // The key's length for `formula`, or kUnshaped when it is not shaped
  // (shaping may have stopped after its trial). With `matches`, whether the
  // key equals `expected` goes there.
  std::size_t shape_key(std::string_view formula, CellAddress origin, std::string_view expected = {},
                        bool* matches = nullptr);
  // Keeps the shape of `tree` (or `error`), parsed for `origin`, under
  // `key` with the anchoring its marks give, when its corners match the key's references
  // one for one (they always do; the check keeps a surprise harmless) and
  // the cache has room; null otherwise.
  Shape* add_shape(std::string_view key, const std::optional<ErrorValue>& error, const Expr& tree, CellAddress origin);
  // Keeps `answer` (with the formula's shape) as the last view when it may
  // be asked for again.
  View remember(std::string_view formula, CellAddress origin, View answer, Handle handle);
  // Whether the last view answers `formula` at `origin`.
  bool is_last_view(std::string_view formula, CellAddress origin) const;
  static Handle handle_of(Shape* shape);
  // The shape's tree moved to `origin`, or nothing when a moved reference
  // would leave the address space.
  std::optional<View> moved_view(Shape& shape, CellAddress origin);

  // Writes the shape key of `formula` into key_buffer_; its length, or
  // kUnshaped when the formula is not shaped. With `matches`, whether the
  // key equals `expected` goes there, found while writing it.
  std::size_t build_key(std::string_view formula, CellAddress origin, std::string_view expected, bool* matches);

  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  std::unordered_map<std::string, Shape, KeyHash, std::equal_to<>> shapes_;
  Shape* find_shape(std::string_view key);

  std::vector<char> key_buffer_;
  std::pair<const std::string, Shape>* last_ = nullptr;  // the shape found or added last
  Expr unshaped_;  // view's tree of a formula that has no cached shape
  Expr fresh_;     // shape_of's parse of a new shape
  // The last view's formula, cell and answer: asked again at once (a formula
  // tried on the arithmetic path, then evaluated in full), it is answered
  // without building the key again. Compared by text, never by address.
  // Forgotten when the cache moves: its tree may be the old cache's unshaped_.
  struct LastView {
    std::string text;
    CellAddress origin;
    std::optional<View> answer;
    Handle handle;
    LastView() = default;
    LastView(LastView&&) noexcept {}
    LastView& operator=(LastView&&) noexcept {
      answer.reset();
      return *this;
    }
  };
  LastView last_view_;
  std::uint64_t lookups_ = 0;
  std::uint64_t hits_ = 0;
  bool enabled_ = true;
};

}  // namespace cadrel
