/*
 * Tests the recovery store against a real folder: a save, load and clear round trip, a failed name
 * write, and a name file removed behind the store's back.
 */
#include "host/core/recovery_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/core/safe_file.h"
#include "host/core/testing/temp_folder.h"

namespace host {
namespace {

using testing::TempFolder;

TEST(RecoveryStore, SavesLoadsAndClears) {
  TempFolder dir;
  RecoveryStore store(dir / "recovery");
  EXPECT_EQ(store.info(), std::nullopt);
  store.clear();  // nothing there: still fine
  ASSERT_TRUE(store.save("bytes", "Notes.docx").ok());
  EXPECT_EQ(store.info(), "Notes.docx");
  EXPECT_EQ(store.load().value, "bytes");
  // Only the two store files remain, so replace_file left no temporary file behind.
  EXPECT_EQ(dir.names(dir / "recovery"), (std::vector<std::string>{"name.txt", "recovery.docx"}));
  store.clear();
  EXPECT_EQ(store.info(), std::nullopt);
  // The load error begins with the copy's full path followed by ": ".
  EXPECT_EQ(store.load().error.rfind(dir / "recovery/recovery.docx: ", 0), 0u);
}

TEST(RecoveryStore, FailedNameWriteLeavesNoOldName) {
  TempFolder dir;
  RecoveryStore store(dir / "recovery");
  ASSERT_TRUE(store.save("old", "Old name.docx").ok());
  // A name.txt that is a folder with content cannot be replaced.
  std::string name_file = dir / "recovery/name.txt";
  std::filesystem::remove(name_file);
  // A folder holding a file makes both the unlink and the rename in save fail, so the second save
  // reports failure after the copy was already replaced.
  ASSERT_EQ(make_folders(name_file + "/blocker"), 0);
  EXPECT_FALSE(store.save("new", "New name.docx").ok());
  EXPECT_EQ(store.load().value, "new");
  // name.txt is a folder, so reading it fails and the default name is shown.
  EXPECT_EQ(store.info(), "Document1.docx");
}

TEST(RecoveryStore, NameFileRemovedAfterSaveGivesDefaultName) {
  TempFolder dir;
  RecoveryStore store(dir / "recovery");
  ASSERT_TRUE(store.save("bytes", "Kept.docx").ok());
  std::filesystem::remove(dir / "recovery/name.txt");
  EXPECT_EQ(store.info(), "Document1.docx");
}

}  // namespace
}  // namespace host
