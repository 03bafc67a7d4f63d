/*
 * Table tests for the link filter: allowed schemes in any case, other schemes and a leading space,
 * each refused character range, malformed UTF-8, and the length limit at its boundary.
 */
#include "host/core/links.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

// Overlong and invalid byte sequences fail the UTF-8 check before any decoding.
TEST(LinkFilter, AcceptsWebAndMailLinksOnly) {
  struct Case {
    std::string url;
    bool openable;
  } cases[] = {
      {"https://example.com/a?b=c", true},
      {"HTTP://EXAMPLE.COM", true},
      {"MailTo:someone@example.com", true},
      {"https://example.com/\xC3\xA9", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {" https://example.com", false},
      {"https://example.com/\xE2\x80\xAEtxt.exe", false},  // U+202E
      {"https://example.com/\xE2\x81\xA6", false},         // U+2066
      {"https://example.com/\xE2\x80\x8B", false},         // U+200B
      {"https://example.com/\xEF\xBB\xBF", false},         // U+FEFF
      {"https://example.com/\xC2\x85", false},             // U+0085
      {"https://example.com/\x7F", false},
      {"https://example.com/\"x", false},
      {"https://example.com/\nx", false},
      {"https://example.com/\xC0\xA2", false},             // overlong quote
      {"https://example.com/\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(link_is_openable(c.url), c.openable) << c.url;
}

// Exactly 2000 bytes passes and 2001 fails; the limit counts bytes, not characters.
TEST(LinkFilter, LimitsLengthTo2000Bytes) {
  std::string prefix = "https://example.com/";
  EXPECT_TRUE(link_is_openable(prefix + std::string(2000 - prefix.size(), 'a')));
  EXPECT_FALSE(link_is_openable(prefix + std::string(2001 - prefix.size(), 'a')));
}

}  // namespace
}  // namespace host
