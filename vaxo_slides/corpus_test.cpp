// Every presentation of the shared corpus opens and saves with the parts the
// deck did not rewrite byte for byte; slide calls undone back to the start
// give the original file part by part, and redone they give a file that
// opens again with the expected slides.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "vaxo_slides/deck.h"
#include "vaxo_slides/testing/compare.h"

namespace vaxo_slides {
namespace {

namespace fs = std::filesystem;
using vaxo_core::package::Package;

// Lists corpus presentations by file name, matching the extension ignoring case and sorting so the
// test names come in a fixed order. A missing directory leaves the list empty through the
// error_code. An empty list gets one empty name so the suite still has an instance, and that
// instance skips.
std::vector<std::string> corpus_files() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(PENDRA_CORPUS_DIR) / "pptx", ec)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".pptx" || ext == ".pptm" || ext == ".ppsx") files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) files.push_back("");
    return files;
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each instance reads one corpus file and its package once. The value() call assumes every listed
// file is a readable package.
class CorpusDeck : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam().empty()) GTEST_SKIP() << "no presentations in the corpus";
        bytes_ = read_file(fs::path(PENDRA_CORPUS_DIR) / "pptx" / GetParam());
        original_ = Package::read(bytes_).value();
    }
    Bytes bytes_;
    Package original_;
};

// Opening and then saving without edits must leave every part as it was; the only difference
// allowed is a changed content types part.
TEST_P(CorpusDeck, OpensAndSavesKeepingEveryPart) {
    auto deck = Deck::open(bytes_);
    ASSERT_TRUE(deck.ok()) << deck.message();
    auto saved = deck->save();
    ASSERT_TRUE(saved.ok()) << saved.message();
    auto package = Package::read(*saved);
    ASSERT_TRUE(package.ok());
    auto differing = testing::differing_parts(original_, *package);
    // Content types may gain overrides a writer left out; nothing else changes.
    differing.erase(std::remove(differing.begin(), differing.end(), "[Content_Types].xml (changed)"), differing.end());
    EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
}

// Up to five slide calls, with the add only when the deck has a layout. They are undone all the
// way and then redone all the way.
TEST_P(CorpusDeck, SlideCallsUndoneGiveTheOriginalAndRedoneReopen) {
    auto opened = Deck::open(bytes_);
    ASSERT_TRUE(opened.ok()) << opened.message();
    Deck deck = std::move(opened).value();
    // The snapshot taken before any call is the reference for the fully undone state.
    const Package unchanged = Package::read(*deck.snapshot()).value();
    const int count = static_cast<int>(deck.slides().size());
    const std::string deleted = deck.slides()[0].part;

    int steps = 0;
    if (!deck.layout_order().empty()) {
        ASSERT_TRUE(deck.add_slide(count, 0).ok());
        ++steps;
    }
    ASSERT_TRUE(deck.duplicate_slide(0).ok());
    // Moves the fresh copy, which sits at index 1, to the end.
    ASSERT_TRUE(deck.move_slide(1, static_cast<int>(deck.slides().size()) - 1).ok());
    ASSERT_TRUE(deck.delete_slide(0).ok());
    ASSERT_TRUE(deck.set_notes(0, "Notes written by a test").ok());
    steps += 4;
    const int expected = static_cast<int>(deck.slides().size());
    // With the add, the net change is 1 + 1 - 1; without it, 1 - 1. That is steps - 4 in both
    // cases.
    EXPECT_EQ(expected, count + steps - 4);  // the add, if any, plus the duplicate minus the delete

    // One undo per call returns the history to its start, after which undo reports nothing left.
    for (int i = 0; i < steps; ++i) ASSERT_TRUE(deck.undo());
    EXPECT_FALSE(deck.undo());
    auto back = Package::read(*deck.snapshot());
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(testing::differing_parts(unchanged, *back).empty())
        << ::testing::PrintToString(testing::differing_parts(unchanged, *back));

    // Redone, the saved file has lost the deleted first slide's part and its rels, and the notes
    // written last sit on the new first slide.
    for (int i = 0; i < steps; ++i) ASSERT_TRUE(deck.redo());
    auto saved = deck.save();
    ASSERT_TRUE(saved.ok());
    auto package = Package::read(*saved);
    ASSERT_TRUE(package.ok());
    EXPECT_FALSE(package->has(deleted));
    EXPECT_FALSE(package->has(Package::rels_name(deleted)));
    auto reopened = Deck::open(*saved);
    ASSERT_TRUE(reopened.ok()) << reopened.message();
    EXPECT_EQ(static_cast<int>(reopened->slides().size()), expected);
    EXPECT_EQ(*reopened->notes(0), "Notes written by a test");
}

// Test names come from file names, with every character that is not a letter or digit turned into
// an underscore; the empty placeholder becomes "none".
INSTANTIATE_TEST_SUITE_P(Pptx, CorpusDeck, ::testing::ValuesIn(corpus_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.empty() ? "none" : info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace vaxo_slides

namespace vaxo_slides {
namespace {

// A duplicated slide with a chart gets its own chart part and its own copy
// of the chart's workbook, so editing one chart leaves the other alone.
TEST(CorpusChart, DuplicateGivesTheCopyItsOwnChartParts) {
    // This deck has a chart with an embedded workbook on its first slide. The test expects the
    // copies to be named next to the originals, as chart2.xml and Microsoft_Excel_Worksheet2.xlsx.
    const fs::path path = fs::path(PENDRA_CORPUS_DIR) / "pptx" / "poi-line-chart.pptx";
    if (!fs::exists(path)) GTEST_SKIP() << "fixture missing";
    const Bytes bytes = read_file(path);
    auto deck = Deck::open(bytes);
    ASSERT_TRUE(deck.ok());
    auto index = deck->duplicate_slide(0);
    ASSERT_TRUE(index.ok());
    const std::string copy = deck->slides()[1].part;
    auto saved = deck->snapshot();
    ASSERT_TRUE(saved.ok());
    const Package out = Package::read(*saved).value();

    std::string chart;
    for (const auto& rel : out.relationships(copy))
        if (rel.type.size() >= 6 && rel.type.compare(rel.type.size() - 6, 6, "/chart") == 0) chart = rel.target;
    EXPECT_EQ(chart, "ppt/charts/chart2.xml");
    ASSERT_TRUE(out.has(chart));
    // The copied chart starts byte for byte equal to the original.
    EXPECT_EQ(*out.get(chart), *out.get("ppt/charts/chart1.xml"));
    const Bytes& types = *out.get("[Content_Types].xml");
    EXPECT_NE(std::string(types.begin(), types.end()).find("/ppt/charts/chart2.xml"), std::string::npos);
    const auto chart_rels = out.relationships(chart);
    ASSERT_EQ(chart_rels.size(), 1u);
    EXPECT_EQ(chart_rels[0].target, "ppt/embeddings/Microsoft_Excel_Worksheet2.xlsx");
    EXPECT_TRUE(out.has(chart_rels[0].target));
    // The original chart still points at its own workbook.
    EXPECT_EQ(out.relationships("ppt/charts/chart1.xml")[0].target, "ppt/embeddings/Microsoft_Excel_Worksheet1.xlsx");

    // Undo takes the copies away again.
    ASSERT_TRUE(deck->undo());
    const Package back = Package::read(*deck->snapshot()).value();
    EXPECT_FALSE(back.has(chart));
    // Compared with the file as read, the undone snapshot differs in no part.
    EXPECT_TRUE(testing::differing_parts(Package::read(bytes).value(), back).empty());
}

}  // namespace
}  // namespace vaxo_slides
