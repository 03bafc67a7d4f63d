/*
 * Tests replace_file, make_private_folder and read_whole_file in a fresh temporary folder,
 * checking contents, permission bits and that no temporary file is left behind.
 */
#include "host/core/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "host/core/testing/temp_folder.h"

namespace host {
namespace {

using testing::TempFolder;

// Returns 0 when stat fails, so a missing file never matches an expected mode.
mode_t mode_of(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(ReplaceFile, WritesNewAndReplacesOldLeavingNoTemporaryFile) {
  TempFolder dir;
  std::string target = dir / "report.docx";
  ASSERT_TRUE(replace_file(target, "first", FileMode::owner_only).ok());
  ASSERT_TRUE(replace_file(target, "second", FileMode::owner_only).ok());
  EXPECT_EQ(TempFolder::read(target), "second");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"report.docx"});
  // owner_only keeps the temporary file's 0600 after the rename.
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST(ReplaceFile, KeepsTheTargetsPermissionsForDocuments) {
  TempFolder dir;
  std::string target = dir / "shared.docx";
  std::ofstream(target) << "old";
  chmod(target.c_str(), 0644);
  ASSERT_TRUE(replace_file(target, "new", FileMode::like_target).ok());
  EXPECT_EQ(mode_of(target), 0644u);
}

TEST(ReplaceFile, FailedRenameLeavesTargetUntouchedAndNoTemporaryFile) {
  TempFolder dir;
  // A folder that holds a file cannot be replaced by a file.
  std::string target = dir / "busy";
  ASSERT_EQ(make_folders(target), 0);
  std::ofstream(target + "/inside") << "kept";
  // The temporary file is written and flushed, then renaming a file over a non-empty folder fails.
  ReplaceResult result = replace_file(target, "bytes", FileMode::like_target);
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.in_rename);
  EXPECT_EQ(TempFolder::read(target + "/inside"), "kept");
  // The temporary file was removed after the failed rename.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"busy"});
}

TEST(ReplaceFile, MissingFolderFailsBeforeRename) {
  TempFolder dir;
  ReplaceResult result = replace_file(dir / "gone/file.docx", "bytes", FileMode::like_target);
  // The temporary file cannot be created in a missing folder, so the error comes from open, not
  // rename.
  EXPECT_EQ(result.error, ENOENT);
  EXPECT_FALSE(result.in_rename);
}

TEST(ReplaceFile, NeverWritesThroughALinkPlantedAtATemporaryName) {
  TempFolder dir;
  // Even a link at the name the old fixed scheme would use is harmless.
  std::string victim = dir / "victim";
  std::ofstream(victim) << "safe";
  // The real temporary name has a random suffix, and O_EXCL with O_NOFOLLOW would refuse a link at
  // it anyway.
  symlink(victim.c_str(), (dir / ".~doc.docx.tmp").c_str());
  ASSERT_TRUE(replace_file(dir / "doc.docx", "bytes", FileMode::like_target).ok());
  EXPECT_EQ(TempFolder::read(victim), "safe");
}

TEST(PrivateFolder, IsCreatedWithOwnerOnlyAccess) {
  TempFolder dir;
  std::string data = dir / "share/org.pendra.Office";
  ASSERT_EQ(make_private_folder(data), 0);
  EXPECT_EQ(mode_of(data), 0700u);
  // Loosening the mode checks that an existing folder owned by the test user is tightened again.
  chmod(data.c_str(), 0755);
  ASSERT_EQ(make_private_folder(data), 0);
  EXPECT_EQ(mode_of(data), 0700u);
}

TEST(ReadWholeFile, RefusesFilesOverTheLimit) {
  TempFolder dir;
  std::ofstream(dir / "big") << std::string(100, 'x');
  std::string out;
  // The limit is inclusive: 100 bytes pass a limit of 100 and fail one of 99.
  EXPECT_EQ(read_whole_file(dir / "big", out, 99), EFBIG);
  EXPECT_EQ(read_whole_file(dir / "big", out, 100), 0);
  EXPECT_EQ(out.size(), 100u);
  EXPECT_EQ(read_whole_file(dir / "none", out), ENOENT);
}

}  // namespace
}  // namespace host
