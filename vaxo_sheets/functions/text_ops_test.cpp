/*
 * Checks the text functions against fixed inputs. The first test runs a table of cases: each call
 * is wrapped in a lambda, and its result is compared with an expected text, number or error kind.
 * The second test checks case changes, trimming and cleaning directly. The third checks the
 * wildcard matcher against pairs of pattern and text. Positions and lengths in the cases count
 * characters, so multibyte text such as accented letters is cut only between whole characters.
 */
#include "vaxo_sheets/functions/text_ops.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "vaxo_sheets/functions/testing/expect_value.h"

namespace vaxo_sheets::funcs {
namespace {

using testing::Want;

// One table row holds a label printed on failure, the call to make and the result it must give.
struct Case {
    const char* what;
    // The call is held as a lambda so that each one runs inside the loop, one at a time, and its
    // result goes straight to the comparison.
    std::function<Value()> run;
    Want want;
};

// Covers slicing, finding, wildcard search, substitution, repetition, delimiters, character codes,
// number parsing and fixed formatting, with their edges. A start or instance of 0 is an error,
// while a start past the end gives empty text. A result that would grow too long is refused, as
// with 20000 repeats of two characters or 30000 replacements of 100 characters. Repeating empty
// text any number of times stays empty.
TEST(TextOps, FunctionsCountCharactersNotBytes) {
    const std::vector<Case> cases = {
        {"left of accented text", [] { return text_left("Élan", 2); }, std::string("Él")},
        {"left negative", [] { return text_left("abc", -1); }, ErrKind::Value},
        {"right beyond length", [] { return text_right("abc", 10); }, std::string("abc")},
        {"mid", [] { return text_mid("naïve text", 3, 3); }, std::string("ïve")},
        {"mid past the end", [] { return text_mid("abc", 5, 2); }, std::string("")},
        {"mid start 0", [] { return text_mid("abc", 0, 2); }, ErrKind::Value},
        {"find is case-sensitive", [] { return text_find("B", "abcB", 1); }, 4.0},
        {"find not found", [] { return text_find("z", "abc", 1); }, ErrKind::Value},
        {"find empty needle", [] { return text_find("", "abc", 2); }, 2.0},
        {"find start past end", [] { return text_find("a", "abc", 5); }, ErrKind::Value},
        {"search ignores case", [] { return text_search("B", "abcB", 1); }, 2.0},
        {"search with wildcard", [] { return text_search("c?b", "abcxb", 1); }, 3.0},
        {"search with escaped star", [] { return text_search("~*", "a*b", 1); }, 2.0},
        {"substitute all", [] { return text_substitute("a-b-c", "-", "+", std::nullopt); }, std::string("a+b+c")},
        {"substitute second", [] { return text_substitute("a-b-c", "-", "+", 2.0); }, std::string("a-b+c")},
        {"substitute instance 0", [] { return text_substitute("a-b", "-", "+", 0.0); }, ErrKind::Value},
        {"replace", [] { return text_replace("abcdef", 2, 3, "X"); }, std::string("aXef")},
        {"replace past end appends", [] { return text_replace("abc", 9, 1, "X"); }, std::string("abcX")},
        {"rept", [] { return text_rept("ab", 3); }, std::string("ababab")},
        {"rept too long", [] { return text_rept("ab", 20000); }, ErrKind::Value},
        {"rept of nothing, endlessly", [] { return text_rept("", 1e300); }, std::string("")},
        {"substitute that would explode",
         [] { return text_substitute(std::string(30000, 'a'), "a", std::string(100, 'b'), std::nullopt); },
         ErrKind::Value},
        {"textbefore", [] { return text_before("a-b-c", "-", 1); }, std::string("a")},
        {"textbefore from the end", [] { return text_before("a-b-c", "-", -1); }, std::string("a-b")},
        {"textbefore missing", [] { return text_before("abc", "-", 1); }, ErrKind::NA},
        {"textbefore instance 0", [] { return text_before("a-b", "-", 0); }, ErrKind::Value},
        {"textafter", [] { return text_after("a-b-c", "-", 2); }, std::string("c")},
        {"textafter empty delimiter", [] { return text_after("abc", "", 1); }, std::string("abc")},
        {"char 65", [] { return text_char(65); }, std::string("A")},
        {"char 128 is the euro sign", [] { return text_char(128); }, std::string("€")},
        {"char 0", [] { return text_char(0); }, ErrKind::Value},
        {"code of euro", [] { return text_code("€"); }, 128.0},
        {"code of empty", [] { return text_code(""); }, ErrKind::Value},
        {"code outside the code page", [] { return text_code("Ж"); }, 63.0},
        {"unichar", [] { return text_unichar(0x416); }, std::string("Ж")},
        {"unichar surrogate", [] { return text_unichar(0xD800); }, ErrKind::Value},
        {"unicode", [] { return text_unicode("€"); }, 8364.0},
        {"numbervalue european", [] { return text_numbervalue("1.234,5", ",", "."); }, 1234.5},
        {"numbervalue percent", [] { return text_numbervalue("50%", ".", ","); }, 0.5},
        {"numbervalue empty", [] { return text_numbervalue("", ".", ","); }, 0.0},
        {"numbervalue junk", [] { return text_numbervalue("12a", ".", ","); }, ErrKind::Value},
        {"fixed", [] { return text_fixed(1234.567, 1, false); }, std::string("1,234.6")},
        {"fixed no commas", [] { return text_fixed(-1234.567, 2, true); }, std::string("-1234.57")},
        {"fixed negative decimals", [] { return text_fixed(1234.567, -2, false); }, std::string("1,200")},
        {"fixed half up", [] { return text_fixed(2.675, 2, false); }, std::string("2.68")},
    };
    // EXPECT rather than ASSERT lets every case run even after one fails, and the label names the
    // case that failed.
    for (const Case& c : cases) EXPECT_TRUE(testing::same(c.run(), c.want)) << c.what;
}

// Case changes reach accented letters. Proper case starts a new word after a space, a digit or an
// apostrophe ("2Nd", "O'Neil"). Trim also squeezes inner runs of spaces to one, and clean drops
// control characters, tab and newline included.
TEST(TextOps, CaseTrimAndClean) {
    EXPECT_EQ(text_upper("abc é"), "ABC É");
    EXPECT_EQ(text_lower("ÀBC"), "àbc");
    EXPECT_EQ(text_proper("hello wORLD 2nd o'neil"), "Hello World 2Nd O'Neil");
    EXPECT_EQ(text_trim("  a   b  "), "a b");
    EXPECT_EQ(text_clean("a\x01\tb\n"), "ab");
}

// A match must cover the whole text and ignores case, even for accented letters. "~" makes the
// next "*" or "?" literal, "*" may match nothing, and "?" needs exactly one character.
TEST(TextOps, WildcardPatterns) {
    struct W {
        const char* pattern;
        const char* text;
        bool match;
    };
    const std::vector<W> cases = {
        {"b*", "Banana", true},   {"b*", "ab", false},     {"?ob", "bob", true},
        {"*a*a*", "banana", true}, {"a~*", "a*", true},     {"a~*", "ab", false},
        {"~?", "?", true},        {"*", "", true},          {"?", "", false},
        {"É*", "éclair", true},   {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false},
    };
    // Both pattern and text go into the failure message, since several rows share a pattern.
    for (const W& w : cases) EXPECT_EQ(wildcard_match(w.pattern, w.text), w.match) << w.pattern << " / " << w.text;
}

}  // namespace
}  // namespace vaxo_sheets::funcs
