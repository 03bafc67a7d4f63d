#include "engine/display/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace engine::display {
namespace {

// A line of `n` offsets, 10 points per offset from x = 72.
LineRecord line(std::string story, Path path, std::size_t first, std::size_t end, float top, bool last = true) {
    LineRecord r;
    r.story = std::move(story);
    r.path = std::move(path);
    r.first = first;
    r.end = end;
    r.paragraph_end = last;
    for (std::size_t k = first; k <= end; ++k) r.xs.push_back(72 + 10 * static_cast<float>(k - first));
    r.x0 = 72;
    r.x1 = r.xs.back();
    r.top = top;
    r.height = 14;
    r.baseline = top + 11;
    return r;
}

// Page 0: a paragraph wrapped over two lines, a second paragraph, a header
// line and a footnote line; page 1: one more body line.
Layout sample() {
    Layout layout;
    PageInfo p0;
    p0.lines.push_back(line("", {0}, 0, 5, 100, false));
    p0.lines.push_back(line("", {0}, 5, 9, 114));
    p0.lines.push_back(line("", {1}, 0, 3, 160));
    p0.lines.push_back(line("hdr:rId7", {0}, 0, 4, 40));
    p0.lines.push_back(line("fn:2", {0}, 0, 6, 690));
    p0.text_boxes.push_back({"tbx:5", 300, 300, 100, 60});
    layout.pages.push_back(p0);
    PageInfo p1;
    p1.lines.push_back(line("", {2}, 0, 4, 72));
    layout.pages.push_back(p1);
    return layout;
}

TEST(Hit, PointsMapToLinesAndOffsets) {
    const Layout layout = sample();
    const StoryView body{"", 0};
    struct Case {
        const char* what;
        float x, y;
        Path path;
        std::size_t offset;
        bool at_end;
    };
    const Case cases[] = {
        {"left margin beside the first line", 10, 105, {0}, 0, false},
        {"inside the first line", 93, 105, {0}, 2, false},
        {"end of a wrapped line", 130, 105, {0}, 5, true},
        {"start of the continuation", 72, 118, {0}, 5, false},
        {"end of the paragraph's last line", 200, 118, {0}, 9, false},
        // 2 points below the second line's bottom against 32 above the third.
        {"between lines, the nearer wins", 80, 130, {0}, 6, false},
        {"far right of the third line", 500, 165, {1}, 3, false},
    };
    for (const Case& c : cases) {
        const auto h = hit(layout, body, 0, c.x, c.y);
        ASSERT_TRUE(h) << c.what;
        EXPECT_EQ(h->path, c.path) << c.what;
        EXPECT_EQ(h->offset, c.offset) << c.what;
        EXPECT_EQ(h->at_line_end, c.at_end) << c.what;
    }
    EXPECT_FALSE(hit(layout, body, 5, 80, 100)) << "no such page";
    EXPECT_FALSE(hit(layout, StoryView{"tbx:9", 0}, 0, 80, 100)) << "no line of that story";
}

TEST(Hit, VerticalDistanceCountsFourTimes) {
    Layout layout;
    PageInfo page;
    page.lines.push_back(line("", {0}, 0, 2, 100));    // 100..114
    page.lines.push_back(line("", {1}, 0, 2, 124));    // 124..138, further right
    for (float& x : page.lines[1].xs) x += 200;
    page.lines[1].x0 += 200;
    page.lines[1].x1 += 200;
    layout.pages.push_back(page);
    // 4 below the first line (score 16 + dx 178) vs 6 above the second (24 + 0).
    auto h = hit(layout, {"", 0}, 0, 300, 118);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->path, Path{1});
    // Close to the first line's x: dx 0, dy 4 -> 16 beats 24 + 178.
    h = hit(layout, {"", 0}, 0, 80, 118);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->path, Path{0});
}

TEST(Hit, StoriesOnlyCountOnTheirPage) {
    const Layout layout = sample();
    EXPECT_TRUE(hit(layout, {"hdr:rId7", 0}, 0, 80, 45));
    EXPECT_FALSE(hit(layout, {"hdr:rId7", 1}, 0, 80, 45)) << "entered on another page";
    EXPECT_TRUE(hit(layout, {"fn:2", 1}, 0, 80, 695)) << "notes count on any page";
}

