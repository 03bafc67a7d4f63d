// Data validation on entry: a typed value that a "stop" rule of the sheet
// does not allow is refused with the rule's own message or ours. Rules are
// read from the sheet's tree as the file holds them.
#include "vaxo_sheets/book/validation.h"

#include <cmath>

#include "vaxo_sheets/formula/parser.h"

namespace vaxo_sheets::book {

namespace {

namespace xml = vaxo_core::xml;

// Strips spaces, tabs, CR and LF from both ends and returns a view into the caller's storage, so
// the result must not outlive that string; " 5\r\n" gives "5", and all-blank input gives an empty
// view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Returns a copy of the attribute when it is present, even if it is empty, so the fallback applies
// only when the attribute is absent.
std::string attr_or(const xml::Element& e, std::string_view name, std::string_view fallback) {
    const std::string* v = e.attr(name);
    return v ? *v : std::string(fallback);
}

// Searches only the direct children and returns the first element whose local() name matches;
// deeper elements are not reached, and nullptr means there is none.
const xml::Element* child_named(const xml::Element& parent, std::string_view local) {
    for (const auto& node : parent.children)
        if (const auto* e = node.element(); e && e->local() == local) return e;
    return nullptr;
}

// "A1:B5 D3" holds (row, col)?
bool sqref_holds(std::string_view sqref, std::uint32_t row, std::uint32_t col) {
    // Parts are separated by single spaces, so a double space yields an empty part, which is
    // skipped.
    std::size_t start = 0;
    while (start < sqref.size()) {
        std::size_t end = sqref.find(' ', start);
        if (end == std::string_view::npos) end = sqref.size();
        const std::string_view part = sqref.substr(start, end - start);
        // Moves past the space; after the last part this goes beyond the size and ends the loop.
        start = end + 1;
        if (part.empty()) continue;
        const std::size_t colon = part.find(':');
        const auto a = parse_cell(part.substr(0, colon));
        const auto b = colon == std::string_view::npos ? a : parse_cell(part.substr(colon + 1));
        // A part that fails to parse is skipped, so one bad entry does not hide the ranges around
        // it.
        if (!a || !b) continue;
        // min/max lets the two corners come in either order, and a lone cell such as "D3" has a ==
        // b, so it matches only itself.
        if (row >= std::min(a->row, b->row) && row <= std::max(a->row, b->row) && col >= std::min(a->col, b->col) &&
            col <= std::max(a->col, b->col))
            return true;
    }
    return false;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is the two bytes C3 A9
// and counts as 1.
std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A bound formula ("10", "A1", "DATE(2024,1,1)") as a number.
std::optional<double> bound(model::Workbook& book, calc::Calculator& calc, const xml::Element* f, std::uint32_t sheet,
                            std::uint32_t row, std::uint32_t col) {
    // No element means no bound, and passes() then accepts the value.
    if (!f) return std::nullopt;
    const std::string text = f->text();
    // A plain number is used as it is, without parsing or evaluating a formula.
    if (auto n = parse_plain_number(text)) return n;
    auto expr = formula::parse_formula(text, book.parse_context());
    if (!expr) return std::nullopt;
    // The bound is evaluated with the position of the cell being checked.
    const Value v = calc.evaluate(book, **expr, sheet, row, col);
    if (v.is_number()) return v.num();
    // A text result counts if it reads as a number; booleans, errors and empties give no bound.
    if (v.is_text()) return parse_number(v.txt());
    return std::nullopt;
}

bool passes(std::string_view op, double x, std::optional<double> lo, std::optional<double> hi) {
    if (!lo) return true;  // a rule without a readable bound refuses nothing
    const double a = *lo;
    // Without formula2 the upper bound equals the lower, so "between" with a single bound of 5
    // accepts only 5.
    const double b = hi ? *hi : a;
    if (op == "notBetween") return x < std::min(a, b) || x > std::max(a, b);
    if (op == "equal") return x == a;
    if (op == "notEqual") return x != a;
    if (op == "greaterThan") return x > a;
    if (op == "lessThan") return x < a;
    if (op == "greaterThanOrEqual") return x >= a;
    if (op == "lessThanOrEqual") return x <= a;
    // An operator that matches none of the names above is treated as between; with lo=5 and hi=1,
    // x=3 passes because the ends are ordered first.
    return x >= std::min(a, b) && x <= std::max(a, b);  // "between", the default
}

}  // namespace

std::optional<std::vector<std::string>> list_choices(model::Workbook& book, calc::Calculator& calc,
                                                     const xml::Element& rule, std::uint32_t sheet) {
    const xml::Element* f1 = child_named(rule, "formula1");
    if (!f1) return std::nullopt;
    const std::string text = f1->text();
    std::vector<std::string> items;
    // t views the local text, which lives until the function returns.
    const std::string_view t = trim(text);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
        const std::string_view inner = t.substr(1, t.size() - 2);
        std::size_t start = 0;
        // Uses <= so the piece after the last comma is kept: "a,,b" gives "a", "", "b", and an
        // empty quoted list gives one empty choice.
        while (start <= inner.size()) {
            std::size_t comma = inner.find(',', start);
            if (comma == std::string_view::npos) comma = inner.size();
            items.emplace_back(trim(inner.substr(start, comma - start)));
            start = comma + 1;
        }
        return items;
    }
    // Any other formula must parse to a single reference; names, ranges and functions give
    // nullopt, and the caller then skips the rule.
    auto expr = formula::parse_formula(text, book.parse_context());
    if (!expr || (*expr)->kind != formula::Expr::Kind::Reference) return std::nullopt;
    const formula::Expr& ref = **expr;
    // A reference without a sheet part reads from the rule's own sheet.
    const std::uint32_t s = ref.sheet.kind == formula::SheetPart::Kind::Index ? ref.sheet.index : sheet;
    if (s >= book.sheets.size()) return std::nullopt;
    const model::Sheet& from = book.sheets[s];
    // Only what the sheet holds, so a whole column costs its used rows.
    const std::uint32_t r1 = std::min(ref.last.row, from.used_rows() == 0 ? 0 : from.used_rows() - 1);
    // The 100000 limit is checked before each row, so the last row read may push the count past
    // it.
    for (std::uint32_t r = ref.first.row; r <= r1 && items.size() < 100000; ++r) {
        for (std::uint32_t c = ref.first.col; c <= ref.last.col && c < kMaxCols; ++c) {
            const model::Cell* cell = from.cell(r, c);
            // Empty cells are left out, and choices are the shown text of each value, so typed
            // input is matched against what the cells display.
            if (cell && !cell->value.is_empty()) items.push_back(cell->value.display());
        }
    }
    (void)calc;
    return items;
}

vaxo_core::Status check_validation(model::Workbook& book, calc::Calculator& calc, std::uint32_t sheet,
                                   std::uint32_t row, std::uint32_t col, std::string_view text) {
    // A sheet index out of range has no rules and accepts anything.
    if (sheet >= book.sheets.size()) return vaxo_core::ok();
    if (trim(text).empty() || text.front() == '=') return vaxo_core::ok();
    // Rules are looked for only as direct children of the sheet root's dataValidations element.
    const xml::Element* rules = child_named(book.sheets[sheet].xml.root, "dataValidations");
    if (!rules) return vaxo_core::ok();
    for (const auto& node : rules->children) {
        const xml::Element* rule = node.element();
        if (!rule || rule->local() != "dataValidation") continue;
        // A rule with no sqref has no parts and never applies.
        if (!sqref_holds(attr_or(*rule, "sqref", ""), row, col)) continue;
        const std::string style = attr_or(*rule, "errorStyle", "stop");
        // A missing errorStyle counts as "stop"; any other style never refuses.
        if (style != "stop") continue;
        const std::string type = attr_or(*rule, "type", "none");
        const std::string op = attr_or(*rule, "operator", "between");
        const std::string own = attr_or(*rule, "error", "");
        // The rule's own error text wins whenever it is non-empty.
        auto refuse = [&](std::string message) { return vaxo_core::fail(own.empty() ? std::move(message) : own); };

        // The text is read as a number, otherwise as a date; other text leaves x empty, which list
        // and textLength rules do not use.
        std::optional<double> x = parse_number(text);
        if (!x) x = parse_date(text);
        // Only "date" rules convert: the parsed serial is moved into the 1904 system so it
        // compares with bounds in that system; "time" rules are left as they are.
        if (x && book.date1904 && (type == "date")) x = serial_to_system(*x, true);
        // Both bounds are lambdas, so they are evaluated only when a check needs them; a
        // non-integer in a whole rule is refused before either is evaluated.
        const auto lo = [&] { return bound(book, calc, child_named(*rule, "formula1"), sheet, row, col); };
        const auto hi = [&] { return bound(book, calc, child_named(*rule, "formula2"), sheet, row, col); };

        if (type == "list") {
            const auto items = list_choices(book, calc, *rule, sheet);
            // A list whose source cannot be read refuses nothing.
            if (!items) continue;
            bool found = false;
            // The typed text is trimmed before it is compared, so " b " matches the choice "b".
            for (const auto& item : *items) found = found || cmp_text(item, trim(text)) == 0;
            if (!found) {
                std::string joined;
                for (const auto& item : *items) joined += (joined.empty() ? "" : ", ") + item;
                return refuse("Pick one of the choices in the list: " + joined);
            }
        } else if (type == "whole") {
            // 7.0 can pass, but 7.5 is refused whatever the bounds are.
            if (!x || *x != std::floor(*x) || !passes(op, *x, lo(), hi()))
                return refuse("This cell only takes whole numbers in the allowed range.");
        } else if (type == "decimal") {
            if (!x || !passes(op, *x, lo(), hi())) return refuse("This cell only takes numbers in the allowed range.");
        } else if (type == "date" || type == "time") {
            if (!x || !passes(op, *x, lo(), hi()))
                return refuse("This cell only takes dates or times in the allowed range.");
        } else if (type == "textLength") {
            // Counts the untrimmed text, so leading and trailing spaces add to the length.
            if (!passes(op, static_cast<double>(char_count(text)), lo(), hi()))
                return refuse("This text is too long or too short for this cell.");
        }
    }
    // Also reached for types such as "none", which no branch above handles.
    return vaxo_core::ok();
}

}  // namespace vaxo_sheets::book
