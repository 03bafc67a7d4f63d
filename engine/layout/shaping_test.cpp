#include "engine/layout/shaping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/layout/testing/layout_fixture.h"

namespace engine::layout {
namespace {

// The grid is 1/120 pt; each advance goes to the nearest step, so a long
// line neither gains nor loses width on average.
TEST(SnapAdvance, RoundsToTheNearestStepOfOneHundredTwentiethPoint) {
    struct Case {
        float points, expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f},
        {5.47314f, 657.0f / 120},   // Carlito 'e' at 11 pt rounds up
        {8.78711f, 1054.0f / 120},  // Carlito 'm' at 11 pt rounds down
        {2.48682f, 298.0f / 120},   // Carlito space at 11 pt
        {3.99609f, 4.0f},           // Liberation Serif 'r' at 12 pt
        {6.0f, 6.0f},               // already on the grid
    };
    for (const Case& c : cases) EXPECT_NEAR(snap_advance(c.points), c.expected, 1e-5f) << c.points;
}

// Every glyph that shaping hands to the line loop is on the grid, whatever
// the face, size and path (shaped or symbol) it came through.
TEST(Shaping, GlyphAdvancesLieOnTheGrid) {
    testing::LayoutWorld world;
    struct Case {
        const char* font;
        float size;
        std::u32string text;
    };
    const Case cases[] = {
        {"Carlito", 11, U"Section text document next measure"},
        {"Liberation Serif", 12, U"iiiii rrrrr sssss"},
        {"DejaVu Sans", 10, U"لجنة القضاء على التمييز"},
        {"Liberation Sans", 10.5f, U"Kerning AV To"},
    };
    for (const Case& c : cases) {
        styles::CharProps props;
        props.latin_font = c.font;
        props.complex_font = c.font;
        props.size = props.complex_size = c.size;
        Shaped out;
        shape_text(world.fonts, c.text, props, 0, 0, out);
        ASSERT_FALSE(out.glyphs.empty()) << c.font;
        for (const ShapedGlyph& g : out.glyphs) {
            const float steps = g.advance * 120;
            EXPECT_NEAR(steps, std::round(steps), 1e-3f) << c.font << " glyph " << g.glyph;
        }
    }
}

// 100 'e' in Carlito 11 pt: 5.4731 pt each unrounded, 5.475 on the grid;
// the line is 547.5 pt wide, not 547.3.
TEST(Shaping, LongRunWidthIsTheSumOfRoundedAdvances) {
    testing::LayoutWorld world;
    styles::CharProps props;
    props.latin_font = "Carlito";
    props.size = 11;
    Shaped out;
    shape_text(world.fonts, std::u32string(100, U'e'), props, 0, 0, out);
    float width = 0;
    for (const ShapedGlyph& g : out.glyphs) width += g.advance;
    EXPECT_NEAR(width, 547.5f, 0.01f);
}

}  // namespace
}  // namespace engine::layout