TEST(CaretGeometry, LineOfAndCaretRect) {
    const Layout layout = sample();
    const StoryView body{"", 0};
    struct Case {
        std::size_t offset;
        bool at_end;
        float top;
        float x;
    };
    const Case cases[] = {
        {0, false, 100, 72},
        {5, true, 100, 122},   // end of the wrapped line
        {5, false, 114, 72},   // start of the next one
        {9, false, 114, 112},
        {50, false, 114, 112},  // past every line: the last, clamped
    };
    for (const Case& c : cases) {
        const auto rect = caret_rect(layout, body, {0}, c.offset, c.at_end);
        ASSERT_TRUE(rect) << c.offset;
        EXPECT_EQ(rect->page, 0u);
        EXPECT_FLOAT_EQ(rect->top, c.top) << c.offset;
        EXPECT_FLOAT_EQ(rect->x, c.x) << c.offset;
        EXPECT_FLOAT_EQ(rect->height, 14);
    }
    const auto other_page = caret_rect(layout, body, {2}, 1, false);
    ASSERT_TRUE(other_page);
    EXPECT_EQ(other_page->page, 1u);
    EXPECT_FALSE(caret_rect(layout, body, {7}, 0, false));
}

TEST(CaretGeometry, SelectionRectsSpanLines) {
    const Layout layout = sample();
    const auto rects = selection_rects(layout, {"", 0}, {0}, 3, {1}, 2);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_FLOAT_EQ(rects[0].x, 102);  // from offset 3 to the line end
    EXPECT_FLOAT_EQ(rects[0].w, 20);
    EXPECT_FLOAT_EQ(rects[1].x, 72);   // the whole middle line
    EXPECT_FLOAT_EQ(rects[1].w, 40);
    EXPECT_FLOAT_EQ(rects[2].w, 20);   // up to offset 2
    // Reversed ends give the same rectangles.
    EXPECT_EQ(selection_rects(layout, {"", 0}, {1}, 2, {0}, 3).size(), 3u);
}

TEST(CaretGeometry, RightToLeftLines) {
    // Carets of a right-to-left line move leftwards as offsets grow.
    Layout layout;
    PageInfo page;
    LineRecord rtl = line("", {0}, 0, 5, 100);
    std::reverse(rtl.xs.begin(), rtl.xs.end());  // 122 ... 72
    page.lines.push_back(rtl);
    layout.pages.push_back(page);
    const StoryView body{"", 0};
    const auto rects = selection_rects(layout, body, {0}, 1, {0}, 3);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_FLOAT_EQ(rects[0].x, 92);
    EXPECT_FLOAT_EQ(rects[0].w, 20);
    const auto caret = caret_rect(layout, body, {0}, 1, false);
    ASSERT_TRUE(caret);
    EXPECT_FLOAT_EQ(caret->x, 112);
    const auto h = hit(layout, body, 0, 95, 105);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->offset, 3u);
}

TEST(CaretGeometry, NearestLineAcrossPages) {
    const Layout layout = sample();
    const auto down = nearest_line_y(layout, {"", 0}, 0, 170, true);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->page, 1u);
    const auto up = nearest_line_y(layout, {"", 0}, 0, 160, false);
    ASSERT_TRUE(up);
    EXPECT_EQ(layout.pages[up->page].lines[up->line].top, 114);
    EXPECT_FALSE(nearest_line_y(layout, {"", 0}, 0, 99, false));
}

TEST(StoryAt, Zones) {
    Layout layout = sample();
    PageInfo bare;  // no header lines at all
    layout.pages.push_back(bare);
    struct Case {
        std::size_t page;
        float x, y;
        const char* key;
    };
    const Case cases[] = {
        {0, 350, 330, "tbx:5"},     // inside the text box
        {0, 302, 330, ""},          // within 4 points of its edge: body
        {0, 80, 695, "fn:2"},       // a note line
        {0, 80, 30, "hdr:rId7"},    // header zone with a header line
        {0, 80, 760, "new:footer"}, // footer zone, no footer line
        {0, 80, 400, ""},
        {2, 80, 20, "new:header"},
        {9, 80, 20, ""},            // no such page
    };
    for (const Case& c : cases) EXPECT_EQ(story_at(layout, c.page, c.x, c.y), c.key) << c.x << "," << c.y;
}

}  // namespace
}  // namespace engine::display
