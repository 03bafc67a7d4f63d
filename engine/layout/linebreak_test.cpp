/*
 * Checks break_opportunities and allow_breaks_around against readable sample texts, against the
 * edge cases of empty text, invalid code points and the untailored algorithm, and against the
 * Unicode conformance file when it is installed. The helpers utf8 and marked turn a break vector
 * into a UTF-8 string, with "|" for an allowed break and "!" for a mandatory one, so a failing
 * expectation prints as readable text. Most cases use the default Layout tailoring. The untailored
 * cases show exactly where the two tailorings differ.
 */
#include "engine/layout/linebreak.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace engine::layout {
namespace {

// Encodes each value by its size into one to four bytes: the lead byte carries the high bits and
// each continuation byte six more bits. For example, U+00E9 gives 0xC3 then 0xA9.
std::string utf8(std::u32string_view text) {
  std::string s;
  for (char32_t c : text) {
    if (c < 0x80) {
      s += char(c);
    } else if (c < 0x800) {
      s += char(0xC0 | (c >> 6));
      s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += char(0xE0 | (c >> 12));
      s += char(0x80 | ((c >> 6) & 0x3F));
      s += char(0x80 | (c & 0x3F));
    } else {
      s += char(0xF0 | (c >> 18));
      s += char(0x80 | ((c >> 12) & 0x3F));
      s += char(0x80 | ((c >> 6) & 0x3F));
      s += char(0x80 | (c & 0x3F));
    }
  }
  return s;
}

// The text with "|" where a break is allowed and "!" where one is mandatory,
// leaving out the end of the text.
std::string marked(std::u32string_view text, const std::vector<BreakKind>& breaks) {
  // Only entries 0 to size-1 are read, so the final Mandatory entry never shows. Entry 0 is always
  // Prohibited, so no mark appears before the first character.
  std::u32string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (breaks[i] == BreakKind::Allowed) out += U'|';
    if (breaks[i] == BreakKind::Mandatory) out += U'!';
    out += text[i];
  }
  return utf8(out);
}

// One readable case: `what` names it in failure messages, and `expected` uses the notation of
// marked().
struct Case {
  const char* what;
  std::u32string_view text;
  const char* expected;
};

// Each expectation shows every allowed break; spaces stay before the mark because the break falls
// before the next word.
TEST(LineBreak, ReadableCases) {
  const Case cases[] = {
      {"spaces", U"Hello  big world", "Hello  |big |world"},
      {"hyphen", U"well-known fact", "well-|known |fact"},
      {"no break before closing punctuation", U"Yes! (Really.)", "Yes! |(Really.)"},
      {"number with prefix and brackets", U"pay $(12.35) now", "pay |$(12.35) |now"},
      {"number with postfix", U"up 12.5% today", "up |12.5% |today"},
      {"ideographs break anywhere", U"日本語です", "日|本|語|で|す"},
      {"small kana and full stop stay attached", U"ちょっと。次", "ちょっ|と。|次"},
      {"hard line break", U"one\ntwo", "one\n!two"},
      {"CR LF is one break", U"a\r\nb", "a\r\n!b"},
      {"non-breaking space", U"10\u00A0kg long", "10\u00A0kg |long"},
      {"zero width space", U"ab\u200Bcd", "ab\u200B|cd"},
      {"ZWJ emoji sequence", U"\U0001F469\u200D\U0001F4BB ok", "\U0001F469\u200D\U0001F4BB |ok"},
      {"family emoji", U"\U0001F468\u200D\U0001F469\u200D\U0001F467!", "\U0001F468\u200D\U0001F469\u200D\U0001F467!"},
      {"emoji modifier", U"\U0001F44D\U0001F3FD\U0001F44D", "\U0001F44D\U0001F3FD|\U0001F44D"},
      {"flags pair up", U"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7|\U0001F1E9\U0001F1EA"},
      {"combining mark joins its letter", U"e\u0301 x", "e\u0301 |x"},
      {"object counts as a letter", U"a\uFFFCb c", "a\uFFFCb |c"},
      {"minus sign stays with its number", U"is -5 now", "is |-5 |now"},
      {"range of numbers breaks after the hyphen", U"in 2008-2009 and", "in |2008-|2009 |and"},
      {"Arabic words", U"في الفترة 2008-2009", "في |الفترة |2008-|2009"},
      {"a slash joins words", U"and/or then", "and/or |then"},
      {"a slash joins Arabic words", U"الأغذية/النقد للفقراء", "الأغذية/النقد |للفقراء"},
      {"a slash joins numbers", U"2005/2006 x", "2005/2006 |x"},
  };
  // break_opportunities here uses the default Layout tailoring, so U+FFFC and slashes follow the
  // paragraph rules.
  for (const Case& c : cases)
    EXPECT_EQ(marked(c.text, break_opportunities(c.text)), c.expected) << c.what;
}

// Empty text still gets one entry (LB2, no LB3). Two characters get three entries, with Prohibited
// at the start and Mandatory at the end.
TEST(LineBreak, EndsAndEmptyText) {
  EXPECT_EQ(break_opportunities(U""), std::vector<BreakKind>{BreakKind::Prohibited});
  std::vector<BreakKind> b = break_opportunities(U"ab");
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b.front(), BreakKind::Prohibited);
  EXPECT_EQ(b.back(), BreakKind::Mandatory);
}

