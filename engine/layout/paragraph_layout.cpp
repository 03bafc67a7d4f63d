// The line loop: per-offset widths and break opportunities, then greedy
// lines with tabs, numbering labels, floats, alignment and line spacing,
// then the display items of each line.
#include "engine/layout/paragraph_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/layout/linebreak.h"
#include "engine/layout/pieces.h"
#include "engine/layout/shaping.h"
#include "vaxo_core/fonts/font_match.h"

namespace engine::layout {

namespace {

namespace st = engine::styles;
namespace fonts = vaxo_core::fonts;

// Per-offset class for the line loop. Space covers U+0020 and U+3000, Object covers inline objects
// and equations, and Hidden covers offsets that no piece shows (width 0).
enum class Cls : std::uint8_t { Normal, Space, Tab, Break, Object, Hidden };

// kRevisionColor colours text of inserted or deleted runs. kMarkColor colours the shown paragraph
// mark.
constexpr std::uint32_t kRevisionColor = 0xC00000;
constexpr std::uint32_t kMarkColor = 0x7F7F7F;
// Below this much room beside a float a line moves below it instead.
constexpr float kMinRoomBesideFloat = 54;
// Bounds how many times clear_floats moves a line further down before it gives up and uses the
// full width.
constexpr int kMaxFloatTries = 8;
// Caps the glyphs one tab leader may emit, however wide the tab.
constexpr std::size_t kMaxLeaderGlyphs = 4000;
// Marks offsets that belong to no piece, and pieces that have no math box.
constexpr std::uint32_t kNoPiece = std::numeric_limits<std::uint32_t>::max();

// Classes whose runs count toward a line's height.
bool visible(Cls c) { return c == Cls::Normal || c == Cls::Space || c == Cls::Object; }

// Points rounded to whole twips; absurd values are left alone.
float to_twips(float pt) {
    // NaN fails the comparison too and is returned unchanged. For example, 12.34 pt is 246.8
    // twips, which rounds to 247 and gives 12.35 pt.
    if (!(std::fabs(pt) < 1e6f)) return pt;
    return static_cast<float>(std::round(static_cast<double>(pt) * 20) / 20);
}

// A line `natural` points high (whole twips) spaced at `multiple` times its
// height: the multiple in whole percent, the result cut to whole twips.
float multiple_of(float natural, float multiple) {
    // For example, natural 13.8 pt at 1.15 gives percent 115 and 276 twips. Then 276 * 115 / 100 =
    // 317.4 floors to 317, which is 15.85 pt. The 1e-9 keeps exact products from flooring one twip
    // short.
    const double percent = std::round(static_cast<double>(multiple) * 100);
    if (!(percent >= 1 && percent < 1e6) || !(natural < 1e6f)) return natural * multiple;
    const double twips = std::round(static_cast<double>(natural) * 20);
    return static_cast<float>(std::floor(twips * percent / 100 + 1e-9) / 20);
}

// Returns default-constructed metrics when the run has no face, or when the store has no face at
// that index.
const fonts::FaceMetrics& metrics_of(const fonts::FontStore& store, const std::optional<std::size_t>& face) {
    static const fonts::FaceMetrics kDefault;
    if (!face) return kDefault;
    const fonts::Face* f = store.face(*face);
    return f ? f->metrics() : kDefault;
}

// Revision marks override the run's own colour. Without a colour the text is black (0).
std::uint32_t text_color(const st::CharProps& props, bool revision) {
    if (revision) return kRevisionColor;
    return props.color.value_or(0);
}

// Maps underline names to four drawable styles. Every other name, including "single" and "thick",
// draws solid.
LineStyle underline_style(std::string_view name) {
    if (name == "double") return LineStyle::Double;
    if (name == "dotted" || name == "dottedHeavy") return LineStyle::Dot;
    if (name == "dash" || name == "dashedHeavy" || name == "dashLong" || name == "dashLongHeavy" ||
        name == "dotDash" || name == "dotDotDash")
        return LineStyle::Dash;
    if (name == "wave" || name == "wavyHeavy" || name == "wavyDouble") return LineStyle::Wave;
    return LineStyle::Solid;
}

// Maps border names the same way. Unknown names, "single" and thick variants draw solid.
LineStyle border_style(std::string_view name) {
    if (name == "double" || name == "triple" || name == "thinThickSmallGap" || name == "thickThinSmallGap")
        return LineStyle::Double;
    if (name == "dotted" || name == "dotDash" || name == "dotDotDash") return LineStyle::Dot;
    if (name == "dashed" || name == "dashSmallGap" || name == "dashDotStroked") return LineStyle::Dash;
    if (name == "wave" || name == "doubleWave") return LineStyle::Wave;
    return LineStyle::Solid;
}

// The next position of the default tab grid after x.
float default_tab_after(float x, float interval) {
    // For example, x 40 with interval 36 gives 36 * (1 + 1) = 72. At x 71.995 the 72 is under 0.01
    // away, so the result is 108: a tab always moves on by more than 0.01 pt.
    float next = interval * (std::floor(x / interval) + 1);
    if (next - x < 0.01f) next += interval;
    return next;
}

// Reused between layouts so a relayout allocates little.
struct Scratch {
    // Per offset of pieces.chars: width, cls, piece_at (the piece index) and tab_stop. brk has one
    // entry more.
    Pieces pieces;
    Shaped shaped;
    Shaped label;
    std::vector<float> width;
    std::vector<Cls> cls;
    std::vector<BreakKind> brk;
    std::vector<std::uint32_t> piece_at;
    std::vector<MathBox> maths;  // by piece, for Math pieces
    std::vector<std::size_t> math_of_piece;
    std::vector<std::int32_t> tab_stop;  // by offset: the custom stop a tab went to, or -1
};

// Lays out one paragraph into `out`, using the shared Scratch buffers. Its members carry the
// current line's state between lines(), align(), visual_order(), height() and items(), so one
// instance serves one run() call.
class LineMaker {
public:
    // A non-finite width becomes a zero-width column, so every line wraps at its first offset.
    LineMaker(const LayoutContext& context, const ParaCtx& para_ctx, float width, ParagraphLayout& out,
              Scratch& s)
        : ctx_(context), pctx_(para_ctx), column_(std::isfinite(width) ? width : 0), out_(out), s_(s) {}

    // The steps depend on each other in this order. Resolved props feed walk; walk's pieces feed
    // shape; the shaped glyphs feed tables; leading_page_break edits what tables built; and label
    // must set label_width_ before lines reads it.
    void run(const model::Paragraph& paragraph, std::optional<std::string_view> table_style) {
        const st::Definitions defs{ctx_.sheet, ctx_.numbering};
        out_.props = st::resolve_para_props(defs, paragraph, table_style);
        base_ = ctx_.sheet.para_base(st::paragraph_style(paragraph), table_style).chars;
        const model::Element* mark_rpr = paragraph.ppr ? paragraph.ppr->child("w:rPr") : nullptr;
        out_.mark = st::run_props(ctx_.sheet, base_, mark_rpr);
        // The default tab grid falls back to 36 pt when the context gives no finite interval above
        // half a point.
        interval_ = pctx_.default_tab > 0.5f && std::isfinite(pctx_.default_tab) ? pctx_.default_tab : 36;
        // Bar stops and stops at non-finite positions are dropped. tab_target takes the first
        // remaining stop, in this order, that lies past x.
        for (const st::TabStop& t : out_.props.tabs)
            if (t.kind != st::TabStop::Kind::Bar && std::isfinite(t.position)) stops_.push_back(t);

        walk(ctx_, paragraph, base_, pctx_, s_.pieces);
        out_.has_page_fields = s_.pieces.has_page_fields;
        // The scratch buffers still hold the last paragraph's glyphs, so they are cleared first.
        // One glyph per character is reserved as a first guess.
        s_.shaped.glyphs.clear();
        s_.shaped.runs.clear();
        s_.shaped.glyphs.reserve(s_.pieces.chars.size());
        shape(ctx_.fonts, s_.pieces, s_.shaped, out_.props.bidi);
        tables();
        leading_page_break();
        label();
        lines();
    }

private:
    // ---- per-offset tables -------------------------------------------------

