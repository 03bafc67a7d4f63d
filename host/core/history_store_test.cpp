/*
 * Checks the history store in temporary folders: hash-based folder names, the version-id rule,
 * that refused ids and read-only calls leave the disk untouched, and the files a key accumulates
 * over writes, removals and dropping.
 */
#include "host/core/history_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/core/testing/temp_folder.h"
#include "host/core/text.h"

namespace host {
namespace {

using testing::TempFolder;

// The expected names are fixed hex digests, so any change to the hash or its formatting would move
// existing history to other folders.
TEST(HistoryStore, KeyFoldersAreFnv1aOfTheKeysUtf8Bytes) {
  struct Case {
    std::string key;
    const char* folder;
  } cases[] = {
      {"", "cbf29ce484222325"},
      {"a", "af63dc4c8601ec8c"},
      {"foobar", "85944171f73967e8"},
  };
  for (const auto& c : cases) EXPECT_EQ(HistoryStore::folder_name(c.key), c.folder);
  // A real key: stable, 16 digits, depends on every byte.
  std::string key = "file:/home/u/r\xC3\xA9sum\xC3\xA9.docx";
  // A key with multi-byte UTF-8 is hashed over its raw bytes, and one added byte changes the name.
  EXPECT_EQ(HistoryStore::folder_name(key), hex64(fnv1a_64(key)));
  EXPECT_NE(HistoryStore::folder_name(key), HistoryStore::folder_name(key + " "));
}

TEST(HistoryStore, VersionIdsAreLettersDigitsAndDashes) {
  struct Case {
    std::string id;
    bool valid;
  } cases[] = {
      {"20260101-1200-ab", true}, {"A", true}, {"", false}, {"a.b", false},
      {"../x", false}, {"a/b", false}, {"a b", false}, {std::string(129, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(HistoryStore::is_valid_version_id(c.id), c.valid) << c.id;
}

// Even the history root stays absent, because the id is refused before reach runs.
TEST(HistoryStore, BadVersionIdTouchesNothing) {
  TempFolder dir;
  HistoryStore store(dir / "history");
  for (const char* id : {"a.b", "a/b", "", "../../escape"}) {
    EXPECT_EQ(store.put("k", id, "bytes").error, kBadVersionId) << id;
    EXPECT_EQ(store.get("k", id).error, kBadVersionId) << id;
    EXPECT_EQ(store.remove("k", id).error, kBadVersionId) << id;
  }
  EXPECT_TRUE(dir.names().empty());
}

// remove and drop report success on a key that was never written.
TEST(HistoryStore, ReadOnlyCallsCreateNoFolders) {
  TempFolder dir;
  HistoryStore store(dir / "history");
  EXPECT_EQ(store.index("k"), std::nullopt);
  EXPECT_FALSE(store.get("k", "v1").ok());
  EXPECT_TRUE(store.remove("k", "v1").ok());
  EXPECT_TRUE(store.all().empty());
  EXPECT_TRUE(store.drop("k").ok());
  EXPECT_TRUE(dir.names().empty());
}

TEST(HistoryStore, KeepsIndexAndVersionsAndWritesTheKeyOnce) {
  TempFolder dir;
  HistoryStore store(dir / "history");
  ASSERT_TRUE(store.put("file:/a.docx", "v1", "one").ok());
  ASSERT_TRUE(store.write_index("file:/a.docx", "[1]").ok());
  ASSERT_TRUE(store.write_index("file:/a.docx", "[1,2]").ok());
  std::string folder = store.folder_of("file:/a.docx");
  // The first put wrote key.txt; the two index writes leave one index.json holding the last text.
  EXPECT_EQ(dir.names(folder), (std::vector<std::string>{"index.json", "key.txt", "v1.docx"}));
  EXPECT_EQ(TempFolder::read(folder + "/key.txt"), "file:/a.docx");
  EXPECT_EQ(store.index("file:/a.docx"), "[1,2]");
  EXPECT_EQ(store.get("file:/a.docx", "v1").value, "one");

  // key.txt is written only when missing.
  std::ofstream(folder + "/key.txt") << "kept";
  ASSERT_TRUE(store.put("file:/a.docx", "v2", "two").ok());
  // The hand-written text survives, so put did not rewrite an existing key.txt.
  EXPECT_EQ(TempFolder::read(folder + "/key.txt"), "kept");

  ASSERT_TRUE(store.remove("file:/a.docx", "v1").ok());
  EXPECT_FALSE(store.get("file:/a.docx", "v1").ok());
  ASSERT_TRUE(store.drop("file:/a.docx").ok());
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(HistoryStore, AllListsKeysWithAnIndexOnly) {
  TempFolder dir;
  HistoryStore store(dir / "history");
  ASSERT_TRUE(store.write_index("one", "i1").ok());
  ASSERT_TRUE(store.write_index("two", "i2").ok());
  ASSERT_TRUE(store.put("no-index", "v1", "x").ok());
  auto pairs = store.all();
  // all() follows directory order, so the pairs are sorted first; "no-index" has a version but no
  // index and is left out.
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"one", "i1"}, {"two", "i2"}}));
}

}  // namespace
}  // namespace host
