/*
 * Pins the exact text of page_json and table_boxes_json by comparing whole strings, so any change
 * to key order, number form, escaping or optional keys fails here.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/display/page.h"

namespace engine::display {
namespace {

TEST(PageJson, EveryItemKindInProtocolOrder) {
    PageInfo page;
    page.width = 612;
    page.height = 792.5f;
    layout::GlyphRunItem plain;
    plain.glyphs = {36, 37};
    plain.xs = {72, 79.5f};
    plain.face = 2;
    plain.size = 11;
    // 0x1F3864 comes out as 2046052, and 0xFF0000 below as 16711680.
    plain.color = 0x1F3864;
    plain.baseline = 100.25f;
    page.items.push_back(plain);
    layout::GlyphRunItem styled = plain;
    styled.synthetic_bold = true;
    styled.synthetic_italic = true;
    styled.scale = 0.5f;
    page.items.push_back(styled);
    page.items.push_back(layout::RectItem{1, 2, 3, 4, 0xFF0000});
    // The fields run style, x1, y1, x2, y2, width, colour, as the expected text shows.
    page.items.push_back(layout::LineItem{layout::LineStyle::Dash, 1, 2, 3, 4, 0.5f, 0});
    // The quote in the part name checks that strings are escaped as \".
    page.items.push_back(layout::PictureItem{"word/media/a\"b.png", 1, 2, 3, 4});
    page.items.push_back(layout::PolygonItem{{0, 0, 10, 0, 5, 5}, 255});
    page.items.push_back(layout::PlaceholderItem{"chart", 1, 2, 3, 4});
    EXPECT_EQ(page_json(page),
              R"({"w":612,"h":792.5,"items":[)"
              R"({"t":"g","f":2,"s":11,"c":2046052,"y":100.25,"g":[36,37],"x":[72,79.5]},)"
              R"({"t":"g","f":2,"s":11,"c":2046052,"y":100.25,"g":[36,37],"x":[72,79.5],"sb":true,"si":true,"hs":0.5},)"
              R"({"t":"r","x":1,"y":2,"w":3,"h":4,"c":16711680},)"
              R"({"t":"l","x1":1,"y1":2,"x2":3,"y2":4,"w":0.5,"c":0,"st":"dash"},)"
              R"({"t":"i","x":1,"y":2,"w":3,"h":4,"part":"word/media/a\"b.png"},)"
              R"({"t":"f","pts":[0,0,10,0,5,5],"c":255},)"
              R"({"t":"p","x":1,"y":2,"w":3,"h":4,"label":"chart"}]})");
}

// A default PageInfo gives w 612 and h 792, and a default run writes zero face, size and colour
// with empty glyph and x arrays.
TEST(PageJson, ScaleNearOneAndNonFiniteNumbers) {
    PageInfo page;
    layout::GlyphRunItem run;
    run.scale = 1.00005f;  // within 0.0001 of 1: not written
    // An infinite baseline and a NaN rectangle x must both come out as null.
    run.baseline = std::numeric_limits<float>::infinity();
    page.items.push_back(run);
    page.items.push_back(layout::RectItem{std::nanf(""), 0, 1, 1, 0});
    EXPECT_EQ(page_json(page), R"({"w":612,"h":792,"items":[{"t":"g","f":0,"s":0,"c":0,"y":null,"g":[],"x":[]},)"
                               R"({"t":"r","x":null,"y":0,"w":1,"h":1,"c":0}]})");
}

TEST(PageJson, TableBoxesKeysSorted) {
    PageInfo page;
    // No tables give an empty array, not an empty string.
    EXPECT_EQ(table_boxes_json(page), "[]");
    page.tables.push_back({{3, 0, 1, 2}, {72, 200.5f, 540}, 100, 300});
    EXPECT_EQ(table_boxes_json(page), R"([{"path":[3,0,1,2],"xs":[72,200.5,540],"y0":100,"y1":300}])");
}

}  // namespace
}  // namespace engine::display