    void tables() {
        const std::u32string& chars = s_.pieces.chars;
        const std::size_t n = chars.size();
        n_ = n;
        // Every offset starts Hidden with width 0 and no piece. Only the pieces below mark offsets
        // as shown.
        s_.width.assign(n, 0.0f);
        s_.cls.assign(n, Cls::Hidden);
        s_.piece_at.assign(n, kNoPiece);
        s_.tab_stop.assign(n, -1);
        s_.maths.clear();
        s_.math_of_piece.assign(s_.pieces.pieces.size(), kNoPiece);
        for (std::size_t pi = 0; pi < s_.pieces.pieces.size(); ++pi) {
            const Piece& p = s_.pieces.pieces[pi];
            // Each piece's span is clamped to the text, so a piece counting past the end cannot
            // index past the tables.
            const std::size_t end = std::min(p.offset + p.count, n);
            for (std::size_t o = p.offset; o < end; ++o) s_.piece_at[o] = static_cast<std::uint32_t>(pi);
            switch (p.kind) {
                case PieceKind::Text:
                    for (std::size_t o = p.offset; o < end; ++o)
                        s_.cls[o] = chars[o] == U' ' || chars[o] == 0x3000 ? Cls::Space : Cls::Normal;
                    break;
                case PieceKind::Mark:
                    // Only the first offset of a Mark piece counts as text; the rest stay Hidden.
                    if (p.offset < n) s_.cls[p.offset] = Cls::Normal;
                    break;
                case PieceKind::Tab:
                    if (p.offset < n) s_.cls[p.offset] = Cls::Tab;
                    break;
                case PieceKind::Break:
                    if (p.offset < n) s_.cls[p.offset] = Cls::Break;
                    break;
                case PieceKind::Object:
                    // An object's width comes from its piece, with negative widths clamped to 0.
                    if (p.offset < n) s_.cls[p.offset] = Cls::Object, s_.width[p.offset] = std::max(0.0f, p.width);
                    break;
                case PieceKind::Math: {
                    if (p.offset >= n) break;
                    MathBox box;
                    const st::CharProps& cp = s_.pieces.props[p.props];
                    // The context's math layout is used only when it exists and the piece carries
                    // its math. Otherwise a placeholder box keeps the equation's place.
                    if (ctx_.math && p.math) {
                        box = ctx_.math->layout(*p.math, cp, p.display);
                    } else {
                        // Without math layout the equation keeps a box of its own.
                        box.width = cp.size * 3;
                        box.ascent = cp.size * 0.8f;
                        box.descent = cp.size * 0.2f;
                        box.items.push_back(PlaceholderItem{"Equation", 0, -box.ascent, box.width,
                                                            box.ascent + box.descent});
                    }
                    if (!std::isfinite(box.width) || box.width < 0) box.width = 0;
                    // math_of_piece links the piece to its box in maths, so align, height and
                    // items can find it by piece index.
                    s_.math_of_piece[pi] = s_.maths.size();
                    s_.maths.push_back(std::move(box));
                    s_.cls[p.offset] = Cls::Object;
                    s_.width[p.offset] = s_.maths.back().width;
                    break;
                }
                case PieceKind::Anchor:
                case PieceKind::Skip: break;
            }
        }
        // Glyph advances add up at their cluster's offset. An offset with several glyphs gets
        // their sum, and the other offsets of a cluster keep 0.
        for (const ShapedGlyph& g : s_.shaped.glyphs)
            if (g.offset < n) s_.width[g.offset] += g.advance;
        // Character spacing widens every shown character of text and mark pieces, spaces included,
        // but not tabs or objects.
        for (const Piece& p : s_.pieces.pieces) {
            if (p.kind != PieceKind::Text && p.kind != PieceKind::Mark) continue;
            const float spacing = s_.pieces.props[p.props].spacing;
            if (spacing == 0 || !std::isfinite(spacing)) continue;
            const std::size_t end = std::min(p.offset + p.count, n);
            for (std::size_t o = p.offset; o < end; ++o)
                if (s_.cls[o] == Cls::Normal || s_.cls[o] == Cls::Space) s_.width[o] += spacing;
        }
        // Hidden offsets and non-finite widths are forced to 0, so they can never push a line over
        // its limit.
        for (std::size_t o = 0; o < n; ++o)
            if (s_.cls[o] == Cls::Hidden || !std::isfinite(s_.width[o])) s_.width[o] = 0;

        // This is 0 when the paragraph has no text or object. The trailing-tab rule in lines()
        // compares tab offsets against it.
        last_text_ = 0;
        for (std::size_t o = 0; o < n; ++o)
            if (s_.cls[o] == Cls::Normal || s_.cls[o] == Cls::Object) last_text_ = o;
        // Breaks come from the whole paragraph's text, so rules that look ahead (LB25) see past
        // piece borders. Each object then opens a break on both of its sides.
        break_opportunities(chars, s_.brk);
        for (std::size_t o = 0; o < n; ++o)
            if (s_.cls[o] == Cls::Object) allow_breaks_around(chars, s_.brk, o);
    }

    // A page break before any text of the paragraph moves the whole
    // paragraph to the next page, as a page break before it would: the text
    // after the break is the first line, with the first-line indent (and
    // the tab stops reached from there) and the label. Authors put the
    // break there to start a heading on a new page. A paragraph that holds
    // nothing but the break keeps its mark behind it.
    void leading_page_break() {
        // Hidden offsets before the break are skipped, so the break only has to be the first thing
        // that shows.
        std::size_t o = 0;
        while (o < n_ && s_.cls[o] == Cls::Hidden) ++o;
        if (o >= n_ || s_.cls[o] != Cls::Break) return;
        if (s_.pieces.pieces[s_.piece_at[o]].break_kind != model::Break::Kind::Page) return;
        std::size_t next = o + 1;
        while (next < n_ && s_.cls[next] == Cls::Hidden) ++next;
        // A paragraph holding only the break, or a second break right after it, keeps its break
        // where it is.
        if (next >= n_ || s_.cls[next] == Cls::Break) return;
        s_.cls[o] = Cls::Hidden;
        s_.width[o] = 0;
        // If the break's own character left a Mandatory entry after it, that entry is shut so the
        // hidden break does not end an empty first line.
        if (o + 1 < n_ && s_.brk[o + 1] == BreakKind::Mandatory) s_.brk[o + 1] = BreakKind::Prohibited;
        out_.props.page_break_before = true;
    }

    // ---- numbering label -----------------------------------------------------

    void label() {
        // The label is cleared on every run because the scratch buffers still hold the previous
        // paragraph's label.
        s_.label.glyphs.clear();
        s_.label.runs.clear();
        label_width_ = 0;
        if (!pctx_.label || pctx_.label->text.empty()) return;
        // The label's props are appended to pieces.props, so its shaped runs refer to them by
        // index just as text runs do.
        label_props_ = static_cast<std::uint32_t>(s_.pieces.props.size());
        s_.pieces.props.push_back(pctx_.label->chars);
        std::u32string text;
        append_utf32(pctx_.label->text, text);
        shape_text(ctx_.fonts, text, pctx_.label->chars, label_props_, 0, s_.label);
        for (const ShapedGlyph& g : s_.label.glyphs) label_width_ += g.advance;
    }

    // ---- tabs -----------------------------------------------------------------

    // Width of the text after tab `at`, up to the next tab or break; with
    // `decimal` only up to its first "." or ",".
    float text_after(std::size_t at, bool decimal) const {
        // For example, the text "12.50" after a decimal tab counts only the width of "12", so the
        // separator lands on the stop.
        float w = 0;
        for (std::size_t o = at + 1; o < n_; ++o) {
            const Cls c = s_.cls[o];
            if (c == Cls::Tab || c == Cls::Break) break;
            if (decimal) {
                const char32_t ch = s_.pieces.chars[o];
                if (ch == U'.' || ch == U',') break;
            }
            w += s_.width[o];
        }
        return w;
    }

    // Where a tab at x goes, and for a custom stop which one.
    float tab_target(float x, float line_start, const st::TabStop** stop_out) const {
        // The left indent acts as an implied stop (the hanging indent) when it lies after x, after
        // the line's start and before the next custom stop. For example, with ind_left 36, line
        // start 18, x 25 and a stop at 72, the tab goes to 36.
        const float left = out_.props.ind_left;
        *stop_out = nullptr;
        for (const st::TabStop& stop : stops_) {
            if (stop.position > x + 0.01f) {
                if (left > x + 0.01f && left < stop.position && left > line_start) return left;
                *stop_out = &stop;
                return stop.position;
            }
        }
        // Past every custom stop, the left indent still applies. After that the default grid takes
        // over.
        if (left > line_start && left > x + 0.01f) return left;
        return default_tab_after(x, interval_);
    }

