// Round trip of every office package in the shared corpus: reading and
// writing keeps every part's bytes and the entry order, the result passes
// `unzip -t`, writing is deterministic, and every XML part parses and
// serializes to the same canonical XML (judged by xmllint --c14n).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <iterator>
#include <optional>

#include "vaxo_core/package/package.h"

namespace vaxo_core::package {
namespace {

namespace fs = std::filesystem;

// Only these top-level corpus folders are searched, each one recursively.
const char* const kFolders[] = {"docx", "xlsx", "pptx"};
const char* const kExtensions[] = {".docx", ".docm", ".xlsx", ".xlsm", ".pptx", ".pptm"};

// Collects files whose extension, lower-cased, is an office package extension, as paths relative
// to the corpus root. A folder that is not a directory is skipped.
std::vector<std::string> corpus_files() {
    std::vector<std::string> files;
    for (const char* folder : kFolders) {
        fs::path dir = fs::path(PENDRA_CORPUS_DIR) / folder;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
            if (!entry.is_regular_file()) continue;
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions))
                files.push_back(fs::relative(entry.path(), PENDRA_CORPUS_DIR).string());
        }
    }
    // Sorting keeps test names and their order the same from run to run.
    std::sort(files.begin(), files.end());
    // The empty name makes the single test skip with a message instead of leaving the suite with
    // no values.
    if (files.empty()) files.push_back("");  // one test that reports the skip
    return files;
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Takes the name by value so that a copy is lower-cased. The suffix must already be lower case.
bool ends_with_ignoring_case(std::string name, std::string_view suffix) {
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A scratch folder under /tmp, removed with everything in it.
struct ScratchDir {
    fs::path path;
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the pattern buffer
    // must be writable.
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "pendra-corpus-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        // The error_code overload keeps the destructor from throwing.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string read_text(const fs::path& path) {
    Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

// Canonical XML (xmllint --c14n) of the numbered files "<i>-<side>.xml" in
// `dir`, all in one run: xmllint's start-up would otherwise dominate.
// Empty when xmllint refuses any of them.
std::string canonical_xml(const fs::path& dir, std::size_t count, const std::string& side) {
    // One xmllint call prints the canonical forms of all files in order. Comparing the two
    // concatenations therefore checks every part at once. A nonzero exit gives the empty string
    // that sends the caller to the part-by-part check.
    std::string command = "cd '" + dir.string() + "' && xmllint --c14n";
    for (std::size_t i = 0; i < count; ++i) command += " " + std::to_string(i) + "-" + side + ".xml";
    command += " > " + side + ".c14n 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    return read_text(dir / (side + ".c14n"));
}

std::optional<std::string> canonical_xml_of(const fs::path& file) {
    // The output is written next to the file with a .c14n suffix. Refusal gives nullopt rather
    // than empty text, so an empty canonical form still counts.
    std::string command = "xmllint --c14n '" + file.string() + "' > '" + file.string() + ".c14n' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return read_text(file.string() + ".c14n");
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, RoundTrip) {
    if (GetParam().empty()) GTEST_SKIP() << "no corpus under " << PENDRA_CORPUS_DIR;
    const Bytes original = read_file(fs::path(PENDRA_CORPUS_DIR) / GetParam());
    auto read = Package::read(original);
    ASSERT_TRUE(read.ok()) << read.message();
    const Package& package = *read;

    auto first = package.write();
    auto second = package.write();
    ASSERT_TRUE(first.ok()) << first.message();
    ASSERT_TRUE(second.ok());
    // Writing must be deterministic: the same package gives identical bytes twice.
    EXPECT_TRUE(*first == *second) << "two writes differ";

    auto reread = Package::read(*first);
    ASSERT_TRUE(reread.ok()) << reread.message();
    std::vector<std::string> expected_order;
    // The expected order puts [Content_Types].xml first when present, and every other part keeps
    // the order it was read in.
    if (package.has("[Content_Types].xml")) expected_order.push_back("[Content_Types].xml");
    for (const std::string& name : package.order())
        if (name != "[Content_Types].xml") expected_order.push_back(name);
    EXPECT_EQ(reread->order(), expected_order);
    for (const std::string& name : package.order()) {
        const Bytes* after = reread->get(name);
        ASSERT_NE(after, nullptr) << name;
        // Each part's bytes must survive the write and reread unchanged.
        EXPECT_TRUE(*after == *package.get(name)) << name << " changed";
    }

    ScratchDir scratch;
    fs::path written = scratch.path / "written.zip";
    write_file(written, *first);
    // -t tests every entry and -q quiets the listing, so only the exit status is checked.
    std::string unzip = "unzip -tq '" + written.string() + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(unzip.c_str()), 0) << "unzip -t refuses the written file";

    std::vector<std::string> xml_parts;
    for (const std::string& name : package.order()) {
        // Only .xml and .rels parts, in any letter case, take part in the XML check.
        if (!ends_with_ignoring_case(name, ".xml") && !ends_with_ignoring_case(name, ".rels")) continue;
        const Bytes& bytes = *package.get(name);
        auto doc = xml::parse(bytes);
        if (!doc) {
            ADD_FAILURE() << name << " does not parse: " << doc.message();
            continue;
        }
        // Files are numbered by position in xml_parts, so stem i always matches xml_parts[i]
        // below. A part that fails to parse gets no number and no files.
        std::string stem = std::to_string(xml_parts.size());
        write_file(scratch.path / (stem + "-before.xml"), bytes);
        write_file(scratch.path / (stem + "-after.xml"), xml::serialize(*doc));
        xml_parts.push_back(name);
    }
    if (xml_parts.empty()) return;
    std::string before = canonical_xml(scratch.path, xml_parts.size(), "before");
    std::string after = canonical_xml(scratch.path, xml_parts.size(), "after");
    // An empty before means xmllint refused some part, so the per-part pass runs even if after is
    // also empty.
    if (!before.empty() && before == after) return;
    // Part by part, to name the parts that differ. xmllint refuses to
    // canonicalise some sound parts (relative namespace URIs in custom XML);
    // for those the parsed trees must come back the same.
    for (std::size_t i = 0; i < xml_parts.size(); ++i) {
        std::string stem = std::to_string(i);
        auto c_before = canonical_xml_of(scratch.path / (stem + "-before.xml"));
        auto c_after = canonical_xml_of(scratch.path / (stem + "-after.xml"));
        // When the original canonicalises, the serialized copy must give the same text. A nullopt
        // after also fails this comparison.
        if (c_before) {
            EXPECT_EQ(c_before, c_after) << xml_parts[i] << " is not the same XML after a parse and serialize";
            continue;
        }
        // Only parsed parts were numbered, so doc parses here. The check then needs the serialized
        // text to parse back to an equal root.
        auto doc = xml::parse(*package.get(xml_parts[i]));
        auto again = xml::parse(xml::serialize(*doc));
        ASSERT_TRUE(again.ok()) << xml_parts[i];
        EXPECT_TRUE(doc->root == again->root) << xml_parts[i] << " changes in a parse and serialize";
        std::printf("note: xmllint cannot canonicalise %s; compared as trees\n", xml_parts[i].c_str());
    }
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
    if (info.param.empty()) return "NoCorpus";
    std::string name;
    // Test names may hold only letters, digits and underscores, so docx/a-b.docx becomes
    // docx_a_b_docx.
    for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Runs RoundTrip once per corpus file, or once as NoCorpus when none is found.
INSTANTIATE_TEST_SUITE_P(Packages, Corpus, ::testing::ValuesIn(corpus_files()), test_name);

}  // namespace
}  // namespace vaxo_core::package
