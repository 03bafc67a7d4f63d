/*
 * Turns one paragraph's inline model into Pieces: a flat UTF-32 buffer in `chars`, a list of
 * character property sets in `props`, and pieces that each cover a run of offsets into that
 * buffer. `walk` clears the output and drives a `Walker`, which recurses through runs and wrappers
 * while carrying inserted/deleted state and a stack of open fields. Text, tabs, breaks, symbols,
 * note marks, math and drawings each append to `chars` exactly as many code points as their
 * piece's `count`, so piece offsets index `chars` directly. Page-number fields are replaced by
 * Mark pieces holding the number, and hidden or invisible content becomes Skip pieces.
 */
#include "engine/layout/pieces.h"

#include <cstdlib>
#include <string_view>

#include "engine/styles/resolve.h"
#include "engine/styles/values.h"

namespace engine::layout {

namespace {

namespace st = engine::styles;
using model::Element;

// U+FFFC, the object replacement character, stands in `chars` for each math, note mark or object
// so it still takes one offset.
constexpr char32_t kObjectChar = 0xFFFC;
// U+FFFD, the replacement character, used for bad UTF-8 and unusable `w:sym` codes.
constexpr char32_t kReplacement = 0xFFFD;

// A field on the field stack: its instruction and whether its result is
// being read.
struct Field {
    // Built up from instrText items, or taken whole from the `w:instr` of a `w:fldSimple`.
    std::string instruction;
    // Set at the `separate` fldChar; text counts as the field's shown value only after this.
    bool in_result = false;
    // Set once the computed page number has been emitted, so later result text of the same field
    // is only skipped.
    bool value_shown = false;
};

// PAGE, NUMPAGES and SECTIONPAGES: the first word of the instruction.
enum class PageField { None, Page, Pages };

// Upper-cases the first word by ASCII rules; a backslash also ends the word. For " page \*
// MERGEFORMAT", b = 1 and e = 5, so the word "page" becomes "PAGE" and Page is returned. An empty
// or all-blank instruction gives None.
PageField page_field(std::string_view instruction) {
    std::size_t b = instruction.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return PageField::None;
    std::size_t e = instruction.find_first_of(" \t\r\n\\", b);
    std::string word(instruction.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
    for (char& c : word)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (word == "PAGE") return PageField::Page;
    if (word == "NUMPAGES" || word == "SECTIONPAGES") return PageField::Pages;
    return PageField::None;
}

// wp:extent of a drawing in points.
void extent(const Element& drawing, float& width, float& height) {
    // Both sizes stay 0 when wp:extent or its attribute is missing or unusable.
    width = height = 0;
    const Element* ext = drawing.child("wp:extent");
    if (!ext) return;
    auto emu = [](const std::string* text) -> float {
        if (!text) return 0;
        const double v = std::strtod(text->c_str(), nullptr);
        if (!(v > 0) || v > 1e12) return 0;  // also rejects NaN
        // 12700 EMUs make one point, so cx = "914400" gives 72 points.
        return static_cast<float>(v / 12700.0);
    };
    width = emu(ext->attr("cx"));
    height = emu(ext->attr("cy"));
}

// Only the first relationship with a matching id is checked. It yields its target only when the
// target is internal and the type's last path segment equals `kind`, e.g. a type ending in
// "/image" for the default. A missing id or no relationship list gives nullopt.
std::optional<std::string> rel_part(const LayoutContext& context, const std::string* id,
                                    std::string_view kind = "image") {
    if (!id || !context.rels) return std::nullopt;
    for (const auto& rel : *context.rels)
        if (rel.id == *id) {
            // The last segment of the type URI names the kind of part.
            const std::size_t slash = rel.type.rfind('/');
            const bool fits = std::string_view(rel.type).substr(slash == std::string::npos ? 0 : slash + 1) == kind;
            return rel.external || !fits ? std::nullopt : std::optional<std::string>(rel.target);
        }
    return std::nullopt;
}

// The w:drawing of an object: the element itself, or the one inside the
// first mc:Choice of an mc:AlternateContent that has one.
const Element* drawing_of(const Element& object) {
    if (object.name == "w:drawing") return &object;
    if (object.name != "mc:AlternateContent") return nullptr;
    for (const auto& node : object.children) {
        const Element* choice = node.element();
        if (!choice || choice->name != "mc:Choice") continue;
        if (const Element* d = choice->find("w:drawing")) return d;
    }
    return nullptr;
}

// A VML object (w:pict, w:object, or the mc:Fallback of an alternate).
const Element* vml_of(const Element& object) {
    if (object.name == "w:pict" || object.name == "w:object") return &object;
    if (object.name != "mc:AlternateContent") return nullptr;
    for (const auto& node : object.children) {
        const Element* fallback = node.element();
        if (!fallback || fallback->name != "mc:Fallback") continue;
        if (const Element* p = fallback->find("w:pict")) return p;
        if (const Element* o = fallback->find("w:object")) return o;
    }
    return nullptr;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Fills an Object or Anchor piece from a drawing; false when the element
// is not one we draw.
bool drawing_piece(const LayoutContext& context, const Element& object, Piece& piece) {
    // An inline drawing wins over an anchor; the anchor is only looked up when no wp:inline is
    // present.
    const Element* drawing = drawing_of(object);
    if (!drawing) return false;
    // Direct children only: a floating text box may hold inline pictures.
    const Element* inline_el = drawing->child("wp:inline");
    const Element* anchor = inline_el ? nullptr : drawing->child("wp:anchor");
    if (!inline_el && !anchor) return false;
    const Element* doc_pr = (inline_el ? inline_el : anchor)->child("wp:docPr");
    if (doc_pr)
        if (const std::string* id = doc_pr->attr("id")) piece.doc_pr_id = *id;
    if (anchor) {
        piece.kind = PieceKind::Anchor;
        // The whole original object is kept, not just the drawing, so alternate content reaches
        // whoever places the anchor.
        piece.element = std::make_shared<const Element>(object);
        return true;
    }
    piece.kind = PieceKind::Object;
    // Size comes from the wp:extent directly under wp:inline.
    extent(*inline_el, piece.width, piece.height);
    if (const Element* blip = inline_el->find("a:blip")) {
        const std::string* id = blip->attr("r:embed");
        // A linked picture is tried only when there is no embedded one.
        if (!id) id = blip->attr("r:link");
        if (auto part = rel_part(context, id)) piece.part = *part;
    }
    const Element* chart = inline_el->find("c:chart");
    if (piece.part.empty() && chart)
        if (auto part = rel_part(context, chart->attr("r:id"), "chart")) piece.part = "chart:" + *part;
    // With no resolvable part, a label names what would have been drawn, checked in the order
    // chart, SmartArt, shape.
    if (piece.part.empty()) {
        if (chart) piece.label = "Chart";
        else if (inline_el->find("dgm:relIds")) piece.label = "SmartArt";
        else if (inline_el->find("wps:wsp")) piece.label = "Shape";
        else piece.label = "Object";
    }
    return true;
}

// Fills a piece from a VML shape. It is an Anchor when the shape style says position:absolute, and
// otherwise an Object only when both width and height are positive.
bool vml_piece(const LayoutContext& context, const Element& object, Piece& piece) {
    const Element* vml = vml_of(object);
    if (!vml) return false;
    const Element* shape = vml->find("v:shape");
    if (!shape) shape = vml->find("v:rect");
    float width = 0, height = 0;
    bool absolute = false;
    if (shape) {
        if (const std::string* style = shape->attr("style")) {
            std::string_view rest = *style;
            // The style is split on ';' and then on the first ':'. For "width: 72pt ; height:36pt"
            // the names are "width" and "height" with values "72pt" and "36pt" after trimming.
            // Pairs without a colon are ignored, and a measure that fails to parse counts as 0.
            while (!rest.empty()) {
                const std::size_t semi = rest.find(';');
                std::string_view pair = rest.substr(0, semi);
                rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
                const std::size_t colon = pair.find(':');
                if (colon == std::string_view::npos) continue;
                const std::string_view name = trim(pair.substr(0, colon));
                const std::string_view value = trim(pair.substr(colon + 1));
                if (name == "width") width = st::parse_measure(value, 1).value_or(0);
                else if (name == "height") height = st::parse_measure(value, 1).value_or(0);
                else if (name == "position" && value == "absolute") absolute = true;
            }
        }
    }
    if (absolute) {
        piece.kind = PieceKind::Anchor;
        piece.element = std::make_shared<const Element>(object);
        return true;
    }
    std::string part;
    if (shape)
        if (const Element* data = shape->find("v:imagedata"))
            if (auto p = rel_part(context, data->attr("r:id"))) part = *p;
    if (width > 0 && height > 0) {
        piece.kind = PieceKind::Object;
        piece.width = width;
        piece.height = height;
        piece.part = part;
        if (part.empty()) piece.label = vml->name == "w:object" ? "Embedded object" : "Shape";
        return true;
    }
    return false;  // no size: nothing to draw
}

// Walks one paragraph's inline tree once, appending to `out_` as it goes; `offset_` and the field
// stack live for that one walk.
class Walker {
public:
    Walker(const LayoutContext& context, const ParaCtx& para_ctx, Pieces& out)
        : context_(context), para_ctx_(para_ctx), out_(out) {}

    // `ins` and `del` are inherited downward: once a w:ins/w:moveTo or w:del/w:moveFrom wrapper is
    // entered, everything inside it carries that flag. Other elements besides math take no
    // offsets.
    void inlines(const std::vector<model::Inline>& list, const st::CharProps& base, bool ins, bool del) {
        for (const model::Inline& in : list) {
            if (const auto* run = std::get_if<model::Run>(&in.value)) {
                this->run(*run, base, ins, del);
            } else if (const auto* wrapper = std::get_if<model::Wrapper>(&in.value)) {
                const std::string& name = wrapper->element.name;
                const bool w_ins = ins || name == "w:ins" || name == "w:moveTo";
                const bool w_del = del || name == "w:del" || name == "w:moveFrom";
                if (name == "w:fldSimple") {
                    const std::string* instr = wrapper->element.attr("w:instr");
                    // A simple field is pushed already in its result state, so its contained text
                    // is treated as the field's shown value and can be replaced by a page number.
                    fields_.push_back({instr ? *instr : std::string(), true, false});
                    inlines(wrapper->inlines, base, w_ins, w_del);
                    fields_.pop_back();
                } else {
                    inlines(wrapper->inlines, base, w_ins, w_del);
                }
            } else {
                const Element& el = std::get<model::Other>(in.value).element;
                if (el.name == "m:oMath" || el.name == "m:oMathPara") {
                    Piece& p = add(PieceKind::Math, props_index(base), 1, ins, del);
                    p.math = &el;
                    p.display = el.name == "m:oMathPara";
                    out_.chars.push_back(kObjectChar);
                }
            }
        }
    }

private:
    // Dedups only against the last entry: props A, A, B, A get indices 0, 0, 1, 2.
    std::uint32_t props_index(const st::CharProps& props) {
        if (!out_.props.empty() && out_.props.back() == props)
            return static_cast<std::uint32_t>(out_.props.size() - 1);
        out_.props.push_back(props);
        return static_cast<std::uint32_t>(out_.props.size() - 1);
    }

    // The returned reference points into `out_.pieces` and is valid only until the next piece is
    // added, so callers fill it at once. `offset_` advances by `count`, keeping pieces contiguous.
    Piece& add(PieceKind kind, std::uint32_t props, std::size_t count, bool ins, bool del) {
        Piece& p = out_.pieces.emplace_back();
        p.kind = kind;
        p.props = props;
        p.offset = offset_;
        p.count = count;
        p.inserted = ins;
        p.deleted = del;
        offset_ += count;
        return p;
    }

    // A Skip covering `count` offsets, merged into a Skip just before it.
    void skip(std::uint32_t props, std::size_t count, bool ins, bool del) {
        if (count == 0) return;
        // A merged Skip keeps the props and inserted/deleted flags of its first part.
        if (!out_.pieces.empty() && out_.pieces.back().kind == PieceKind::Skip &&
            out_.pieces.back().offset + out_.pieces.back().count == offset_) {
            out_.pieces.back().count += count;
            offset_ += count;
            return;
        }
        add(PieceKind::Skip, props, count, ins, del);
    }

    PageField live_field() const {
        // Only the innermost field counts, and only while its result is being read.
        if (fields_.empty() || !fields_.back().in_result) return PageField::None;
        return page_field(fields_.back().instruction);
    }

    void text(const std::string& utf8, std::uint32_t props, bool ins, bool del) {
        const st::CharProps& cp = out_.props[props];
        const std::size_t start = out_.chars.size();
        // Characters are appended before any decision, so skipped and field text still occupy
        // offsets in `chars`.
        append_utf32(utf8, out_.chars);
        const std::size_t count = out_.chars.size() - start;
        if (count == 0) return;
        const PageField field = live_field();
        // Reported whenever page-field text is met while fields are live, even if a value was
        // already shown.
        if (field != PageField::None) out_.has_page_fields = para_ctx_.fields_live || out_.has_page_fields;
        if (field != PageField::None && para_ctx_.fields_live) {
            std::size_t rest = count;
            // For a result of "12" on page 3, a Mark with text "3" takes the offset of '1' and a
            // Skip covers '2'. Further result runs of the same field are skipped entirely.
            if (!fields_.back().value_shown) {
                fields_.back().value_shown = true;
                Piece& m = add(PieceKind::Mark, props, 1, ins, del);
                // NUMPAGES and SECTIONPAGES both show `para_ctx_.pages`.
                const std::int32_t value = field == PageField::Page ? para_ctx_.page : para_ctx_.pages;
                append_utf32(std::to_string(value), m.text);
                --rest;
            }
            skip(props, rest, ins, del);
            return;
        }
        if (cp.hidden && !para_ctx_.show_marks) {
            skip(props, count, ins, del);
            return;
        }
        Piece& p = add(PieceKind::Text, props, count, ins, del);
        p.text.assign(out_.chars, start, count);
        // Only the piece's text is upper-cased; `chars` keeps the original letters.
        if (cp.caps || cp.small_caps)
            for (char32_t& c : p.text) c = upper_char(c);
    }

    void field_char(const Element& el) {
        const std::string* type = el.attr("w:fldCharType");
        if (!type) return;
        if (*type == "begin") {
            // Nesting is capped at 64. Deeper begins only count in `overflow_fields_`, so their
            // separate and end are matched against the counter instead of the stack.
            if (fields_.size() < 64) fields_.push_back({});
            else ++overflow_fields_;
        } else if (*type == "separate") {
            if (overflow_fields_ == 0 && !fields_.empty()) fields_.back().in_result = true;
        } else if (*type == "end") {
            if (overflow_fields_ > 0) --overflow_fields_;
            else if (!fields_.empty()) fields_.pop_back();
        }
    }

    void object(const Element& el, std::uint32_t props, bool ins, bool del) {
        const std::string& name = el.name;
        if (name == "w:footnoteReference" || name == "w:endnoteReference") {
            const std::string* id = el.attr("w:id");
            // Keys are the note id, with an "e" prefix for endnotes: endnote id 3 looks up "e3",
            // footnote id 3 looks up "3". An unnumbered reference shows "*".
            std::string key = (name == "w:endnoteReference" ? "e" : "") + (id ? *id : std::string());
            Piece& m = add(PieceKind::Mark, props, 1, ins, del);
            auto found = para_ctx_.note_numbers.find(key);
            append_utf32(found != para_ctx_.note_numbers.end() ? found->second : "*", m.text);
            m.mark_key = std::move(key);
            out_.chars.push_back(kObjectChar);
            return;
        }
        if (name == "w:footnoteRef" || name == "w:endnoteRef") {
            Piece& m = add(PieceKind::Mark, props, 1, ins, del);
            // A note's own reference mark inside the note body uses the "__current" entry,
            // defaulting to "1".
            auto found = para_ctx_.note_numbers.find("__current");
            append_utf32(found != para_ctx_.note_numbers.end() ? found->second : "1", m.text);
            out_.chars.push_back(kObjectChar);
            return;
        }
        if (name == "w:sym") {
            char32_t code = kReplacement;
            if (const std::string* hex = el.attr("w:char")) {
                char* end = nullptr;
                const unsigned long v = std::strtoul(hex->c_str(), &end, 16);
                // The hex text must be fully consumed, nonzero, within the Unicode range and not a
                // surrogate. "F0E0" gives U+F0E0, while "" or "12G" keep U+FFFD.
                if (!hex->empty() && end && *end == '\0' && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                    code = static_cast<char32_t>(v);
            }
            Piece& p = add(PieceKind::Text, props, 1, ins, del);
            p.text.push_back(code);
            if (const std::string* font = el.attr("w:font")) p.font = *font;
            out_.chars.push_back(code);
            return;
        }
        // The probe is filled first because `drawing_piece` sets some fields even before it
        // returns false.
        Piece probe;
        if (drawing_piece(context_, el, probe) || vml_piece(context_, el, probe)) {
            Piece& p = add(probe.kind, props, 1, ins, del);
            const std::size_t offset = p.offset;
            p = std::move(probe);
            // Moving the probe in replaces every field, so the walk's own props, offset, count and
            // flags are put back afterwards.
            p.props = props, p.offset = offset, p.count = 1, p.inserted = ins, p.deleted = del;
            out_.chars.push_back(kObjectChar);
            return;
        }
        // Unrecognized objects still take one offset, as a Skip.
        out_.chars.push_back(kObjectChar);
        skip(props, 1, ins, del);
    }

    void run(const model::Run& run, const st::CharProps& base, bool ins, bool del) {
        const std::uint32_t props =
            props_index(st::run_props(context_.sheet, base, run.rpr ? &*run.rpr : nullptr));
        for (const model::RunItem& item : run.items) {
            // The cases follow the alternative order of `model::RunItem`: text, deleted text, tab,
            // break, non-breaking hyphen, soft hyphen, instruction text, field char, object.
            switch (item.index()) {
                case 0: text(std::get<model::Text>(item).text, props, ins, del); break;
                // Deleted text is marked deleted even outside a w:del wrapper.
                case 1: text(std::get<model::DelText>(item).text, props, ins, true); break;
                case 2:
                    add(PieceKind::Tab, props, 1, ins, del);
                    out_.chars.push_back(U'\t');
                    break;
                case 3: {
                    Piece& p = add(PieceKind::Break, props, 1, ins, del);
                    p.break_kind = std::get<model::Break>(item).kind;
                    out_.chars.push_back(U'\n');
                    break;
                }
                case 4: {
                    Piece& p = add(PieceKind::Text, props, 1, ins, del);
                    p.text.push_back(0x2011);
                    out_.chars.push_back(0x2011);
                    break;
                }
                case 5:
                    // A soft hyphen is kept in `chars` for offsets but drawn as nothing.
                    out_.chars.push_back(0x00AD);
                    skip(props, 1, ins, del);
                    break;
                case 6: {
                    // Instruction text is collected only before `separate`, while not overflowing
                    // and while under 4096 chars. The check comes before the append, so one append
                    // can pass the limit.
                    if (overflow_fields_ == 0 && !fields_.empty() && !fields_.back().in_result &&
                        fields_.back().instruction.size() < 4096)
                        fields_.back().instruction += std::get<model::InstrText>(item).element.text();
                    break;
                }
                case 7: field_char(std::get<model::FldChar>(item).element); break;
                case 8: object(std::get<model::Object>(item).element, props, ins, del); break;
                default: break;  // markers take no offsets
            }
        }
    }

    const LayoutContext& context_;
    const ParaCtx& para_ctx_;
    Pieces& out_;
    std::size_t offset_ = 0;
    std::vector<Field> fields_;
    std::size_t overflow_fields_ = 0;
};

}  // namespace

// Malformed input never stops decoding: each bad byte becomes one U+FFFD and decoding resumes at
// the next byte. For C3 A9, len = 2 and cp = (0x03 << 6) | 0x29 = 0xE9. The overlong E0 80 80
// gives cp = 0 < 0x800, so three replacements follow: one for E0, then one for each lone 80.
void append_utf32(std::string_view s, std::u32string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // C0, C1 and F5 to FF, as well as stray continuation bytes, get len 0.
        int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
        if (len == 0 || i + len > n) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        // Also catches a bad continuation byte, overlong forms, values past U+10FFFF and encoded
        // surrogates.
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
}

// Simple one-to-one upper-casing for Latin, Greek, Cyrillic, Armenian and fullwidth Latin letters;
// anything else is returned unchanged. Because the result is a single code point, U+00DF maps to
// 'S'.
char32_t upper_char(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    if (c < 0x100) {
        if (c == 0xB5) return 0x39C;
        if (c == 0xDF) return 'S';
        if (c == 0xFF) return 0x178;
        // Latin-1 letters U+E0 to U+FE map down by 0x20, e.g. U+E9 to U+C9, with U+F7, the
        // division sign, excluded.
        if (c >= 0xE0 && c != 0xF7) return c - 0x20;
        return c;
    }
    if (c < 0x180) {
        if (c == 0x131) return 'I';
        if (c == 0x17F) return 'S';
        const bool odd_lower = (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
        const bool even_lower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // Latin Extended-A pairs lower and upper case by parity: U+0101 (odd) maps to U+0100, and
        // U+013A (even in its range) maps to U+0139.
        if ((odd_lower && (c & 1)) || (even_lower && !(c & 1))) return c - 1;
        return c;
    }
    if (c >= 0x3AC && c <= 0x3CE) {
        if (c == 0x3AC) return 0x386;
        // Accented Greek vowels: U+03AD maps to U+0388. Final sigma U+03C2 becomes U+03A3 below,
        // and U+03CD maps to U+038E.
        if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
        if (c == 0x3C2) return 0x3A3;
        if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;
        if (c == 0x3CC) return 0x38C;
        if (c >= 0x3CD) return c - 0x3F;
        return c;
    }
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    // Cyrillic U+0450 to U+045F map to U+0400 to U+040F; U+0430 to U+044F map down by 0x20 above.
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) && (c & 1)) return c - 1;
    if (c >= 0x561 && c <= 0x586) return c - 0x30;
    // Latin Extended Additional also pairs lower case on odd code points, e.g. U+1E01 to U+1E00.
    if (((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) && (c & 1)) return c - 1;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
    return c;
}

void walk(const LayoutContext& context, const model::Paragraph& paragraph, const styles::CharProps& base,
          const ParaCtx& para_ctx, Pieces& out) {
    // Every output list is cleared so a reused Pieces holds only this paragraph. A fresh Walker
    // starts at offset 0 with an empty field stack, so field state does not carry between
    // paragraphs.
    out.pieces.clear();
    out.props.clear();
    out.chars.clear();
    out.has_page_fields = false;
    Walker walker(context, para_ctx, out);
    walker.inlines(paragraph.inlines, base, false, false);
}

}  // namespace engine::layout