    float tab_width(std::size_t at, float x, float line_start) {
        const st::TabStop* stop = nullptr;
        const float target = tab_target(x, line_start, &stop);
        // Remembers the custom stop for leader() and for the line limit in lines(). The value is
        // -1 when the tab went to the indent or the default grid.
        s_.tab_stop[at] = stop ? static_cast<std::int32_t>(stop - stops_.data()) : -1;
        // A right stop ends the following text at the stop, a centre stop centres it there, and a
        // decimal stop aligns its separator there. For example, a right stop at 200 with x 100 and
        // 40 pt of text gives a tab 60 wide. If the text cannot fit, the width is 0.
        float w = target - x;
        if (stop) {
            switch (stop->kind) {
                case st::TabStop::Kind::Right: w -= text_after(at, false); break;
                case st::TabStop::Kind::Center: w -= text_after(at, false) / 2; break;
                case st::TabStop::Kind::Decimal: w -= text_after(at, true); break;
                default: break;
            }
        }
        return std::max(0.0f, w);
    }

    // ---- the line loop ------------------------------------------------------------

    void lines() {
        // Fills lines greedily from `pos` until a line counts as the last. Each pass clears
        // floats, places the first line's label, fills offsets until an overflow or a break, then
        // aligns, orders, measures and emits the line.
        const st::ParaProps& pp = out_.props;
        // A layout that starts at `from` (a paragraph continued on a later page) gets no
        // first-line indent and no label.
        std::size_t pos = std::min(pctx_.from, n_);
        float y = 0;
        float prev_height = 0;
        bool first = pos == 0;
        run_cursor_ = 0;
        while (true) {
            LineBox line;
            line.first = pos;
            float start = pp.ind_left + (first ? pp.ind_first : 0);
            float right = column_ - pp.ind_right;
            if (!std::isfinite(start)) start = 0;
            if (!std::isfinite(right)) right = 0;
            // The height used to test floats is a guess: 1.2 times the mark's size for the first
            // line, and the previous line's height for the others.
            const float estimate = first ? 1.2f * out_.mark.size : prev_height;
            // An empty paragraph needs no room, so it stays beside a float in any gap, however
            // narrow.
            const float gap = clear_floats(y, estimate, holds_nothing() ? 0 : kMinRoomBesideFloat, start, right);

            // The numbering label and where the text starts after it.
            float text_start = start;
            float label_x = start;
            const bool with_label = first && pctx_.label && !pctx_.label->text.empty();
            if (with_label) {
                const std::string& jc = pctx_.label->justification;
                // A right or end label ends at the line start, and a centred one is centred on it.
                // Otherwise the label starts at the line start.
                if (jc == "right" || jc == "end") label_x = start - label_width_;
                else if (jc == "center") label_x = start - label_width_ / 2;
                const float label_end = label_x + label_width_;
                const std::string& suffix = pctx_.label->suffix;
                // Text starts one space after the label, straight after it, or at the next tab
                // target from the label's end. The tab target is the default suffix.
                if (suffix == "space") text_start = label_end + label_space();
                else if (suffix == "nothing") text_start = label_end;
                else {
                    const st::TabStop* stop = nullptr;
                    text_start = tab_target(label_end, start, &stop);
                }
            }

            // Fill.
            std::size_t i = pos;
            float x = text_start;
            // The last Allowed break seen on this line. It is reset whenever the line moves on to
            // another part beside a float.
            std::size_t last_break = std::string::npos;
            bool wrapped = false;
            // The right limit can grow past the right indent when a tab goes to a stop set beyond
            // it.
            float limit = right;
            std::size_t part = 0;         // parts of more_parts_ begun
            std::size_t part_first = pos;  // first offset of the current part
            line.ending = LineEnd::Paragraph;
            line_widths_.clear();
            while (i < n_) {
                // The entry before the line's first offset never counts, so a line cannot end
                // before it holds anything.
                if (i > pos && s_.brk[i] == BreakKind::Allowed) last_break = i;
                // A Mandatory entry after a hard line break character ends the line before i. A
                // Break piece instead ends its line in the branch below, which keeps the break's
                // offset on the line.
                if (i > pos && s_.brk[i] == BreakKind::Mandatory && s_.cls[i - 1] != Cls::Break) {
                    line.ending = LineEnd::LineBreak;
                    break;
                }
                const Cls c = s_.cls[i];
                // The break's offset stays on this line with zero width. The line's ending is then
                // taken from the break's kind: page, column or line.
                if (c == Cls::Break) {
                    line_widths_.push_back(0);
                    ++i;
                    const Piece& p = s_.pieces.pieces[s_.piece_at[i - 1]];
                    line.ending = p.break_kind == model::Break::Kind::Page     ? LineEnd::PageBreak
                                  : p.break_kind == model::Break::Kind::Column ? LineEnd::ColumnBreak
                                                                               : LineEnd::LineBreak;
                    break;
                }
                // A tab's width depends on where it starts, so it is measured here during the fill
                // and not in tables().
                float w = c == Cls::Tab ? tab_width(i, x, start) : s_.width[i];
                // A tab to a stop set past the right indent still goes there,
                // and the text after it may run up to that stop.
                if (c == Cls::Tab && s_.tab_stop[i] >= 0 && x <= limit + 0.01f)
                    limit = std::max(limit, stops_[static_cast<std::size_t>(s_.tab_stop[i])].position);
                // Tabs with no text after them in the paragraph stop at the
                // line's end instead of opening an empty line.
                const bool trailing_tab = c == Cls::Tab && i > last_text_;
                // A tab with nothing after it is clipped at the limit, so it ends the line without
                // opening an empty one.
                if (trailing_tab && x + w > limit + 0.01f) w = std::max(0.0f, limit - x);
                // Spaces and hidden offsets never overflow, so trailing spaces hang past the
                // margin instead of wrapping.
                const bool overflows = c != Cls::Space && c != Cls::Hidden && !trailing_tab && x + w > limit + 0.01f;
                // While parts beside a float remain, text that does not fit moves on to the next
                // part instead of onto a new line.
                if (overflows && part < more_parts_.size()) {
                    // The line goes on right of the float: the word that
                    // does not fit (or all of this part, if it holds no
                    // break) moves there; spaces before it stay here.
                    const std::size_t end = last_break != std::string::npos && last_break > part_first ? last_break : part_first;
                    line_widths_.resize(end - pos);
                    i = end;
                    while (i < n_ && (s_.cls[i] == Cls::Space || s_.cls[i] == Cls::Hidden)) {
                        line_widths_.push_back(s_.width[i]);
                        ++i;
                    }
                    x = text_start;
                    for (const float lw : line_widths_) x += lw;
                    const auto [next_left, next_right] = more_parts_[part++];
                    // If nothing stays before the float, the line's text starts in the next part.
                    // Otherwise the jump across the float widens the last offset that stays.
                    if (line_widths_.empty()) text_start = next_left;
                    else line_widths_.back() += std::max(0.0f, next_left - x);
                    x = next_left;
                    limit = next_right;
                    part_first = i;
                    last_break = std::string::npos;
                    continue;
                }
                // The condition i > pos lets a line's first offset always stay, however wide it
                // is, so every line takes at least one offset and the loop ends.
                if (overflows && i > pos) {
                    // The line ends at the last break opportunity. With none, it ends at the
                    // overflowing offset, which splits the word.
                    const std::size_t end = last_break != std::string::npos ? last_break : i;
                    line_widths_.resize(end - pos);
                    i = end;
                    wrapped = true;
                    line.ending = LineEnd::Wrap;
                    break;
                }
                line_widths_.push_back(w);
                x += w;
                ++i;
            }
            if (wrapped) {
                // Spaces after a wrapped line stay on it.
                while (i < n_ && (s_.cls[i] == Cls::Space || s_.cls[i] == Cls::Hidden)) {
                    line_widths_.push_back(s_.width[i]);
                    ++i;
                }
                // A wrapped line whose trailing spaces run to the end of the text is the last
                // line.
                if (i >= n_) line.ending = LineEnd::Paragraph;
            }
            line.end = i;
            line.start_x = text_start;
            // Each offset's caret x is the sum of the widths before it. The extra last entry is
            // the line's end.
            line.xs.resize(line.end - line.first + 1);
            float acc = text_start;
            for (std::size_t k = 0; k < line_widths_.size(); ++k) {
                line.xs[k] = acc;
                acc += line_widths_[k];
            }
            line.xs.back() = acc;

            // Only a line that reaches the end with no explicit break is last. A break at the very
            // end therefore gets one more, empty line after it.
            const bool last_line = line.end >= n_ && line.ending != LineEnd::LineBreak &&
                                   line.ending != LineEnd::PageBreak && line.ending != LineEnd::ColumnBreak;
            // A line in parts keeps each part where it is.
            align(line, part > 0 ? -std::numeric_limits<float>::infinity() : right, last_line);
            visual_order(line);
            // In a right-to-left paragraph the label is mirrored across the column, as the text
            // was in visual_order.
            if (out_.props.bidi) label_x = column_ - label_x - label_width_;
            // height() sets baseline and height, which items() needs to place glyphs, so it must
            // run first.
            height(line, gap, with_label);
            line.top = y;
            items(line, with_label ? label_x : 0, with_label, last_line);

            y += line.height;
            prev_height = line.height;
            out_.lines.push_back(std::move(line));
            first = false;
            if (last_line) break;
            pos = i;
        }
    }

