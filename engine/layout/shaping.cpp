#include "engine/layout/shaping.h"

#include "engine/layout/script.h"

#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::layout {

namespace {

namespace fonts = vaxo_core::fonts;
namespace st = engine::styles;

// Characters shaped in one call at most.
constexpr std::size_t kMaxSegment = 4096;
// Characters of context on either side of a shaped stretch.
constexpr std::size_t kContext = 5;

bool keeps_run_face(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || ch == 0x200B; }

bool ligatures_on(const std::optional<std::string>& value) {
    if (!value) return false;
    return *value == "standard" || *value == "standardContextual" || *value == "standardHistorical" ||
           *value == "standardContextualHistorical" || *value == "all";
}

bool contextual_on(const std::optional<std::string>& value) {
    if (!value) return false;
    return *value == "contextual" || *value == "all" || value->find("Contextual") != std::string::npos;
}

// One face per stretch of characters.
struct Choice {
    std::optional<std::size_t> face;
    bool sb = false, si = false;
    bool operator==(const Choice&) const = default;

    // Packed for the per-character table: a huge paragraph keeps one
    // entry per character.
    std::uint32_t pack() const {
        if (!face) return kNone;
        return static_cast<std::uint32_t>(*face) << 2 | (sb ? 2u : 0u) | (si ? 1u : 0u);
    }
    static Choice unpack(std::uint32_t code) {
        if (code == kNone) return {};
        return {code >> 2, (code & 2) != 0, (code & 1) != 0};
    }
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
};

class Shaper {
public:
    // `context` is the paragraph's text, one character per offset (empty
    // for text outside a paragraph).
    Shaper(fonts::FontStore& store, Shaped& out, std::u32string_view context = {})
        : store_(store), out_(out), buffer_(shared_buffer()), context_(context) {}
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    // Shapes `text`; glyph i's offset is base + cluster, or base for every
    // glyph when `single` (a mark). `complex` and `rtl` hold one flag per
    // character: complex-script text takes the run's complex-script font,
    // size, bold and italic; right-to-left stretches are shaped as such.
    void run(std::u32string_view text, const st::CharProps& props, std::uint32_t props_index,
             const std::optional<std::string>& explicit_font, std::size_t base, bool single, bool ins,
             bool del, const std::uint8_t* complex, const std::uint8_t* rtl) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = start + 1;
            while (end < text.size() && complex[end] == complex[start]) ++end;
            const std::u32string_view part = text.substr(start, end - start);
            const std::size_t at = single ? base : base + start;
            if (complex[start]) {
                // An explicit font (w:sym) names the face whatever the script.
                st::CharProps cs = props;
                if (!props.complex_font.empty()) cs.latin_font = props.complex_font;
                cs.size = props.complex_size;
                cs.bold = props.complex_bold;
                cs.italic = props.complex_italic;
                run_part(part, cs, props_index, explicit_font, at, single, ins, del, rtl + start, true);
            } else {
                run_part(part, props, props_index, explicit_font, at, single, ins, del, rtl + start, false);
            }
            start = end;
        }
    }

