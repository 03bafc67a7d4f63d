/*
 * Lays out Office Math markup as nested boxes measured from a baseline, with item coordinates
 * growing downwards. A Builder walks the element tree recursively: object dispatches on the
 * element name, and row places a parent's child objects side by side. The structure helpers
 * (scripts, fraction, bracket, nary, stack) arrange boxes that are already built, using put, which
 * shifts a part's items and widens the parent's ascent and descent. Each row level adds one to the
 * depth, and past kMaxDepth boxes come back empty. MathLayout::layout creates one Builder per call
 * from the run's character properties and stacks the lines of an m:oMathPara.
 */
#include "engine/pages/math_layout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/layout/shaping.h"

namespace engine::pages {

namespace {

using layout::Item;
using layout::MathBox;
using vaxo_core::xml::Element;

// Nesting deeper than this is drawn flat: hostile equations stay cheap.
constexpr int kMaxDepth = 32;

// Decodes UTF-8 from the lead byte: below 0x80 is one byte, 110xxxxx two, 1110xxxx three and
// 11110xxx four. Any other lead byte, or a sequence that would run past the end, is taken as one
// byte. For example C3 A9 has lead 0xC3, and 0xC3 >> 5 is 6, so n = 2; c starts as 0xC3 & 0x1F = 3
// and becomes 3 << 6 | 0x29 = 0xE9.
std::u32string utf32(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char lead = static_cast<unsigned char>(s[i]);
        std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
        if (i + n > s.size()) n = 1;
        // 0x7F >> n keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. A one-byte unit is stored as it is, even a byte of 0x80 or above.
        char32_t c = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

// Moves the items only; ascent, descent and width stay unchanged, so a caller must fix them itself
// when the move changes them.
void shift(MathBox& box, float dx, float dy) {
    for (Item& item : box.items) layout::translate(item, dx, dy);
}

// Appends `part` at x = `x`, raised by `raise` (positive up).
void put(MathBox& into, MathBox part, float x, float raise) {
    // The raise counts upwards but item y counts downwards, hence -raise. Raising a part with
    // ascent 8 and descent 2 by 5 gives reaches of 13 and -3, so a parent descent of 0 is kept.
    // Width is left to the caller.
    shift(part, x, -raise);
    into.ascent = std::max(into.ascent, part.ascent + raise);
    into.descent = std::max(into.descent, part.descent - raise);
    std::move(part.items.begin(), part.items.end(), std::back_inserter(into.items));
}

const Element* child(const Element& e, const char* name) { return e.child(name); }

// Reads m:val from child `name` of a properties element. It returns empty when the properties or
// the child are missing, and "1" when the child exists without m:val, so a bare flag element such
// as <m:subHide/> counts as on.
std::string val(const Element* pr, const char* name) {
    if (!pr) return {};
    const Element* c = pr->child(name);
    if (!c) return {};
    const std::string* v = c->attr("m:val");
    return v ? *v : std::string("1");
}

// Holds the font store and two property sets. base_ is the run's own set and supplies run-font
// text and every colour. math_ is the same set with the math font and with bold, italic and
// vertical offset cleared, since the structures place math text themselves.
class Builder {
public:
    Builder(vaxo_core::fonts::FontStore& fonts, const styles::CharProps& base) : fonts_(fonts), base_(base) {
        math_ = base;
        math_.latin_font = "Cambria Math";
        math_.italic = false;
        math_.bold = false;
        math_.vert_align = styles::CharProps::VertAlign::Baseline;
        math_.vertical_position = 0;
    }

    // Text in the math font (or the run's font) at `size`.
    MathBox text(const std::u32string& s, float size, bool run_font = false) {
        // Shapes with the size forced and vertical alignment reset, then makes one glyph run item
        // per shaped run. Glyph xs build up from x = 0 across all runs, so the runs lie end to
        // end.
        MathBox box;
        styles::CharProps props = run_font ? base_ : math_;
        props.size = size;
        props.vert_align = styles::CharProps::VertAlign::Baseline;
        props.vertical_position = 0;
        layout::Shaped shaped;
        layout::shape_text(fonts_, s, props, 0, 0, shaped);
        float x = 0;
        for (const layout::ShapedRun& run : shaped.runs) {
            layout::GlyphRunItem item;
            if (run.face) item.face = *run.face;
            // Uses the requested size when the shaped run reports none.
            item.size = run.size > 0 ? run.size : size;
            item.color = base_.color.value_or(0);
            item.synthetic_bold = run.synthetic_bold;
            item.synthetic_italic = run.synthetic_italic;
            // Without a face, or when the store cannot return its metrics, ascent and descent
            // default to 0.8 and 0.2 of the size.
            float asc = 0.8f * size, desc = 0.2f * size;
            if (run.face)
                if (const auto* face = fonts_.face(*run.face)) {
                    asc = face->metrics().ascent * item.size;
                    desc = face->metrics().descent * item.size;
                }
            box.ascent = std::max(box.ascent, asc);
            box.descent = std::max(box.descent, desc);
            // The range is also clipped to the glyph vector.
            for (std::size_t g = run.glyph_begin; g < run.glyph_end && g < shaped.glyphs.size(); ++g) {
                item.glyphs.push_back(static_cast<std::uint16_t>(shaped.glyphs[g].glyph));
                item.xs.push_back(x + shaped.glyphs[g].dx);
                x += shaped.glyphs[g].advance;
            }
            // A run without a face still advances x but adds no item, so it leaves blank space.
            if (run.face && !item.glyphs.empty()) box.items.push_back(std::move(item));
        }
        // When nothing was shaped, the width is estimated at half the size per code point: "ab" at
        // size 12 is 12 wide. No items are added.
        if (shaped.runs.empty()) {
            box.ascent = 0.8f * size;
            box.descent = 0.2f * size;
            x = 0.5f * size * static_cast<float>(s.size());
        }
        box.width = x;
        return box;
    }

    // The children of an argument element (m:e, m:num, ...) side by side.
    MathBox row(const Element* e, float size, int depth) {
        MathBox box;
        // A null element, or nesting past the limit, yields a box with zero width and metrics.
        if (!e || depth > kMaxDepth) return box;
        for (const auto& node : e->children) {
            const Element* c = node.element();
            if (!c) continue;
            // This depth + 1 is where nesting is counted: one per row level.
            MathBox part = object(*c, size, depth + 1);
            // Children that produced nothing, such as property elements, take no room.
            if (part.width == 0 && part.items.empty() && part.ascent == 0) continue;
            // The width is read before the move, because put consumes the part.
            const float x = box.width, w = part.width;
            put(box, std::move(part), x, 0);
            box.width = x + w;
        }
        return box;
    }

    MathBox object(const Element& e, float size, int depth);

private:
    // Scripts and limits are 70% of the size but never below 4, so deep nesting stops shrinking:
    // 12, then 8.4, 5.88, 4.116, then 4.
    float script_size(float size) const { return std::max(size * 0.7f, 4.0f); }
    // The math axis; 3 at size 12. Fraction bars, brackets and arrays are centred on it.
    float axis(float size) const { return 0.25f * size; }

    MathBox scripts(MathBox base, const Element* sub, const Element* sup, float size, int depth, bool before);
    MathBox fraction(const Element& e, float size, int depth);
    MathBox bracket(const std::u32string& chr, const MathBox& content, float size);
    MathBox nary(const Element& e, float size, int depth);
    MathBox stack(std::vector<MathBox> rows, float size, bool center);

    vaxo_core::fonts::FontStore& fonts_;
    styles::CharProps base_;
    styles::CharProps math_;
};

MathBox Builder::scripts(MathBox base, const Element* sub, const Element* sup, float size, int depth, bool before) {
    // Gap between the base and the script column, 5% of the size.
    const float g = 0.05f * size;
    const float ss = script_size(size);
    MathBox up = sup ? row(sup, ss, depth) : MathBox{};
    MathBox down = sub ? row(sub, ss, depth) : MathBox{};
    // The superscript baseline sits at least 0.38 size up. A tall base pushes it to its ascent
    // minus 0.3 size, and it rises further so the script's descent clears 0.1 size. At size 12
    // with base ascent 9.6: max(6, 4.56, 1.2 + descent).
    const float raise = std::max({base.ascent - 0.3f * size, 0.38f * size, 0.1f * size + up.descent});
    // Mirrors the raise downwards: at least 0.15 size, below the base's descent by 0.1 size, and
    // deep enough for the subscript's ascent minus 0.35 size.
    const float lower = std::max({0.1f * size + base.descent, 0.15f * size, down.ascent - 0.35f * size});
    // Both scripts share one column as wide as the wider of them.
    const float script_w = std::max(sup ? up.width : 0.0f, sub ? down.width : 0.0f);
    MathBox out;
    const float base_w = base.width;
    // Prescripts (m:sPre) put the column to the left, and the base after it and a gap.
    const float base_x = before ? script_w + g : 0;
    const float script_x = before ? 0 : base_w + g;
    put(out, std::move(base), base_x, 0);
    if (sup) put(out, std::move(up), script_x, raise);
    if (sub) put(out, std::move(down), script_x, -lower);
    // A gap is reserved on both sides of the column: base 6 and script 4 at size 12 give 6 + 0.6 +
    // 4 + 0.6 = 11.2.
    out.width = base_w + g + script_w + g;
    return out;
}

MathBox Builder::fraction(const Element& e, float size, int depth) {
    const std::string type = val(child(e, "m:fPr"), "m:type");
    MathBox num = row(child(e, "m:num"), size, depth);
    MathBox den = row(child(e, "m:den"), size, depth);
    MathBox out;
    // Linear and skewed fractions are both drawn on one line.
    if (type == "lin" || type == "skw") {
        // Written on one line: numerator, slash, denominator.
        const float nw = num.width;
        put(out, std::move(num), 0, 0);
        MathBox slash = text(U"/", size);
        const float sw = slash.width;
        put(out, std::move(slash), nw, 0);
        const float dw = den.width;
        put(out, std::move(den), nw + sw, 0);
        out.width = nw + sw + dw;
        return out;
    }
    // p is the side padding, and t is the bar thickness, 5% of the size but at least 0.5. At size
    // 12 that gives p = 1.44 and t = 0.6.
    const float p = 0.12f * size;
    const float t = std::max(0.05f * size, 0.5f);
    const float w = std::max(num.width, den.width) + 2 * p;
    const float a = axis(size);
    // The numerator's descent clears the bar's top by 0.22 size, and the denominator's ascent
    // clears its bottom by the same amount.
    const float num_raise = a + 0.22f * size + t / 2 + num.descent;
    const float den_lower = -a + 0.22f * size + t / 2 + den.ascent;
    const float nw = num.width, dw = den.width;
    // Both parts are centred in the padded width.
    put(out, std::move(num), (w - nw) / 2, num_raise);
    put(out, std::move(den), (w - dw) / 2, -den_lower);
    // The bar lies on the axis (y = -a), inset by p/2 at each end. noBar removes only the line and
    // keeps the spacing.
    if (type != "noBar")
        out.items.push_back(layout::LineItem{layout::LineStyle::Solid, p / 2, -a, w - p / 2, -a, t, base_.color.value_or(0)});
    out.width = w;
    return out;
}

MathBox Builder::bracket(const std::u32string& chr, const MathBox& content, float size) {
    // An empty character draws nothing and takes no width, so an empty m:begChr value omits that
    // side.
    if (chr.empty()) return MathBox{};
    const float a = axis(size);
    // Twice the content's larger reach from the axis, so a glyph centred on the axis covers both
    // sides. With ascent 15, descent 5 and a = 3: 2 * max(12, 8) = 24.
    const float needed = 2 * std::max(content.ascent - a, content.descent + a);
    MathBox glyph = text(chr, size);
    const float natural = glyph.ascent + glyph.descent;
    // The glyph is reshaped only when it is more than 5% too short, with the size scaled by
    // needed/natural; a natural height of 12 against 24 doubles the size.
    if (natural > 0 && needed > 1.05f * natural) glyph = text(chr, size * needed / natural);
    // Centred on the axis.
    const float centre = (glyph.ascent - glyph.descent) / 2;
    MathBox out;
    const float w = glyph.width;
    // Raising by a - centre puts the glyph's vertical midpoint on the axis.
    put(out, std::move(glyph), 0, a - centre);
    out.width = w;
    return out;
}

MathBox Builder::nary(const Element& e, float size, int depth) {
    const Element* pr = child(e, "m:naryPr");
    std::string chr_text;
    if (pr)
        if (const Element* c = pr->child("m:chr"))
            if (const std::string* v = c->attr("m:val")) chr_text = *v;
    // The operator comes from m:chr; when that is missing or empty it defaults to the integral
    // sign U+222B.
    std::u32string chr = chr_text.empty() ? std::u32string(1, U'\u222B') : utf32(chr_text);
    // Code points 0x222B to 0x2230 count as integrals. They are scaled by 1.6 rather than 1.75 and
    // default to limits beside the operator.
    const bool integral = !chr.empty() && chr[0] >= 0x222B && chr[0] <= 0x2230;
    const float op_size = size * (integral ? 1.6f : 1.75f);
    MathBox op = text(chr, op_size);
    const float a = axis(size);
    const float centre = (op.ascent - op.descent) / 2;
    MathBox placed;
    const float ow = op.width;
    // Centred on the axis, as brackets are.
    put(placed, std::move(op), 0, a - centre);
    placed.width = ow;
    // "1", "on" and "true" hide a limit; a bare element reads as "1".
    const bool sub_hide = val(pr, "m:subHide") == "1" || val(pr, "m:subHide") == "on" || val(pr, "m:subHide") == "true";
    const bool sup_hide = val(pr, "m:supHide") == "1" || val(pr, "m:supHide") == "on" || val(pr, "m:supHide") == "true";
    const Element* sub = sub_hide ? nullptr : child(e, "m:sub");
    const Element* sup = sup_hide ? nullptr : child(e, "m:sup");
    std::string loc = val(pr, "m:limLoc");
    // Integrals default to subSup and other operators to undOvr, which is why the summation test
    // gets stacked limits.
    if (loc.empty()) loc = integral ? "subSup" : "undOvr";
    MathBox with_limits;
    // Limits are centred above and below the operator, each 0.05 size clear of it.
    if (loc == "undOvr") {
        std::vector<MathBox> rows;
        const float ss = script_size(size);
        MathBox up = sup ? row(sup, ss, depth) : MathBox{};
        MathBox down = sub ? row(sub, ss, depth) : MathBox{};
        const float w = std::max({placed.width, up.width, down.width});
        MathBox out;
        const float pw = placed.width, uw = up.width, dw = down.width;
        const float top = placed.ascent, bottom = placed.descent;
        const float up_desc = up.descent, down_asc = down.ascent;
        put(out, std::move(placed), (w - pw) / 2, 0);
        if (sup) put(out, std::move(up), (w - uw) / 2, top + up_desc + 0.05f * size);
        if (sub) put(out, std::move(down), (w - dw) / 2, -(bottom + down_asc + 0.05f * size));
        out.width = w;
        with_limits = std::move(out);
    } else {
        // Any other location places the limits as ordinary scripts to the right of the operator.
        with_limits = scripts(std::move(placed), sub, sup, size, depth, false);
    }
    MathBox body = row(child(e, "m:e"), size, depth);
    MathBox out;
    const float lw = with_limits.width, bw = body.width;
    put(out, std::move(with_limits), 0, 0);
    // The body follows the operator and its limits after a gap of 0.1 size.
    put(out, std::move(body), lw + 0.1f * size, 0);
    out.width = lw + 0.1f * size + bw;
    return out;
}

// Rows stacked downwards from the first, which keeps the baseline.
MathBox Builder::stack(std::vector<MathBox> rows, float size, bool center) {
    MathBox out;
    float w = 0;
    for (const MathBox& r : rows) w = std::max(w, r.width);
    float y = 0;  // baseline of the current row, downwards
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Each baseline moves down by the previous descent, this ascent and a leading of 0.2 size.
        // Rows with ascent 9 and descent 3 at size 12 put the second baseline 14.4 down.
        if (i) y += rows[i - 1].descent + rows[i].ascent + 0.2f * size;
        const float rw = rows[i].width;
        // y counts downwards but put raises upwards, hence -y. The ascent comes from the first
        // row; the descent grows to the last.
        put(out, std::move(rows[i]), center ? (w - rw) / 2 : 0, -y);
    }
    out.width = w;
    return out;
}

MathBox Builder::object(const Element& e, float size, int depth) {
    const std::string& name = e.name;
    // Guards direct calls as well as the check in row.
    if (depth > kMaxDepth) return {};
    if (name == "m:r") {
        std::string s;
        std::vector<const Element*> texts;
        // Joins the text of every m:t below the run.
        e.find_all("m:t", texts);
        for (const Element* t : texts) s += t->text();
        const Element* rpr = e.child("m:rPr");
        // Only the presence of m:nor is tested, not its value; it sets the run in the run's own
        // font instead of the math font.
        return text(utf32(s), size, rpr && rpr->child("m:nor"));
    }
    if (name == "m:f") return fraction(e, size, depth);
    // Each script form passes null for the script it lacks; m:sPre alone passes before = true.
    if (name == "m:sSup") return scripts(row(child(e, "m:e"), size, depth), nullptr, child(e, "m:sup"), size, depth, false);
    if (name == "m:sSub") return scripts(row(child(e, "m:e"), size, depth), child(e, "m:sub"), nullptr, size, depth, false);
    if (name == "m:sSubSup")
        return scripts(row(child(e, "m:e"), size, depth), child(e, "m:sub"), child(e, "m:sup"), size, depth, false);
    if (name == "m:sPre")
        return scripts(row(child(e, "m:e"), size, depth), child(e, "m:sub"), child(e, "m:sup"), size, depth, true);
    if (name == "m:nary") return nary(e, size, depth);
    if (name == "m:d") {
        const Element* pr = child(e, "m:dPr");
        // Returns the fallback when the properties or the key element are missing. When the key
        // element exists it returns its m:val text, or an empty string if m:val is absent, which
        // bracket then draws as nothing.
        auto chr = [&](const char* key, const char32_t* fallback) {
            if (pr)
                if (const Element* c = pr->child(key)) {
                    const std::string* v = c->attr("m:val");
                    return v ? utf32(*v) : std::u32string();
                }
            return std::u32string(fallback);
        };
        const std::u32string beg = chr("m:begChr", U"("), end = chr("m:endChr", U")"), sep = chr("m:sepChr", U"|");
        MathBox content;
        bool first = true;
        for (const auto& node : e.children) {
            const Element* c = node.element();
            // Only m:e children count. Separators go between them at the base size and are never
            // stretched.
            if (!c || c->name != "m:e") continue;
            if (!first) {
                MathBox s = text(sep, size);
                const float x = content.width, w = s.width;
                put(content, std::move(s), x, 0);
                content.width = x + w;
            }
            first = false;
            MathBox part = row(c, size, depth);
            const float x = content.width, w = part.width;
            put(content, std::move(part), x, 0);
            content.width = x + w;
        }
        MathBox out;
        // Both brackets are sized against the whole content, separators included.
        MathBox open = bracket(beg, content, size);
        MathBox close = bracket(end, content, size);
        const float ow = open.width, cw = content.width, clw = close.width;
        put(out, std::move(open), 0, 0);
        put(out, std::move(content), ow, 0);
        put(out, std::move(close), ow + cw, 0);
        out.width = ow + cw + clw;
        return out;
    }
    if (name == "m:func") {
        MathBox f = row(child(e, "m:fName"), size, depth);
        MathBox arg = row(child(e, "m:e"), size, depth);
        MathBox out;
        // The function name and its argument are set 0.17 size apart.
        const float fw = f.width, gap = 0.17f * size, aw = arg.width;
        put(out, std::move(f), 0, 0);
        put(out, std::move(arg), fw + gap, 0);
        out.width = fw + gap + aw;
        return out;
    }
    if (name == "m:acc" || name == "m:groupChr") {
        const Element* pr = child(e, name == "m:acc" ? "m:accPr" : "m:groupChrPr");
        std::string c;
        if (pr)
            if (const Element* ch = pr->child("m:chr"))
                if (const std::string* v = ch->attr("m:val")) c = *v;
        // Without m:chr, accents default to a combining circumflex and group characters to U+23DF.
        std::u32string mark = c.empty() ? std::u32string(1, name == "m:acc" ? U'\u0302' : U'\u23DF') : utf32(c);
        // A single combining mark (U+0300 to U+036F) is swapped for a spacing glyph, so it is
        // shaped on its own: 0x302 becomes ^, 0x303 becomes ~, 0x304 and 0x305 become U+00AF, and
        // every other mark becomes U+02D9.
        if (mark.size() == 1 && mark[0] >= 0x300 && mark[0] < 0x370) mark = std::u32string(1, mark[0] == 0x302 ? U'^' : mark[0] == 0x303 ? U'~' : mark[0] == 0x304 || mark[0] == 0x305 ? U'\u00AF' : U'\u02D9');
        // Accents always sit above. Group characters sit above only when m:pos is "top", and below
        // otherwise.
        const bool above = name == "m:acc" || val(pr, "m:pos") == "top";
        MathBox base = row(child(e, "m:e"), size, depth);
        MathBox m = text(mark, name == "m:acc" ? size : script_size(size));
        MathBox out;
        const float w = std::max(base.width, m.width), bw = base.width, mw = m.width;
        // Above, the mark's descent rests on the base's ascent, lowered by 0.2 size. Below, the
        // mark's ascent hangs from the base's descent.
        const float raise = above ? base.ascent + m.descent - 0.2f * size : -(base.descent + m.ascent);
        put(out, std::move(base), (w - bw) / 2, 0);
        put(out, std::move(m), (w - mw) / 2, raise);
        out.width = w;
        return out;
    }
    if (name == "m:bar") {
        const bool top = val(child(e, "m:barPr"), "m:pos") == "top";
        MathBox base = row(child(e, "m:e"), size, depth);
        const float t = std::max(0.05f * size, 0.5f);
        // In item coordinates a top bar lies at -(ascent + 2t) and a bottom bar at descent + 2t.
        // The metrics then grow by 3t, covering the gap and the line.
        const float y = top ? -(base.ascent + 2 * t) : base.descent + 2 * t;
        base.items.push_back(layout::LineItem{layout::LineStyle::Solid, 0, y, base.width, y, t, base_.color.value_or(0)});
        if (top) base.ascent += 3 * t;
        else base.descent += 3 * t;
        return base;
    }
    if (name == "m:limLow" || name == "m:limUpp") {
        std::vector<MathBox> parts;
        MathBox base = row(child(e, "m:e"), size, depth);
        MathBox lim = row(child(e, "m:lim"), script_size(size), depth);
        MathBox out;
        const float w = std::max(base.width, lim.width), bw = base.width, lw = lim.width;
        // The limit is at script size and centred, with 0.05 size clearance above (m:limUpp) or
        // below (m:limLow).
        const float raise = name == "m:limUpp" ? base.ascent + lim.descent + 0.05f * size
                                               : -(base.descent + lim.ascent + 0.05f * size);
        put(out, std::move(base), (w - bw) / 2, 0);
        put(out, std::move(lim), (w - lw) / 2, raise);
        out.width = w;
        return out;
    }
    if (name == "m:eqArr") {
        std::vector<MathBox> rows;
        for (const auto& node : e.children)
            if (const Element* c = node.element(); c && c->name == "m:e") rows.push_back(row(c, size, depth));
        MathBox out = stack(std::move(rows), size, false);
        // Centre the array on the math axis.
        const float lift = (out.ascent - out.descent) / 2 - axis(size);
        // Centres the block on the axis: after the shift, (ascent - descent) / 2 equals the axis.
        // With ascent 9 and descent 17.4 at size 12, lift = -4.2 - 3 = -7.2, giving ascent 16.2
        // and descent 10.2, whose midpoint is 3.
        shift(out, 0, lift);
        out.ascent -= lift;
        out.descent += lift;
        return out;
    }
    if (name == "m:m") {
        std::vector<std::vector<MathBox>> cells;
        std::vector<float> widths;
        for (const auto& node : e.children) {
            const Element* r = node.element();
            if (!r || r->name != "m:mr") continue;
            cells.emplace_back();
            for (const auto& cn : r->children)
                if (const Element* c = cn.element(); c && c->name == "m:e") {
                    cells.back().push_back(row(c, size, depth));
                    const std::size_t k = cells.back().size() - 1;
                    // Widths are indexed by column, so a row with more cells than earlier rows
                    // adds a column.
                    if (widths.size() <= k) widths.push_back(0);
                    widths[k] = std::max(widths[k], cells.back().back().width);
                }
        }
        const float gap = 0.25f * size;
        std::vector<MathBox> rows;
        for (auto& r : cells) {
            MathBox line;
            float x = 0;
            for (std::size_t k = 0; k < r.size(); ++k) {
                const float cw = r[k].width;
                // Each cell is centred in its column, and columns are 0.25 size apart.
                put(line, std::move(r[k]), x + (widths[k] - cw) / 2, 0);
                x += widths[k] + gap;
            }
            // Drops the trailing gap; a row without cells has width 0.
            line.width = x > 0 ? x - gap : 0;
            rows.push_back(std::move(line));
        }
        MathBox out = stack(std::move(rows), size, false);
        // The same axis centring as for m:eqArr.
        const float lift = (out.ascent - out.descent) / 2 - axis(size);
        shift(out, 0, lift);
        out.ascent -= lift;
        out.descent += lift;
        return out;
    }
    if (name == "m:rad") {
        // "1" and "on" hide the degree, and so does a bare m:degHide, which reads as "1".
        const bool hide = val(child(e, "m:radPr"), "m:degHide") == "1" || val(child(e, "m:radPr"), "m:degHide") == "on";
        MathBox base = row(child(e, "m:e"), size, depth);
        // The radical sign is stretched against the radicand as a bracket would be.
        MathBox sign = bracket(U"\u221A", base, size);
        const float t = std::max(0.05f * size, 0.5f);
        MathBox out;
        float x = 0;
        if (!hide) {
            MathBox deg = row(child(e, "m:deg"), script_size(size), depth);
            if (deg.width > 0) {
                const float dw = deg.width;
                // The degree is set at script size, raised 0.45 size, and the sign starts at 60%
                // of its width, so the two overlap.
                put(out, std::move(deg), 0, 0.45f * size);
                x = dw * 0.6f;
            }
        }
        const float sw = sign.width, bw = base.width;
        // The overline sits 2t above the radicand, or at the sign's top if that is higher, and
        // runs from the sign's right edge across the radicand.
        const float top = std::max(base.ascent + 2 * t, sign.ascent);
        put(out, std::move(sign), x, 0);
        put(out, std::move(base), x + sw, 0);
        out.items.push_back(layout::LineItem{layout::LineStyle::Solid, x + sw, -top, x + sw + bw, -top, t, base_.color.value_or(0)});
        // The ascent also covers the line's thickness.
        out.ascent = std::max(out.ascent, top + t);
        out.width = x + sw + bw;
        return out;
    }
    if (name == "m:borderBox" || name == "m:box" || name == "m:phant") {
        MathBox base = row(child(e, "m:e"), size, depth);
        if (name == "m:borderBox") {
            const float t = 0.5f, pad = 0.1f * size;
            MathBox out;
            const float bw = base.width, a = base.ascent + pad, d = base.descent + pad;
            put(out, std::move(base), pad, 0);
            const float w = bw + 2 * pad;
            // Five points close the rectangle, so the loop draws four line items, padded 0.1 size
            // around the base.
            const float xs[5] = {0, w, w, 0, 0}, ys[5] = {-a, -a, d, d, -a};
            for (int k = 0; k < 4; ++k)
                out.items.push_back(layout::LineItem{layout::LineStyle::Solid, xs[k], ys[k], xs[k + 1], ys[k + 1], t, base_.color.value_or(0)});
            out.width = w;
            out.ascent = a;
            out.descent = d;
            return out;
        }
        if (name == "m:phant") {
            const std::string show = val(child(e, "m:phantPr"), "m:show");
            // A hidden phantom keeps its metrics and width but drops its items, so it only takes
            // up space. m:box passes the base through unchanged.
            if (show == "0" || show == "off" || show == "false") base.items.clear();
        }
        return base;
    }
    if (name == "m:oMath" || name == "m:e") return row(&e, size, depth);
    // m:... names whose first "Pr" is their last two characters are property elements. They become
    // empty boxes, which row then skips.
    if (name.rfind("m:", 0) == 0 && name.size() > 2 && (name.find("Pr") == name.size() - 2)) return {};  // properties
    // Unknown elements contribute their children in a row.
    return row(&e, size, depth);  // anything else: its children in a row
}

}  // namespace

layout::MathBox MathLayout::layout(const model::Element& math, const styles::CharProps& run, bool display) const {
    (void)display;
    Builder builder(fonts_, run);
    // Uses the run size when it is positive and finite, and 11 otherwise.
    const float size = run.size > 0 && std::isfinite(run.size) ? run.size : 11;
    MathBox box;
    // Each m:oMath child becomes a line, centred on the widest and stacked with the same leading
    // as stack; the ascent comes from the first line. Any m:jc value is stored on the box for the
    // caller.
    if (math.name == "m:oMathPara") {
        std::vector<MathBox> rows;
        for (const auto& node : math.children)
            if (const Element* c = node.element(); c && c->name == "m:oMath") rows.push_back(builder.row(c, size, 0));
        float w = 0;
        for (const MathBox& r : rows) w = std::max(w, r.width);
        float y = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i) y += rows[i - 1].descent + rows[i].ascent + 0.2f * size;
            const float rw = rows[i].width;
            put(box, std::move(rows[i]), (w - rw) / 2, -y);
        }
        box.width = w;
        if (const Element* pr = math.child("m:oMathParaPr"))
            if (const Element* jc = pr->child("m:jc"))
                if (const std::string* v = jc->attr("m:val")) box.jc = *v;
    } else {
        // Any other element is laid out as a row of its own children, starting at depth 0.
        box = builder.row(&math, size, 0);
    }
    return box;
}

}  // namespace engine::pages
