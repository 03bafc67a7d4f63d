/*
 * Tests the cut search and the split on small hand-built boxes. One case table checks box_cut and
 * first_box_cut against several limits, including lines of different heights side by side. A
 * second test splits three lines at 12 and checks which part each item and line record lands in,
 * how the item ranges are renumbered and how far the lower part moves up.
 */
#include "engine/pages/box_split.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace engine::pages {
namespace {

// A line record with story key fn:1, its baseline three quarters of the way down and items [begin,
// end).
display::LineRecord line_at(float top, float height, std::size_t begin, std::size_t end) {
    display::LineRecord line;
    line.story = "fn:1";
    line.top = top;
    line.height = height;
    line.baseline = top + height * 0.75f;
    line.item_begin = begin;
    line.item_end = end;
    return line;
}

// A one-glyph 10 pt run; the split takes its top to be 5 pt above the baseline.
layout::GlyphRunItem glyphs(float baseline) {
    layout::GlyphRunItem run;
    run.glyphs = {1};
    run.xs = {0};
    run.size = 10;
    run.baseline = baseline;
    return run;
}

// Three 12 pt lines; the first under a shading rectangle, the last
// underlined.
BoxLayout three_lines() {
    BoxLayout box;
    box.items = {layout::RectItem{0, 0, 100, 12, 0xEEEEEE}, glyphs(9), glyphs(21), glyphs(33),
                 layout::LineItem{layout::LineStyle::Solid, 0, 34, 50, 34, 0.5f, 0}};
    // The shading rectangle at index 0 belongs to no line's range; the last line covers its glyph
    // run and the underline.
    box.lines = {line_at(0, 12, 1, 2), line_at(12, 12, 2, 3), line_at(24, 12, 3, 5)};
    box.height = 36;
    return box;
}

TEST(BoxSplit, CutsFallBetweenLines) {
    // Two cells side by side: a two-line cell beside a one-line one, then
    // a row below. Only the row boundary is clean.
    BoxLayout cells;
    // These boxes have no items; only the line bands decide the cuts. The 24 pt line beside the 12
    // pt one blocks the cut at 12.
    cells.lines = {line_at(0, 24, 0, 0), line_at(0, 12, 0, 0), line_at(24, 12, 0, 0)};
    cells.height = 36;
    BoxLayout single;
    single.lines = {line_at(0, 12, 0, 0)};
    single.height = 12;
    struct Case {
        const char* what;
        BoxLayout box;
        float limit;
        std::optional<float> cut, first;
    };
    // Three 12 pt lines give cuts at 12 and 24 and none at 36, so every first cut is 12.
    const Case cases[] = {
        {"the deepest line boundary within the limit", three_lines(), 30, 24, 12},
        {"a limit right on a boundary", three_lines(), 12, 12, 12},
        {"no boundary within the limit", three_lines(), 8, std::nullopt, 12},
        {"no cut below the last line", three_lines(), 100, 24, 12},
        {"not through a line beside a taller one", cells, 20, std::nullopt, 24},
        {"one line cannot be split", single, 100, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box_cut(c.box, c.limit), c.cut) << c.what;
        EXPECT_EQ(first_box_cut(c.box), c.first) << c.what;
    }
}

TEST(BoxSplit, PartsKeepTheirItemsAndLines) {
    BoxLayout upper = three_lines();
    // At a cut of 12 the glyph tops are 4, 16 and 28, so only the first run stays with the
    // rectangle.
    const BoxLayout lower = split_box(upper, 12);
    EXPECT_FLOAT_EQ(upper.height, 12);
    EXPECT_FLOAT_EQ(lower.height, 24);
    // The shading and the first line's glyphs stay; the rest moves up.
    ASSERT_EQ(upper.items.size(), 2u);
    ASSERT_EQ(upper.lines.size(), 1u);
    EXPECT_EQ(upper.lines[0].item_begin, 1u);
    EXPECT_EQ(upper.lines[0].item_end, 2u);
    ASSERT_EQ(lower.items.size(), 3u);
    ASSERT_EQ(lower.lines.size(), 2u);
    // The old ranges 2..3 and 3..5 become 0..1 and 1..3 once the two upper items are gone.
    EXPECT_EQ(lower.lines[0].item_begin, 0u);
    EXPECT_EQ(lower.lines[0].item_end, 1u);
    EXPECT_EQ(lower.lines[1].item_begin, 1u);
    EXPECT_EQ(lower.lines[1].item_end, 3u);
    EXPECT_FLOAT_EQ(lower.lines[0].top, 0);
    EXPECT_FLOAT_EQ(lower.lines[1].top, 12);
    // The baseline 21 and the underline's y 34 both move up by the cut.
    EXPECT_FLOAT_EQ(std::get<layout::GlyphRunItem>(lower.items[0]).baseline, 9);
    EXPECT_FLOAT_EQ(std::get<layout::LineItem>(lower.items[2]).y1, 22);
}

}  // namespace
}  // namespace engine::pages