    // The label's font size is adjusted by run_size, then the width of one space is measured in
    // that size. With no face or space glyph, a quarter of the size is used.
    float label_space() {
        const st::CharProps& cp = pctx_.label->chars;
        float size = 0, shift = 0;
        run_size(cp, size, shift);
        if (auto face = fonts::resolve(ctx_.fonts, cp.latin_font, cp.bold, cp.italic)) {
            const fonts::Face* f = ctx_.fonts.face(face->face);
            if (auto g = f->glyph(U' ')) return snap_advance(f->advance(*g) * size);
        }
        return size * 0.25f;
    }

    // An empty paragraph (nothing but its mark, no label): its line needs
    // no width, so it stays beside a float in any gap that is left.
    bool holds_nothing() const {
        // A label always needs room, and so does any shown offset that is not part of a Mark
        // piece.
        if (pctx_.label && !pctx_.label->text.empty()) return false;
        for (std::size_t o = 0; o < n_; ++o) {
            if (s_.cls[o] == Cls::Hidden) continue;
            const std::uint32_t pi = s_.piece_at[o];
            if (pi == kNoPiece || s_.pieces.pieces[pi].kind != PieceKind::Mark) return false;
        }
        return true;
    }

    // Narrows the line beside floats, or moves it below them when no part
    // of it is `min_room` wide; answers the gap above the line. The line
    // starts in [start, right); further parts of it (right of a float that
    // lets text run on both its sides) are left in more_parts_.
    float clear_floats(float y, float estimate, float min_room, float& start, float& right) {
        // Without floats the line keeps its bounds, and no gap is added above it.
        more_parts_.clear();
        if (pctx_.exclusions.empty()) return 0;
        const float start0 = start, right0 = right;
        float gap = 0;
        for (int tries = 0; tries < kMaxFloatTries; ++tries) {
            // The line's band starts at y plus the gap found so far and reaches down by the
            // estimated height.
            const float top = y + gap, bottom = top + std::max(estimate, 0.0f);
            parts_.assign(1, {start0, right0});
            bool any = false, full = false;
            float full_bottom = -std::numeric_limits<float>::infinity();
            float min_bottom = std::numeric_limits<float>::infinity();
            for (const Exclusion& ex : pctx_.exclusions) {
                if (!(ex.top < bottom && ex.bottom > top)) continue;
                // A float with no finite bottom cannot be cleared, so it is ignored.
                if (!std::isfinite(ex.bottom)) continue;
                any = true;
                min_bottom = std::min(min_bottom, ex.bottom);
                // A full-width float leaves no room beside it. The line must go below the lowest
                // such float that it meets.
                if (ex.full_width) {
                    full = true;
                    full_bottom = std::max(full_bottom, ex.bottom);
                    continue;
                }
                // Lines are laid out from the start edge: in a right-to-left
                // paragraph the rectangle and its sides are seen mirrored.
                const bool bidi = out_.props.bidi;
                float ex_left = bidi ? column_ - ex.right : ex.left;
                float ex_right = bidi ? column_ - ex.left : ex.right;
                WrapSide side = ex.side;
                if (bidi && side == WrapSide::Left) side = WrapSide::Right;
                else if (bidi && side == WrapSide::Right) side = WrapSide::Left;
                // Text goes on the wider side. For example, with a line from 0 to 400 and a float
                // from 100 to 200, the left room is 100 and the right room is 200, so Right is
                // chosen.
                if (side == WrapSide::Largest) {
                    side = ex_left - start0 >= right0 - ex_right ? WrapSide::Left : WrapSide::Right;
                }
                constexpr float kFar = std::numeric_limits<float>::max();
                // Text on one side only: everything from the float to the far edge is removed. A
                // float that lets text run on both sides removes only its own extent.
                if (side == WrapSide::Left) ex_right = kFar;
                else if (side == WrapSide::Right) ex_left = -kFar;
                cut(ex_left, ex_right);
            }
            // A part gets what fits in it, however narrow; when even the
            // widest is narrow the line moves below.
            float widest = 0;
            // Parts of zero or negative width are dropped, and the widest of the rest is found.
            std::erase_if(parts_, [&](const std::pair<float, float>& p) {
                const float width = p.second - p.first;
                if (width <= 0) return true;
                widest = std::max(widest, width);
                return false;
            });
            if (!any) break;
            // The line moves down below the full-width floats. If no part is wide enough, it moves
            // below the float that ends first, and the loop tries again from there.
            if (full) {
                gap = full_bottom - y;
            } else if (parts_.empty() || widest < min_room) {
                gap = min_bottom - y;
            } else {
                // The line starts in the first part, and the remaining parts are kept for the fill
                // to continue into.
                start = parts_[0].first, right = parts_[0].second;
                more_parts_.assign(parts_.begin() + 1, parts_.end());
                return std::max(gap, 0.0f);
            }
        }
        // After kMaxFloatTries moves, the line falls back to its full bounds with the gap reached
        // so far.
        start = start0, right = right0;
        return std::max(gap, 0.0f);
    }

    // Takes [left, right) out of the parts of the line.
    void cut(float left, float right) {
        // For example, the part [0, 400) minus [100, 200) leaves [0, 100) and [200, 400). A cut
        // that covers a part removes it.
        std::vector<std::pair<float, float>> kept;
        for (const auto& [a, b] : parts_) {
            if (right <= a || left >= b) {
                kept.push_back({a, b});
                continue;
            }
            if (left > a) kept.push_back({a, left});
            if (right < b) kept.push_back({right, b});
        }
        parts_ = std::move(kept);
    }

    // ---- alignment ------------------------------------------------------------------

    void align(LineBox& line, float right, bool last_line) {
        const std::size_t count = line.end - line.first;
        // The end of the last offset that shows.
        std::size_t last_visible = std::string::npos;
        for (std::size_t k = count; k-- > 0;) {
            const Cls c = s_.cls[line.first + k];
            if (c != Cls::Space && c != Cls::Hidden && c != Cls::Break) {
                last_visible = k;
                break;
            }
        }
        // Trailing spaces and breaks do not count as used, so they hang past the margin and leave
        // the slack intact.
        const float used = last_visible == std::string::npos ? line.start_x : line.xs[last_visible + 1];
        const float slack = std::max(0.0f, right - used);
        if (!std::isfinite(slack) || slack <= 0) return;

        st::Align align = out_.props.align;
        // A display equation on the line sets the line's alignment from its own justification,
        // centred unless it says left or right. The last such equation on the line decides.
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t pi = s_.piece_at[line.first + k];
            if (pi == kNoPiece || s_.pieces.pieces[pi].kind != PieceKind::Math || !s_.pieces.pieces[pi].display)
                continue;
            line.has_display_math = true;
            const std::string& jc = s_.maths[s_.math_of_piece[pi]].jc;
            align = jc == "left" ? st::Align::Left : jc == "right" ? st::Align::Right : st::Align::Center;
        }
        switch (align) {
            case st::Align::Left: return;
            case st::Align::Center:
                for (float& x : line.xs) x += slack / 2;
                line.start_x += slack / 2;
                return;
            case st::Align::Right:
                for (float& x : line.xs) x += slack;
                line.start_x += slack;
                return;
            case st::Align::Justify: {
                // Only wrapped lines that are not the last are justified, and only at spaces after
                // the last tab. For example, a slack of 12 over 3 spaces widens each by 4.
                if (line.ending != LineEnd::Wrap || last_line || last_visible == std::string::npos) return;
                std::size_t after_tab = 0;
                for (std::size_t k = 0; k < count; ++k)
                    if (s_.cls[line.first + k] == Cls::Tab) after_tab = k + 1;
                std::size_t spaces = 0;
                for (std::size_t k = after_tab; k < last_visible; ++k)
                    if (s_.cls[line.first + k] == Cls::Space) ++spaces;
                if (spaces == 0) return;
                const float share = slack / static_cast<float>(spaces);
                float shift = 0;
                for (std::size_t k = 0; k <= count; ++k) {
                    line.xs[k] += shift;
                    if (k >= after_tab && k < last_visible && s_.cls[line.first + k] == Cls::Space) shift += share;
                }
                return;
            }
            case st::Align::Distribute: {
                // Distribute spreads the slack over the gaps between offsets. For example, 4
                // offsets with slack 9 shift their carets by 0, 3, 6, 9 and 9.
                if (count < 2) return;
                const float step = slack / static_cast<float>(count - 1);
                for (std::size_t k = 0; k <= count; ++k) line.xs[k] += step * static_cast<float>(std::min(k, count - 1));
                return;
            }
        }
    }