private:
    void run_part(std::u32string_view text, const st::CharProps& props, std::uint32_t props_index,
                  const std::optional<std::string>& explicit_font, std::size_t base, bool single, bool ins,
                  bool del, const std::uint8_t* rtl, bool complex) {
        if (text.empty()) return;
        float size = 0, shift = 0;
        run_size(props, size, shift);
        const std::string& family = explicit_font ? *explicit_font : props.latin_font;
        std::optional<fonts::FaceChoice> run_face = fonts::resolve(store_, family, props.bold, props.italic);
        if (complex && run_face && !fonts::available(store_, family)) {
            // A complex-script family the machine lacks is replaced by a
            // face that has the script, so the spaces and digits between
            // the words are set in that face too (also in a run of only
            // spaces: the script comes from the text around it).
            if (auto fb = script_face(text, single ? std::string::npos : base, run_face->face, props)) run_face = fb;
        }
        Choice main;
        if (run_face) main = {run_face->face, run_face->synthetic_bold, run_face->synthetic_italic};

        // Per character: its face and the character actually shaped.
        mapped_.assign(text.begin(), text.end());
        choices_.assign(text.size(), main.pack());
        const fonts::Face* main_face = main.face ? store_.face(*main.face) : nullptr;
        bool east_asian_tried = false;
        std::optional<fonts::FaceChoice> east_asian;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char32_t ch = text[i];
            if (!main_face || keeps_run_face(ch) || main_face->glyph(ch)) continue;
            if (!props.east_asian_font.empty()) {
                if (!east_asian_tried) {
                    east_asian_tried = true;
                    east_asian = fonts::resolve(store_, props.east_asian_font, props.bold, props.italic);
                }
                if (east_asian && store_.face(east_asian->face)->glyph(ch)) {
                    choices_[i] = Choice{east_asian->face, east_asian->synthetic_bold, east_asian->synthetic_italic}.pack();
                    continue;
                }
            }
            const char32_t m = symbol_equivalent(ch);
            if (m != ch && main_face->glyph(m)) {
                mapped_[i] = m;
                continue;
            }
            if (auto fb = fonts::fallback_for(store_, m, props.bold, props.italic)) {
                mapped_[i] = m;
                choices_[i] = Choice{fb->face, fb->synthetic_bold, fb->synthetic_italic}.pack();
            } else if (combining_mark(ch)) {
                // A mark no face has is left out rather than drawn as a
                // box beside its letter: it takes no room and keeps the
                // letters around it joined.
                mapped_[i] = 0x200B;
            }
        }

        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = start + 1;
            while (end < text.size() && choices_[end] == choices_[start] && rtl[end] == rtl[start] &&
                   end - start < kMaxSegment)
                ++end;
            // A long stretch is shaped in pieces cut after a space, so a
            // huge paragraph never needs a huge shaping buffer.
            if (end - start >= kMaxSegment && end < text.size()) {
                std::size_t cut = end;
                while (cut > start + kMaxSegment / 2 && text[cut - 1] != U' ') --cut;
                if (text[cut - 1] == U' ') end = cut;
            }
            segment(start, end, Choice::unpack(choices_[start]), props, props_index, size, shift, base, single, ins,
                    del, rtl[start] != 0);
            start = end;
        }
    }

    // The face that stands in for a missing complex-script family: the
    // fallback face of the first complex-script character of `text`, else
    // of the nearest ones in the paragraph around offset `base`. None when
    // `face` has that character itself or there is no such character. A
    // character no face has (a rare Quranic sign) says nothing about the
    // script and is passed over, so it is drawn as a box of the face its
    // neighbours use, not of an unrelated last-resort face.
    std::optional<fonts::FaceChoice> script_face(std::u32string_view text, std::size_t base, std::size_t face,
                                                 const st::CharProps& props) {
        // Characters no face has are few; a hostile paragraph of them
        // costs a bounded number of lookups.
        constexpr int kMaxMissing = 16;
        int missing = 0;
        std::optional<fonts::FaceChoice> found;
        // True when `ch` decides the face.
        auto decides = [&](char32_t ch) {
            if (script_kind(ch) != ScriptKind::Complex) return false;
            if (store_.face(face)->glyph(ch)) return true;
            if ((found = fonts::fallback_for(store_, ch, props.bold, props.italic))) return true;
            return ++missing >= kMaxMissing;
        };
        for (char32_t ch : text)
            if (decides(ch)) return found;
        if (base == std::string::npos) return std::nullopt;
        constexpr std::size_t kReach = 64;
        for (std::size_t d = 1; d <= kReach; ++d) {
            if (base >= d && base - d < context_.size() && decides(context_[base - d])) return found;
            const std::size_t after = base + text.size() - 1 + d;
            if (after < context_.size() && decides(context_[after])) return found;
        }
        return std::nullopt;
    }

    // One shaping buffer per thread, kept between paragraphs: creating and
    // growing a buffer for every paragraph costs more than shaping it.
    static hb_buffer_t* shared_buffer() {
        struct Holder {
            hb_buffer_t* buffer = hb_buffer_create();
            ~Holder() { hb_buffer_destroy(buffer); }
        };
        static thread_local Holder holder;
        return holder.buffer;
    }

    void segment(std::size_t start, std::size_t end, const Choice& choice, const st::CharProps& props,
                 std::uint32_t props_index, float size, float shift, std::size_t base, bool single, bool ins,
                 bool del, bool rtl) {
        ShapedRun run;
        run.glyph_begin = out_.glyphs.size();
        run.face = choice.face;
        run.synthetic_bold = choice.sb;
        run.synthetic_italic = choice.si;
        run.size = size;
        run.shift = shift;
        run.props = props_index;
        run.first = single ? base : base + start;
        run.last = single ? base : base + end - 1;
        run.inserted = ins;
        run.deleted = del;
        run.mark = single;
        const float hscale = props.scale > 0 && props.scale != 100 ? props.scale / 100.0f : 1.0f;
        auto offset_of = [&](std::size_t i) { return static_cast<std::uint32_t>(single ? base : base + i); };

        const fonts::Face* face = choice.face ? store_.face(*choice.face) : nullptr;
        if (!face || face->symbol()) {
            // No face at all: a rough width keeps lines breaking. Symbol
            // faces are not shaped: one glyph per character.
            for (std::size_t i = start; i < end; ++i) {
                ShapedGlyph g;
                g.offset = offset_of(i);
                if (face) {
                    const auto id = face->glyph(mapped_[i]);
                    g.glyph = id.value_or(0);
                    g.advance = snap_advance(face->advance(g.glyph) * size * hscale);
                } else {
                    g.advance = size * 0.5f * hscale;
                }
                if (mapped_[i] == 0x200B) g.advance = 0;
                out_.glyphs.push_back(g);
            }
            run.glyph_end = out_.glyphs.size();
            out_.runs.push_back(run);
            return;
        }

        // The characters around the stretch, also across runs, go in as
        // context so that letters joined across a change of formatting keep
        // their joining forms.
        const std::size_t at = base + start, at_end = base + end;
        auto char_at = [&](std::size_t p) -> char32_t {
            if (p >= base && p - base < mapped_.size()) return mapped_[p - base];
            return p < context_.size() ? context_[p] : U' ';
        };
        with_context_.clear();
        std::size_t pre = start;
        if (single) {
            // A mark's text has no place among the paragraph's offsets.
            with_context_ = mapped_;
        } else {
            for (std::size_t p = at - std::min(at, kContext); p < at; ++p) with_context_.push_back(char_at(p));
            pre = with_context_.size();
            with_context_.append(mapped_, start, end - start);
            const std::size_t limit = std::max(context_.size(), base + mapped_.size());
            for (std::size_t p = at_end; p < std::min(at_end + kContext, limit); ++p) with_context_.push_back(char_at(p));
        }
        hb_buffer_clear_contents(buffer_);
        hb_buffer_add_utf32(buffer_, reinterpret_cast<const std::uint32_t*>(with_context_.data()),
                            static_cast<int>(with_context_.size()), static_cast<unsigned>(pre),
                            static_cast<int>(end - start));
        // The direction comes from the paragraph's bidirectional levels; the
        // script is guessed from the text.
        hb_buffer_set_direction(buffer_, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer_);
        run.rtl = rtl;
        const bool kern = props.kerning_threshold && size >= *props.kerning_threshold;
        // Right-to-left scripts keep the font's ligatures and contextual
        // forms: lam-alef with a hamza is as required as lam-alef, whichever
        // feature a font files it under.
        const bool liga = rtl || ligatures_on(props.ligatures);
        const bool calt = rtl || contextual_on(props.ligatures);
        const std::array<hb_feature_t, 4> features = {{
            {HB_TAG('k', 'e', 'r', 'n'), kern ? 1u : 0u, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('l', 'i', 'g', 'a'), liga ? 1u : 0u, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('c', 'l', 'i', 'g'), liga ? 1u : 0u, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('c', 'a', 'l', 't'), calt ? 1u : 0u, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        }};
        hb_shape(face->hb_font(), buffer_, features.data(), static_cast<unsigned>(features.size()));
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, &count);
        const float unit = size / static_cast<float>(face->units_per_em());
        for (unsigned i = 0; i < count; ++i) {
            ShapedGlyph g;
            g.glyph = info[i].codepoint;
            const std::size_t cluster = std::min<std::size_t>(info[i].cluster - pre + start, end - 1);
            g.offset = offset_of(cluster);
            g.advance = mapped_[cluster] == 0x200B
                            ? 0.0f
                            : snap_advance(static_cast<float>(pos[i].x_advance) * unit * hscale);
            g.dx = static_cast<float>(pos[i].x_offset) * unit * hscale;
            out_.glyphs.push_back(g);
        }
        run.glyph_end = out_.glyphs.size();
        out_.runs.push_back(run);
    }

    fonts::FontStore& store_;
    Shaped& out_;
    hb_buffer_t* buffer_;
    std::u32string mapped_;
    std::vector<std::uint32_t> choices_;
    std::u32string_view context_;
    std::u32string with_context_;
};

}  // namespace

