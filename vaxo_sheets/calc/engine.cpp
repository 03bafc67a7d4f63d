// Evaluation of expression trees and the scheduling of formula cells.
//
// Cells are computed on demand: reading a stale cell computes it at once,
// up to kMaxNestedCells nested calculations. Deeper than that the read is
// abandoned, the needed cell goes onto an explicit stack and the abandoned
// cell is computed again once its dependency is done, so chains of any
// length run in bounded native stack.
#include "vaxo_sheets/calc/engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "vaxo_sheets/formula/parser.h"

namespace vaxo_sheets::calc {

using formula::Expr;
using model::CalcState;
using model::Cell;

namespace {

// Expression recursion allowed while nested cells are being computed; past
// it a stale dependency is scheduled instead of computed in place.
constexpr int kEvalDepthBudget = 3000;
// Limits how deeply names may evaluate through other names; past 32 levels a name gives #NAME?,
// which also ends a name defined through itself.
constexpr int kMaxNameDepth = 32;
// Explicit areas keep their shape when read as arrays; only very tall or
// very wide ones (whole columns and rows) are clamped to the used area.
constexpr std::uint32_t kClampRowsOver = 1024;
constexpr std::uint32_t kClampColsOver = 256;

// Follows parentheses and unary plus down to the first other node: "((+A1+B1))" yields the Add
// node.
const Expr& strip_paren_plus(const Expr& e) {
    const Expr* p = &e;
    while (p->kind == Expr::Kind::Paren || p->kind == Expr::Kind::Plus) p = p->args[0].get();
    return *p;
}

// Matches SUBTOTAL, or an unknown function whose name is exactly AGGREGATE or ends in
// ".AGGREGATE", anywhere in the tree; null arguments are skipped.
bool calls_subtotal(const Expr& e) {
    if (e.kind == Expr::Kind::Function && formula::function_info(e.func).name == "SUBTOTAL") return true;
    if (e.kind == Expr::Kind::UnknownFunction && e.name.size() >= 9 &&
        e.name.compare(e.name.size() - 9, 9, "AGGREGATE") == 0 &&
        (e.name.size() == 9 || e.name[e.name.size() - 10] == '.'))
        return true;
    for (const auto& a : e.args)
        if (a && calls_subtotal(*a)) return true;
    return false;
}

Value stored(const Value& v) {
    // A formula that points at an empty cell shows 0.
    if (v.is_empty()) return Value::number(0);
    // NaN and infinities are never stored; they become #NUM!.
    if (v.is_number() && !std::isfinite(v.num())) return Value::error(ErrKind::Num);
    return v;
}

}  // namespace

Engine::Engine(model::Workbook& book, const FunctionTable& table, double now_serial1900)
    : book_(book), table_(table), now_(now_serial1900), ctx_(*this) {}

// now_ is kept as a 1900-system serial and converted to the workbook's system on every call.
double Engine::now() const { return serial_to_system(now_, book_.date1904); }

// An xorshift64 generator, seeded on first use from the current time in milliseconds; the OR makes
// the seed nonzero, because a zero state would stay zero forever.
double Engine::random() {
    if (!rng_seeded_) {
        auto ms = static_cast<std::uint64_t>(std::llround(now_ * 86400000.0));
        rng_ = ms | 0x9E3779B97F4A7C15ull;
        rng_seeded_ = true;
    }
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 7;
    rng_ ^= rng_ << 17;
    // Takes the top 53 bits and scales them by 2^-53, which gives a value in [0, 1).
    return static_cast<double>(rng_ >> 11) * (1.0 / 9007199254740992.0);
}

// ---- Scheduling ----

void Engine::recalc_all() {
    // Cells are computed in sheet order, so a cell read before the formula
    // that spills into it sees the previous spill. When a spill changed,
    // compute everything once more with the new values (a few passes at
    // most, so spills feeding spills settle and cycles cannot loop).
    for (int pass = 0; pass < 3; ++pass) {
        // Reset each pass; store_result and clear_spill set it whenever a spilled cell changes.
        spill_changed_ = false;
        for (auto& sheet : book_.sheets) {
            if (sheet.kind != model::SheetKind::Sheet) continue;
            for (auto& row : sheet.rows)
                for (auto& [col, cell] : row.cells)
                    if (cell.has_formula()) cell.calc = CalcState::Stale;
        }
        // Cached arrays are dropped because every formula has just been marked stale, and the old
        // values must not be reused.
        drop_array_cache();
        settle_stale();
        if (!spill_changed_) break;
        // Typed cells have had their say: they blocked a spill or were
        // written over by none.
        user_edits_ = nullptr;
    }
}

void Engine::settle_stale() {
    // Collect first: spills may insert cells while computing.
    std::vector<std::uint64_t> todo;
    for (std::uint32_t s = 0; s < book_.sheets.size(); ++s) {
        auto& sheet = book_.sheets[s];
        if (sheet.kind != model::SheetKind::Sheet) continue;
        for (std::uint32_t r = 0; r < sheet.rows.size(); ++r)
            for (auto& [col, cell] : sheet.rows[r].cells)
                if (cell.has_formula() && cell.calc != CalcState::Done) todo.push_back(key(s, r, col));
    }
    // Splits each key: the sheet is in the bits above 34, the row in 20 bits from bit 14, and the
    // column in the low 14 bits.
    for (std::uint64_t k : todo)
        settle(static_cast<std::uint32_t>(k >> 34), static_cast<std::uint32_t>((k >> 14) & 0xFFFFF),
               static_cast<std::uint32_t>(k & 0x3FFF));
}

// Works through an explicit stack: the top cell is computed, and if it stopped for a stale
// dependency, that cell is pushed and computed first, and the top is then tried again. For
// example, A1 needs A900 too deeply, so A900 is pushed, finishes and is popped, and A1 is then
// recomputed.
void Engine::settle(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) {
    const Cell* first = book_.sheets[sheet].cell(row, col);
    if (!first || !first->has_formula() || first->calc == CalcState::Done) return;
    std::vector<std::uint64_t>& stack = stack_;
    std::unordered_set<std::uint64_t>& on_stack = on_stack_;
    stack.assign(1, key(sheet, row, col));
    // The bottom entry is not in the set; it is recognised by comparing with stack.front().
    on_stack.clear();  // holds the entries above the first
    while (!stack.empty()) {
        std::uint64_t k = stack.back();
        auto s = static_cast<std::uint32_t>(k >> 34);
        auto r = static_cast<std::uint32_t>((k >> 14) & 0xFFFFF);
        auto c = static_cast<std::uint32_t>(k & 0x3FFF);
        Cell* cell = book_.sheets[s].cell(r, c);
        // Cells that are finished, or that have gone, are popped.
        if (!cell || !cell->has_formula() || cell->calc == CalcState::Done) {
            on_stack.erase(k);
            stack.pop_back();
            continue;
        }
        pending_.reset();
        calc_cell(s, r, c);
        // Without a pending need the cell is now Done, and the check above pops it.
        if (!pending_) continue;  // done: popped on the next turn
        std::uint64_t need = *pending_;
        pending_.reset();
        auto ns = static_cast<std::uint32_t>(need >> 34);
        auto nr = static_cast<std::uint32_t>((need >> 14) & 0xFFFFF);
        auto nc = static_cast<std::uint32_t>(need & 0x3FFF);
        Cell* needed = book_.sheets[ns].cell(nr, nc);
        // The needed cell is set to 0 and marked Done, so the cell that asked for it can finish
        // when it is retried instead of asking again.
        if (need == stack.front() || on_stack.count(need) || stack.size() >= kMaxPendingStack) {
            // A cycle through the stack (or a chain too long): the needed
            // cell counts as 0, as any circular reference does.
            if (needed) {
                needed->value = Value::number(0);
                needed->calc = CalcState::Done;
            }
            continue;
        }
        stack.push_back(need);
        on_stack.insert(need);
    }
}

// Evaluates one formula cell and stores its result. Busy marks the cell, so a read of it during
// its own evaluation counts as circular and gives 0.
void Engine::calc_cell(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) {
    Cell* cell = book_.sheets[sheet].cell(row, col);
    if (!cell) return;
    model::FormulaEntry* entry = book_.formula_of(*cell);
    if (!entry || !entry->expr) {
        // An unreadable formula keeps its cached value.
        cell->calc = CalcState::Done;
        return;
    }
    cell->calc = CalcState::Busy;
    formula::ExprPtr expr = entry->expr;  // keeps the tree alive
    // The frame is saved and restored, so a cell computed while another is being evaluated does
    // not disturb the outer cell's position.
    Frame saved = frame_;
    // The row and column shifts of the formula entry move its relative references for this cell.
    frame_ = Frame{sheet, row, col, entry->row_shift, entry->col_shift, entry->spills || entry->legacy_array};
    ++nested_;
    V result = eval_root(*expr);
    --nested_;
    frame_ = saved;
    // The cell may have moved in memory while its dependencies spilled.
    cell = book_.sheets[sheet].cell(row, col);
    if (!cell) return;
    if (pending_) {
        // A result cut short by a pending need is thrown away, and the cell stays stale for
        // settle() to retry.
        cell->calc = CalcState::Stale;  // computed again later
        return;
    }
    entry = book_.formula_of(*cell);
    store_result(sheet, row, col, *entry, result);
}

// Only an outermost + or −, found after stripping parentheses and unary plus, is evaluated with
// the top-level flag; everything else goes through eval.
V Engine::eval_root(const Expr& e) {
    const Expr& inner = strip_paren_plus(e);
    if (inner.kind == Expr::Kind::Binary && (inner.op == formula::BinOp::Add || inner.op == formula::BinOp::Sub))
        return eval_binary(inner, true);
    return eval(e);
}

Value Engine::cell(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) {
    // An out-of-range sheet gives #REF!, and a cell that was never stored reads as empty.
    if (sheet >= book_.sheets.size()) return Value::error(ErrKind::Ref);
    Cell* c = book_.sheets[sheet].cell(row, col);
    if (!c) return Value();
    if (c->has_formula() && c->calc != CalcState::Done) {
        if (c->calc == CalcState::Busy) {  // circular
            // A cell still Busy is being computed further up this same chain, so it reads as 0,
            // and the count stops to_arr from caching what it read.
            ++circular_reads_;
            return Value::number(0);
        }
        // Once a need is recorded nothing more is computed, so the current cell unwinds quickly.
        if (pending_) return Value::error(ErrKind::Calc);
        // Too many nested cells, or too deep an expression, records this cell for settle() instead
        // of recursing further.
        if (nested_ >= kMaxNestedCells || eval_depth_ > kEvalDepthBudget) {
            pending_ = key(sheet, row, col);
            return Value::error(ErrKind::Calc);
        }
        calc_cell(sheet, row, col);
        c = book_.sheets[sheet].cell(row, col);
        if (!c) return Value();
        // The cell can stay stale when its own evaluation recorded a need, and it then reads as
        // #CALC!.
        if (c->calc != CalcState::Done) return Value::error(ErrKind::Calc);
    }
    return c->value;
}

// ---- Results and spills ----

void Engine::clear_spill(std::uint32_t sheet, std::uint32_t row, std::uint32_t col, model::FormulaEntry& entry,
                         std::uint32_t keep_rows, std::uint32_t keep_cols) {
    // Clears the earlier spill except the anchor and the top-left keep_rows × keep_cols block: an
    // old 3×2 area with keep 2×2 clears only its third row. Typed cells and formula cells are left
    // alone.
    std::uint32_t rows = entry.spill_rows, cols = entry.spill_cols;
    if (rows == 0 || cols == 0) return;
    // Cells are about to change, so cached arrays are dropped and the mutation count warns
    // each_cell to look up its position again.
    drop_array_cache();
    ++mutations_;
    auto& sh = book_.sheets[sheet];
    for (std::uint32_t i = 0; i < rows; ++i) {
        for (std::uint32_t j = 0; j < cols; ++j) {
            if (i == 0 && j == 0) continue;
            if (i < keep_rows && j < keep_cols) continue;
            std::uint32_t r = row + i, c = col + j;
            if (r >= kMaxRows || c >= kMaxCols) continue;
            if (user_edits_ && user_edits_->count(key(sheet, r, c))) continue;
            Cell* cell = sh.cell(r, c);
            if (!cell || cell->has_formula()) continue;
            if (!cell->value.is_empty()) spill_changed_ = true;
            cell->value = Value();
            sh.drop_if_plain(r, c);
        }
    }
    entry.spill_rows = std::min(rows, keep_rows);
    entry.spill_cols = std::min(cols, keep_cols);
    // If either dimension ends at zero, both are reset, so an area is never half empty.
    if (entry.spill_rows == 0 || entry.spill_cols == 0) entry.spill_rows = entry.spill_cols = 0;
}

void Engine::store_result(std::uint32_t sheet, std::uint32_t row, std::uint32_t col, model::FormulaEntry& entry,
                          const V& result) {
    auto& sh = book_.sheets[sheet];
    auto finish = [&](Value v) {
        Cell* cell = sh.cell(row, col);
        cell->value = stored(v);
        cell->calc = CalcState::Done;
    };
    if (!entry.spills && !entry.legacy_array) {
        clear_spill(sheet, row, col, entry, 0, 0);
        Frame saved = frame_;
        frame_ = Frame{sheet, row, col, 0, 0, false};
        // A plain formula reduces its result with spilling off and no shifts at its own position,
        // so a multi-cell reference is intersected with this cell's row or column.
        Value v = scalar(result);
        frame_ = saved;
        finish(v);
        return;
    }

    adopt_file_area(sh.cell(row, col)->formula, row, col, entry);
    ArrPtr arr;
    // An error result clears the whole old spill and is stored in the anchor alone.
    if (result.is_error()) {
        clear_spill(sheet, row, col, entry, 0, 0);
        finish(result.value());
        return;
    }
    arr = to_arr(result);
    if (!arr) {
        clear_spill(sheet, row, col, entry, 0, 0);
        finish(Value::error(ErrKind::Num));
        return;
    }
    std::uint32_t rows = arr->rows, cols = arr->cols;
    // A legacy array keeps its recorded area whatever the result's size: a 1×1 result fills a 3×1
    // area three times, while a 2×1 result leaves #N/A in the third cell.
    if (entry.legacy_array && entry.spill_rows > 0 && entry.spill_cols > 0) {
        rows = entry.spill_rows;
        cols = entry.spill_cols;
    }
    auto element = [&](std::uint32_t i, std::uint32_t j) -> Value {
        std::uint32_t ai = arr->rows == 1 ? 0 : i, aj = arr->cols == 1 ? 0 : j;
        if (ai >= arr->rows || aj >= arr->cols) return Value::error(ErrKind::NA);
        return stored(arr->at(ai, aj));
    };
    // Uses 64-bit sums so the limit checks cannot wrap.
    bool fits = std::uint64_t(row) + rows <= kMaxRows && std::uint64_t(col) + cols <= kMaxCols &&
                std::uint64_t(rows) * cols <= kMaxArrayCells;
    // Anything in the way other than this anchor's own earlier results?
    auto ours = [&](std::uint32_t r, std::uint32_t c) {
        // The unsigned subtraction wraps for cells above or left of the anchor, which then are not
        // ours.
        if (r - row >= entry.spill_rows || c - col >= entry.spill_cols) return false;
        return !(user_edits_ && user_edits_->count(key(sheet, r, c)));
    };
    bool blocked = !fits;
    // Legacy arrays are never blocked by their neighbours, only by going past the sheet's limits.
    if (fits && !entry.legacy_array) {
        for (std::uint32_t i = 0; i < rows && !blocked; ++i) {
            const model::Row* rw = i + row < sh.rows.size() ? &sh.rows[row + i] : nullptr;
            // Rows past the end of the sheet hold nothing, so there is nothing further to block.
            if (!rw) break;
            auto it = std::lower_bound(rw->cells.begin(), rw->cells.end(), col,
                                       [](const model::ColCell& cc, std::uint32_t c) { return cc.first < c; });
            for (; it != rw->cells.end() && it->first < col + cols; ++it) {
                if (i == 0 && it->first == col) continue;
                const Cell& other = it->second;
                bool occupied = other.has_formula() || !other.value.is_empty();
                // Any formula blocks, even one inside our old area; a value blocks unless this
                // anchor spilled it there earlier.
                if (occupied && (other.has_formula() || !ours(row + i, it->first))) {
                    blocked = true;
                    break;
                }
            }
        }
    }
    if (blocked) {
        clear_spill(sheet, row, col, entry, 0, 0);
        finish(Value::error(ErrKind::Spill));
        return;
    }
    // Only the part of the old area that falls outside the new size is cleared; the rest is
    // overwritten below.
    clear_spill(sheet, row, col, entry, rows, cols);
    if (rows > 1 || cols > 1) {
        drop_array_cache();
        ++mutations_;
    }
    for (std::uint32_t i = 0; i < rows; ++i) {
        for (std::uint32_t j = 0; j < cols; ++j) {
            if (i == 0 && j == 0) continue;
            Cell& target = sh.put_formatted(row + i, col + j);  // shown in its row's or column's format
            if (target.has_formula()) continue;  // legacy areas never overwrite formulas
            Value v = element(i, j);
            // Only changed cells are written and flagged, so a spill that repeats its last values
            // lets recalc_all stop.
            if (!(target.value == v)) {
                spill_changed_ = true;
                target.value = std::move(v);
            }
        }
    }
    // The entry is looked up again through the anchor, because inserting cells may have moved it
    // in memory.
    model::FormulaEntry* e = book_.formula_of(*sh.cell(row, col));
    e->spill_rows = rows;
    e->spill_cols = cols;
    finish(element(0, 0));
}

// A spill read from a file comes with its cached values already in the
// cells and its area in the formula's "ref". The first time such a formula
// is computed that area counts as its own, so the cached values do not
// block it; later the area it really filled decides.
void Engine::adopt_file_area(std::uint32_t formula_id, std::uint32_t row, std::uint32_t col,
                             model::FormulaEntry& entry) {
    // Runs only when the file's areas are being adopted, and only for a formula that has no spill
    // area yet and is not a legacy array.
    if (!adopted_ || entry.spill_rows != 0 || entry.legacy_array) return;
    // Each formula id is adopted at most once.
    if (!adopted_->insert(formula_id).second) return;
    for (const auto& [name, value] : entry.file_attrs) {
        if (name != "ref") continue;
        std::string_view ref = value;
        std::size_t colon = ref.find(':');
        auto a = parse_cell(ref.substr(0, colon));
        auto b = colon == std::string_view::npos ? a : parse_cell(ref.substr(colon + 1));
        // The area must start at the anchor: for an anchor at C2, "C2:D4" gives 3 rows × 2
        // columns, and anything else leaves the area unset.
        if (!a || !b || a->row != row || a->col != col || b->row < row || b->col < col) return;
        entry.spill_rows = b->row - row + 1;
        entry.spill_cols = b->col - col + 1;
        return;
    }
}

// ---- Expressions ----

V Engine::eval(const Expr& e) {
    // After a need is recorded, every evaluation returns #CALC! at once, so the abandoned cell
    // unwinds without more work.
    if (pending_) return V::error(ErrKind::Calc);
    ++eval_depth_;
    V v = eval_node(e);
    --eval_depth_;
    return v;
}

// Turns spilling on only for this argument, so multi-cell references inside it broadcast, then
// restores the previous setting.
V Engine::eval_array(const Expr& e) {
    bool saved = frame_.spilling;
    frame_.spilling = true;
    V v = eval(e);
    frame_.spilling = saved;
    return v;
}

V Engine::eval_node(const Expr& e) {
    switch (e.kind) {
        case Expr::Kind::Number:
        case Expr::Kind::Text:
        case Expr::Kind::Bool:
        case Expr::Kind::Error: return V(e.value);
        case Expr::Kind::Reference: return eval_reference(e);
        case Expr::Kind::Name: return eval_name(e);
        case Expr::Kind::Negate:
        case Expr::Kind::Percent: return eval_unary(e);
        case Expr::Kind::Plus:
        case Expr::Kind::Paren: return eval(*e.args[0]);
        case Expr::Kind::Binary: return eval_binary(e, false);
        case Expr::Kind::Range: return eval_range(e);
        case Expr::Kind::Function: return funcs::call(ctx_, e.func, e.args);
        case Expr::Kind::UnknownFunction: return eval_unknown(e);
        case Expr::Kind::Missing: return V(Value());
        case Expr::Kind::Array: {
            auto a = std::make_shared<Arr>();
            a->rows = e.rows;
            a->cols = e.cols;
            // An array literal is copied into a fresh Arr, so callers may change it without
            // touching the parsed tree.
            a->vals = e.elems;
            return V::array(std::move(a));
        }
    }
    return V::error(ErrKind::Value);
}

// Relative parts move by the frame's shifts and absolute parts stay: A1 with a row shift of 2
// reads A3. A position pushed off the sheet gives #REF!.
V Engine::eval_reference(const Expr& e) {
    Area a;
    switch (e.sheet.kind) {
        case formula::SheetPart::Kind::Own: a.sheet = frame_.sheet; break;
        case formula::SheetPart::Kind::Index: a.sheet = e.sheet.index; break;
        case formula::SheetPart::Kind::Unresolved: return V::error(ErrKind::Ref);
    }
    if (a.sheet >= book_.sheets.size()) return V::error(ErrKind::Ref);
    auto move = [](std::uint32_t pos, bool abs, std::int64_t shift, std::uint32_t limit, std::uint32_t& out) {
        std::int64_t p = abs ? pos : std::int64_t(pos) + shift;
        if (p < 0 || p >= limit) return false;
        out = static_cast<std::uint32_t>(p);
        return true;
    };
    bool ok = true;
    if (e.whole_rows) {
        a.c0 = 0, a.c1 = kMaxCols - 1;
    } else {
        ok = ok && move(e.first.col, e.first.col_abs, frame_.col_shift, kMaxCols, a.c0);
        ok = ok && move(e.last.col, e.last.col_abs, frame_.col_shift, kMaxCols, a.c1);
    }
    if (e.whole_cols) {
        a.r0 = 0, a.r1 = kMaxRows - 1;
    } else {
        ok = ok && move(e.first.row, e.first.row_abs, frame_.row_shift, kMaxRows, a.r0);
        ok = ok && move(e.last.row, e.last.row_abs, frame_.row_shift, kMaxRows, a.r1);
    }
    if (!ok) return V::error(ErrKind::Ref);
    // The corners are put in order, so r0 <= r1 and c0 <= c1 whatever order they came in.
    if (a.r0 > a.r1) std::swap(a.r0, a.r1);
    if (a.c0 > a.c1) std::swap(a.c0, a.c1);
    return V::ref(a);
}

// Builds the name index once, on the first name used, keyed by the lower-cased name; a definition
// that does not parse keeps a null expression and gives #NAME? when used.
void Engine::index_names() {
    names_indexed_ = true;
    auto ctx = book_.parse_context();
    for (const auto& n : book_.names) {
        NameDef def;
        def.scope = n.scope;
        auto parsed = formula::parse_formula(n.formula, ctx);
        if (parsed.ok()) def.expr = *parsed;
        names_[lower_text(n.name)].push_back(std::move(def));
    }
}

// A definition scoped to the sheet wins, and the last such definition is taken; a workbook-wide
// one is used only when the name has no sheet prefix. So Sheet1!Total finds only a definition
// scoped to Sheet1.
V Engine::eval_name(const Expr& e) {
    if (!names_indexed_) index_names();
    std::uint32_t scope_sheet = frame_.sheet;
    if (e.sheet.kind == formula::SheetPart::Kind::Index) scope_sheet = e.sheet.index;
    else if (e.sheet.kind == formula::SheetPart::Kind::Unresolved) return V::error(ErrKind::Name);
    auto it = names_.find(lower_text(e.name));
    if (it == names_.end()) return V::error(ErrKind::Name);
    const NameDef* pick = nullptr;
    for (const auto& d : it->second)
        if (d.scope && *d.scope == scope_sheet) pick = &d;
    if (!pick && e.sheet.kind == formula::SheetPart::Kind::Own)
        for (const auto& d : it->second)
            if (!d.scope) pick = &d;
    if (!pick || !pick->expr) return V::error(ErrKind::Name);
    if (name_depth_ >= kMaxNameDepth) return V::error(ErrKind::Name);  // a name defined through itself
    ++name_depth_;
    Frame saved = frame_;
    // A name's references do not take the shifts of the formula that uses it.
    frame_.row_shift = frame_.col_shift = 0;
    V v = eval(*pick->expr);
    frame_ = saved;
    --name_depth_;
    return v;
}

// A multi-cell reference counts as several values only while spilling; otherwise it is
// intersected.
bool Engine::multi(const V& v) const {
    if (v.is_array()) return true;
    return v.is_ref() && frame_.spilling && !v.area().single();
}

V Engine::eval_unary(const Expr& e) {
    V operand = eval(*e.args[0]);
    bool negate = e.kind == Expr::Kind::Negate;
    bool d1904 = book_.date1904;
    auto apply = [negate, d1904](const Value& x) {
        Value n = to_number(x, d1904);
        if (n.is_error()) return n;
        // Percent divides by 100, so 50% gives 0.5; errors from to_number come back unchanged.
        double r = negate ? -n.num() : n.num() / 100;
        return Value::number(r);
    };
    if (multi(operand)) {
        V args[] = {operand};
        return broadcast(args, [&](std::span<const Value> xs) { return apply(xs[0]); }, true);
    }
    return V(apply(scalar(operand)));
}

V Engine::eval_binary(const Expr& e, bool top_level) {
    // Both sides are evaluated before either is checked, and broadcasting passes errors on, so
    // binary() decides how errors combine.
    V left = eval(*e.args[0]);
    V right = eval(*e.args[1]);
    if (multi(left) || multi(right)) {
        V args[] = {left, right};
        formula::BinOp op = e.op;
        bool d1904 = book_.date1904;
        return broadcast(args, [&](std::span<const Value> xs) { return binary(op, xs[0], xs[1], false, d1904); },
                         true);
    }
    return V(binary(e.op, scalar(left), scalar(right), top_level, book_.date1904));
}

V Engine::eval_range(const Expr& e) {
    V left = eval(*e.args[0]);
    V right = eval(*e.args[1]);
    if (left.is_error()) return left;
    if (right.is_error()) return right;
    if (!left.is_ref() || !right.is_ref() || left.area().sheet != right.area().sheet) return V::error(ErrKind::Ref);
    const Area &a = left.area(), &b = right.area();
    // The result is the bounding box of both ends: A1 and C3 give A1:C3, and B2:D2 with A4 gives
    // A2:D4.
    Area u{a.sheet, std::min(a.r0, b.r0), std::min(a.c0, b.c0), std::max(a.r1, b.r1), std::max(a.c1, b.c1)};
    return V::ref(u);
}

// Without a hook for unknown functions the result is #NAME?; every argument is reduced to one
// value first, and a hook that returns nothing also gives #NAME?.
V Engine::eval_unknown(const Expr& e) {
    if (!udf_) return V::error(ErrKind::Name);
    std::vector<Value> args;
    for (const auto& a : e.args) args.push_back(scalar(eval(*a)));
    if (pending_) return V::error(ErrKind::Calc);
    auto r = udf_(e.name, args);
    if (!r) return V::error(ErrKind::Name);
    return V(stored(*r));
}

// ---- Reading references ----

Value Engine::scalar(const V& v) {
    // Reduces a V to one value.
    switch (v.kind()) {
        case V::Kind::Scalar: return v.value();
        case V::Kind::Array:
            if (!v.arr() || v.arr()->empty()) return Value();
            return v.arr()->vals[0];
        case V::Kind::Ref: {
            const Area& a = v.area();
            if (a.single() || frame_.spilling) return cell(a.sheet, a.r0, a.c0);
            // A one-column area takes the formula's own row: in row 5, B1:B10 reads B5, while from
            // row 12 it gives #VALUE!.
            if (a.c0 == a.c1) {
                if (frame_.row < a.r0 || frame_.row > a.r1) return Value::error(ErrKind::Value);
                return cell(a.sheet, frame_.row, a.c0);
            }
            if (a.r0 == a.r1) {
                if (frame_.col < a.c0 || frame_.col > a.c1) return Value::error(ErrKind::Value);
                return cell(a.sheet, a.r0, frame_.col);
            }
            return Value::error(ErrKind::Value);
        }
    }
    return Value();
}

// Rows are always clamped to the used rows, but columns only when the area is wider than
// kClampColsOver; nullopt when the area starts past the used part.
std::optional<Area> Engine::clamp_to_used(const Area& a) const {
    if (a.sheet >= book_.sheets.size()) return std::nullopt;
    const auto& sh = book_.sheets[a.sheet];
    std::uint32_t used_rows = sh.used_rows();
    if (used_rows == 0 || a.r0 >= used_rows) return std::nullopt;
    Area c = a;
    c.r1 = std::min(a.r1, used_rows - 1);
    if (a.cols() > kClampColsOver) {
        std::uint32_t used_cols = sh.used_cols();
        if (used_cols == 0 || a.c0 >= used_cols) return std::nullopt;
        c.c1 = std::min(a.c1, used_cols - 1);
    }
    return c;
}

ArrPtr Engine::to_arr(const V& v) {
    if (v.is_array()) return v.arr();
    if (v.is_scalar()) {
        auto a = std::make_shared<Arr>();
        a->rows = a->cols = 1;
        a->vals.push_back(v.value());
        return a;
    }
    Area a = v.area();
    if (a.sheet >= book_.sheets.size()) return nullptr;
    const auto& sh = book_.sheets[a.sheet];
    // std::max keeps at least one row or column, so an area that starts past the used part still
    // reads as one empty row or column.
    if (a.rows() > kClampRowsOver) a.r1 = std::max(a.r0, std::min(a.r1, sh.used_rows() ? sh.used_rows() - 1 : 0));
    if (a.cols() > kClampColsOver) a.c1 = std::max(a.c0, std::min(a.c1, sh.used_cols() ? sh.used_cols() - 1 : 0));
    // The cache is keyed by the clamped area, so A:A and a clamped A1:A40 share one entry.
    if (auto hit = arrays_.find(a); hit != arrays_.end()) return hit->second;
    auto out = new_array(a.rows(), a.cols());
    if (!out) return nullptr;
    std::uint64_t circular_before = circular_reads_;
    // Only stored, non-empty cells are written; the other elements keep the value new_array gave
    // them.
    each_cell(a, [&](std::uint32_t r, std::uint32_t c, const Value& x) {
        out->vals[std::size_t(r - a.r0) * out->cols + (c - a.c0)] = x;
        return true;
    });
    // Only final values are worth keeping: nothing abandoned, no cell read
    // while it was still being computed.
    if (!pending_ && circular_reads_ == circular_before && a.cells() > 1) {
        // The cache is emptied once it would hold more than four times kMaxArrayCells cells;
        // single cells are never cached.
        if (cached_cells_ + a.cells() > 4 * kMaxArrayCells) drop_array_cache();
        cached_cells_ += a.cells();
        arrays_.emplace(a, out);
    }
    return out;
}

// Each row's cells are sorted by column, so a binary search finds the first cell at or after c0,
// and only stored cells are visited.
void Engine::each_cell(const Area& area, FnRef<bool(std::uint32_t, std::uint32_t, const Value&)> fn) {
    if (area.sheet >= book_.sheets.size()) return;
    auto find = [&](std::uint32_t r, std::uint32_t c) -> std::size_t {
        const auto& cells = book_.sheets[area.sheet].rows[r].cells;
        return static_cast<std::size_t>(
            std::lower_bound(cells.begin(), cells.end(), c,
                             [](const model::ColCell& cc, std::uint32_t x) { return cc.first < x; }) -
            cells.begin());
    };
    for (std::uint32_t r = area.r0; r <= area.r1; ++r) {
        if (r >= book_.sheets[area.sheet].rows.size()) return;
        std::size_t i = find(r, area.c0);
        for (;;) {
            // Computing a formula (or whatever fn does) may spill into this
            // row or clear a spill and shorten the sheet: look again then.
            const auto& rows = book_.sheets[area.sheet].rows;
            if (r >= rows.size()) return;
            const auto& cells = rows[r].cells;
            if (i >= cells.size() || cells[i].first > area.c1) break;
            std::uint32_t col = cells[i].first;
            const Cell& cl = cells[i].second;
            std::uint64_t before = mutations_;
            // A stale formula is computed through cell(), which can return #CALC! and set a need;
            // reading then stops at once.
            Value v = cl.has_formula() && cl.calc != CalcState::Done ? cell(area.sheet, r, col) : cl.value;
            if (pending_) return;
            if (!v.is_empty() && !fn(r, col, v)) return;
            if (mutations_ != before) {
                if (r >= book_.sheets[area.sheet].rows.size()) return;
                // A cell in the last column ends the row, because col + 1 would leave the sheet.
                if (col == kMaxCols - 1) break;
                // After a change the position is searched again from the next column, since
                // inserts or removals shift the row's entries.
                i = find(r, col + 1);
            } else {
                ++i;
            }
        }
    }
}

// The result takes the largest height and width, and an operand with one row or column repeats:
// 3×1 with 1×4 gives 3×4, while 2×1 with 3×1 gives #N/A for the first operand in the third row.
// With pass_errors false, the first operand holding an error becomes the element and fn is not
// called.
V Engine::broadcast(std::span<const V> args, FnRef<Value(std::span<const Value>)> fn, bool pass_errors) {
    bool any = false;
    for (const V& a : args) any = any || multi(a);
    std::vector<Value> xs(args.size());
    if (!any) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            xs[i] = scalar(args[i]);
            if (!pass_errors && xs[i].is_error()) return V(xs[i]);
        }
        return V(fn(xs));
    }
    std::vector<ArrPtr> arrs(args.size());
    std::uint32_t rows = 1, cols = 1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        arrs[i] = to_arr(args[i]);
        // An operand too large to read as an array makes the whole result #NUM!.
        if (!arrs[i]) return V::error(ErrKind::Num);
        rows = std::max(rows, arrs[i]->rows);
        cols = std::max(cols, arrs[i]->cols);
    }
    auto out = new_array(rows, cols);
    if (!out) return V::error(ErrKind::Num);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < cols; ++c) {
            Value* target = &out->vals[std::size_t(r) * cols + c];
            bool done = false;
            for (std::size_t i = 0; i < arrs.size(); ++i) {
                const Arr& a = *arrs[i];
                std::uint32_t ar = a.rows == 1 ? 0 : r, ac = a.cols == 1 ? 0 : c;
                if (ar >= a.rows || ac >= a.cols) xs[i] = Value::error(ErrKind::NA);
                else xs[i] = a.at(ar, ac);
                if (!pass_errors && xs[i].is_error()) {
                    *target = xs[i];
                    done = true;
                    break;
                }
            }
            if (!done) *target = fn(xs);
        }
    }
    return V::array(std::move(out));
}

