/*
 * Tests the font index against real installed fonts. A collection file is built in memory from
 * three system fonts and written into a temporary folder beside non-font files, then checked
 * through family lookup, per-family counts and byte retrieval. Other tests cover scanning through
 * a symlink loop, the face-count bound on corrupt collection headers, and agreement with
 * fontconfig's fc-scan over the configured folders. Tests that need absent fonts or fc-scan are
 * skipped.
 */
#include "host/core/font_index.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "host/core/safe_file.h"
#include "host/core/testing/temp_folder.h"

namespace host {
namespace {

using testing::TempFolder;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// Big-endian readers and a writer, matching the byte order of font tables; none checks bounds, so
// callers pass offsets inside the string.
std::uint32_t be32(const std::string& s, std::size_t at) {
  return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint8_t(s[at + 3]);
}
std::uint16_t be16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>((std::uint8_t(s[at]) << 8) | std::uint8_t(s[at + 1]));
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A TrueType collection of whole fonts: each face keeps its own tables,
// moved behind the collection header with their offsets rewritten.
std::string make_collection(const std::vector<std::string>& fonts) {
  std::string out = "ttcf";
  out += std::string("\0\1\0\0", 4);
  // Room for the face count and one four-byte offset per face, filled in below; with three fonts
  // the header is 8 + 4 + 12 = 24 bytes, so the first face starts at 24.
  out += std::string(4 + 4 * fonts.size(), '\0');
  put32(out, 8, static_cast<std::uint32_t>(fonts.size()));
  for (std::size_t f = 0; f < fonts.size(); ++f) {
    const std::string& font = fonts[f];
    // Face offsets count from the start of the collection and are recorded before the face's
    // directory is appended.
    put32(out, 12 + 4 * f, static_cast<std::uint32_t>(out.size()));
    // numTables sits at byte 4; the 12-byte header plus one 16-byte record per table is copied as
    // this face's directory.
    std::uint16_t tables = be16(font, 4);
    std::size_t directory = out.size();
    out += font.substr(0, 12 + 16 * std::size_t(tables));
    for (std::uint16_t t = 0; t < tables; ++t) {
      std::size_t record = 12 + 16 * std::size_t(t);
      std::uint32_t offset = be32(font, record + 8), length = be32(font, record + 12);
      while (out.size() % 4) out += '\0';
      // Each table is 4-byte aligned, and the copied record's offset field (byte 8 of the record)
      // is pointed at the table's new place; lengths stay as they were.
      put32(out, directory + record + 8, static_cast<std::uint32_t>(out.size()));
      out += font.substr(offset, length);
    }
    while (out.size() % 4) out += '\0';
  }
  return out;
}

std::string contents(const char* path) {
  std::string bytes;
  read_whole_file(path, bytes);
  return bytes;
}

class FontIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* path : {kDejaVu, kDejaVuBold, kLiberation}) {
      // Skipping in SetUp keeps the test body from running, so no test builds a collection from
      // missing fonts.
      if (!is_regular_file(path)) GTEST_SKIP() << path << " is not installed";
    }
  }
  TempFolder dir_;
};