float snap_advance(float points) {
    constexpr float kSteps = 120.0f;  // per point: 8640 dpi
    return std::round(points * kSteps) / kSteps;
}

char32_t symbol_equivalent(char32_t ch) {
    switch (ch) {
        case 0xF06F: return U'o';
        case 0xF071: return 0x2751;
        case 0xF076: return 0x2756;
        case 0xF0A7: return 0x25AA;
        case 0xF0A8: return 0x25FB;
        case 0xF0B0: return 0x00B0;
        case 0xF0B7: return 0x2022;
        case 0xF0D8: return 0x27A2;
        case 0xF0E0: return 0x2192;
        case 0xF0FC: return 0x2713;
        case 0x00B7: return 0x2022;
        default: break;
    }
    if (ch >= 0xF020 && ch <= 0xF0FF) return ch - 0xF000;
    return ch;
}

void run_size(const st::CharProps& props, float& size, float& shift) {
    size = props.size > 0 ? props.size : 0;
    shift = 0;
    if (props.vert_align == st::CharProps::VertAlign::Superscript) {
        shift = size * 0.33f;
        size *= 0.65f;
    } else if (props.vert_align == st::CharProps::VertAlign::Subscript) {
        shift = size * -0.08f;
        size *= 0.65f;
    }
    shift += props.vertical_position;
}

