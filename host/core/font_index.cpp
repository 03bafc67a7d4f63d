/*
 * Builds an index from font family name to font file paths. It walks the configured font folders,
 * keeping .ttf, .otf, .ttc and .otc files, opens each file's faces with HarfBuzz and reads the
 * family from each face's name table. The index is built lazily, once, under mutex_, on the first
 * call to counts, files_of or file. file picks the n-th path of a family and returns that file's
 * bytes.
 */
#include "host/core/font_index.h"

#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "host/core/safe_file.h"
#include "host/core/text.h"

namespace host {

namespace {

// Recursion limit: depths 0 through 32 are scanned, and anything deeper is skipped.
constexpr int kMaxFolderDepth = 32;

// Big-endian readers; the caller must make sure the 2 or 4 bytes lie inside the buffer.
std::uint32_t be16(const unsigned char* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Encodes one code point as UTF-8 without checking it; the callers here pass at most 0x10FFFF. For
// example, 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// An odd length fails, and so does a lone surrogate. A high surrogate must be followed by a low
// one: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
bool decode_utf16be(const unsigned char* p, std::size_t length, std::string& out) {
  if (length % 2) return false;
  for (std::size_t i = 0; i < length; i += 2) {
    std::uint32_t unit = be16(p + i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // This fails when no complete second unit follows the high surrogate.
      if (i + 4 > length) return false;
      std::uint32_t low = be16(p + i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      // This skips the low unit; the loop step then moves past the pair.
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    } else {
      append_utf8(out, unit);
    }
  }
  return true;
}

// Decodes one name record's string; false when its encoding is not one we
// read. Unicode and Windows records are UTF-16; Macintosh Roman and ISO
// records are read when they are plain ASCII.
bool decode_name(std::uint32_t platform, std::uint32_t encoding, const unsigned char* p, std::size_t length,
                 std::string& out) {
  // Clearing stops an earlier record's text from carrying over. On failure, out may hold partial
  // text, which the caller ignores.
  out.clear();
  bool ok = false;
  if (platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10))) {
    ok = decode_utf16be(p, length, out);
  } else if ((platform == 1 && encoding == 0) || platform == 2) {
    ok = true;
    for (std::size_t i = 0; i < length && ok; ++i) {
      // Any zero byte or byte of 0x80 or above rejects the whole record.
      ok = p[i] > 0 && p[i] < 0x80;
      out += static_cast<char>(p[i]);
    }
  }
  // An empty decoded name also counts as a failure.
  return ok && !out.empty();
}

// The family (name id 1) of a face's name table: the first Windows
// English (United States) record wins; otherwise the first one that decodes.
std::string family_from_name_table(const unsigned char* table, std::size_t size) {
  // The header's 6 bytes hold the format, the record count and the offset of the string storage.
  if (size < 6) return "";
  std::uint32_t count = be16(table + 2);
  std::uint32_t strings = be16(table + 4);
  std::string first, text;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t at = 6 + std::size_t(i) * 12;
    if (at + 12 > size) break;
    const unsigned char* record = table + at;
    std::uint32_t platform = be16(record), encoding = be16(record + 2), language = be16(record + 4);
    std::uint32_t name_id = be16(record + 6), length = be16(record + 8), offset = be16(record + 10);
    // A platform above 4, a record past the table, or a string past the table ends the scan. These
    // checks come before the name id check, so a record of any id can end it.
    if (platform > 4) break;
    std::size_t start = std::size_t(strings) + offset;
    if (start + length > size) break;
    if (name_id != 1) continue;
    if (!decode_name(platform, encoding, table + start, length, text)) continue;
    if (platform == 3 && language == 0x0409) return text;
    if (first.empty()) first = text;
  }
  return first;
}

void scan_folder(const std::string& folder, int depth, std::set<std::pair<dev_t, ino_t>>& seen,
                 std::vector<std::string>& files) {
  struct stat info;
  if (depth > kMaxFolderDepth || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  // seen is shared across every folder of one listing, so a folder reached twice, through a link
  // or by being listed twice, is scanned once, and link loops end here.
  if (!seen.insert({info.st_dev, info.st_ino}).second) return;
  DIR* listing = opendir(folder.c_str());
  if (!listing) return;
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(listing);
  // Sorting makes the file order, and with it the order of paths within a family, the same on
  // every run.
  std::sort(names.begin(), names.end());
  // This avoids a doubled slash when the folder already ends in '/'.
  std::string prefix = folder.size() > 1 && folder.back() == '/' ? folder : folder + "/";
  for (const auto& name : names) {
    std::string path = prefix + name;
    // stat follows links, so linked folders and font files are included.
    if (stat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      scan_folder(path, depth + 1, seen, files);
    } else if (S_ISREG(info.st_mode)) {
      // Only the text after the last dot counts, compared ignoring ASCII case: "a.TTF" is kept,
      // while a name with no dot gives an empty extension and is skipped.
      std::size_t dot = name.rfind('.');
      std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
      if (equal_ignoring_ascii_case(ext, "ttf") || equal_ignoring_ascii_case(ext, "otf") ||
          equal_ignoring_ascii_case(ext, "ttc") || equal_ignoring_ascii_case(ext, "otc")) {
        files.push_back(path);
      }
    }
  }
}

}  // namespace

// A collection starts with "ttcf" and stores its face count at byte 8, followed by 4-byte offsets
// after the 12-byte header. The count is capped by the room for those offsets: size 20 with 5
// declared gives (20 - 12) / 4 = 2. Any other data counts as one face.
std::uint32_t font_face_count(const unsigned char* data, std::size_t size) {
  if (size >= 12 && data[0] == 't' && data[1] == 't' && data[2] == 'c' && data[3] == 'f') {
    std::uint64_t declared = be32(data + 8);
    std::uint64_t room = (size - 12) / 4;
    return static_cast<std::uint32_t>(std::min(declared, room));
  }
  return 1;
}

std::vector<std::string> font_file_families(const std::string& path) {
  std::vector<std::string> families;
  // An unreadable file yields no families.
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
  if (!blob) return families;
  unsigned int size = 0;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(hb_blob_get_data(blob, &size));
  std::uint32_t faces = data ? font_face_count(data, size) : 0;
  for (std::uint32_t i = 0; i < faces; ++i) {
    hb_face_t* face = hb_face_create(blob, i);
    hb_blob_t* names = hb_face_reference_table(face, HB_TAG('n', 'a', 'm', 'e'));
    unsigned int names_size = 0;
    const char* table = hb_blob_get_data(names, &names_size);
    // One entry per face, left empty when the face has no name table or no family, so each index
    // matches its face number.
    families.push_back(table ? family_from_name_table(reinterpret_cast<const unsigned char*>(table), names_size) : "");
    hb_blob_destroy(names);
    hb_face_destroy(face);
  }
  hb_blob_destroy(blob);
  return families;
}

std::vector<std::string> list_font_files(const std::vector<std::string>& folders) {
  std::set<std::pair<dev_t, ino_t>> seen;
  std::vector<std::string> files;
  for (const auto& folder : folders) scan_folder(folder, 0, seen, files);
  return files;
}

std::vector<std::string> fontconfig_font_folders() {
  std::vector<std::string> folders;
  // Loads the configuration only: fontconfig's own scan of the fonts is not needed.
  FcConfig* config = FcInitLoadConfig();
  if (!config) return folders;
  FcStrList* list = FcConfigGetFontDirs(config);
  if (list) {
    while (FcChar8* dir = FcStrListNext(list)) folders.emplace_back(reinterpret_cast<const char*>(dir));
    FcStrListDone(list);
  }
  FcConfigDestroy(config);
  return folders;
}

FontIndex::FontIndex(FolderSource folders) : folders_(std::move(folders)) {}

// Callers must hold mutex_. Once built_ is set, later calls reuse the map even if the folders
// change. A path is listed at most once per family, even when several faces of a collection share
// the same family.
void FontIndex::build_locked() {
  if (built_) return;
  for (const auto& path : list_font_files(folders_ ? folders_() : std::vector<std::string>{})) {
    for (const auto& family : font_file_families(path)) {
      if (family.empty()) continue;
      auto& list = families_[family];
      if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
    }
  }
  built_ = true;
}

std::map<std::string, std::size_t> FontIndex::counts() {
  std::lock_guard<std::mutex> lock(mutex_);
  build_locked();
  std::map<std::string, std::size_t> out;
  for (const auto& [family, files] : families_) out[family] = files.size();
  return out;
}

std::vector<std::string> FontIndex::files_of(const std::string& family) {
  std::lock_guard<std::mutex> lock(mutex_);
  build_locked();
  auto found = families_.find(family);
  return found == families_.end() ? std::vector<std::string>{} : found->second;
}

Outcome<std::string> FontIndex::file(const std::string& family, std::int64_t n) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    build_locked();
    auto found = families_.find(family);
    if (found == families_.end()) {
      // With no exact match, the first entry whose name matches ignoring ASCII case is used.
      found = std::find_if(families_.begin(), families_.end(),
                           [&](const auto& entry) { return equal_ignoring_ascii_case(entry.first, family); });
    }
    // n must lie in 0 to count-1 for the matched family, or the call fails with "no such file".
    if (found == families_.end() || n < 0 || static_cast<std::uint64_t>(n) >= found->second.size()) {
      return Outcome<std::string>::failure("no such file");
    }
    path = found->second[static_cast<std::size_t>(n)];
  }
  // The file is read after the lock is released, so a large read does not block other index calls.
  std::string bytes;
  // A nonzero return is a system error number, which is turned into its message text.
  if (int e = read_whole_file(path, bytes)) return Outcome<std::string>::failure(system_error_text(e));
  return Outcome<std::string>::success(std::move(bytes));
}

}  // namespace host
