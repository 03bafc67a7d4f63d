/*
 * Walks a formula tree and hands each reference's parts to a callback. Only nodes on the path to a
 * changed reference are copied, so untouched branches are shared, and an unchanged tree comes back
 * as the same pointer. remap_sheets and shift_relative are callbacks over this walk: one renumbers
 * sheet indexes, the other moves relative rows and columns. A callback answering nullopt turns the
 * reference into a #REF! literal.
 */
#include "vaxo_sheets/formula/rewrite.h"

namespace vaxo_sheets::formula {
namespace {

ExprPtr ref_error() { return make_literal(Value::error(ErrKind::Ref)); }

}  // namespace

ExprPtr rewrite_references(const ExprPtr& expr, const RefRewriter& fn) {
    if (!expr) return expr;
    const Expr& e = *expr;
    if (e.kind == Expr::Kind::Reference || e.kind == Expr::Kind::Name) {
        // A Name on its own sheet has nothing to rewrite. A Name qualified by a sheet still goes
        // to the callback, so a removed sheet can turn it into #REF!.
        if (e.kind == Expr::Kind::Name && e.sheet.kind == SheetPart::Kind::Own) return expr;
        RefParts in{e.sheet, e.first, e.last, e.whole_cols, e.whole_rows};
        auto out = fn(in);
        if (!out) return ref_error();
        // Returning the same pointer when nothing differs lets parents detect "unchanged" by
        // pointer comparison.
        if (out->sheet == in.sheet && out->first == in.first && out->last == in.last &&
            out->whole_cols == in.whole_cols && out->whole_rows == in.whole_rows)
            return expr;
        auto copy = std::make_shared<Expr>(e);
        copy->sheet = out->sheet;
        // For a Name only the sheet is taken from the callback; the corner fields it returns are
        // ignored.
        if (e.kind == Expr::Kind::Reference) {
            copy->first = out->first;
            copy->last = out->last;
            copy->whole_cols = out->whole_cols;
            copy->whole_rows = out->whole_rows;
        }
        return copy;
    }
    if (e.args.empty()) return expr;
    std::shared_ptr<Expr> copy;
    for (std::size_t i = 0; i < e.args.size(); ++i) {
        ExprPtr a = rewrite_references(e.args[i], fn);
        // The node is copied lazily on the first changed child. The copy keeps the other
        // children's pointers, so they stay shared.
        if (a == e.args[i]) continue;
        if (!copy) copy = std::make_shared<Expr>(e);
        copy->args[i] = std::move(a);
    }
    return copy ? ExprPtr(copy) : expr;
}

ExprPtr remap_sheets(const ExprPtr& expr, const std::function<std::optional<std::uint32_t>(std::uint32_t)>& map) {
    return rewrite_references(expr, [&](const RefParts& r) -> std::optional<RefParts> {
        // Sheets given as own or as text pass through unchanged.
        if (r.sheet.kind != SheetPart::Kind::Index) return r;
        auto to = map(r.sheet.index);
        if (!to) return std::nullopt;
        RefParts out = r;
        out.sheet.index = *to;
        return out;
    });
}

ExprPtr shift_relative(const ExprPtr& expr, std::int64_t rows, std::int64_t cols) {
    // Unlike the printer's move, this updates the part in place. It applies the same limit check,
    // so the tree and text forms agree.
    auto move = [](std::uint32_t& pos, bool abs, std::int64_t shift, std::uint32_t limit) {
        if (abs) return true;
        std::int64_t p = std::int64_t(pos) + shift;
        if (p < 0 || p >= limit) return false;
        pos = static_cast<std::uint32_t>(p);
        return true;
    };
    return rewrite_references(expr, [&](const RefParts& r) -> std::optional<RefParts> {
        RefParts out = r;
        bool ok = true;
        if (!r.whole_rows) {
            ok = ok && move(out.first.col, r.first.col_abs, cols, kMaxCols);
            ok = ok && move(out.last.col, r.last.col_abs, cols, kMaxCols);
        }
        if (!r.whole_cols) {
            ok = ok && move(out.first.row, r.first.row_abs, rows, kMaxRows);
            ok = ok && move(out.last.row, r.last.row_abs, rows, kMaxRows);
        }
        if (!ok) return std::nullopt;
        return out;
    });
}

}  // namespace vaxo_sheets::formula
