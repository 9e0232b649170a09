// EvalContext: the state of one recalculation of one sheet, and the evaluator
// that the built-in functions call back into.
//
// Ownership: a context reads the caller's input map (not copied; it must stay
// alive and unchanged while the context lives) and owns its value cache. It
// exists for one call of recalculate_cells on one thread and is not shared:
// calls on different threads use different contexts and share nothing.
//
// Evaluation never fails: every problem is an error CellValue. Depth of
// reference chains does not use the machine stack. Before a formula is
// evaluated, the formula cells it names are evaluated first from an explicit
// stack, so the formula reads computed cells only; a cell computed that way
// met no cell in progress, so its value is the one depth-first evaluation
// gives it. Where the named cells form a cycle, evaluation is plain depth-
// first, and past a fixed budget of nesting it abandons the frames under
// way, evaluates the needed cell from its explicit stack, then evaluates the
// abandoned cells again from their start, reading the same values.
// Contract for function code: a function reads only cells inside the areas
// its arguments name (asserted in debug builds), and a call into the context
// may unwind it through an internal exception, so it holds no state outside
// RAII objects and never catches (...).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formula/cell_maps.h"
#include "formula/expr.h"
#include "formula/function_ref.h"
#include "formula/formula_shapes.h"
#include "formula/parser.h"
#include "model/cell_value.h"

namespace cadrel {

class KeptLineIndexes;  // lookup_index.h
struct AreaTallies;     // area_tallies.h

enum class CellState : std::uint8_t {
  NoInput,     // no entry in the input map: the value is Empty
  Pending,     // has input, not evaluated yet
  InProgress,  // its formula is being evaluated (a reference to it is #CYCLE!)
  Done,        // its value is final and cached
};

// Where each cell with input sits among a context's cells and whether it is
// a formula: what a context builds from the input map's keys before it
// evaluates anything. A recalculation that resumes with the same keys takes
// it over from the last one instead of building it again; after a context
// has evaluated every cell it hands it back with every cell Done.
struct EvalLayout {
  // One cell with input, at the input map's index.
  struct Slot {
    std::uint32_t column = 0;  // index into columns
    bool formula = false;      // the raw text begins with "="
    CellState state = CellState::Pending;
  };
  struct Column {
    std::uint32_t col = 0;
    std::uint32_t begin = 0;  // slots [begin, end) hold this column, by row
    std::uint32_t end = 0;
    std::uint32_t first_row = 0;
    bool dense = false;           // rows first_row .. first_row + (end - begin) - 1, no gaps
    std::uint32_t unsettled = 0;  // formula cells not Done yet
  };
  std::vector<Slot> slots;
  std::vector<Column> columns;  // sorted by column
  // The index into columns of each column number up to the last, kNoColumn
  // where a column has no cell; empty (look-ups search columns) when the
  // last column is past kDirectColumns.
  static constexpr std::uint32_t kDirectColumns = 1u << 16;
  static constexpr std::uint32_t kNoColumn = UINT32_MAX;
  std::vector<std::uint32_t> column_at;

  // The layout of the cells of `inputs`, every one in `state` (Pending or Done).
  static EvalLayout of(const CellInputMap& inputs, CellState state);
  // The slot of `cell` in the `inputs` laid out, or nothing when it has no input.
  std::optional<std::uint32_t> find(const CellInputMap& inputs, CellAddress cell) const;
  // column_at for `columns`.
  static std::vector<std::uint32_t> column_table(const std::vector<Column>& columns);
  // The column of column number `col`, or null when it has no cell.
  const Column* column(std::uint32_t col) const;
};

// What the value of a formula that is one exact VLOOKUP or HLOOKUP hit
// depends on: the key's cell (when the key is a reference), the key line (the
// table's first column or row) from its start through the first match, and
// the one result cell. A change anywhere else in the table cannot move the
// first match nor change what it returns.
struct FirstMatchRead {
  CellRange table;
  bool vertical = true;
  std::uint32_t match = 0;   // the row (vertical) or column of the first match
  std::uint32_t target = 0;  // the column (vertical) or row of the result
  std::optional<CellAddress> key;