void shape(fonts::FontStore& store, const Pieces& pieces, Shaped& out, bool rtl_paragraph) {
    // Script and direction are decided over the whole paragraph: a space
    // or a digit takes them from the text around it, across runs.
    const std::u32string& chars = pieces.chars;
    const std::size_t n = chars.size();
    Flags forced(n, 0), base(n, rtl_paragraph ? 1 : 0), complex;
    Flags& levels = out.levels;
    for (const Piece& p : pieces.pieces) {
        if (p.kind != PieceKind::Text && p.kind != PieceKind::Mark) continue;
        const st::CharProps& cp = pieces.props[p.props];
        const std::size_t end = std::min(p.offset + p.count, n);
        for (std::size_t o = p.offset; o < end; ++o) {
            if (cp.rtl || cp.complex_script) forced[o] = 1;
            if (cp.rtl) base[o] = 1;
        }
    }
    complex_flags(chars, forced, complex);
    bidi_levels(chars, base, rtl_paragraph, levels);
    Flags rtl(n, 0);
    for (std::size_t o = 0; o < n; ++o) rtl[o] = levels[o] & 1;

    Shaper shaper(store, out, chars);
    Flags mark_complex, mark_rtl;
    for (const Piece& p : pieces.pieces) {
        if (p.kind != PieceKind::Text && p.kind != PieceKind::Mark) continue;
        if (p.offset >= n || p.text.empty()) continue;
        const std::uint8_t* cx = complex.data() + p.offset;
        const std::uint8_t* dir = rtl.data() + p.offset;
        if (p.kind == PieceKind::Mark || p.offset + p.text.size() > n) {
            // A mark's text is not the paragraph's: every character of it
            // takes what its one offset has.
            mark_complex.assign(p.text.size(), complex[p.offset]);
            mark_rtl.assign(p.text.size(), 0);
            cx = mark_complex.data(), dir = mark_rtl.data();
        }
        shaper.run(p.text, pieces.props[p.props], p.props, p.font, p.offset, p.kind == PieceKind::Mark, p.inserted,
                   p.deleted, cx, dir);
    }
}

void shape_text(fonts::FontStore& store, std::u32string_view text, const st::CharProps& props,
                std::uint32_t props_index, std::size_t offset, Shaped& out) {
    Flags forced(text.size(), props.rtl || props.complex_script ? 1 : 0);
    Flags base(text.size(), props.rtl ? 1 : 0), complex, rtl;
    complex_flags(text, forced, complex);
    bidi_levels(text, base, props.rtl, rtl);
    for (std::uint8_t& level : rtl) level &= 1;
    Shaper shaper(store, out);
    shaper.run(text, props, props_index, std::nullopt, offset, true, false, false, complex.data(), rtl.data());
}

}  // namespace engine::layout