    // ---- bidirectional order --------------------------------------------------------

    // Lines are laid out in model order from the paragraph's start edge;
    // here each offset gets its box on the page. Runs of right-to-left text
    // are reversed (and, in a right-to-left paragraph, the whole line, so
    // it runs from the right edge), and every caret x becomes the edge the
    // caret stands at: the right edge of a right-to-left character.
    void visual_order(LineBox& line) {
        const std::size_t count = line.end - line.first;
        const std::uint8_t para_level = out_.props.bidi ? 1 : 0;
        visual_ = false;
        const auto& levels = s_.shaped.levels;
        level_.assign(count, para_level);
        // A left-to-right line with every level 0 keeps its logical positions, and the box
        // functions fall back to xs.
        bool mixed = para_level != 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t o = line.first + k;
            const Cls c = s_.cls[o];
            // Tabs and breaks stand at the paragraph's level.
            if (c != Cls::Tab && c != Cls::Break && o < levels.size()) level_[k] = levels[o];
            mixed = mixed || level_[k] != 0;
        }
        if (!mixed) return;
        // So do the spaces at the end of the line.
        for (std::size_t k = count; k-- > 0;) {
            const Cls c = s_.cls[line.first + k];
            if (c != Cls::Space && c != Cls::Hidden && c != Cls::Break && c != Cls::Tab) break;
            level_[k] = para_level;
        }
        order_.resize(count);
        for (std::size_t k = 0; k < count; ++k) order_[k] = k;
        std::uint8_t top = 0;
        for (std::uint8_t l : level_) top = std::max(top, l);
        // From the highest level down to 1, reverse every stretch at that
        // level or above.
        for (std::uint8_t l = top; l >= 1; --l) {
            std::size_t k = 0;
            while (k < count) {
                if (level_[order_[k]] < l) {
                    ++k;
                    continue;
                }
                std::size_t e = k;
                while (e < count && level_[order_[e]] >= l) ++e;
                std::reverse(order_.begin() + static_cast<std::ptrdiff_t>(k), order_.begin() + static_cast<std::ptrdiff_t>(e));
                k = e;
            }
        }
        const float width = line.xs[count] - line.xs[0];
        // A right-to-left line mirrors its logical extent across the column, then lays boxes out
        // left to right in visual order from there.
        const float left = para_level ? column_ - line.xs[count] : line.xs[0];
        box_.assign(count, 0.0f);
        float x = left;
        for (std::size_t v = 0; v < count; ++v) {
            const std::size_t k = order_[v];
            box_[k] = x;
            x += line.xs[k + 1] - line.xs[k];
        }
        std::vector<float>& xs = line.xs;
        std::vector<float> widths(count);
        for (std::size_t k = 0; k < count; ++k) widths[k] = xs[k + 1] - xs[k];
        // A caret stands at a box's left edge for even levels and at its right edge for odd
        // (right-to-left) levels.
        for (std::size_t k = 0; k < count; ++k) xs[k] = (level_[k] & 1) ? box_[k] + widths[k] : box_[k];
        // The end caret of an empty line is its start edge, which is the right side in a
        // right-to-left paragraph.
        if (count == 0) xs[0] = para_level ? left + width : left;
        else xs[count] = (level_[count - 1] & 1) ? box_[count - 1] : box_[count - 1] + widths[count - 1];
        widths_ = std::move(widths);
        line.start_x = left;
        visual_ = true;
    }

    // Left and right edge of an offset's box on the page.
    float box_left(const LineBox& line, std::size_t offset) const {
        if (!visual_) return x_of(line, offset);
        const std::size_t k = std::min(offset, line.end) - line.first;
        if (k >= box_.size()) return line.xs.back();
        return box_[k];
    }
    float box_right(const LineBox& line, std::size_t offset) const {
        if (!visual_) return x_of(line, offset + 1);
        const std::size_t k = std::min(offset, line.end) - line.first;
        if (k >= box_.size()) return line.xs.back();
        return box_[k] + widths_[k];
    }
    // The page extent of offsets [a, b).
    std::pair<float, float> span_x(const LineBox& line, std::size_t a, std::size_t b) const {
        // Under bidi the offsets of [a, b) may lie in separate boxes, so the extent is taken from
        // the smallest left edge to the largest right edge.
        if (!visual_) return {x_of(line, a), x_of(line, b)};
        if (a >= b) return {box_left(line, a), box_left(line, a)};
        float lo = std::numeric_limits<float>::infinity(), hi = -lo;
        for (std::size_t o = a; o < b; ++o) {
            lo = std::min(lo, box_left(line, o));
            hi = std::max(hi, box_right(line, o));
        }
        return {lo, hi};
    }

    // ---- height --------------------------------------------------------------------

    // The runs overlapping [first, end): advances the run cursor past runs
    // that ended before the line.
    template <class Visit>
    void runs_in(std::size_t first, std::size_t end, Visit&& visit) {
        auto& runs = s_.shaped.runs;
        while (run_cursor_ < runs.size() && runs[run_cursor_].last < first) ++run_cursor_;
        for (std::size_t r = run_cursor_; r < runs.size() && runs[r].first < end; ++r) {
            if (runs[r].last < first) continue;
            visit(runs[r]);
        }
    }

    bool run_shows_in(const ShapedRun& run, std::size_t first, std::size_t end) const {
        const std::size_t a = std::max(first, run.first), b = std::min(end, run.last + 1);
        for (std::size_t o = a; o < b; ++o)
            if (visible(s_.cls[o])) return true;
        return false;
    }