  // Whether a new value of `cell` can change the formula's value.
  bool depends_on(CellAddress cell) const;
};

// Base of the per-recalculation caches that functions may share (for example
// an index of a lookup column). A cache may hold only values of cells whose
// state is Done, never values seen while a cell was in progress.
struct RecalcCache {
  virtual ~RecalcCache() = default;
};

class EvalContext {
 public:
  // How a context orders its work; the values never depend on it.
  struct Options {
    // Evaluate the formula cells a formula names before the formula itself,
    // from an explicit stack (falls back to plain depth-first evaluation when
    // the names form a cycle). Off only to test that the values are the same.
    bool prefetch_references = true;
    // Parse each formula shape once (formula_shapes.h). Off only to test
    // that the values are the same.
    bool share_parses = true;
    // Evaluate consecutive formulas of one arithmetic shape down a column as
    // one run (arithmetic_runs.cpp), shapes found ahead when none are kept.
    // Off only to test that the values are the same as cell by cell.
    bool evaluate_runs = true;
    // Count the values of an area that holds formulas not evaluated yet
    // from one tally kept per area (area_tallies.h) instead of walking its
    // cells at every count or criteria function, and find where a lookup's
    // scan of such a line stops from one kept per line and key. Off only to
    // test that the values are the same.
    bool tally_areas = true;
  };

  explicit EvalContext(const CellInputMap& inputs) : EvalContext(inputs, Options{}) {}
  EvalContext(const CellInputMap& inputs, Options options);
  // Resumes an earlier recalculation: `values` holds one entry per key of
  // `inputs`, in the same order, and every cell keeps its value as final
  // except the slots listed in `stale` (indices into the input map), which
  // are evaluated again by evaluate_all_cells. `layout` lays out the keys of
  // `inputs` with every cell Done (EvalLayout::of, or what the last context
  // over the same keys handed back); the cells whose input changed since it
  // was made must be among the stale ones.
  // With `every_formula`, every formula cell is evaluated again too, in the
  // order a context from an empty cache takes: the literals keep their
  // values, and the answer is that context's.
  EvalContext(const CellInputMap& inputs, std::vector<CellValueMap::Entry> values,
              const std::vector<std::uint32_t>& stale, EvalLayout layout, bool every_formula = false);
  ~EvalContext();
  EvalContext(const EvalContext&) = delete;
  EvalContext& operator=(const EvalContext&) = delete;

  // Takes each formula's shape from `shapes` through its handle in
  // `handles` (one per input key, in order; an empty one is filled when the
  // formula's shape is found) instead of keying every formula again: an open
  // sheet keeps both between recalculations. Both must outlive the context.
  void use_shapes(FormulaShapes& shapes, std::vector<FormulaShapes::Handle>& handles);

  // Evaluates every cell that is not evaluated yet, in the input map's order,
  // and hands over the values, one per input key.
  CellValueMap evaluate_all_cells();
  // After evaluate_all_cells: the layout of the cells, every one Done, for a
  // later context over the same keys.
  EvalLayout release_layout() &&;

  // Whether a reference met a cell in progress (#CYCLE!) so far: where it
  // did, values inside the cycle may depend on the order of evaluation.
  bool met_cycle() const { return met_cycle_; }

  // ---- The evaluator, as the function groups see it.

