/*
 * Tests drive CommandHost only through run, with plain JSON calls or raw-byte calls whose other
 * arguments sit in percent-encoded headers, and check each reply's kind and payload. A fixture
 * builds the host over a temporary folder and swaps in a launcher that records argument lists
 * instead of starting programs, so the tests can check what would have started. Most tests first
 * grant a path with allow, because file commands refuse any path that a box has not granted. The
 * last test covers the Open and Save box parsers on their own, with no host.
 */
#include "host/core/commands.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/core/links.h"
#include "host/core/testing/temp_folder.h"

namespace host {
namespace {

using testing::TempFolder;

// A host over a temporary data folder that records the programs it would start.
class CommandsTest : public ::testing::Test {
 protected:
  // The host is built from config(), which reads dir_, arguments_ and started_; those members are
  // declared above host_, so they already exist when this initializer runs.
  CommandsTest() : host_(config()) {}

  HostConfig config() {
    HostConfig c;
    c.data_folder = dir_ / "data";
    c.arguments = arguments_;
    c.working_folder = dir_.path();
    c.own_executable = "/opt/pendra/pendra-desktop";
    // The lambda captures this so each launch lands in started_; returning true makes every launch
    // count as a success.
    c.launch = [this](const std::vector<std::string>& argv) {
      started_.push_back(argv);
      return true;
    };
    // No font folders, so the font index builds empty and the system fonts are never scanned.
    c.font_folders = [] { return std::vector<std::string>{}; };
    return c;
  }

  CommandReply json(const std::string& name, const std::string& args = "{}") {
    return host_.run({name, args, false, {}});
  }
  CommandReply raw(const std::string& name, const std::string& body, std::map<std::string, std::string> headers) {
    return host_.run({name, body, true, std::move(headers)});
  }

  TempFolder dir_;
  std::vector<std::string> arguments_;
  std::vector<std::vector<std::string>> started_;
  CommandHost host_;
};

TEST_F(CommandsTest, WritesAndReadsBackOnlyChosenFiles) {
  std::string path = dir_ / "My Report.docx";
  std::string encoded = dir_.path();
  // Every '/' becomes "%2F", the way a header carries the path: "/tmp/x" turns into "%2Ftmp%2Fx",
  // and the file name is then appended already encoded.
  for (std::size_t at; (at = encoded.find('/')) != std::string::npos;) encoded.replace(at, 1, "%2F");
  encoded += "%2FMy%20Report.docx";

  CommandReply refused = raw("write_file", "bytes", {{"path", encoded}});
  EXPECT_EQ(refused.kind, CommandReply::Kind::error);
  EXPECT_EQ(refused.payload, kNotAllowed);

  host_.allow(path);
  CommandReply written = raw("write_file", std::string("\0\1\2", 3), {{"path", encoded}});
  ASSERT_EQ(written.kind, CommandReply::Kind::json) << written.payload;
  EXPECT_EQ(written.payload, "null");

  CommandReply read = json("read_file", nlohmann::json({{"path", path}}).dump());
  ASSERT_EQ(read.kind, CommandReply::Kind::bytes);
  EXPECT_EQ(read.payload, std::string("\0\1\2", 3));

  // The test expects the allowed list to match the exact spelling of the path, so a change of case
  // or an added "./" segment is refused.
  for (const std::string& other : {dir_ / "my report.docx", dir_.path() + "/./My Report.docx"}) {
    CommandReply denied = json("read_file", nlohmann::json({{"path", other}}).dump());
    EXPECT_EQ(denied.payload, kNotAllowed) << other;
  }
}

// The write must replace the file the link points to and leave the link itself in place, still
// pointing at the same target.
TEST_F(CommandsTest, WritingThroughALinkReplacesTheLinkedFile) {
  std::string real = dir_ / "real.docx", link = dir_ / "link.docx";
  std::ofstream(real) << "old";
  symlink(real.c_str(), link.c_str());
  host_.allow(link);
  ASSERT_EQ(raw("write_file", "new", {{"path", link}}).payload, "null");
  EXPECT_EQ(TempFolder::read(real), "new");
  char target[256] = {};
  EXPECT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), real);
}

// A directory sits where the file should go, so the write fails with the path and the system
// message, and the folder must hold nothing beyond what was there before.
TEST_F(CommandsTest, FailedRenameNamesThePathAndLeavesNoTemporaryFile) {
  std::string target = dir_ / "folder.docx";
  std::filesystem::create_directories(target + "/inside");
  host_.allow(target);
  CommandReply reply = raw("write_file", "bytes", {{"path", target}});
  EXPECT_EQ(reply.kind, CommandReply::Kind::error);
  EXPECT_EQ(reply.payload, target + ": Is a directory");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"data", "folder.docx"}));
  EXPECT_EQ(dir_.names(target), std::vector<std::string>{"inside"});
}

