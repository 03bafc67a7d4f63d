// Every paragraph of every story of the corpus documents, laid out on the
// fonts a Linux machine has: lines must cover each paragraph's offsets
// exactly once, in order, with finite geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/document/document.h"
#include "engine/layout/model_walk.h"
#include "engine/layout/paragraph_layout.h"
#include "engine/layout/testing/layout_fixture.h"

namespace engine::layout {
namespace {

// Opening at the end (ios::ate) makes tellg the file size. The whole file is then read into a
// buffer of that size from the start.
std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Lays out every paragraph of a story at `width`, with marks shown and fields live. It then checks
// that the lines tile the offsets from 0 to the paragraph's length with no gap or overlap.
void check_story(const char* file, const LayoutContext& ctx, const document::Blocks& blocks, float width,
                 std::size_t& paragraphs) {
    ParaCtx para_ctx;
    para_ctx.show_marks = true;
    para_ctx.fields_live = true;
    for_each_paragraph(blocks, [&](const model::Paragraph& p) {
        ++paragraphs;
        const ParagraphLayout layout = layout_paragraph(ctx, p, width, std::nullopt, para_ctx);
        // Even an empty paragraph must yield one line, which holds its mark.
        ASSERT_FALSE(layout.lines.empty()) << file;
        std::size_t next = 0;
        for (const LineBox& line : layout.lines) {
            // Each line must start where the previous one ended, and the first at offset 0.
            ASSERT_EQ(line.first, next) << file;
            // xs holds one caret position per offset on the line plus one for its end.
            ASSERT_EQ(line.xs.size(), line.end - line.first + 1) << file;
            for (float x : line.xs) ASSERT_TRUE(std::isfinite(x)) << file;
            ASSERT_TRUE(std::isfinite(line.height) && line.height >= 0) << file;
            next = line.end;
        }
        // The last line must end exactly at the paragraph's inline length, so no offset is dropped
        // at the end.
        ASSERT_EQ(next, model::inlines_len(p.inlines)) << file << ": " << p.plain_text();
    });
}

// Loads the fonts a Debian machine has, then checks every .docx in the corpus directory. Files the
// document loader rejects are skipped and not counted.
TEST(CorpusParagraphs, EveryOffsetIsLaidOutOnce) {
    vaxo_core::fonts::FontStore fonts;
    testing::load_fonts(fonts, testing::debian_fonts());
    std::size_t files = 0, paragraphs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(PENDRA_CORPUS_DIR) + "/docx")) {
        if (entry.path().extension() != ".docx") continue;
        const auto bytes = read_all(entry.path());
        auto doc = document::Document::open(bytes);
        if (!doc.ok()) continue;
        ++files;
        const document::Document& d = doc.value();
        const auto rels = d.package.relationships(d.main_part);
        LayoutContext ctx{d.styles.sheet, d.styles.lists, fonts, &rels};
        const std::string name = entry.path().filename().string();
        // The body is laid out 451 points wide. Headers, notes and text boxes use a narrower 200,
        // which makes wrapping more frequent.
        check_story(name.c_str(), ctx, d.body, 451, paragraphs);
        for (const auto* stories : {&d.headers, &d.footnotes, &d.endnotes, &d.text_boxes})
            for (const auto& [key, blocks] : *stories) check_story(name.c_str(), ctx, blocks, 200, paragraphs);
    }
    // The thresholds make sure the corpus was actually found and parsed, not just an empty
    // directory walked.
    EXPECT_GT(files, 10u);
    EXPECT_GT(paragraphs, 500u);
}

}  // namespace
}  // namespace engine::layout