TEST_F(FontIndexTest, CollectionIsListedUnderEachOfItsFamiliesOnce) {
  ASSERT_EQ(make_folders(dir_ / "fonts/sub"), 0);
  // Regular and bold are both DejaVu Sans, so the file has three faces but two families.
  std::string collection = make_collection({contents(kDejaVu), contents(kDejaVuBold), contents(kLiberation)});
  std::ofstream(dir_ / "fonts/sub/Pair.TTC", std::ios::binary) << collection;
  std::ofstream(dir_ / "fonts/readme.txt") << "not a font";
  std::ofstream(dir_ / "fonts/broken.ttf") << "not a font either";

  EXPECT_EQ(font_file_families(dir_ / "fonts/sub/Pair.TTC"),
            (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans", "Liberation Serif"}));
  FontIndex index([this] { return std::vector<std::string>{dir_ / "fonts"}; });
  // Files are counted, not faces: the collection counts once for DejaVu Sans. The uppercase .TTC
  // file is found, and the two non-font files add nothing.
  EXPECT_EQ(index.counts(), (std::map<std::string, std::size_t>{{"DejaVu Sans", 1}, {"Liberation Serif", 1}}));

  auto bytes = index.file("liberation serif", 0);  // any ASCII case
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(*bytes.value, collection);  // a collection is returned whole
  // Each family has one file, so index 1 is past the end; a negative index and an unknown family
  // get the same message.
  EXPECT_EQ(index.file("DejaVu Sans", 1).error, "no such file");
  EXPECT_EQ(index.file("DejaVu Sans", -1).error, "no such file");
  EXPECT_EQ(index.file("Nothing", 0).error, "no such file");
}

TEST_F(FontIndexTest, FolderReachedTwiceOrThroughALoopIsScannedOnce) {
  ASSERT_EQ(make_folders(dir_ / "fonts/a"), 0);
  std::ofstream(dir_ / "fonts/a/DejaVuSans.ttf", std::ios::binary) << contents(kDejaVu);
  symlink((dir_ / "fonts").c_str(), (dir_ / "fonts/a/loop").c_str());
  // The loop leads back to fonts, and fonts/a is both listed and reached from fonts; each folder
  // is scanned once, so the file appears once and not through the link.
  auto files = list_font_files({dir_ / "fonts", dir_ / "fonts/a"});
  EXPECT_EQ(files, std::vector<std::string>{dir_ / "fonts/a/DejaVuSans.ttf"});
}

TEST(FontFaceCount, CorruptCollectionCountIsBounded) {
  // A collection header is 12 bytes (tag, version, count), then four bytes per offset: 20 bytes
  // leave room for two offsets whatever the count says, 12 bytes for none. A plain font, or data
  // too short for a collection header, counts as one face.
  struct Case {
    std::string bytes;
    std::uint32_t faces;
  } cases[] = {
      {std::string("ttcf\0\1\0\0\xff\xff\xff\xff", 12) + std::string(8, '\0'), 2},  // room for two offsets
      {std::string("ttcf\0\1\0\0\0\0\0\1", 12), 0},
      {std::string("ttcf\0\1\0\0\0\0\0\2", 12) + std::string(8, '\0'), 2},
      {std::string("\0\1\0\0", 4), 1},
      {"ttcf", 1},  // too short to be a collection
  };
  for (const auto& c : cases) {
    EXPECT_EQ(font_face_count(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.faces);
  }
}

// Over the system's configured font folders the index agrees with
// fontconfig's own scanner: the same files, and every face's family is one
// of the names fontconfig gives it (its last one, the legacy family, for
// the per-family file counts).
TEST(FontIndexSystem, MatchesFcScanOverTheConfiguredFolders) {
  auto folders = fontconfig_font_folders();
  if (folders.empty() || !is_regular_file("/usr/bin/fc-scan")) GTEST_SKIP() << "no fontconfig folders or fc-scan";
  // One line per face: the file, the face index and a comma-separated family list, separated by
  // tabs.
  std::string command = "fc-scan --format '%{file}\\t%{index}\\t%{family}\\n'";
  for (const auto& f : folders) command += " '" + f + "'";
  command += " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  pclose(pipe);

  std::map<std::pair<std::string, int>, std::vector<std::string>> fc_faces;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) continue;
    std::string file = line.substr(0, tab1);
    // With no dot, rfind gives npos and + 1 wraps to 0, so the whole lowercased name is compared
    // and the line is dropped unless it equals an extension.
    std::string ext = file.substr(file.rfind('.') + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != "ttf" && ext != "otf" && ext != "ttc" && ext != "otc") continue;
    // Later lines with the same file and face replace the names stored before them.
    int face = std::stoi(line.substr(tab1 + 1, tab2 - tab1 - 1)) & 0xFFFF;  // named instances share a face
    std::vector<std::string> names;
    std::string name;
    std::string list = line.substr(tab2 + 1);
    // A backslash takes the next character literally, so an escaped comma stays inside a name; the
    // last name is pushed after the loop.
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i] == '\\' && i + 1 < list.size()) name += list[++i];
      else if (list[i] == ',') names.push_back(name), name.clear();
      else name += list[i];
    }
    names.push_back(name);
    fc_faces[{file, face}] = names;
  }
  ASSERT_FALSE(fc_faces.empty());

  std::set<std::string> fc_files;
  std::map<std::string, std::set<std::string>> fc_family_files;
  for (const auto& [key, names] : fc_faces) {
    fc_files.insert(key.first);
    // A set, so a file holding several faces of one family counts once, as the index counts it.
    fc_family_files[names.back()].insert(key.first);
  }
  auto ours = list_font_files(folders);
  EXPECT_EQ(std::set<std::string>(ours.begin(), ours.end()), fc_files);

  for (const auto& file : ours) {
    auto families = font_file_families(file);
    // Each face the parser finds must also be reported by fc-scan, and its family must be among
    // fc-scan's names for it.
    for (std::size_t face = 0; face < families.size(); ++face) {
      auto found = fc_faces.find({file, static_cast<int>(face)});
      ASSERT_NE(found, fc_faces.end()) << file << " face " << face;
      const auto& names = found->second;
      EXPECT_NE(std::find(names.begin(), names.end(), families[face]), names.end()) << file << ": " << families[face];
    }
  }

  // The index gets the same folders through its folder source, so the counts agree only when files
  // and families both agree.
  FontIndex index(fontconfig_font_folders);
  std::map<std::string, std::size_t> expected;
  for (const auto& [family, files] : fc_family_files) expected[family] = files.size();
  EXPECT_EQ(index.counts(), expected);
}

}  // namespace
}  // namespace host