// Each case must fail with exactly this message and start nothing. A malformed escape such as "%2"
// counts as a missing path, a relative path fails with "no folder", and pick_open is unknown
// because run never handles the two boxes.
TEST_F(CommandsTest, CommandErrorsAreThePlainMessages) {
  host_.allow("relative.docx");
  host_.allow(dir_ / "missing.docx");
  host_.allow(dir_ / "nofolder/x.docx");
  struct Case {
    CommandCall call;
    std::string message;
  } cases[] = {
      {{"no_such_command", "{}", false, {}}, kUnknownCommand},
      {{"pick_open", "{}", false, {}}, kUnknownCommand},  // the window runs the boxes
      {{"write_file", "{\"path\":\"/x\"}", false, {}}, kExpectedRawBytes},
      {{"save_recovery", "{}", false, {}}, kExpectedRawBytes},
      {{"history_put", "{}", false, {}}, kExpectedRawBytes},
      {{"write_file", "b", true, {{"path", "relative.docx"}}}, "no folder"},
      {{"write_file", "b", true, {{"path", "%2"}}}, "The command's \"path\" argument is missing or has the wrong type."},
      {{"read_file", "{\"path\":3}", false, {}}, "The command's \"path\" argument is missing or has the wrong type."},
      {{"read_file", "[1]", false, {}}, "The command's arguments are not a JSON object."},
      {{"read_file", nlohmann::json({{"path", dir_ / "missing.docx"}}).dump(), false, {}},
       dir_ / "missing.docx: No such file or directory"},
      {{"write_file", "b", true, {{"path", "%2F" + dir_.path().substr(1) + "%2Fnofolder%2Fx.docx"}}},
       "No such file or directory"},
      {{"open_window", nlohmann::json({{"path", dir_ / "missing.docx"}}).dump(), false, {}}, "no such file"},
      {{"open_window", "{\"path\":\"/etc/passwd\"}", false, {}}, kNotAllowed},
      {{"font_file", "{\"family\":\"Nope\",\"n\":0}", false, {}}, "no such file"},
      {{"font_file", "{\"family\":\"Nope\",\"n\":\"0\"}", false, {}},
       "The command's \"n\" argument is missing or has the wrong type."},
      {{"history_put", "b", true, {{"key", "k"}, {"id", "a.b"}}}, kBadVersionId},
      {{"history_get", "{\"key\":\"k\",\"id\":\"a/b\"}", false, {}}, kBadVersionId},
  };
  for (const auto& c : cases) {
    CommandReply reply = host_.run(c.call);
    EXPECT_EQ(reply.kind, CommandReply::Kind::error) << c.call.name << " " << c.call.body;
    EXPECT_EQ(reply.payload, c.message) << c.call.name << " " << c.call.body;
  }
  // None of the refused commands, open_window included, may reach the launcher.
  EXPECT_TRUE(started_.empty());
}