  // The value of an expression node; a Range node gives #VALUE!.
  CellValue eval(const Expr& tree, ExprId id);
  // The value of one cell: cached, #CYCLE!, Empty or computed.
  CellValue cell_value(CellAddress cell);
  // Walks the cells of `area` (normalised: c0 <= c1, r0 <= r1) that have
  // input, row by row from the top and left to right within a row, evaluating
  // each, and calls visit(cell, value) until it returns false. Cells without
  // input are not visited: their value is Empty. Cost grows with the cells
  // that exist, never with the area. Returns false when the visitor stopped.
  bool visit_area(CellRange area, FunctionRef<bool(CellAddress, const CellValue&)> visit);
  // SUM's walk of one area: adds the Numbers and Bools of its cells, row by
  // row, to `sum`; the first error value met ends the walk and is returned.
  // The same visiting order as visit_area, without a call per cell.
  std::optional<ErrorValue> add_area_numbers(CellRange area, double& sum);
  // How many cells of `area` have input.
  std::uint64_t populated_count(CellRange area) const;
  CellState cell_state(CellAddress cell) const;
  // The first cell of `area` (normalised), row by row, whose input is a
  // formula not evaluated yet; nothing when every cell with input in the area
  // is a literal or done, so that evaluating the area cannot depend on order.
  std::optional<CellAddress> first_unsettled(CellRange area) const;
  // Whether any cell of `area` (normalised) has a formula as its input.
  bool has_formula(CellRange area) const;
  // What the counting functions read of one area (a range argument).
  struct AreaCounts {
    std::uint64_t cells = 0;         // the area's cells, with input or not
    std::uint64_t with_input = 0;    // its cells with input
    std::uint64_t empty_values = 0;  // of those, evaluated to Empty
    std::uint64_t numbers = 0;       // of those, evaluated to a Number
    std::uint64_t in_progress = 0;   // of those, in progress: #CYCLE! to this walk
    // With criteria: the cells, with input or not, whose value matches every
    // one; of those, how many give a number (value_to_number), and the sum of
    // those numbers a walk adds up, when its order cannot change it.
    std::uint64_t matches = 0;
    std::uint64_t matched_numbers = 0;
    std::optional<double> matched_sum;
  };
  // For a count over `area` (normalised) that holds formulas not evaluated
  // yet, as a range over its own cell does: evaluates the area's cells as
  // visit_area would, row by row, and answers true when the area is tallied
  // (area_counts then answers). False when no tally is kept for it: nothing
  // was evaluated, and the caller walks the area with visit_area. Cells only
  // ever become final, and a count does not depend on the order of the
  // values, so a tally kept over the recalculation counts what a walk sees.
  bool settle_area(CellRange area);
  // After settle_area(area) answered true: the counts of its values now,
  // with the matches of `criteria` (evaluated values, each a criterion of
  // the criteria functions) when there are any.
  AreaCounts area_counts(CellRange area, std::span<const CellValue> criteria);
  // What ends a lookup's scan along a line: a value equal to the key (an
  // exact lookup), or the first that is not at most the key, or not at
  // least it (the ordered lookups, which answer the position before).
  enum class LineStop : std::uint8_t { EqualToKey, AboveKey, BelowKey };
  // For a lookup of `key` along `span` (one column's span when `vertical`,
  // else one row's; normalised) that holds formulas not evaluated yet:
  // evaluates its cells as the lookup's scan would, in order up to the
  // first whose value ends the scan, and answers true with that cell's
  // position along the line (its row, or its column) in `found`, nothing
  // when no cell with input ends it. False when no tally is kept for it:
  // nothing was evaluated, and the caller scans.
  bool first_stop_in_line(CellRange span, bool vertical, const CellValue& key, LineStop stop,
                          std::optional<std::uint32_t>& found);
  // The wall clock as a serial, read once per recalculation.
  double now_serial();
  // Keep what exact lookups note from here on (off by default: a
  // recalculation of everything has no use for it).
  void record_first_matches() { recording_first_matches_ = true; }
  // Called by an exact lookup that is its formula's whole expression when
  // it found its key: what the formula's value then depends on.
  void note_first_match(const FirstMatchRead& read);
  // After evaluate_all_cells: what the formula of `slot` noted in its last
  // evaluation here, or null.
  const FirstMatchRead* first_match(std::uint32_t slot) const;

  // The lookup indexes an open sheet keeps between recalculations, which
  // must outlive the context; null when none are kept.
  void keep_line_indexes(KeptLineIndexes& kept) { kept_line_indexes_ = &kept; }
  KeptLineIndexes* kept_line_indexes() const { return kept_line_indexes_; }

  // A cache of type T (derived from RecalcCache, default-constructible) that
  // lives as long as this recalculation; created on first use.
  template <class T>
  T& shared_cache() {
    // A function asks for its cache once per call: the last one answers
    // without hashing the type's name.
    if (last_cache_type_ == &typeid(T)) return static_cast<T&>(*last_cache_);
    auto& slot = caches_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_unique<T>();
    last_cache_type_ = &typeid(T);
    last_cache_ = slot.get();
    return static_cast<T&>(*slot);
  }

 private:
  using Slot = EvalLayout::Slot;
  using Column = EvalLayout::Column;
  struct Suspend;
  struct Frame;

