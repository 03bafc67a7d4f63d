/*
 * Checks fnv1a_64 with hex64 against fixed vectors, percent_decode on escaped and broken input,
 * and is_valid_utf8 on well-formed and malformed bytes.
 */
#include "host/core/text.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(Fnv1a, MatchesPublishedVectors) {
  struct Case {
    const char* text;
    const char* folder;
  } cases[] = {
      {"", "cbf29ce484222325"},
      {"a", "af63dc4c8601ec8c"},
      {"foobar", "85944171f73967e8"},
  };
  // The second field, folder, holds the expected hex64 text; the empty string gives the starting
  // hash, since no byte changes it.
  for (const auto& c : cases) EXPECT_EQ(hex64(fnv1a_64(c.text)), c.folder) << c.text;
}

TEST(PercentDecode, DecodesWhatEncodeUriComponentWrites) {
  EXPECT_EQ(percent_decode("%2Fhome%2Fa%20b%2F%C3%A9.docx"), "/home/a b/\xC3\xA9.docx");
  EXPECT_EQ(percent_decode("plain"), "plain");
  // A lone "%" or one hex digit after it leaves the escape incomplete, and "%zz" has no hex
  // digits.
  EXPECT_EQ(percent_decode("%"), std::nullopt);
  EXPECT_EQ(percent_decode("%4"), std::nullopt);
  EXPECT_EQ(percent_decode("%zz"), std::nullopt);
}

TEST(Utf8, RejectsMalformedSequences) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"abc", true},
      {"\xE2\x80\xAE", true},       // U+202E
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xC0\xA2", false},          // overlong quote
      {"\xE0\x80\xA2", false},      // overlong quote
      {"\xED\xA0\x80", false},      // surrogate
      {"\xE2\x80", false},          // cut short
      {"\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace host
