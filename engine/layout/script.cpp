#include "engine/layout/script.h"

namespace engine::layout {

namespace {

bool in(char32_t ch, char32_t lo, char32_t hi) { return ch >= lo && ch <= hi; }

// Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic and their
// presentation forms; the historic right-to-left scripts of plane 1.
bool rtl_script(char32_t ch) {
    return in(ch, 0x0590, 0x08FF) || in(ch, 0xFB1D, 0xFDFF) || in(ch, 0xFE70, 0xFEFE) ||
           in(ch, 0x10800, 0x10FFF) || in(ch, 0x1E800, 0x1EFFF);
}

// Letters of the Arabic script (Arabic, Syriac, Thaana and the Arabic
// presentation forms), after which digits are Arabic numbers.
bool arabic_letter(char32_t ch) {
    return in(ch, 0x0600, 0x07BF) || in(ch, 0x0860, 0x08FF) || in(ch, 0xFB50, 0xFDFF) || in(ch, 0xFE70, 0xFEFE);
}

// Left-to-right scripts that need shaping and have their own fonts.
bool complex_ltr_script(char32_t ch) {
    return in(ch, 0x0900, 0x0FFF) ||   // Indic, Thai, Lao, Tibetan
           in(ch, 0x1000, 0x109F) ||   // Myanmar
           in(ch, 0x1780, 0x17FF) ||   // Khmer
           in(ch, 0x19E0, 0x19FF) ||   // Khmer symbols
           in(ch, 0x1CD0, 0x1CFF) ||   // Vedic extensions
           in(ch, 0xA8E0, 0xA8FF) ||   // Devanagari extended
           in(ch, 0xAA60, 0xAA7F);     // Myanmar extended
}

// Characters that belong to no script: ASCII other than letters, Latin-1
// punctuation and symbols, combining and modifier marks, general
// punctuation up to the miscellaneous symbols, variation selectors and
// small forms, specials (the object character), and plane 1 symbols.
bool neutral(char32_t ch) {
    if (ch < 0x80) return !in(ch, 'A', 'Z') && !in(ch, 'a', 'z');
    if (ch < 0xC0) return ch != 0xAA && ch != 0xB5 && ch != 0xBA;
    if (ch == 0xD7 || ch == 0xF7) return true;
    return in(ch, 0x02B0, 0x036F) || in(ch, 0x2000, 0x2BFF) || in(ch, 0x2E00, 0x2E7F) ||
           in(ch, 0xFE00, 0xFE0F) || in(ch, 0xFE10, 0xFE6F) || in(ch, 0xFFF0, 0xFFFF) ||
           in(ch, 0x1F000, 0x1FFFF);
}

}  // namespace

ScriptKind script_kind(char32_t ch) {
    if (rtl_script(ch) || complex_ltr_script(ch)) return ScriptKind::Complex;
    if (neutral(ch)) return ScriptKind::Neutral;
    return ScriptKind::Other;
}

bool combining_mark(char32_t ch) {
    return in(ch, 0x0300, 0x036F) || in(ch, 0x0483, 0x0489) || in(ch, 0x0591, 0x05BD) || ch == 0x05BF ||
           in(ch, 0x05C1, 0x05C2) || in(ch, 0x05C4, 0x05C5) || ch == 0x05C7 || in(ch, 0x0610, 0x061A) ||
           in(ch, 0x064B, 0x065F) || ch == 0x0670 || in(ch, 0x06D6, 0x06DC) || in(ch, 0x06DF, 0x06E4) ||
           in(ch, 0x06E7, 0x06E8) || in(ch, 0x06EA, 0x06ED) || ch == 0x0711 || in(ch, 0x0730, 0x074A) ||
           in(ch, 0x07A6, 0x07B0) || in(ch, 0x07EB, 0x07F3) || in(ch, 0x08D3, 0x08E1) || in(ch, 0x08E3, 0x08FF) ||
           in(ch, 0x1AB0, 0x1AFF) || in(ch, 0x1DC0, 0x1DFF) || in(ch, 0x20D0, 0x20FF) || in(ch, 0xFE20, 0xFE2F);
}

BidiClass bidi_class(char32_t ch) {
    if (in(ch, '0', '9') || in(ch, 0x0660, 0x0669) || in(ch, 0x06F0, 0x06F9)) return BidiClass::Number;
    if (rtl_script(ch)) return BidiClass::Rtl;
    if (neutral(ch)) return BidiClass::Neutral;
    return BidiClass::Ltr;
}

void complex_flags(std::u32string_view text, const Flags& forced, Flags& out) {
    const std::size_t n = text.size();
    out.assign(n, 0);
    // Neutral characters before the first script take that script.
    bool current = false;
    for (std::size_t i = 0; i < n; ++i) {
        const ScriptKind kind = script_kind(text[i]);
        if (kind != ScriptKind::Neutral) {
            current = kind == ScriptKind::Complex;
            break;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const ScriptKind kind = script_kind(text[i]);
        if (kind != ScriptKind::Neutral) current = kind == ScriptKind::Complex;
        out[i] = current || (i < forced.size() && forced[i]) ? 1 : 0;
    }
}

void bidi_levels(std::u32string_view text, const Flags& rtl_base, bool rtl_paragraph, Flags& out) {
    const std::size_t n = text.size();
    out.assign(n, 0);
    auto base = [&](std::size_t i) { return i < rtl_base.size() && rtl_base[i]; };
    // Level of text running right to left (odd) and left to right (even)
    // in this paragraph.
    const std::uint8_t rtl_level = 1, ltr_level = rtl_paragraph ? 2 : 0;
    // Strong direction per character (0 none, 1 ltr, 2 rtl). Digits after
    // left-to-right text count as left to right, other digits as right to
    // left for their neutral neighbours.
    std::vector<std::uint8_t> strong(n, 0);
    // Digits after Arabic letters, and Arabic-Indic digits, are Arabic
    // numbers (1), the others European ones (0).
    std::vector<std::uint8_t> arabic(n, 0);
    bool after_ltr = !rtl_paragraph;
    bool after_arabic = false;
    for (std::size_t i = 0; i < n; ++i) {
        switch (bidi_class(text[i])) {
            case BidiClass::Ltr:
                strong[i] = 1, after_ltr = true, after_arabic = false;
                out[i] = ltr_level;
                break;
            case BidiClass::Rtl:
                strong[i] = 2, after_ltr = false, after_arabic = arabic_letter(text[i]);
                out[i] = rtl_level;
                break;
            case BidiClass::Number:
                // Digits run left to right: one level above the text
                // around them unless they continue left-to-right text.
                strong[i] = after_ltr ? 1 : 2;
                out[i] = after_ltr ? ltr_level : 2;
                arabic[i] = after_arabic || in(text[i], 0x0660, 0x0669);
                break;
            case BidiClass::Neutral: break;
        }
    }
    // A separator between two digits of one kind, and a percent or
    // currency sign next to a European number, belong to the number:
    // "2005/2006", "26.1" and "25%" stay whole. In Arabic text a plus or
    // minus sign does not join two numbers, nor a percent sign one:
    // "2005-2006" reads as two numbers from right to left.
    auto digit = [&](std::size_t k) { return k < n && bidi_class(text[k]) == BidiClass::Number; };
    for (std::size_t k = 1; k + 1 < n; ++k) {
        const char32_t ch = text[k];
        const bool sign = ch == U'-' || ch == U'+';
        const bool common = ch == U',' || ch == U'.' || ch == U'/' || ch == U':' || ch == 0x066B || ch == 0x066C;
        if (strong[k] != 0 || !digit(k - 1) || !digit(k + 1) || arabic[k - 1] != arabic[k + 1]) continue;
        if (common || (sign && !arabic[k - 1])) strong[k] = strong[k - 1], out[k] = out[k - 1];
    }
    for (std::size_t k = 0; k < n; ++k) {
        const char32_t ch = text[k];
        const bool terminator = ch == U'%' || ch == 0x066A || ch == U'$' || ch == 0x20AC || ch == U'#';
        if (!terminator || strong[k] != 0) continue;
        if (k > 0 && digit(k - 1) && !arabic[k - 1]) strong[k] = strong[k - 1], out[k] = out[k - 1];
        else if (digit(k + 1) && !arabic[k + 1]) strong[k] = strong[k + 1], out[k] = out[k + 1];
    }
    std::size_t i = 0;
    std::uint8_t prev = 0;
    while (i < n) {
        if (strong[i] != 0) {
            prev = strong[i++];
            continue;
        }
        std::size_t j = i;
        while (j < n && strong[j] == 0) ++j;
        const std::uint8_t next = j < n ? strong[j] : 0;
        for (std::size_t k = i; k < j; ++k) {
            const std::uint8_t own = base(k) || rtl_paragraph ? 2 : 1;
            const std::uint8_t before = prev ? prev : own;
            const std::uint8_t after = next ? next : own;
            const std::uint8_t dir = before == after ? before : own;
            out[k] = dir == 2 ? rtl_level : ltr_level;
        }
        i = j;
    }
}

}  // namespace engine::layout
