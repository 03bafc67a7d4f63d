// What the grid paints: the displayed cells of a range and the geometry of
// a sheet (column widths, row heights, merges, frozen panes, the filter).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

#include "vaxo_sheets/book/sheet_book.h"
#include "vaxo_sheets/format/number_format.h"

namespace vaxo_sheets::book {

namespace {

using nlohmann::json;
namespace xml = vaxo_core::xml;

// Returns the first direct child element with that local name, or null; deeper descendants are not
// searched.
const xml::Element* child_named(const xml::Element& parent, std::string_view local) {
    for (const auto& node : parent.children)
        if (const auto* e = node.element(); e && e->local() == local) return e;
    return nullptr;
}

// Returns the fallback when the attribute is missing, when strtod parses nothing, or when the
// result is infinite or NaN; "12px" gives 12 and "abc" gives the fallback.
double number_attr(const xml::Element& e, std::string_view name, double fallback) {
    const std::string* v = e.attr(name);
    if (!v) return fallback;
    char* end = nullptr;
    const double d = std::strtod(v->c_str(), &end);
    return end != v->c_str() && std::isfinite(d) ? d : fallback;
}

// Only the exact texts "1" and "true" count as set.
bool true_attr(const xml::Element& e, std::string_view name) {
    const std::string* v = e.attr(name);
    return v && (*v == "1" || *v == "true");
}

// Seven pixels per character, rounded half up: 8.43 gives 59.
int col_px(double width_chars) { return static_cast<int>(std::floor(width_chars * 7 + 0.5)); }
// Points to pixels at 96 per 72: 15 points gives 20.
int row_px(double points) { return static_cast<int>(std::lround(points * 96 / 72)); }

// Ignores spaces and ASCII case, so " General " counts as general, and so does an empty code.
bool is_general(std::string_view code) {
    std::string lower;
    for (char c : code)
        if (c != ' ') lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower.empty() || lower == "general";
}

// "A1:C9" as [r0, c0, r1, c1].
std::optional<std::array<std::uint32_t, 4>> area_of(std::string_view ref) {
    // With no colon, both corners are the same cell. Min and max order the corners, so "C9:A1"
    // gives the same area as "A1:C9". If either side fails to parse, there is no area.
    const std::size_t colon = ref.find(':');
    const auto a = parse_cell(ref.substr(0, colon));
    const auto b = colon == std::string_view::npos ? a : parse_cell(ref.substr(colon + 1));
    if (!a || !b) return std::nullopt;
    return std::array<std::uint32_t, 4>{std::min(a->row, b->row), std::min(a->col, b->col), std::max(a->row, b->row),
                                        std::max(a->col, b->col)};
}

}  // namespace

// Each displayed cell becomes [row, column, shown text, style, kind, color or null, raw number or
// null, null].
std::string SheetBook::cells(std::uint32_t sheet, std::uint32_t r0, std::uint32_t c0, std::uint32_t r1,
                             std::uint32_t c1) const {
    json out = json::array();
    // An unknown sheet or reversed bounds give an empty array.
    if (sheet >= book_.sheets.size() || r0 > r1 || c0 > c1) return out.dump();
    const model::Sheet& s = book_.sheets[sheet];
    // Rows past the stored ones hold no cells, so the loop stops at the last stored row.
    const std::uint32_t last_row = std::min<std::uint64_t>(r1, s.rows.empty() ? 0 : s.rows.size() - 1);
    for (std::uint32_t r = r0; r < s.rows.size() && r <= last_row; ++r) {
        const auto& cells = s.rows[r].cells;
        // Binary search for the first cell at or after c0; it relies on each row's cells being
        // sorted by column.
        auto it = std::lower_bound(cells.begin(), cells.end(), c0,
                                   [](const model::ColCell& c, std::uint32_t col) { return c.first < col; });
        for (; it != cells.end() && it->first <= c1; ++it) {
            const model::Cell& cell = it->second;
            // An empty cell with its position's own format adds nothing to
            // the row and column formats the layout gives.
            if (cell.value.is_empty() && cell.style == s.inherited_style(r, it->first)) continue;
            const std::string code = book_.styles.format_code(cell.style);
            const format::Formatted shown = format::format(cell.value, code, book_.date1904);
            int kind = 0;
            // Kind 1 is a number shown as a number, 2 a boolean or error, and 0 everything else,
            // including numbers under the text format "@".
            if (cell.value.is_number()) kind = code == "@" ? 0 : 1;
            else if (cell.value.is_bool() || cell.value.is_error()) kind = 2;
            json general = nullptr;
            // The raw number is sent only for numbers under a general format.
            if (cell.value.is_number() && is_general(code)) general = cell.value.num();
            out.push_back(json::array({r, it->first, shown.text, cell.style, kind,
                                       shown.color.empty() ? json(nullptr) : json(shown.color), general, nullptr}));
        }
    }
    return out.dump();
}

std::string SheetBook::layout(std::uint32_t sheet) const {
    // These defaults hold wherever the sheet has no matching elements: 64-pixel columns, 20-pixel
    // rows and grid lines shown.
    json out = {{"cols", json::array()},      {"rows", json::array()},      {"defCol", 64},
                {"defRow", 20},               {"merges", json::array()},    {"frozenRows", 0},
                {"frozenCols", 0},            {"grid", true},               {"usedRows", 0},
                {"usedCols", 0},              {"tab", nullptr},             {"filter", nullptr},
                {"rowStyles", json::array()}, {"colStyles", json::array()}};
    if (sheet >= book_.sheets.size()) return out.dump();
    const model::Sheet& s = book_.sheets[sheet];
    const xml::Element& root = s.xml.root;

    if (const auto* cols = child_named(root, "cols")) {
        for (const auto& node : cols->children) {
            const xml::Element* col = node.element();
            if (!col || col->local() != "col") continue;
            const double first = number_attr(*col, "min", 0), last = number_attr(*col, "max", 0);
            // Skips entries that start before column 1, end before they start, or start past
            // kMaxCols. The end is clamped to kMaxCols, and both ends become zero-based.
            if (first < 1 || last < first || first > kMaxCols) continue;
            const bool hidden = true_attr(*col, "hidden");
            // An entry with no width that isn't hidden adds nothing to the defaults.
            if (!col->attr("width") && !hidden) continue;
            // A hidden entry without a width falls back to 8.43 characters, which is 59 pixels.
            out["cols"].push_back(json::array({static_cast<std::uint32_t>(first - 1),
                                               static_cast<std::uint32_t>(std::min<double>(last, kMaxCols) - 1),
                                               col_px(number_attr(*col, "width", 8.43)), hidden}));
        }
    }
    // Formats of whole rows and columns, for the empty cells they cover: a
    // row's format comes before its column's.
    json row_styles = json::array(), col_styles = json::array();
    for (std::uint32_t r = 0; r < s.rows.size(); ++r) {
        const model::Row& row = s.rows[r];
        if (row.height > 0 || row.hidden)
            out["rows"].push_back(json::array({r, row.height > 0 ? row_px(row.height) : 20, row.hidden}));
        if (row.has_style) row_styles.push_back(json::array({r, row.style}));
    }
    for (const model::ColumnStyle& run : s.column_styles)
        if (run.style != 0) col_styles.push_back(json::array({run.first, run.last, run.style}));
    out["rowStyles"] = std::move(row_styles);
    out["colStyles"] = std::move(col_styles);
    if (const auto* format = child_named(root, "sheetFormatPr")) {
        // If the value doesn't parse, the fallback of 64/7 characters converts back to the default
        // 64 pixels; likewise 15 points gives the default 20 below.
        if (format->attr("defaultColWidth")) out["defCol"] = col_px(number_attr(*format, "defaultColWidth", 64 / 7.0));
        if (format->attr("defaultRowHeight")) out["defRow"] = row_px(number_attr(*format, "defaultRowHeight", 15));
    }
    if (const auto* merges = child_named(root, "mergeCells")) {
        for (const auto& node : merges->children) {
            const xml::Element* m = node.element();
            if (!m || m->local() != "mergeCell" || !m->attr("ref")) continue;
            if (const auto a = area_of(*m->attr("ref"))) out["merges"].push_back(json::array({(*a)[0], (*a)[1], (*a)[2], (*a)[3]}));
        }
    }
    if (const auto* views = child_named(root, "sheetViews")) {
        if (const auto* view = child_named(*views, "sheetView")) {
            const std::string* grid = view->attr("showGridLines");
            // Grid lines stay shown unless showGridLines is "0" or "false".
            out["grid"] = !(grid && (*grid == "0" || *grid == "false"));
            if (const auto* pane = child_named(*view, "pane")) {
                const std::string* state = pane->attr("state");
                // Only a frozen pane fixes rows and columns. The split counts are clamped to the
                // sheet limits, so a negative ySplit gives 0.
                if (state && (*state == "frozen" || *state == "frozenSplit")) {
                    out["frozenRows"] = static_cast<std::uint32_t>(std::clamp(number_attr(*pane, "ySplit", 0), 0.0, double(kMaxRows)));
                    out["frozenCols"] = static_cast<std::uint32_t>(std::clamp(number_attr(*pane, "xSplit", 0), 0.0, double(kMaxCols)));
                }
            }
        }
    }
    out["usedRows"] = s.used_rows();
    out["usedCols"] = s.used_cols();
    // Keeps the last six characters in upper case, so "ff00b050" becomes "00B050"; a shorter
    // colour leaves tab null.
    if (s.tab_color.size() >= 6) {
        std::string tab = s.tab_color.substr(s.tab_color.size() - 6);
        for (char& c : tab) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        out["tab"] = tab;
    }
    if (const auto* filter = child_named(root, "autoFilter"); filter && filter->attr("ref")) {
        if (const auto a = area_of(*filter->attr("ref"))) {
            json set = json::array();
            for (const auto& node : filter->children) {
                const xml::Element* f = node.element();
                // A filterColumn counts as an active filter only when it has children, and its
                // colId is sent as stored.
                if (f && f->local() == "filterColumn" && !f->children.empty())
                    set.push_back(static_cast<std::uint32_t>(number_attr(*f, "colId", 0)));
            }
            // The filter is sent as [r0, c0, r1, c1, active column ids].
            out["filter"] = json::array({(*a)[0], (*a)[1], (*a)[2], (*a)[3], set});
        }
    }
    return out.dump();
}

}  // namespace vaxo_sheets::book