  // The column of column number `col`, or null when it has no cell.
  const Column* column_of(std::uint32_t col) const;
  // The first column numbered `col` or after it; an area's walk starts there.
  std::vector<Column>::const_iterator first_column(std::uint32_t col) const;
  // Slots [first, last) of column `c` whose rows lie in rows r0 to r1.
  std::pair<std::uint32_t, std::uint32_t> rows_of(const Column& c, std::uint32_t r0, std::uint32_t r1) const;
  std::optional<std::uint32_t> find_slot(CellAddress cell) const;
  const CellValue& slot_value(std::uint32_t slot, CellValue& scratch);
  void run_from(std::uint32_t slot);
  bool try_arithmetic(std::uint32_t slot);
  // One cell the way every cell is evaluated on its own: on doubles when it
  // can be, in full otherwise.
  void evaluate_slot(std::uint32_t slot);
  // Finds the shapes of the formula of `first` and of the formulas after it
  // down its column while they share it, up to slot `limit`, for run_end.
  void find_run_shapes(std::uint32_t first, std::uint32_t limit);
  // The end of the run of formulas of one kept shape that starts at `first`
  // down one column, row after row, at most up to slot `limit`; first + 1
  // when there is none.
  std::uint32_t run_end(std::uint32_t first, std::uint32_t limit) const;
  // Evaluates the slots [first, end) of one run (arithmetic_runs.cpp).
  void evaluate_run(std::uint32_t first, std::uint32_t end);
  bool run_prefetched(std::uint32_t slot);
  std::optional<std::uint32_t> next_unsettled_reference(Frame& frame, const Expr& tree);
  CellValue evaluate_formula(std::uint32_t slot);
  // The formula of `slot` evaluated from its tree, with what it notes kept for it.
  CellValue evaluate_tree(std::uint32_t slot, const Expr& tree);
  std::optional<ErrorValue> parse_cell_formula(std::uint32_t slot, Expr& tree);
  FormulaShapes::View view_formula(std::uint32_t slot);
  FormulaShapes::Peek peek_formula(std::uint32_t slot);
  void finish(std::uint32_t slot, CellValue value);
  // Whether a column that crosses `area` holds a formula not final yet;
  // else the area's cells are all final, and a walk costs no more than a tally.
  bool crosses_unsettled(CellRange area) const;
  // A formula's value became final: the tallies that wait for it count it.
  void note_finished(std::uint32_t slot);
  // Whether the formula of `slot` is one count of `area` and nothing else
  // (area_tallies.cpp): a counting or criteria function whose ranges all
  // name the area and whose criteria are literals, so that evaluating it
  // reads no cell before it counts.
  bool counts_area_only(std::uint32_t slot, CellRange area);
  CellValue eval_binary(const Expr& tree, ExprId id);
  CellValue eval_call(const Expr& tree, ExprId id);

  std::string_view raw(std::uint32_t slot) const { return inputs_[slot].second; }

  Options options_;
  const CellInputMap::Entry* inputs_;        // the caller's entries, parallel to slots_
  std::vector<CellValueMap::Entry> values_;  // sorted by address, parallel to slots_
  std::vector<Slot> slots_;
  std::vector<Column> columns_;              // sorted by column
  std::vector<std::uint32_t> column_at_;     // EvalLayout::column_at over columns_
  std::vector<std::uint32_t> chain_;         // cells in progress, outermost first
  std::uint32_t depth_ = 0;                  // nested evaluation on the machine stack
  std::vector<std::unique_ptr<Expr>> trees_;  // parsed formulas under evaluation, reused
  std::size_t trees_in_use_ = 0;
  ParseScratch scratch_;
  FormulaShapes own_shapes_;
  FormulaShapes* shapes_ = &own_shapes_;                        // own_shapes_ or an open sheet's
  std::vector<FormulaShapes::Handle>* handles_ = nullptr;  // by slot, each formula's shape once found; null: none kept
  std::vector<FormulaShapes::Handle> own_handles_;         // handles_ of a recalculation from text
  std::vector<Frame> frames_;                // the explicit stack of run_prefetched
  const Expr* prefetch_tree_ = nullptr;      // the formula of its top frame (null after a parse error)
  std::uint32_t tree_slot_ = UINT32_MAX;     // whose formula prefetch_tree_ holds
  Expr own_tree_;                            // prefetch_tree_'s tree when parses are not shared
  bool prefetching_ = false;                 // evaluating a formula whose named cells are all Done
  bool met_cycle_ = false;
  std::optional<std::vector<std::uint32_t>> stale_;  // a resumed recalculation's cells to evaluate
  std::optional<double> now_;
  std::uint32_t evaluating_ = UINT32_MAX;  // the formula slot being evaluated, innermost
  bool recording_first_matches_ = false;
  std::unordered_map<std::uint32_t, FirstMatchRead> first_matches_;  // by slot
  std::unordered_map<std::type_index, std::unique_ptr<RecalcCache>> caches_;
  const std::type_info* last_cache_type_ = nullptr;  // the type of last_cache_
  RecalcCache* last_cache_ = nullptr;               // the cache shared_cache answered last
  KeptLineIndexes* kept_line_indexes_ = nullptr;
  std::unique_ptr<AreaTallies> tallies_;  // made by the first settle_area that keeps one
  Expr tally_probe_;                       // counts_area_only's parse
};

}  // namespace cadrel