    void height(LineBox& line, float gap, bool with_label) {
        float ascent = 0, descent = 0;
        bool any = false;
        // A positive shift (raised text) adds to the ascent, and a negative one adds to the
        // descent.
        auto add_run = [&](const ShapedRun& run) {
            const fonts::FaceMetrics& m = metrics_of(ctx_.fonts, run.face);
            ascent = std::max(ascent, std::max(run.shift, 0.0f) + run.size * m.ascent);
            descent = std::max(descent, run.size * m.descent - std::min(run.shift, 0.0f));
            any = true;
        };
        // items() walks the same runs for this line again, so the cursor is put back.
        const std::size_t saved = run_cursor_;
        runs_in(line.first, line.end, [&](const ShapedRun& run) {
            if (run_shows_in(run, line.first, line.end)) add_run(run);
        });
        run_cursor_ = saved;
        if (with_label)
            for (const ShapedRun& run : s_.label.runs) add_run(run);
        // An object stands on the baseline with all of its height above it. An equation
        // contributes its own ascent and descent.
        for (std::size_t o = line.first; o < line.end; ++o) {
            if (s_.cls[o] != Cls::Object) continue;
            const Piece& p = s_.pieces.pieces[s_.piece_at[o]];
            if (p.kind == PieceKind::Object) {
                ascent = std::max(ascent, p.height);
                any = true;
            } else if (p.kind == PieceKind::Math) {
                const MathBox& box = s_.maths[s_.math_of_piece[s_.piece_at[o]]];
                ascent = std::max(ascent, box.ascent);
                descent = std::max(descent, box.descent);
                any = true;
            }
        }
        // A line with no shown run, label or object (an empty paragraph) takes its height from the
        // mark's font. Without a face it uses 0.9 and 0.25 of the size.
        if (!any) {
            // Nothing shows: the paragraph mark's font sets the height.
            const st::CharProps& mark = out_.mark;
            const float size = mark.size > 0 ? mark.size : 0;
            if (auto face = fonts::resolve(ctx_.fonts, mark.latin_font, mark.bold, mark.italic)) {
                const fonts::FaceMetrics& m = ctx_.fonts.face(face->face)->metrics();
                ascent = size * m.ascent, descent = size * m.descent;
            } else {
                ascent = size * 0.9f, descent = size * 0.25f;
            }
        }
        if (!std::isfinite(ascent)) ascent = 0;
        if (!std::isfinite(descent)) descent = 0;
        // Lines are measured in whole twips, as word processors lay text
        // out: the ascent and descent each round to a twip, and a multiple
        // of the line takes whole percent and drops the part of a twip it
        // leaves. Fractional heights would drift a page by a line against
        // the file's author over a few hundred lines.
        ascent = to_twips(ascent);
        descent = to_twips(descent);
        const float natural = ascent + descent;
        const st::ParaProps& pp = out_.props;
        float h = natural, baseline = ascent;
        const float v = std::isfinite(pp.line) ? pp.line : 1.0f;
        switch (pp.line_rule) {
            case st::LineRule::Auto:
                // Auto takes `line` as a multiple of the natural height, with 1 when it is not
                // finite or not positive.
                h = v > 0 ? multiple_of(natural, v) : natural;
                break;
            case st::LineRule::Exact:
                if (v > 0) {
                    h = v;
                    // An exact height shorter than the text keeps a scaled share of the descent
                    // below the baseline. For example, v 10 with ascent 16 and descent 4 gives the
                    // baseline 10 - 4 * 0.5 = 8.
                    baseline = v - descent * (natural > 0 ? std::min(v / natural, 1.0f) : 1.0f);
                }
                break;
            case st::LineRule::AtLeast:
                h = std::max(natural, v);
                // At least: the text sits at the bottom of the taller height.
                baseline = h - descent;
                break;
        }
        // The gap above floats becomes part of the line, so both the baseline and the height
        // include it.
        line.top_gap = gap;
        line.baseline = baseline + gap;
        line.height = h + gap;
        // Ending a table cell, the line takes a multiple's extra room from
        // the paragraph style's font instead of its own text, as the
        // cell's bottom does in LibreOffice.
        out_.last_in_cell = line.height;
        if (pp.line_rule == st::LineRule::Auto && v > 1) {
            float style_natural = 0;
            if (auto face = fonts::resolve(ctx_.fonts, base_.latin_font, base_.bold, base_.italic)) {
                const fonts::FaceMetrics& m = ctx_.fonts.face(face->face)->metrics();
                style_natural = to_twips(base_.size * m.ascent) + to_twips(base_.size * m.descent);
            }
            if (std::isfinite(style_natural) && style_natural > 0)
                out_.last_in_cell = natural + (multiple_of(style_natural, v) - style_natural) + gap;
        }
    }

    // ---- items ------------------------------------------------------------------------

    float x_of(const LineBox& line, std::size_t offset) const {
        // Clamps to the line's end caret for offsets past it.
        const std::size_t k = std::min(offset, line.end) - line.first;
        return line.xs[std::min(k, line.xs.size() - 1)];
    }

    // Glyphs of a run whose offsets lie in [first, end): glyph offsets are
    // ascending in a left-to-right run and descending in a right-to-left one.
    std::pair<std::size_t, std::size_t> glyph_span(const ShapedRun& run, std::size_t first, std::size_t end) const {
        // partition_point needs glyph offsets that are monotonic in the run, ascending for
        // left-to-right runs and descending for right-to-left ones.
        const auto* g = s_.shaped.glyphs.data();
        auto b = g + run.glyph_begin, e = g + run.glyph_end;
        if (!run.rtl) {
            auto lo = std::partition_point(b, e, [&](const ShapedGlyph& x) { return x.offset < first; });
            auto hi = std::partition_point(lo, e, [&](const ShapedGlyph& x) { return x.offset < end; });
            return {static_cast<std::size_t>(lo - g), static_cast<std::size_t>(hi - g)};
        }
        auto lo = std::partition_point(b, e, [&](const ShapedGlyph& x) { return x.offset >= end; });
        auto hi = std::partition_point(lo, e, [&](const ShapedGlyph& x) { return x.offset >= first; });
        return {static_cast<std::size_t>(lo - g), static_cast<std::size_t>(hi - g)};
    }

    void run_items(LineBox& line, const ShapedRun& run, const std::vector<ShapedGlyph>& glyphs, std::size_t gb,
                   std::size_t ge, float first_x, float end_x, float text_x, float text_end_x) {
        if (gb >= ge) return;
        const st::CharProps& cp = s_.pieces.props[run.props];
        const fonts::FaceMetrics& m = metrics_of(ctx_.fonts, run.face);
        // Raised text has a positive shift, so it moves up from the line's baseline.
        const float baseline = line.top + line.baseline - run.shift;
        const std::uint32_t color = text_color(cp, run.inserted || run.deleted);

        // A highlight takes the place of shading. Both cover the run's whole extent on the line,
        // trailing spaces included.
        if (auto bg = cp.highlight ? cp.highlight : cp.shading) {
            line.items.push_back(RectItem{first_x, baseline - run.size * m.ascent, end_x - first_x,
                                          run.size * (m.ascent + m.descent), *bg});
        }
        std::optional<std::string> underline = cp.underline;
        if (underline && *underline == "none") underline.reset();
        // Inserted text without an underline of its own gets a single one. Deleted text gets a
        // strike below.
        if (!underline && run.inserted) underline = "single";
        if (underline && text_end_x > text_x) {
            float thickness = std::max(run.size * m.underline_thickness, 0.5f);
            // Names holding "thick" or "Heavy" double the font's underline thickness.
            if (underline->find("thick") != std::string::npos || underline->find("Heavy") != std::string::npos)
                thickness *= 2;
            const float uy = baseline + run.size * m.underline_position + thickness / 2;
            line.items.push_back(LineItem{underline_style(*underline), text_x, uy, text_end_x, uy, thickness,
                                          cp.underline_color.value_or(color)});
        }
        if ((cp.strike || cp.double_strike || run.deleted) && text_end_x > text_x) {
            const float sy = baseline - run.size * m.strike_position;
            line.items.push_back(LineItem{cp.double_strike ? LineStyle::Double : LineStyle::Solid, text_x, sy,
                                          text_end_x, sy, std::max(run.size * m.strike_thickness, 0.5f), color});
        }
        // A run with no face still gets its highlight and lines, but no glyphs.
        if (!run.face) return;
        GlyphRunItem item;
        item.face = *run.face;
        item.size = run.size;
        item.color = color;
        item.baseline = baseline;
        item.scale = cp.scale > 0 && cp.scale != 100 ? cp.scale / 100.0f : 1.0f;
        item.synthetic_bold = run.synthetic_bold;
        item.synthetic_italic = run.synthetic_italic;
        item.glyphs.reserve(ge - gb);
        item.xs.reserve(ge - gb);
        // Each glyph at its cluster's box, after the glyphs of the same
        // cluster before it (in a right-to-left run glyphs come in visual
        // order already).
        std::size_t prev_offset = std::string::npos;
        float within = 0;
        for (std::size_t k = gb; k < ge; ++k) {
            const ShapedGlyph& g = glyphs[k];
            // Several glyphs of one cluster follow each other from the cluster's box, since each
            // starts after the advances of those before it.
            if (g.offset != prev_offset) within = 0, prev_offset = g.offset;
            item.glyphs.push_back(static_cast<std::uint16_t>(g.glyph));
            item.xs.push_back(box_left(line, g.offset) + within + g.dx);
            within += g.advance;
        }
        line.items.push_back(std::move(item));
    }