// The first four values take no break between them, as between letters (LB28). The only break in
// the text comes after the space (LB18).
TEST(LineBreak, ValuesThatAreNotCodePointsBreakLikeLetters) {
  using K = BreakKind;
  const std::u32string text = {U'a', char32_t(0x110000), char32_t(0xD800), char32_t(0xFFFFFFFF), U' ', U'b'};
  EXPECT_EQ(break_opportunities(text),
            (std::vector<K>{K::Prohibited, K::Prohibited, K::Prohibited, K::Prohibited,
                            K::Prohibited, K::Allowed, K::Mandatory}));
}

// Without the Layout tailoring, U+FFFC is a contingent break, and LB20 allows a break on both of
// its sides.
TEST(LineBreak, ObjectReplacementUntailoredIsContingentBreak) {
  std::u32string_view text = U"a\uFFFCb";
  EXPECT_EQ(marked(text, break_opportunities(text, LineBreakTailoring::None)), "a|\uFFFC|b");
}

// Untailored, a slash before a plain letter falls through to LB31, so a break follows it.
TEST(LineBreak, SlashUntailoredBreaksBeforeALetter) {
  std::u32string_view text = U"and/or";
  EXPECT_EQ(marked(text, break_opportunities(text, LineBreakTailoring::None)), "and/|or");
}

TEST(LineBreak, BreaksAroundObjects) {
  // Objects at offsets 1 and 5, glued by no-break spaces and a line feed.
  std::u32string_view text = U"x\uFFFC\u00A0y\u00A0\uFFFC\nz";
  // Before any object handling, the no-break spaces and the letter rules glue everything, and only
  // the line feed forces a break.
  std::vector<BreakKind> b = break_opportunities(text);
  EXPECT_EQ(marked(text, b), "x\uFFFC\u00A0y\u00A0\uFFFC\n!z");
  // Offset 1 opens breaks before the object (entry 1) and before the no-break space after it
  // (entry 2).
  allow_breaks_around(text, b, 1);
  // Entry 5 opens. Entry 6 stays shut because text[6] is a line feed.
  allow_breaks_around(text, b, 5);  // not before the line feed: no empty line
  // Entry 6 is skipped for the line feed, and entry 7 is already Mandatory. Only Prohibited
  // entries are ever upgraded.
  allow_breaks_around(text, b, 6);  // after the line feed it stays mandatory
  // Entry 0 is skipped, and entry 1 is already Allowed from offset 1.
  allow_breaks_around(text, b, 0);  // the start of the text stays unbreakable
  allow_breaks_around(text, b, 99);
  EXPECT_EQ(marked(text, b), "x|\uFFFC|\u00A0y\u00A0|\uFFFC\n!z");
  EXPECT_EQ(b.back(), BreakKind::Mandatory);
}

// Every case of the Unicode conformance test; each line reads like
// "× 0023 × 0020 ÷ 0023 ÷" with × for no break and ÷ for a break.
TEST(LineBreak, UnicodeConformance) {
  // The path is fixed, so the test only runs where the Debian unicode-data package put the file.
  std::ifstream in("/usr/share/unicode/auxiliary/LineBreakTest.txt");
  if (!in) GTEST_SKIP() << "LineBreakTest.txt is not installed (Debian package unicode-data)";

  std::string line;
  std::size_t cases = 0, failures = 0;
  std::vector<BreakKind> got;
  while (std::getline(in, line)) {
    // Everything after "#" is a comment in the file, including the readable names of the
    // characters.
    line = line.substr(0, line.find('#'));
    std::istringstream tokens(line);
    std::u32string text;
    std::vector<bool> expected;
    std::string token;
    while (tokens >> token) {
      // A multiplication sign means no break and a division sign means a break. They alternate
      // with hex code points, starting and ending with a sign.
      if (token == "\u00D7") {
        expected.push_back(false);
      } else if (token == "\u00F7") {
        expected.push_back(true);
      } else {
        text += char32_t(std::stoul(token, nullptr, 16));
      }
    }
    // Blank lines and comment-only lines give no code points and are not cases.
    if (text.empty()) continue;
    // A well-formed case has one sign before each code point plus one at the end.
    ASSERT_EQ(expected.size(), text.size() + 1) << line;
    ++cases;
    // The untailored algorithm is used, since the file tests the rules as published. `got` is
    // reused across cases.
    break_opportunities(text, got, LineBreakTailoring::None);
    bool ok = true;
    for (std::size_t i = 0; i < expected.size(); ++i)
      ok = ok && (got[i] != BreakKind::Prohibited) == expected[i];
    // Only the first 20 failing cases are printed, which keeps the output bounded while the count
    // stays exact.
    if (!ok && ++failures <= 20) ADD_FAILURE() << "case: " << line << "\n got: " << marked(text, got);
  }
  EXPECT_EQ(failures, 0u) << "of " << cases << " cases";
  // An opened but empty or unreadable file would otherwise pass with zero failures.
  EXPECT_GT(cases, 7000u);  // the file was read, not just opened
  RecordProperty("cases", std::to_string(cases));
  std::printf("LineBreakTest.txt: %zu cases, %zu failures\n", cases, failures);
}

}  // namespace
}  // namespace engine::layout
