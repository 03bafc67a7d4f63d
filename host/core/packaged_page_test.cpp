/*
 * Tests serving the packaged interface: which addresses belong to the page's origin, that file
 * lookup in a temporary root refuses traversal, links, directories and NUL, that the content
 * policy equals the one in the interface's build source, and a few media types.
 */
#include "host/core/packaged_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "host/core/safe_file.h"
#include "host/core/testing/temp_folder.h"

namespace host {
namespace {

using testing::TempFolder;

// Another host or a port after "app" leaves something other than '/' after the origin, so those
// addresses are refused.
TEST(PackagedPage, OnlyThePagesOriginIsServed) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"pendra://app/index.html", "/index.html"},
      {"pendra://app", "/"},
      {"PENDRA://APP/assets/a.js?x=1#y", "/assets/a.js"},
      {"pendra://app.evil/index.html", std::nullopt},
      {"pendra://app:8080/index.html", std::nullopt},
      {"pendra://other/index.html", std::nullopt},
      {"https://app/index.html", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(page_path(c.uri), c.path) << c.uri;
}

TEST(PackagedPage, FilesStayInsideTheRoot) {
  TempFolder dir;
  ASSERT_EQ(make_folders(dir / "dist/assets"), 0);
  std::ofstream(dir / "dist/index.html") << "page";
  std::ofstream(dir / "dist/assets/a b.js") << "js";
  std::ofstream(dir / "secret") << "no";
  // A symlink inside the root pointing at a file outside it; resolution through realpath refuses
  // it.
  symlink((dir / "secret").c_str(), (dir / "dist/link").c_str());
  std::string root = dir / "dist";
  struct Case {
    const char* path;
    std::optional<std::string> file;
  } cases[] = {
      {"/", dir / "dist/index.html"},
      {"/index.html", dir / "dist/index.html"},
      {"/assets/a%20b.js", dir / "dist/assets/a b.js"},
      {"/../secret", std::nullopt},
      {"/assets/%2e%2e/%2e%2e/secret", std::nullopt},
      {"/link", std::nullopt},
      {"/assets", std::nullopt},
      {"/index.html%00.js", std::nullopt},
      {"/missing.js", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(packaged_file(root, c.path), c.file) << c.path;
}

TEST(PackagedPage, PolicyMatchesTheOneTheInterfaceBuildWrites) {
  std::string source;
  ASSERT_EQ(read_whole_file(std::string(PENDRA_SOURCE_DIR) + "/ui/build-tools/csp.ts", source), 0);
  // The policy list is taken between these two markers, and its double-quoted items are joined
  // with "; " the way the build joins them, then compared with the host's string.
  std::size_t start = source.find("CONTENT_SECURITY_POLICY = [");
  std::size_t end = source.find("].join('; ')", start);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string list = source.substr(start, end - start);
  std::regex item("\"([^\"]*)\"");
  std::string joined;
  for (std::sregex_iterator i(list.begin(), list.end(), item), stop; i != stop; ++i) {
    if (!joined.empty()) joined += "; ";
    joined += (*i)[1].str();
  }
  EXPECT_EQ(joined, kContentPolicy);
}

TEST(PackagedPage, MediaTypesLetTheEngineCompileWhileLoading) {
  // WebAssembly must be served as application/wasm for the engine to be compiled while it
  // downloads.
  EXPECT_EQ(media_type_of("/a/engine.wasm"), "application/wasm");
  EXPECT_EQ(media_type_of("/a/INDEX.HTML"), "text/html; charset=utf-8");
  EXPECT_EQ(media_type_of("/a/x.unknown"), "application/octet-stream");
}

}  // namespace
}  // namespace host
