#include "vaxo_sheets/xlsx/escape.h"

#include <gtest/gtest.h>

namespace vaxo_sheets::xlsx {
namespace {

struct EscapeCase {
    const char* text;     // as the model holds it
    const char* encoded;  // as written into the file
};

// Each text must be written as shown and read back unchanged.
const EscapeCase kCases[] = {
    {"plain", "plain"},
    {"", ""},
    {"tab\tand\nline", "tab\tand\nline"},
    {"bell\x07", "bell_x0007_"},
    {"cr\r", "cr_x000D_"},
    // A literal escape in the text must not turn into "A" on the way back.
    {"_x0041_", "_x005F_x0041_"},
    {"a_x00e9_b", "a_x005F_x00e9_b"},
    {"_x005F_", "_x005F_x005F_"},
    // Underscores that start nothing escape-shaped stay as they are.
    {"snake_case_x", "snake_case_x"},
    {"_x12_", "_x12_"},
    {"_xZZZZ_", "_xZZZZ_"},
};

TEST(Escapes, WriteAndReadBack) {
    for (const EscapeCase& c : kCases) {
        EXPECT_EQ(encode_escapes(c.text), c.encoded) << c.text;
        EXPECT_EQ(decode_escapes(c.encoded), c.text) << c.encoded;
        EXPECT_EQ(needs_escapes(c.text), std::string(c.text) != c.encoded) << c.text;
    }
}

TEST(Escapes, DecodesCodesAsUtf8) {
    EXPECT_EQ(decode_escapes("_x0041__x00E9__x20AC_"), "A\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(decode_escapes("_xd800_"), "\xEF\xBF\xBD");  // a lone surrogate
    EXPECT_EQ(decode_escapes("_x004"), "_x004");            // cut short
}

}  // namespace
}  // namespace vaxo_sheets::xlsx
