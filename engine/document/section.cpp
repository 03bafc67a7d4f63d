/*
 * Turns a w:sectPr element into a Section and lays out its text columns. Section::parse reads each
 * child it knows into fields that start at the header's defaults; lengths pass through
 * twips_to_points, and any value that is missing or does not parse leaves the default in place.
 * Page size and column count are then held to fixed ranges, and columns() derives column positions
 * from the stored fields.
 */
#include "engine/document/section.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace engine::document {

namespace {

using vaxo_core::xml::Element;
using vaxo_core::xml::Node;

// A plain decimal number ("1440", "-5", "2.54"), read without the C
// library so the result does not depend on the locale; floating from_chars
// is missing from the WebAssembly tool chain's library.
std::optional<double> parse_number(std::string_view s, std::size_t& used) {
    // Reads an optional sign, whole digits, then an optional fraction; "used" marks where a unit
    // suffix begins. Example: "2.54cm" gives 2 + 0.5 + 0.04 with used = 4.
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    double v = 0;
    bool digits = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        digits = true;
    }
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10) {
            v += (s[i] - '0') * scale;
            digits = true;
        }
    }
    // A digit is needed before or after the point, so "", "-" and "." fail; digits too many for a
    // double end infinite and fail too. "used" is written only on success.
    if (!digits || !std::isfinite(v)) return std::nullopt;
    used = i;
    return negative ? -v : v;
}

// The whole string must be an int: a leading plus is dropped, and trailing characters or a value
// outside int give none.
std::optional<int> parse_int(const std::string* value) {
    if (!value) return std::nullopt;
    std::string_view s = *value;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Page sides are held between 36 and 1584 points.
float clamp_page(float v) { return std::clamp(v, 36.0f, 1584.0f); }

// The field is left unchanged when the element or attribute is absent or the length does not
// parse, so the default survives.
void read_length(const Element* e, std::string_view attr, float& field) {
    if (!e) return;
    if (auto v = twips_to_points(e->attr(attr))) field = *v;
}

HeaderRef read_ref(const Element& e) {
    HeaderRef ref;
    // A reference without w:type keeps the "default" type.
    if (const std::string* t = e.attr("w:type")) ref.type = *t;
    if (const std::string* id = e.attr("r:id")) ref.rel_id = *id;
    return ref;
}

}  // namespace

bool on_off(const Element* element) {
    if (!element) return false;
    const std::string* v = element->attr("w:val");
    if (!v) return true;
    // "none" also counts as off here.
    return !(*v == "0" || *v == "false" || *v == "off" || *v == "none");
}

std::optional<float> twips_to_points(const std::string* value) {
    if (!value) return std::nullopt;
    std::string_view s = *value;
    std::size_t used = 0;
    auto n = parse_number(s, used);
    if (!n) return std::nullopt;
    std::string_view unit = s.substr(used);
    double points;
    // A bare number is in twips: "1440" gives 72 points; "2cm" gives 2 × 72 / 2.54 ≈ 56.7.
    if (unit.empty()) points = *n / 20.0;
    else if (unit == "pt") points = *n;
    else if (unit == "in") points = *n * 72.0;
    else if (unit == "cm") points = *n * 72.0 / 2.54;
    else if (unit == "mm") points = *n * 72.0 / 25.4;
    else if (unit == "pc" || unit == "pi") points = *n * 12.0;
    else return std::nullopt;
    // Keep absurd values from overflowing a float.
    return static_cast<float>(std::clamp(points, -1.0e7, 1.0e7));
}

Section Section::parse(const Element* sp) {
    Section s;
    if (!sp) return s;

    for (const Node& n : sp->children) {
        const Element* e = n.element();
        if (!e) continue;
        // References are kept in document order, repeats included.
        if (e->name == "w:headerReference") s.header_refs.push_back(read_ref(*e));
        else if (e->name == "w:footerReference") s.footer_refs.push_back(read_ref(*e));
    }
    if (const std::string* t = sp->child_val("w:type")) s.type = *t;
    if (const std::string* v = sp->child_val("w:vAlign")) s.vertical_align = *v;
    if (const Element* png = sp->child("w:pgNumType")) {
        s.page_number_start = parse_int(png->attr("w:start"));
        if (const std::string* f = png->attr("w:fmt")) s.page_number_format = *f;
    }
    if (const Element* size = sp->child("w:pgSz")) {
        read_length(size, "w:w", s.page_width);
        read_length(size, "w:h", s.page_height);
    }
    // The clamp runs whether or not w:pgSz was present; margins are not clamped.
    s.page_width = clamp_page(s.page_width);
    s.page_height = clamp_page(s.page_height);
    if (const Element* mar = sp->child("w:pgMar")) {
        read_length(mar, "w:top", s.margin_top);
        read_length(mar, "w:bottom", s.margin_bottom);
        read_length(mar, "w:left", s.margin_left);
        read_length(mar, "w:right", s.margin_right);
        read_length(mar, "w:header", s.header_distance);
        read_length(mar, "w:footer", s.footer_distance);
        read_length(mar, "w:gutter", s.gutter);
    }
    if (const Element* cols = sp->child("w:cols")) {
        // Zero or less becomes one, more than kMaxColumns becomes kMaxColumns; an unreadable w:num
        // leaves the count as it was.
        if (auto num = parse_int(cols->attr("w:num")))
            s.column_count = *num <= 0 ? 1 : std::min(*num, kMaxColumns);
        read_length(cols, "w:space", s.column_space);
        const std::string* eq = cols->attr("w:equalWidth");
        // Only these three values switch to custom widths; each w:col child then gives one column,
        // at most kMaxColumns.
        if (eq && (*eq == "0" || *eq == "false" || *eq == "off")) {
            for (const Node& n : cols->children) {
                const Element* c = n.element();
                if (!c || c->name != "w:col") continue;
                if (s.custom_columns.size() == kMaxColumns) break;
                CustomColumn col;
                read_length(c, "w:w", col.width);
                read_length(c, "w:space", col.space_after);
                s.custom_columns.push_back(col);
            }
            // The number of w:col children replaces w:num's count; with none, w:num's count and
            // equal widths remain.
            if (!s.custom_columns.empty()) s.column_count = static_cast<int>(s.custom_columns.size());
        }
    }
    s.title_page = on_off(sp->child("w:titlePg"));
    return s;
}

std::vector<ColumnBox> Section::columns() const {
    std::vector<ColumnBox> out;
    // Custom columns sit side by side from x = 0, each after the previous width plus its space;
    // the last column's space and w:cols's own spacing go unused. Widths 100 and 150 with 20 after
    // the first give x = 0 and 120.
    if (!custom_columns.empty()) {
        float x = 0;
        for (const CustomColumn& c : custom_columns) {
            out.push_back({x, c.width});
            x += c.width + c.space_after;
        }
        return out;
    }
    // The text area is at least 36 points and each column at least 18, so columns may run past the
    // area when spaces are wide. Letter, two columns: 612 − 144 = 468, (468 − 36) / 2 = 216, at 0
    // and 252.
    float available = std::max(page_width - margin_left - margin_right - gutter, 36.0f);
    // Clamped again so a count set outside parse still gives 1 to kMaxColumns columns.
    int n = std::clamp(column_count, 1, kMaxColumns);
    float width = std::max((available - column_space * float(n - 1)) / float(n), 18.0f);
    for (int i = 0; i < n; ++i) out.push_back({float(i) * (column_space + width), width});
    return out;
}

}  // namespace engine::document
