#include "engine/layout/script.h"

#include <gtest/gtest.h>

#include <string>

namespace engine::layout {
namespace {

// Flags written as text: one digit per character.
std::string digits(const Flags& flags) {
    std::string out;
    for (std::uint8_t f : flags) out += static_cast<char>('0' + f);
    return out;
}

Flags flags_of(std::string_view text) {
    Flags out;
    for (char c : text) out.push_back(static_cast<std::uint8_t>(c - '0'));
    return out;
}

TEST(Script, KindsOfCharacters) {
    struct Case {
        char32_t ch;
        ScriptKind kind;
        BidiClass bidi;
    } cases[] = {
        {U'a', ScriptKind::Other, BidiClass::Ltr},         {0x00E9, ScriptKind::Other, BidiClass::Ltr},
        {0x0416, ScriptKind::Other, BidiClass::Ltr},       {0x4E2D, ScriptKind::Other, BidiClass::Ltr},
        {0x0627, ScriptKind::Complex, BidiClass::Rtl},     {0x05D0, ScriptKind::Complex, BidiClass::Rtl},
        {0xFEFB, ScriptKind::Complex, BidiClass::Rtl},     {0x0915, ScriptKind::Complex, BidiClass::Ltr},
        {0x0E01, ScriptKind::Complex, BidiClass::Ltr},     {U' ', ScriptKind::Neutral, BidiClass::Neutral},
        {U'.', ScriptKind::Neutral, BidiClass::Neutral},   {U'7', ScriptKind::Neutral, BidiClass::Number},
        {0x0663, ScriptKind::Complex, BidiClass::Number},  {0x06F5, ScriptKind::Complex, BidiClass::Number},
        {0x2013, ScriptKind::Neutral, BidiClass::Neutral}, {0xFFFC, ScriptKind::Neutral, BidiClass::Neutral},
        {0x0301, ScriptKind::Neutral, BidiClass::Neutral},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script_kind(c.ch), c.kind) << std::hex << static_cast<unsigned>(c.ch);
        EXPECT_EQ(bidi_class(c.ch), c.bidi) << std::hex << static_cast<unsigned>(c.ch);
    }
}

TEST(Script, NeutralsTakeTheScriptAroundThem) {
    struct Case {
        std::u32string text;
        std::string forced, complex;
    } cases[] = {
        {U"ab cd", "", "00000"},
        {U"سلام 12 ab", "", "1111111100"},  // spaces and digits follow the Arabic before them
        {U" 12 سلام", "", "11111111"},      // leading neutrals take the first script after them
        {U"ab سلام.", "", "00011111"},
        {U"ab cd", "00110", "00110"},       // a w:rtl or w:cs run asks for complex formatting
        {U"12 .", "", "0000"},
    };
    for (const Case& c : cases) {
        Flags out;
        complex_flags(c.text, flags_of(c.forced), out);
        EXPECT_EQ(digits(out), c.complex) << c.complex;
    }
}

TEST(Script, BidiLevels) {
    struct Case {
        std::u32string text;
        std::string base;
        bool rtl_paragraph;
        std::string levels;
    } cases[] = {
        {U"ab cd", "", false, "00000"},
        {U"ab سلام cd", "", false, "0001111000"},
        {U"ab سلام عم cd", "", false, "0001111111000"},  // the space between Arabic words is Arabic
        {U"سلام 12 ab", "", false, "1111122000"},        // digits after Arabic sit above it
        {U"ab 12", "", false, "00000"},                  // digits after Latin are Latin
        {U"سلام ab", "", true, "1111122"},
        {U"ab 12", "", true, "22222"},
        {U"12-34 سلام", "", true, "2222211111"},          // "12-34" stays one number
        {U"ab 25%", "", true, "222222"},
        // After Arabic letters digits are Arabic numbers: a minus sign or
        // a percent sign stands apart and reads right to left, a slash or
        // a point joins.
        {U"س 2005-2006", "", true, "11222212222"},
        {U"س 2005/2006 26.1", "", true, "1122222222212222"},
        {U"س 25%", "", true, "11221"},
        {U"\u05d0 2005-2006", "", true, "11222222222"},  // not after Hebrew letters
        {U"ab ", "", true, "221"},                       // a trailing space takes the paragraph's direction
        {U"ab .", "0011", false, "0011"},                // neutrals of a w:rtl run default to right to left
    };
    for (const Case& c : cases) {
        Flags out;
        bidi_levels(c.text, flags_of(c.base), c.rtl_paragraph, out);
        EXPECT_EQ(digits(out), c.levels) << c.levels;
    }
}

}  // namespace
}  // namespace engine::layout
