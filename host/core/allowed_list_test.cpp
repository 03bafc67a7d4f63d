/*
 * Unit tests for AllowedList, each run against a fresh TempFolder used as the data folder. They
 * cover exact byte-for-byte path matching, the 300-entry limit with re-picked paths moved to the
 * newest end, two instances sharing files.json in one folder, and an empty start when files.json
 * holds anything but a JSON array of strings.
 */
#include "host/core/allowed_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/core/testing/temp_folder.h"

namespace host {
namespace {

using testing::TempFolder;

TEST(AllowedList, ComparesPathsExactly) {
  TempFolder dir;
  AllowedList list(dir.path());
  list.add("/home/u/Report.docx");
  struct Case {
    const char* path;
    bool allowed;
  } cases[] = {
      {"/home/u/Report.docx", true},
      {"/home/u/report.docx", false},  // another file on a case-sensitive system
      {"/home/u/x/../Report.docx", false},
      {"/home/u//Report.docx", false},
      {"/home/u/Report.docx/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(list.contains(c.path), c.allowed) << c.path;
}

TEST(AllowedList, KeepsThe300NewestAndMovesRepicksToTheEnd) {
  TempFolder dir;
  AllowedList list(dir.path());
  for (int i = 0; i < 300; ++i) list.add("/f/" + std::to_string(i));
  // The 300 adds fill the list exactly. Re-adding /f/0 leaves /f/1…/f/299 followed by /f/0, and
  // /f/300 then makes 301 entries, so /f/1 is dropped and /f/2 becomes the oldest.
  list.add("/f/0");  // picked again: now the newest
  list.add("/f/300");
  auto entries = list.entries();
  ASSERT_EQ(entries.size(), 300u);
  EXPECT_EQ(entries.front(), "/f/2");
  EXPECT_EQ(entries[298], "/f/0");
  EXPECT_EQ(entries.back(), "/f/300");
  EXPECT_FALSE(list.contains("/f/1"));
  EXPECT_TRUE(list.contains("/f/0"));
}

TEST(AllowedList, SurvivesARestartAndSeesOtherWindowsAdditions) {
  TempFolder dir;
  AllowedList first(dir.path() + "/data");
  AllowedList second(dir.path() + "/data");
  EXPECT_FALSE(second.contains("/a"));
  first.add("/a");
  // second already cached an empty list at the earlier check, yet it finds /a: a miss makes
  // contains reread files.json.
  EXPECT_TRUE(second.contains("/a"));
  second.add("/b");
  first.add("/c");
  EXPECT_EQ(first.entries(), (std::vector<std::string>{"/a", "/b", "/c"}));
  EXPECT_EQ(TempFolder::read(dir / "data/files.json"), R"(["/a","/b","/c"])");
  EXPECT_EQ(dir.names(dir / "data"), std::vector<std::string>{"files.json"});
}

TEST(AllowedList, UnreadableFileStartsEmpty) {
  const char* contents[] = {"not json", "{\"a\":1}", "[\"/a\", 3]", ""};
  for (const char* text : contents) {
    TempFolder dir;
    std::ofstream(dir / "files.json") << text;
    AllowedList list(dir.path());
    EXPECT_TRUE(list.entries().empty()) << text;
    list.add("/x");
    EXPECT_EQ(list.entries(), std::vector<std::string>{"/x"}) << text;
  }
}

}  // namespace
}  // namespace host