TEST_F(CommandsTest, LinksStartXdgOpenWithAnArgumentList) {
  // The 14-character prefix plus 1987 letters makes a link of 2001 characters in all, which the
  // test expects to be refused.
  std::string long_link = "https://e.com/" + std::string(2001 - 14, 'a');
  for (const std::string& url : {std::string("https://e.com/\xE2\x80\xAE"), std::string("https://e.com/\"x"),
                                 long_link, std::string("file:///etc/passwd")}) {
    CommandReply reply = json("open_link", nlohmann::json({{"url", url}}).dump());
    EXPECT_EQ(reply.payload, kLinkRefused) << url;
  }
  EXPECT_TRUE(started_.empty());

  // Upper-case scheme, spaces and shell characters all pass, and the URL reaches xdg-open
  // unchanged as one argument-list element, so no shell ever reads it.
  ASSERT_EQ(json("open_link", R"j({"url":"HTTPS://example.com/a b;$(x)"})j").kind, CommandReply::Kind::json);
  EXPECT_EQ(started_, (std::vector<std::vector<std::string>>{{"xdg-open", "HTTPS://example.com/a b;$(x)"}}));
}

TEST_F(CommandsTest, LinkThatCannotStartIsRefused) {
  HostConfig c = config();
  // A launcher that reports failure must turn an otherwise valid link into the same refusal
  // message.
  c.launch = [](const std::vector<std::string>&) { return false; };
  CommandHost failing(c);
  EXPECT_EQ(failing.run({"open_link", R"({"url":"https://example.com"})", false, {}}).payload, kLinkRefused);
}

TEST_F(CommandsTest, SecondWindowStartsTheProgramOnTheFile) {
  std::string path = dir_ / "a.docx";
  std::ofstream(path) << "x";
  host_.allow(path);
  ASSERT_EQ(json("open_window", nlohmann::json({{"path", path}}).dump()).kind, CommandReply::Kind::json);
  // The second window is the host's own executable from the config, started with the chosen path
  // as its only argument.
  EXPECT_EQ(started_, (std::vector<std::vector<std::string>>{{"/opt/pendra/pendra-desktop", path}}));
}

TEST_F(CommandsTest, StartupFileSkipsOptionsAndMissingFiles) {
  std::ofstream(dir_ / "real.docx") << "x";
  struct Case {
    std::vector<std::string> arguments;
    nlohmann::json expected;
  } cases[] = {
      {{}, nullptr},
      {{"--verbose", dir_ / "missing.docx"}, nullptr},
      {{"-x", dir_.path(), dir_ / "real.docx"}, dir_ / "real.docx"},  // a folder is not a file
      {{"real.docx"}, dir_ / "real.docx"},                          // relative to the working folder
  };
  // A new host is built for each case because the command line is read from the config at
  // construction.
  for (const auto& c : cases) {
    // arguments_ must be set before config() is called, since config() copies it then.
    arguments_ = c.arguments;
    CommandHost host(config());
    CommandReply reply = host.run({"startup_file", "", false, {}});
    EXPECT_EQ(reply.payload, c.expected.dump());
    if (!c.expected.is_null()) {
      // A file found on the command line must also be granted, so later reads of it are allowed.
      EXPECT_TRUE(host.allowed().contains(c.expected.get<std::string>()));
    }
  }
}

TEST_F(CommandsTest, HistoryAndRecoveryThroughTheCommands) {
  // Raw calls carry the key percent-encoded in a header, while the JSON calls below use the same
  // key in plain text.
  ASSERT_EQ(raw("history_put", "v-bytes", {{"key", "file%3A%2Fa.docx"}, {"id", "v1"}}).kind, CommandReply::Kind::json);
  ASSERT_EQ(json("history_write_index", R"({"key":"file:/a.docx","json":"[\"v1\"]"})").payload, "null");
  // The stored index comes back as a JSON string holding the text that was written, and an unknown
  // key gives null.
  EXPECT_EQ(json("history_index", R"({"key":"file:/a.docx"})").payload, "\"[\\\"v1\\\"]\"");
  EXPECT_EQ(json("history_index", R"({"key":"other"})").payload, "null");
  EXPECT_EQ(json("history_get", R"({"key":"file:/a.docx","id":"v1"})").payload, "v-bytes");
  EXPECT_EQ(json("history_all").payload, R"([["file:/a.docx","[\"v1\"]"]])");
  EXPECT_EQ(json("history_drop", R"({"key":"file:/a.docx"})").payload, "null");
  EXPECT_EQ(json("history_all").payload, "[]");

  EXPECT_EQ(json("load_recovery_info").payload, "null");
  ASSERT_EQ(raw("save_recovery", "doc", {{"name", "R%C3%A9sum%C3%A9.docx"}}).payload, "null");
  EXPECT_EQ(json("load_recovery_info").payload, "\"R\xC3\xA9sum\xC3\xA9.docx\"");
  EXPECT_EQ(json("load_recovery").payload, "doc");
  EXPECT_EQ(json("clear_recovery").payload, "null");
  // Clearing again with nothing stored still succeeds.
  EXPECT_EQ(json("clear_recovery").payload, "null");
  EXPECT_EQ(json("load_recovery_info").payload, "null");
}

// The test expects an empty argument string to parse as no arguments, while non-JSON, extensions
// that are not an array and known entries that are not strings are all rejected.
TEST(OpenAndSaveBoxes, ParseTheirArguments) {
  auto save = parse_save_box(
      R"({"name":"notes.odt","filters":[{"name":"OpenDocument Text","extensions":["odt"]}],"known":["odt","docx"],"fallback":"odt"})");
  ASSERT_TRUE(save.ok());
  EXPECT_EQ(save.value->name, "notes.odt");
  EXPECT_EQ(save.value->filters.at(0).extensions, std::vector<std::string>{"odt"});
  EXPECT_EQ(save.value->fallback, "odt");

  EXPECT_FALSE(parse_open_box(R"({"filters":[{"name":"x","extensions":"odt"}]})").ok());
  EXPECT_FALSE(parse_open_box("not json").ok());
  EXPECT_TRUE(parse_open_box("").ok());
  EXPECT_FALSE(parse_save_box(R"({"known":[1]})").ok());
}

}  // namespace
}  // namespace host
