/*
 * Table test of apply_save_extension, each case giving the chosen path, known extensions, fallback
 * and expected result.
 */
#include "host/core/save_name.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// A trailing dot or the name ".." has no extension, so the fallback is appended after it:
// "/d/Report." becomes "/d/Report..docx" and "/d/.." becomes "/d/...docx".
TEST(SaveExtension, AppendsTheFallbackUnlessTheExtensionIsKnown) {
  const std::vector<std::string> docx_odt = {"docx", "odt"};
  struct Case {
    std::string chosen;
    std::vector<std::string> known;
    std::string fallback;
    std::string expected;
  } cases[] = {
      {"/d/Report", docx_odt, "docx", "/d/Report.docx"},
      {"/d/Report.ODT", docx_odt, "docx", "/d/Report.ODT"},
      {"/d/Report.txt", docx_odt, "docx", "/d/Report.txt.docx"},
      {"/d/Report.", docx_odt, "docx", "/d/Report..docx"},
      {"/d.x/Report", docx_odt, "docx", "/d.x/Report.docx"},  // a dot in a folder is no extension
      {"/d/..", docx_odt, "docx", "/d/...docx"},
      {"/d/Report", docx_odt, "", "/d/Report"},               // no usable fallback
      {"/d/Report", docx_odt, "docx123456", "/d/Report"},     // longer than 8
      {"/d/Report", docx_odt, "d.cx", "/d/Report"},           // not letters and digits
      {"/d/Report", {}, "md", "/d/Report.md"},
  };
  // Streams the chosen path into the failure message so a failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(apply_save_extension(c.chosen, c.known, c.fallback), c.expected) << c.chosen;
}

}  // namespace
}  // namespace host