    void items(LineBox& line, float label_x, bool with_label, bool last_line) {
        // The label's runs, placed one after another from label_x.
        if (with_label) {
            // The label's glyphs follow one another from label_x by their advances, not by caret
            // positions, since the label has no offsets.
            float x = label_x;
            for (const ShapedRun& run : s_.label.runs) {
                if (!run.face) continue;
                GlyphRunItem item;
                item.face = *run.face;
                item.size = run.size;
                item.color = text_color(pctx_.label->chars, false);
                item.baseline = line.top + line.baseline - run.shift;
                item.synthetic_bold = run.synthetic_bold;
                item.synthetic_italic = run.synthetic_italic;
                for (std::size_t k = run.glyph_begin; k < run.glyph_end; ++k) {
                    const ShapedGlyph& g = s_.label.glyphs[k];
                    item.glyphs.push_back(static_cast<std::uint16_t>(g.glyph));
                    item.xs.push_back(x + g.dx);
                    x += g.advance;
                }
                line.items.push_back(std::move(item));
            }
        }

        runs_in(line.first, line.end, [&](const ShapedRun& run) {
            auto [gb, ge] = glyph_span(run, line.first, line.end);
            const std::size_t a = std::max(line.first, run.first);
            const std::size_t b = std::min(line.end, run.last + 1);
            if (a >= b) return;
            // Underlines stop at the last character that is not a space.
            std::size_t last_text = b;
            while (last_text > a && s_.cls[last_text - 1] == Cls::Space) --last_text;
            const auto [first_x, end_x] = span_x(line, a, b);
            const auto [text_x, text_end_x] = span_x(line, a, last_text);
            run_items(line, run, s_.shaped.glyphs, gb, ge, first_x, end_x, text_x, text_end_x);
        });

        for (std::size_t o = line.first; o < line.end; ++o) {
            const std::size_t pi = s_.piece_at[o];
            if (pi == kNoPiece) continue;
            const Piece& p = s_.pieces.pieces[pi];
            const float x = box_left(line, o);
            const float baseline = line.top + line.baseline;
            switch (p.kind) {
                case PieceKind::Tab: leader(line, o, p); break;
                case PieceKind::Object:
                    // A piece with a part reference draws as a picture, and one without draws as a
                    // labelled placeholder. Both stand on the baseline.
                    if (!p.part.empty()) line.items.push_back(PictureItem{p.part, x, baseline - p.height, p.width, p.height});
                    else line.items.push_back(PlaceholderItem{p.label, x, baseline - p.height, p.width, p.height});
                    break;
                case PieceKind::Math: {
                    // Equation items are copied so the cached MathBox keeps its own coordinates.
                    // Each copy is moved to the equation's box and baseline.
                    for (Item item : s_.maths[s_.math_of_piece[pi]].items) {
                        translate(item, x, baseline);
                        line.items.push_back(std::move(item));
                    }
                    break;
                }
                // Anchors record their offset so floats can be placed against the line that holds
                // them.
                case PieceKind::Anchor: line.anchors.push_back({p.element, p.doc_pr_id, o}); break;
                case PieceKind::Mark:
                    if (!p.mark_key.empty()) line.note_keys.push_back(p.mark_key);
                    break;
                default: break;
            }
        }

        // The mark shows on the paragraph's last line and after line breaks. show_mark picks which
        // glyph.
        if (pctx_.show_marks && (last_line || line.ending == LineEnd::LineBreak)) show_mark(line, last_line);
    }

    void leader(LineBox& line, std::size_t at, const Piece& tab) {
        const float start = box_left(line, at), end = box_right(line, at);
        // Tabs under 2 points wide get no leader.
        if (end - start < 2) return;
        // The stop the tab was laid out to: a right, centre or decimal tab
        // ends where its text starts, short of the stop, and still has the
        // stop's leader.
        const std::int32_t index = s_.tab_stop[at];
        if (index < 0 || stops_[static_cast<std::size_t>(index)].leader == 0) return;
        const st::TabStop* stop = &stops_[static_cast<std::size_t>(index)];
        const st::CharProps& cp = s_.pieces.props[tab.props];
        float size = 0, shift = 0;
        run_size(cp, size, shift);
        const auto face = fonts::resolve(ctx_.fonts, cp.latin_font, cp.bold, cp.italic);
        const std::uint32_t color = text_color(cp, tab.inserted || tab.deleted);
        const float baseline = line.top + line.baseline - shift;
        // An underscore leader draws as one solid underline, with no glyphs.
        if (stop->leader == U'_') {
            const fonts::FaceMetrics& m = metrics_of(ctx_.fonts, face ? std::optional<std::size_t>(face->face) : std::nullopt);
            const float thickness = std::max(size * m.underline_thickness, 0.5f);
            const float uy = baseline + size * m.underline_position + thickness / 2;
            line.items.push_back(LineItem{LineStyle::Solid, start, uy, end, uy, thickness, color});
            return;
        }
        if (!face) return;
        const fonts::Face* f = ctx_.fonts.face(face->face);
        const auto glyph = f->glyph(stop->leader);
        if (!glyph) return;
        const float advance = f->advance(*glyph) * size;
        if (!(advance > 0.1f)) return;
        GlyphRunItem item;
        item.face = face->face;
        item.size = size;
        item.color = color;
        item.baseline = baseline;
        item.synthetic_bold = face->synthetic_bold;
        item.synthetic_italic = face->synthetic_italic;
        // Leader glyphs sit on a grid of whole advances from x 0, so the dots of different tabs
        // line up. They stop half an advance before the end. For example, with advance 3, start 10
        // and end 22, glyphs land at 12 and 15.
        for (float x = std::ceil(start / advance) * advance;
             x + advance <= end - advance / 2 && item.glyphs.size() < kMaxLeaderGlyphs; x += advance) {
            item.glyphs.push_back(static_cast<std::uint16_t>(*glyph));
            item.xs.push_back(x);
        }
        if (!item.glyphs.empty()) line.items.push_back(std::move(item));
    }

    void show_mark(LineBox& line, bool last_line) {
        const st::CharProps& mark = out_.mark;
        const auto face = fonts::resolve(ctx_.fonts, mark.latin_font, false, false);
        if (!face) return;
        const fonts::Face* f = ctx_.fonts.face(face->face);
        // The last line shows a pilcrow, and a line break shows a return arrow. If the font lacks
        // the arrow, the pilcrow is used.
        std::optional<std::uint32_t> glyph = last_line ? f->glyph(0x00B6) : f->glyph(0x21B5);
        if (!glyph) glyph = f->glyph(0x00B6);
        if (!glyph) return;
        GlyphRunItem item;
        item.face = face->face;
        item.size = mark.size;
        item.color = kMarkColor;
        item.baseline = line.top + line.baseline;
        item.glyphs.push_back(static_cast<std::uint16_t>(*glyph));
        // After the line's end: to its left in a right-to-left paragraph.
        const float advance = f->advance(*glyph) * mark.size;
        // The mark sits one point past the line's end caret.
        item.xs.push_back(out_.props.bidi ? line.xs.back() - 1 - advance : line.xs.back() + 1);
        line.items.push_back(std::move(item));
    }

    const LayoutContext& ctx_;
    const ParaCtx& pctx_;
    float column_;
    ParagraphLayout& out_;
    Scratch& s_;
    st::CharProps base_;
    std::vector<st::TabStop> stops_;
    float interval_ = 36;
    std::size_t n_ = 0;
    // Tabs after this offset clip at the line's end.
    std::size_t last_text_ = 0;  // the last offset of text or an object
    std::uint32_t label_props_ = 0;
    float label_width_ = 0;
    // The first shaped run that can still overlap the current line. runs_in moves it forward.
    std::size_t run_cursor_ = 0;
    // The width of each offset on the line being filled. align() and xs are built from it.
    std::vector<float> line_widths_;
    // Parts of the line beside floats: all of them, then those after the
    // first (the line starts in the first).
    std::vector<std::pair<float, float>> parts_, more_parts_;
    // The current line's visual order, when it has right-to-left text or
    // the paragraph runs right to left: level, box and width per offset.
    bool visual_ = false;
    std::vector<std::uint8_t> level_;
    std::vector<std::size_t> order_;
    // box_ is each offset's left edge in visual order, and widths_ is its width.
    std::vector<float> box_, widths_;
};

}  // namespace

// The thread_local scratch lets each thread reuse its buffers across paragraphs.
ParagraphLayout layout_paragraph(const LayoutContext& context, const model::Paragraph& paragraph, float width,
                                 std::optional<std::string_view> table_style, const ParaCtx& para_ctx) {
    static thread_local Scratch scratch;
    ParagraphLayout out;
    LineMaker(context, para_ctx, width, out, scratch).run(paragraph, table_style);
    // A huge paragraph leaves huge buffers: give them back.
    if (scratch.pieces.chars.capacity() > (1u << 20)) scratch = Scratch{};
    return out;
}