bool Engine::row_hidden(std::uint32_t sheet, std::uint32_t row) const {
    return sheet < book_.sheets.size() && book_.sheets[sheet].row_hidden(row);
}

bool Engine::is_formula(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const {
    if (sheet >= book_.sheets.size()) return false;
    const Cell* c = book_.sheets[sheet].cell(row, col);
    return c && c->has_formula();
}

bool Engine::holds_subtotal(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const {
    if (sheet >= book_.sheets.size()) return false;
    const Cell* c = book_.sheets[sheet].cell(row, col);
    if (!c || !c->has_formula()) return false;
    const model::FormulaEntry* e = book_.formula_of(*c);
    return e && e->expr && calls_subtotal(*e->expr);
}

V Engine::reference_from_text(std::string_view text, bool a1) {
    // Only A1 style is read; R1C1 text gives #REF!.
    if (!a1) return V::error(ErrKind::Ref);
    auto parsed = formula::parse_formula(text, book_.parse_context());
    if (!parsed.ok()) return V::error(ErrKind::Ref);
    const Expr& e = **parsed;
    if (e.kind != Expr::Kind::Reference && e.kind != Expr::Kind::Name && e.kind != Expr::Kind::Range)
        return V::error(ErrKind::Ref);
    Frame saved = frame_;
    // Text references are read without the caller's shifts, so "A1" always means A1.
    frame_.row_shift = frame_.col_shift = 0;
    V v = eval(e);
    frame_ = saved;
    // A name that evaluates to anything other than a reference gives #REF!.
    if (!v.is_ref()) return V::error(ErrKind::Ref);
    return v;
}

// Evaluates a formula outside recalculation, at the given position and with the given shifts. If a
// dependency is too deep, every stale cell is settled and the formula is evaluated once more; the
// need is cleared afterwards, so the result can still be #CALC!.
Value Engine::evaluate_in(const Expr& e, std::uint32_t sheet, std::uint32_t row, std::uint32_t col,
                          std::int64_t row_shift, std::int64_t col_shift) {
    Frame saved = frame_;
    frame_ = Frame{sheet, row, col, row_shift, col_shift, false};
    pending_.reset();
    V v = eval_root(e);
    Value out = scalar(v);
    if (pending_) {
        // A dependency too deep to compute in place: settle everything and retry.
        pending_.reset();
        frame_ = saved;
        settle_stale();
        frame_ = Frame{sheet, row, col, row_shift, col_shift, false};
        v = eval_root(e);
        out = scalar(v);
        pending_.reset();
    }
    frame_ = saved;
    return out;
}

}  // namespace vaxo_sheets::calc