// The start indent is the smaller of the left and first-line indents, so a hanging label stays
// inside the shading. Borders stand outside the text by their space. The decoration is inserted at
// insert_at, clamped to the item count, so items after it draw over it.
void para_decor(std::vector<Item>& items, const styles::ParaProps& props, float x, float width, float top,
                float bottom, std::size_t insert_at) {
    const float start_indent = std::min(props.ind_left, props.ind_left + props.ind_first);
    // A right-to-left paragraph has its start indent on the right.
    const float left = x + (props.bidi ? props.ind_right : start_indent);
    const float right = x + width - (props.bidi ? start_indent : props.ind_right);
    std::vector<Item> decor;
    if (props.shading) decor.push_back(RectItem{left, top, right - left, bottom - top, *props.shading});
    const st::Borders& b = props.borders;
    auto shows = [](const std::optional<st::Border>& side) {
        return side && side->style != "nil" && side->style != "none";
    };
    const float ls = shows(b.left) ? b.left->space : 0;
    const float rs = shows(b.right) ? b.right->space : 0;
    const float ts = shows(b.top) ? b.top->space : 0;
    const float bs = shows(b.bottom) ? b.bottom->space : 0;
    auto line = [&](const st::Border& side, float x1, float y1, float x2, float y2) {
        decor.push_back(LineItem{border_style(side.style), x1, y1, x2, y2, side.width, side.color.value_or(0)});
    };
    if (shows(b.top)) line(*b.top, left - ls, top - ts, right + rs, top - ts);
    if (shows(b.bottom)) line(*b.bottom, left - ls, bottom + bs, right + rs, bottom + bs);
    if (shows(b.left)) line(*b.left, left - ls, top - ts, left - ls, bottom + bs);
    if (shows(b.right)) line(*b.right, right + rs, top - ts, right + rs, bottom + bs);
    insert_at = std::min(insert_at, items.size());
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(insert_at), std::make_move_iterator(decor.begin()),
                 std::make_move_iterator(decor.end()));
}

// ---- LayoutCache ---------------------------------------------------------------

namespace {

// The raw bits go into the key, so the key tells 0.0 from -0.0 and matches a float only when its
// bits are identical.
void put_bits(std::string& key, float v) {
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    key.append(bytes, sizeof v);
}

void put_u64(std::string& key, std::uint64_t v) {
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    key.append(bytes, sizeof v);
}

// The length prefix keeps neighbouring fields from running together: "ab" then "c" differs from
// "a" then "bc".
void put_text(std::string& key, std::string_view text) {
    put_u64(key, text.size());
    key.append(text);
}

// The note keys a paragraph refers to, and whether it refers to the note
// being laid out ("__current").
void note_refs(const std::vector<model::Inline>& inlines, std::vector<std::string>& keys) {
    model::visit_items(inlines, [&](const model::RunItem& item) {
        const auto* object = std::get_if<model::Object>(&item);
        if (!object) return;
        const std::string& name = object->element.name;
        if (name == "w:footnoteReference" || name == "w:endnoteReference") {
            const std::string* id = object->element.attr("w:id");
            // Endnote keys take an "e" prefix, so a footnote and an endnote with the same id stay
            // distinct.
            keys.push_back((name == "w:endnoteReference" ? "e" : "") + (id ? *id : std::string()));
        } else if (name == "w:footnoteRef" || name == "w:endnoteRef") {
            keys.push_back("__current");
        }
    });
}

}  // namespace

// The key covers everything that changes the layout besides the paragraph's content, which the
// paragraph id stands for. That is the width, table style, label text and look, start offset,
// flags, tab interval, page numbers when relevant, floats and note numbers.
void LayoutCache::build_key(const model::Paragraph& paragraph, float width,
                            std::optional<std::string_view> table_style, const ParaCtx& para_ctx,
                            const Facts& facts) {
    key_.clear();
    put_u64(key_, paragraph.id);
    put_bits(key_, width);
    put_text(key_, table_style.value_or(std::string_view{}));
    // This byte tells an absent table style from an empty one, since both write the same text.
    key_ += table_style ? '1' : '0';
    if (para_ctx.label) {
        put_text(key_, para_ctx.label->text);
        put_text(key_, para_ctx.label->suffix);
        put_text(key_, para_ctx.label->justification);
        // The label's look, which list definitions can change under an
        // unchanged paragraph.
        const st::CharProps& lc = para_ctx.label->chars;
        put_text(key_, lc.latin_font);
        put_bits(key_, lc.size);
        // 0xFF000000 lies outside every 24-bit colour, so an unset colour differs from black.
        put_u64(key_, lc.color.value_or(0xFF000000u));
        // Bold adds 1, italic adds 2 and the vertical alignment adds four times its value, all
        // packed into one character.
        key_ += static_cast<char>('0' + (lc.bold ? 1 : 0) + (lc.italic ? 2 : 0) + static_cast<int>(lc.vert_align) * 4);
    } else {
        key_ += '-';
    }
    put_u64(key_, para_ctx.from);
    key_ += para_ctx.show_marks ? 'M' : 'm';
    key_ += para_ctx.fields_live ? 'L' : 'l';
    put_bits(key_, para_ctx.default_tab);
    // Page numbers enter the key only for paragraphs known to show live page fields. For example,
    // page 3 of 12 gives 300012.
    const std::int64_t page_key = para_ctx.fields_live && facts.page_fields
                                      ? static_cast<std::int64_t>(para_ctx.page) * 100000 + para_ctx.pages
                                      : -1;
    put_u64(key_, static_cast<std::uint64_t>(page_key));
    // Floats placed before the paragraph shape its lines.
    put_u64(key_, para_ctx.exclusions.size());
    for (const Exclusion& ex : para_ctx.exclusions) {
        put_bits(key_, ex.left), put_bits(key_, ex.top), put_bits(key_, ex.right), put_bits(key_, ex.bottom);
        key_ += ex.full_width ? 'F' : 'f';
        key_ += static_cast<char>('0' + static_cast<int>(ex.side));
    }
    // So do the numbers of the notes it refers to.
    for (const std::string& note : facts.note_keys) {
        auto found = para_ctx.note_numbers.find(note);
        put_text(key_, found != para_ctx.note_numbers.end() ? std::string_view(found->second)
                                                            : std::string_view("\x01"));
    }
}

// fresh_ holds the layouts asked for in this pass, and kept_ holds those of the last pass. A hit
// in kept_ is copied into fresh_ so it survives the next end_pass.
SharedLayout LayoutCache::para(const LayoutContext& context, const model::Paragraph& paragraph, float width,
                               std::optional<std::string_view> table_style, const ParaCtx& para_ctx) {
    // What the paragraph itself says about its dependencies, learnt once per id.
    auto facts = facts_.find(paragraph.id);
    if (facts == facts_.end()) {
        Facts f;
        note_refs(paragraph.inlines, f.note_keys);
        facts = facts_.emplace(paragraph.id, std::move(f)).first;
    }
    facts->second.used = true;

    build_key(paragraph, width, table_style, para_ctx, facts->second);
    if (auto hit = fresh_.find(key_); hit != fresh_.end()) return hit->second;
    if (auto hit = kept_.find(key_); hit != kept_.end()) {
        SharedLayout layout = hit->second;
        fresh_.emplace(key_, layout);
        return layout;
    }
    SharedLayout layout =
        std::make_shared<const ParagraphLayout>(layout_paragraph(context, paragraph, width, table_style, para_ctx));
    ++made_;
    // A new layout can show that the paragraph has live page fields. The key is then rebuilt with
    // the page before storing, so later lookups on other pages miss and lay out again.
    if (layout->has_page_fields && !facts->second.page_fields) {
        // Live page numbers show in it: from now on its key holds the page.
        facts->second.page_fields = true;
        build_key(paragraph, width, table_style, para_ctx, facts->second);
    }
    fresh_.emplace(key_, layout);
    return layout;
}

// Layouts not asked for this pass are dropped, along with the facts of paragraphs not seen this
// pass. Those left are marked unused for the next pass.
void LayoutCache::end_pass() {
    kept_.swap(fresh_);
    fresh_.clear();
    for (auto it = facts_.begin(); it != facts_.end();) {
        if (!it->second.used) {
            it = facts_.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

// Drops every layout and every learnt fact, so the next pass lays out every paragraph again.
void LayoutCache::clear() {
    kept_.clear();
    fresh_.clear();
    facts_.clear();
}

}  // namespace engine::layout
