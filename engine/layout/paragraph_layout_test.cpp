/*
 * Checks paragraph layout on real fonts: line breaking against a greedy reference, face choice and
 * fallback, shaping, tabs, alignment, labels, line height, floats, fields, the cache, hostile
 * widths, display items, decor, breaks and bidirectional text. Most tests build paragraph XML with
 * LayoutWorld::para or LayoutWorld::text, lay it out through world.lay at a width with an optional
 * ParaCtx, then read caret positions from LineBox::xs and glyph runs that glyph_runs pulls from a
 * line's items. Expected numbers assume the default world's 12 pt Liberation Sans and the
 * installed substitute families.
 */
#include "engine/layout/paragraph_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/layout/shaping.h"
#include "engine/layout/testing/layout_fixture.h"
#include "vaxo_core/fonts/font_match.h"

namespace engine::layout {
namespace {

using testing::glyph_runs;
using testing::inline_box;
using testing::LayoutWorld;

// Plain ASCII with single spaces, so each byte is one model offset; line_texts and the offset
// checks against kPangrams rely on that.
constexpr const char* kPangrams =
    "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs. "
    "How vexingly quick daft zebras jump!";

// The text of each line, trailing spaces dropped.
std::vector<std::string> line_texts(const ParagraphLayout& layout, std::string_view text) {
    // Cuts each line's [first, end) out of `text`. It only holds where model offsets equal byte
    // offsets of `text`.
    std::vector<std::string> out;
    for (const LineBox& line : layout.lines) {
        std::string s(text.substr(line.first, line.end - line.first));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        out.push_back(s);
    }
    return out;
}

// Greedy breaking at spaces, measured with the face's own advances: what
// the layout must reproduce for plain text without kerning or ligatures.
std::vector<std::string> reference_lines(const vaxo_core::fonts::Face& face, float size, std::string_view text,
                                         float width) {
    // Sums the face's unsnapped advances times the size, byte by byte; a byte the face lacks
    // counts as glyph 0.
    auto measure = [&](std::string_view s) {
        float w = 0;
        for (char c : s) w += face.advance(face.glyph(static_cast<unsigned char>(c)).value_or(0)) * size;
        return w;
    };
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        // Splits at every space; the last word runs to the end. Two spaces in a row would give an
        // empty word.
        std::size_t sp = text.find(' ', at);
        if (sp == std::string_view::npos) sp = text.size();
        words.emplace_back(text.substr(at, sp - at));
        at = sp + 1;
    }
    std::vector<std::string> lines;
    std::string current;
    for (const std::string& word : words) {
        std::string candidate = current.empty() ? word : current + " " + word;
        // A word joins the line while the line measures at most width + 0.01. A line that is still
        // empty always takes its word, even one wider than `width`, which then stands alone.
        if (!current.empty() && measure(candidate) > width + 0.01f) {
            lines.push_back(current);
            current = word;
        } else {
            current = candidate;
        }
    }
    // The pending line is always pushed, so even empty text gives one line.
    lines.push_back(current);
    return lines;
}

// A family as the document asks for it, the family expected to serve it, and the column width.
struct BreakCase {
    const char* family;     // what the document names
    const char* face_family;  // what must be used on this machine
    float width;
};

class LineBreaks : public ::testing::TestWithParam<BreakCase> {};

// Plain text without kerning or ligatures must break exactly where greedy breaking on the face's
// advances does, and carets within a line never move left.
TEST_P(LineBreaks, MatchGreedyBreakingOnMeasuredAdvances) {
    const BreakCase c = GetParam();
    // 22 half-points is 11 pt, which is why the reference measures at size 11.
    LayoutWorld world(c.family, 22);  // 11 pt
    const ParagraphLayout layout = world.lay(LayoutWorld::text(kPangrams), c.width);
    auto face = vaxo_core::fonts::resolve(world.fonts, c.family, false, false);
    ASSERT_TRUE(face);
    const vaxo_core::fonts::Face& f = *world.fonts.face(face->face);
    // Fails where the expected substitute is not installed, before the line texts are compared.
    EXPECT_EQ(f.family(), c.face_family);
    EXPECT_EQ(line_texts(layout, kPangrams), reference_lines(f, 11, kPangrams, c.width));
    for (const LineBox& line : layout.lines) {
        ASSERT_EQ(line.xs.size(), line.end - line.first + 1);
        for (std::size_t k = 1; k < line.xs.size(); ++k) EXPECT_LE(line.xs[k - 1], line.xs[k]);
    }
}

// Several widths per family so that breaks land on different words; the Windows family names check
// that breaking uses the substitute's metrics.
INSTANTIATE_TEST_SUITE_P(
    DebianFonts, LineBreaks,
    ::testing::Values(BreakCase{"Liberation Sans", "Liberation Sans", 100}, BreakCase{"Arial", "Liberation Sans", 150},
                      BreakCase{"Arial", "Liberation Sans", 333}, BreakCase{"Calibri", "Carlito", 120},
                      BreakCase{"Calibri", "Carlito", 250}, BreakCase{"Times New Roman", "Liberation Serif", 180},
                      BreakCase{"Courier New", "Liberation Mono", 200}, BreakCase{"Cambria", "Caladea", 210}));


// ---- faces ----------------------------------------------------------------

const vaxo_core::fonts::Face& face_of(LayoutWorld& world, const GlyphRunItem& run) {
    return *world.fonts.face(run.face);
}

// A bold request served by a bold face gets no synthetic bold; synthetic_bold is set only when
// bold is asked and the chosen face is not bold. Matching ignores case, and Calibri Light falls to
// the regular Carlito face.
TEST(FaceChoice, WindowsFamiliesReachTheirMetricCompatibleSubstitutes) {
    struct Case {
        const char* asked;
        bool bold;
        const char* family;
        bool face_bold;
    };
    const Case cases[] = {
        {"Calibri", false, "Carlito", false},         {"Calibri", true, "Carlito", true},
        {"Calibri Light", false, "Carlito", false},   {"Cambria", false, "Caladea", false},
        {"Arial", true, "Liberation Sans", true},     {"Times New Roman", false, "Liberation Serif", false},
        {"Courier New", false, "Liberation Mono", false}, {"Verdana", false, "DejaVu Sans", false},
        {"CALIBRI", false, "Carlito", false},
    };
    LayoutWorld world;
    for (const Case& c : cases) {
        auto choice = vaxo_core::fonts::resolve(world.fonts, c.asked, c.bold, false);
        ASSERT_TRUE(choice) << c.asked;
        const auto* face = world.fonts.face(choice->face);
        EXPECT_EQ(face->family(), c.family) << c.asked;
        EXPECT_EQ(face->bold(), c.face_bold) << c.asked;
        EXPECT_EQ(choice->synthetic_bold, c.bold && !c.face_bold) << c.asked;
    }
}

TEST(FaceChoice, MissingFamiliesAndTheirSubstitutesAreRequested) {
    // The world loads no fonts at all, so every measure is an estimate.
    LayoutWorld world("Calibri", 22, /*load=*/false);
    const ParagraphLayout layout = world.lay(LayoutWorld::text("Hello world, hello world"), 40);
    // No face at all: lines still break on estimated widths and nothing is drawn.
    EXPECT_GT(layout.lines.size(), 1u);
    for (const LineBox& line : layout.lines) EXPECT_TRUE(glyph_runs(line).empty());
    // The requests come back in lower case: the family asked for, its substitute, and further
    // fallbacks down to Liberation Sans.
    const auto wanted = world.fonts.take_wanted();
    for (const char* family : {"calibri", "carlito", "arial", "liberation sans"})
        EXPECT_NE(std::find(wanted.begin(), wanted.end(), family), wanted.end()) << family;
}

TEST(FaceChoice, CharactersTheRunFaceLacksComeFromAFallbackFace) {
    LayoutWorld world;
    auto liberation = vaxo_core::fonts::resolve(world.fonts, "Liberation Sans", false, false);
    // A precondition: the run's face must lack U+2620, or the fallback path would not run.
    ASSERT_FALSE(world.fonts.face(liberation->face)->glyph(0x2620));  // skull and crossbones
    // The literal is split before "b" so that it is not read as part of the \xA0 hex escape.
    const ParagraphLayout layout = world.lay(LayoutWorld::text("a\xE2\x98\xA0" "b"), 300);
    const auto runs = glyph_runs(layout.lines[0]);
    // Three runs: the face changes for the missing character and changes back after it.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(face_of(world, *runs[0]).family(), "Liberation Sans");
    EXPECT_EQ(face_of(world, *runs[1]).family(), "DejaVu Sans");
    // The fallback run must draw the character's own glyph in the fallback face, not a box.
    EXPECT_EQ(runs[1]->glyphs[0], face_of(world, *runs[1]).glyph(0x2620).value());
    EXPECT_EQ(face_of(world, *runs[2]).family(), "Liberation Sans");
}

TEST(FaceChoice, SymbolFontBulletsAreDrawnAsTheirUnicodeEquivalents) {
    struct Case {
        const char* code;
        char32_t shown;
    };
    // Each w:char code of the symbol font is expected to show as the code point beside it, looked
    // up in whichever face the run ends up with.
    const Case cases[] = {{"F0B7", 0x2022}, {"F0A7", 0x25AA}, {"F0FC", 0x2713}, {"F0E0", 0x2192}, {"F041", U'A'}};
    for (const Case& c : cases) {
        LayoutWorld world;
        const ParagraphLayout layout =
            world.lay(LayoutWorld::para(std::string("<w:r><w:sym w:font=\"Wingdings\" w:char=\"") + c.code +
                                        "\"/></w:r>"),
                      300);
        const auto runs = glyph_runs(layout.lines[0]);
        ASSERT_EQ(runs.size(), 1u) << c.code;
        const auto& face = face_of(world, *runs[0]);
        ASSERT_TRUE(face.glyph(c.shown)) << c.code;
        EXPECT_EQ(runs[0]->glyphs[0], *face.glyph(c.shown)) << c.code << " in " << face.family();
        // Glyph 0 is the font's missing-glyph box, so a non-zero id shows that the character was
        // mapped to a real glyph.
        EXPECT_NE(runs[0]->glyphs[0], 0) << c.code;
    }
}

TEST(FaceChoice, CharactersNoFaceHasStillTakeRoom) {
    LayoutWorld world;
    // A precondition: no loaded face has U+E123, so the character can only be drawn as a box.
    for (std::size_t i = 0; i < world.fonts.face_count(); ++i) ASSERT_FALSE(world.fonts.face(i)->glyph(0xE123));
    const ParagraphLayout layout = world.lay(LayoutWorld::text("x\xEE\x84\xA3y"), 300);
    ASSERT_EQ(layout.lines.size(), 1u);
    // Offset 1 is the unknown character, so xs[2] > xs[1] shows that it still takes width.
    EXPECT_GT(layout.lines[0].xs[2], layout.lines[0].xs[1]);
}

// ---- shaping features -------------------------------------------------------

float line_end(const ParagraphLayout& layout) { return layout.lines[0].xs.back(); }

// w:kern gives, in half-points, the smallest size that is kerned: 2 (1 pt) is at or below the 12
// pt text and kerns, 48 (24 pt) is above it and leaves the widths as they were.
TEST(Shaping, KerningOnlyFromTheThresholdUp) {
    LayoutWorld world;
    const float plain = line_end(world.lay(LayoutWorld::text("AVAVAVAV"), 500));
    const float kerned = line_end(world.lay(LayoutWorld::text("AVAVAVAV", "", "<w:kern w:val=\"2\"/>"), 500));
    const float below = line_end(world.lay(LayoutWorld::text("AVAVAVAV", "", "<w:kern w:val=\"48\"/>"), 500));
    // Over eight alternating A and V the kerned line must be at least a point shorter.
    EXPECT_LT(kerned, plain - 1);
    EXPECT_FLOAT_EQ(below, plain);
}

TEST(Shaping, SuperscriptIsSmallerAndRaised) {
    LayoutWorld world;
    const ParagraphLayout layout = world.lay(
        LayoutWorld::para("<w:r><w:t>x</w:t></w:r><w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr>"
                          "<w:t>2</w:t></w:r>"),
        300);
    const auto runs = glyph_runs(layout.lines[0]);
    ASSERT_EQ(runs.size(), 2u);
    // A superscript is drawn at 0.65 of the 12 pt size (7.8 pt) and raised by 0.33 of it (3.96
    // pt).
    EXPECT_FLOAT_EQ(runs[1]->size, 12 * 0.65f);
    EXPECT_NEAR(runs[0]->baseline - runs[1]->baseline, 12 * 0.33f, 1e-4);
}

TEST(Shaping, CapsShowCapitalsButKeepOffsets) {
    LayoutWorld world;
    const ParagraphLayout caps = world.lay(LayoutWorld::text("abc", "", "<w:caps/>"), 300);
    const ParagraphLayout upper = world.lay(LayoutWorld::text("ABC"), 300);
    // w:caps gives the same glyphs as typing capitals, while end stays at 3, so offsets follow the
    // stored lower-case text.
    EXPECT_EQ(glyph_runs(caps.lines[0])[0]->glyphs, glyph_runs(upper.lines[0])[0]->glyphs);
    EXPECT_EQ(caps.lines[0].end, 3u);
}

// ---- tabs -----------------------------------------------------------------------

// x of every offset of the first line.
std::vector<float> xs(const ParagraphLayout& layout) { return layout.lines[0].xs; }

TEST(Tabs, DefaultStopsSkipAStopCloserThanAHundredthOfAPoint) {
    LayoutWorld world;
    struct Case {
        double before;
        float after;
    };
    for (Case c : {Case{71.995, 108}, Case{71.98, 72}, Case{0, 36}, Case{10, 36}, Case{36, 72}}) {
        const std::string inner = (c.before > 0 ? inline_box(c.before) : "") + "<w:r><w:tab/><w:t>x</w:t></w:r>";
        const auto layout = world.lay(LayoutWorld::para(inner), 400);
        // The inline box takes offset 0 when present, so the tab is at offset 1 and xs[tab + 1] is
        // where "x" starts.
        const std::size_t tab = c.before > 0 ? 1 : 0;
        EXPECT_NEAR(xs(layout)[tab + 1], c.after, 1e-3) << c.before;
    }
}

TEST(Tabs, CustomStopsAlignTheTextAfterThem) {
    LayoutWorld world;
    auto face = vaxo_core::fonts::resolve(world.fonts, "Liberation Sans", false, false);
    const auto& f = *world.fonts.face(face->face);
    auto width = [&](std::string_view s) {
        float w = 0;
        // Widths are snapped with snap_advance glyph by glyph, as the expected starts must match
        // the layout's to 1e-3.
        for (char c : s) w += snap_advance(f.advance(*f.glyph(static_cast<unsigned char>(c))) * 12);
        return w;
    };
    struct Case {
        const char* kind;
        const char* text;
        float text_start;  // expected x of the text after the tab
    };
    // The stop at 2880 twips is at 144 pt. Right puts the text's end there, center its middle,
    // decimal the separator, and "." and "," both count. "125" has neither, so it ends at the stop
    // like a right tab.
    const Case cases[] = {
        {"left", "12.5", 144},
        {"right", "12.5", 144 - width("12.5")},
        {"center", "12.5", 144 - width("12.5") / 2},
        {"decimal", "12.5", 144 - width("12")},
        {"decimal", "3,75", 144 - width("3")},
        {"decimal", "125", 144 - width("125")},  // no separator: aligns right
    };
    for (const Case& c : cases) {
        const std::string ppr = std::string("<w:tabs><w:tab w:val=\"") + c.kind + "\" w:pos=\"2880\"/></w:tabs>";
        const auto layout = world.lay(LayoutWorld::para("<w:pPr>" + ppr + "</w:pPr><w:r><w:tab/><w:t>" +
                                                        std::string(c.text) + "</w:t></w:r>"),
                                      400);
        // Offset 0 is the tab, so xs[1] is where the text after it begins.
        EXPECT_NEAR(xs(layout)[1], c.text_start, 1e-3) << c.kind << " " << c.text;
    }
}

TEST(Tabs, TabsAfterTheLastTextOpenNoEmptyLine) {
    // A 100 pt line: default stops at 36 and 72, the next past the end.
    LayoutWorld world;
    struct Case {
        const char* runs;
        std::size_t lines;
        float end;  // the first line's last caret position
    };
    // On a 100 pt line the stops are 36 and 72. Four tabs after "a" run out of stops and end at
    // the right edge on a single line; the case with a space only checks the line count (end -1);
    // with "b" after the third tab that tab goes to the next line, leaving the first line ending
    // at 72.
    const Case cases[] = {
        {"<w:r><w:t>a</w:t><w:tab/><w:tab/><w:tab/><w:tab/></w:r>", 1, 100},
        {"<w:r><w:t>a</w:t><w:tab/><w:tab/><w:tab/><w:t xml:space=\"preserve\"> </w:t><w:tab/></w:r>", 1, -1},
        {"<w:r><w:t>a</w:t><w:tab/><w:tab/><w:tab/><w:t>b</w:t></w:r>", 2, 72},  // text after: the tab wraps
    };
    for (const Case& c : cases) {
        const auto layout = world.lay(LayoutWorld::para(c.runs), 100);
        EXPECT_EQ(layout.lines.size(), c.lines) << c.runs;
        // An end of -1 skips the caret check for that case.
        if (c.end >= 0) EXPECT_NEAR(layout.lines[0].xs.back(), c.end, 1e-3) << c.runs;
    }
}

// A left indent of 1440 twips with a hanging 1440 starts the first line at 0, and the left indent
// at 72 pt acts as a tab stop, so "b" (offset 2) starts at 72.
TEST(Tabs, HangingIndentActsAsAStopAndLeadersFillTheTab) {
    LayoutWorld world;
    const auto hanging = world.lay(
        LayoutWorld::para("<w:pPr><w:ind w:left=\"1440\" w:hanging=\"1440\"/></w:pPr><w:r><w:t>a</w:t><w:tab/>"
                          "<w:t>b</w:t></w:r>"),
        400);
    EXPECT_NEAR(xs(hanging)[2], 72, 1e-3);

    // A right tab at 4320 twips (216 pt) with a dot leader between "Intro" and "7".
    const auto dotted = world.lay(
        LayoutWorld::para("<w:pPr><w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"4320\"/></w:tabs></w:pPr>"
                          "<w:r><w:t>Intro</w:t><w:tab/><w:t>7</w:t></w:r>"),
        400);
    const auto runs = glyph_runs(dotted.lines[0]);
    const GlyphRunItem* leader = nullptr;
    // The leader is found as the only run with more than five glyphs; "Intro" has five and "7"
    // one.
    for (const auto* r : runs)
        if (r->glyphs.size() > 5) leader = r;
    ASSERT_NE(leader, nullptr);
    const auto& face = *world.fonts.face(leader->face);
    EXPECT_EQ(leader->glyphs[0], face.glyph(U'.').value());
    // The dots must lie between the caret before the tab (xs[5], after "Intro") and the one after
    // it (xs[6]).
    EXPECT_GE(leader->xs.front(), dotted.lines[0].xs[5] - 1e-3);
    EXPECT_LE(leader->xs.back(), dotted.lines[0].xs[6]);
}

// ---- alignment ----------------------------------------------------------------

TEST(Alignment, JustifyStretchesWrappedLinesOnly) {
    // "both" stretches every line but the last; "distribute" stretches the last line too.
    LayoutWorld world;
    struct Case {
        const char* jc;
        bool last_line_stretched;
    };
    for (Case c : {Case{"both", false}, Case{"distribute", true}}) {
        const auto layout =
            world.lay(LayoutWorld::text(kPangrams, std::string("<w:jc w:val=\"") + c.jc + "\"/>"), 200);
        ASSERT_GT(layout.lines.size(), 2u);
        for (std::size_t i = 0; i + 1 < layout.lines.size(); ++i) {
            const LineBox& line = layout.lines[i];
            // The last character that shows ends at the right edge.
            std::size_t k = line.end - line.first;
            while (k > 0 && kPangrams[line.first + k - 1] == ' ') --k;
            // On each wrapped line the caret after the last visible letter must reach the 200 pt
            // edge; trailing spaces are skipped, as they stretch past it.
            EXPECT_NEAR(line.xs[k], 200, 0.01) << c.jc << " line " << i;
        }
        const LineBox& last = layout.lines.back();
        // The last line ends at the edge only when it is stretched.
        EXPECT_EQ(std::fabs(last.xs.back() - 200) < 0.01, c.last_line_stretched) << c.jc;
    }
}

TEST(Alignment, CenterAndRightShareTheSlackButNotTrailingSpaces) {
    LayoutWorld world;
    // The natural width of "word" with the default left alignment, starting at 0.
    const float natural = line_end(world.lay(LayoutWorld::text("word"), 300));
    const auto center = world.lay(LayoutWorld::text("word   ", "<w:jc w:val=\"center\"/>"), 300);
    const auto right = world.lay(LayoutWorld::text("word", "<w:jc w:val=\"right\"/>"), 300);
    // The three trailing spaces do not count towards the centred width, so "word" starts at (300 −
    // natural) / 2 as if they were not there.
    EXPECT_NEAR(center.lines[0].xs[0], (300 - natural) / 2, 1e-3);
    // Offset 4 is the caret after "d", which right alignment puts at the edge.
    EXPECT_NEAR(right.lines[0].xs[4], 300, 1e-3);
}

// ---- labels -------------------------------------------------------------------

TEST(Labels, LabelSitsInTheHangingIndentAndTextStartsAtTheIndent) {
    LayoutWorld world;
    ParaCtx ctx;
    // The label "1." takes the base paragraph's character properties; its suffix and justification
    // are set per case below.
    ctx.label = styles::NumberingLabel{"1.", world.sheet.para_base(std::nullopt, std::nullopt).chars, "tab", "left"};
    // A left indent of 720 twips (36 pt) with a hanging 360 (18 pt) starts the first line, and so
    // the label, at 18 pt.
    const auto p = LayoutWorld::text("Item", "<w:ind w:left=\"720\" w:hanging=\"360\"/>");
    struct Case {
        const char* suffix;
        const char* jc;
    };
    for (Case c : {Case{"tab", "left"}, Case{"tab", "right"}, Case{"nothing", "left"}}) {
        ctx.label->suffix = c.suffix;
        ctx.label->justification = c.jc;
        const auto layout = world.lay(p, 300, ctx);
        const auto runs = glyph_runs(layout.lines[0]);
        ASSERT_EQ(runs.size(), 2u);
        const GlyphRunItem& label = *runs[0];
        const auto& face = *world.fonts.face(label.face);
        EXPECT_EQ(label.glyphs[0], face.glyph(U'1').value());
        // label_w is the unsnapped width of "1." at 12 pt.
        const float label_w = (face.advance(*face.glyph(U'1')) + face.advance(*face.glyph(U'.'))) * 12;
        // A left-justified label starts at 18; a right-justified one ends there.
        if (std::string(c.jc) == "left") EXPECT_NEAR(label.xs[0], 18, 1e-3) << c.suffix;
        else EXPECT_NEAR(label.xs[0], 18 - label_w, 1e-3) << c.suffix;
        // With a tab suffix the text starts at the 36 pt indent; with "nothing" it follows the
        // label at once, at 18 + label_w.
        if (std::string(c.suffix) == "tab") EXPECT_NEAR(layout.lines[0].xs[0], 36, 1e-3) << c.jc;
        else EXPECT_NEAR(layout.lines[0].xs[0], 18 + label_w, 1e-3) << c.jc;
    }
}

// ---- line height and spacing --------------------------------------------------

TEST(Spacing, LineRulesSetHeightAndBaseline) {
    LayoutWorld world;
    auto face = vaxo_core::fonts::resolve(world.fonts, "Liberation Sans", false, false);
    const auto& m = world.fonts.face(face->face)->metrics();
    // Ascent and descent count in whole twips.
    auto twips = [](float pt) { return std::round(pt * 20) / 20; };
    const float ascent = twips(12 * m.ascent), descent = twips(12 * m.descent), natural = ascent + descent;
    struct Case {
        const char* spacing;
        float height;
        float baseline;
    };
    // Single spacing gives the natural height. auto 480 (two lines) doubles it with the extra
    // below the baseline. exact 200 (10 pt) fixes the height and shrinks the descent by 10/natural
    // when the line is shorter than natural. atLeast 600 (30 pt) adds the extra above the
    // baseline. atLeast 20 (1 pt) is below natural and changes nothing.
    const Case cases[] = {
        {"", natural, ascent},
        {"<w:spacing w:line=\"480\" w:lineRule=\"auto\"/>", 2 * natural, ascent},
        {"<w:spacing w:line=\"200\" w:lineRule=\"exact\"/>", 10, 10 - descent * std::min(10 / natural, 1.0f)},
        {"<w:spacing w:line=\"600\" w:lineRule=\"atLeast\"/>", 30, 30 - descent},
        {"<w:spacing w:line=\"20\" w:lineRule=\"atLeast\"/>", natural, ascent},
    };
    for (const Case& c : cases) {
        // The empty paragraph measures with the mark's font and must give the same numbers.
        for (const char* text : {"Text", ""}) {  // an empty paragraph takes the mark's font
            const auto layout = world.lay(LayoutWorld::text(text, c.spacing), 300);
            ASSERT_EQ(layout.lines.size(), 1u);
            EXPECT_NEAR(layout.lines[0].height, c.height, 1e-3) << c.spacing << " '" << text << "'";
            EXPECT_NEAR(layout.lines[0].baseline, c.baseline, 1e-3) << c.spacing << " '" << text << "'";
        }
    }
}

// Line pitches a word processor gives these faces (measured on its output):
// whole twips, and a multiple of the line cut to a whole twip, never
// rounded up. Fractional heights drift by a line every few pages.
TEST(Spacing, LineHeightsCountInWholeTwips) {
    struct Case {
        const char* font;
        int half_points;
        int line;      // w:line, 240ths of a line
        int expected;  // twips
    };
    const Case cases[] = {
        {"Liberation Sans", 22, 276, 290},   // 290.93 unrounded
        {"Liberation Sans", 20, 276, 264},   // 264.48
        {"Liberation Sans", 22, 259, 273},   // 1.08 lines: 108 percent
        {"Liberation Serif", 24, 276, 317},  // 317.37
        {"Liberation Serif", 24, 240, 276},
        {"DejaVu Sans", 20, 276, 267},       // 267.73
        {"Carlito", 22, 276, 309},           // 308.84: the ascent rounds up first
        {"Caladea", 24, 276, 317},
    };
    LayoutWorld world;
    for (const Case& c : cases) {
        // The defaults change between cases on the same world, which each case's font and size
        // depend on.
        world.set_defaults(c.font, c.half_points);
        const std::string spacing = "<w:spacing w:line=\"" + std::to_string(c.line) + "\" w:lineRule=\"auto\"/>";
        const auto layout = world.lay(LayoutWorld::text("Text", spacing), 300);
        ASSERT_EQ(layout.lines.size(), 1u);
        // The height times 20 is in twips, so an exact match to a whole number shows that no
        // fraction is left.
        EXPECT_NEAR(layout.lines[0].height * 20, c.expected, 1e-3) << c.font << " " << c.half_points << " " << c.line;
    }
}

// Each line's top is the sum of the heights above it, its first offset is where the last line
// ended, and layout.height() is the total.
TEST(Spacing, LinesStackAndEveryOffsetBelongsToOneLine) {
    LayoutWorld world;
    const auto layout = world.lay(LayoutWorld::text(kPangrams), 120);
    float top = 0;
    std::size_t next = 0;
    for (const LineBox& line : layout.lines) {
        EXPECT_FLOAT_EQ(line.top, top);
        EXPECT_EQ(line.first, next);
        top += line.height;
        next = line.end;
    }
    EXPECT_EQ(next, std::string_view(kPangrams).size());
    EXPECT_FLOAT_EQ(layout.height(), top);
}

// ---- floats -------------------------------------------------------------------

TEST(Floats, LinesGoBesideOrBelowExclusions) {
    LayoutWorld world;
    struct Case {
        Exclusion ex;
        float first_start;
        float first_gap;
    };
    // The first case leaves 100 pt on the right, so the text starts at 200. The second leaves 100
    // on the left and narrows the line from the right. The third leaves only 40 pt (under 54), so
    // the line moves below the float with a 50 pt gap. The full-width one pushes the line down 30.
    // The one at 200 pt lies below the first line.
    const Case cases[] = {
        {{0, 0, 200, 100, false}, 200, 0},   // room on the right
        {{100, 0, 300, 100, false}, 0, 0},   // room on the left: narrowed from the right
        {{0, 0, 260, 50, false}, 0, 50},     // under 54 pt left: below it
        {{0, 0, 100, 30, true}, 0, 30},      // no text beside it
        {{0, 200, 300, 250, false}, 0, 0},   // further down: no effect on the first line
    };
    for (const Case& c : cases) {
        ParaCtx ctx;
        ctx.exclusions = {c.ex};
        const auto layout = world.lay(LayoutWorld::text(kPangrams), 300, ctx);
        EXPECT_FLOAT_EQ(layout.lines[0].xs[0], c.first_start) << c.ex.left << "," << c.ex.right;
        EXPECT_FLOAT_EQ(layout.lines[0].top_gap, c.first_gap) << c.ex.left << "," << c.ex.right;
        for (const LineBox& line : layout.lines) {
            // A line is beside the float when its text, below the gap, overlaps the exclusion's
            // top and bottom.
            const bool beside = line.top + line.top_gap < c.ex.bottom && line.top + line.height > c.ex.top;
            if (!beside || c.ex.full_width) continue;
            // A float at the left edge: the line's first caret must be at or right of its right
            // edge.
            if (c.ex.left <= 0) EXPECT_GE(line.xs[0], c.ex.right - 1e-3);
            else EXPECT_LE(line.xs.back(), c.ex.left + 300);  // text ends before the float, spaces aside
        }
    }
}

TEST(Floats, WrapSidesDecideWhereTextRunsBesideAFloat) {
    // A float in the middle of a 300 pt column; every letter beside it
    // keeps clear of it, on the sides its wrapping allows.
    LayoutWorld world;
    struct Case {
        const char* what;
        Exclusion ex;
        bool left_used, right_used;  // on the first line
    };
    // Largest compares the room on each side: 100..160 leaves 100 on the left and 140 on the
    // right, so the text goes right; 140..200 leaves 140 and 100, so it goes left.
    const Case cases[] = {
        {"both sides", {120, 0, 180, 100, false, WrapSide::Both}, true, true},
        {"left only", {120, 0, 180, 100, false, WrapSide::Left}, true, false},
        {"right only", {120, 0, 180, 100, false, WrapSide::Right}, false, true},
        {"largest: more room on the right", {100, 0, 160, 100, false, WrapSide::Largest}, false, true},
        {"largest: more room on the left", {140, 0, 200, 100, false, WrapSide::Largest}, true, false},
        // Narrower than any word: the left part stays empty, the line
        // starts right of the float.
        {"both sides, 4 pt on the left", {4, 0, 60, 100, false, WrapSide::Both}, false, true},
    };
    const std::string_view text = kPangrams;
    for (const Case& c : cases) {
        ParaCtx ctx;
        ctx.exclusions = {c.ex};
        const auto layout = world.lay(LayoutWorld::text(kPangrams), 300, ctx);
        std::size_t beside = 0;
        for (const LineBox& line : layout.lines) {
            if (!(line.top + line.top_gap < c.ex.bottom && line.top + line.height > c.ex.top)) continue;
            ++beside;
            bool left = false, right = false;
            // Each visible letter must lie wholly left or right of the float, within 0.01 pt; the
            // side it lies on is recorded.
            for (std::size_t k = 0; k + line.first < line.end; ++k) {
                if (text[line.first + k] == ' ') continue;
                const float x0 = line.xs[k], x1 = line.xs[k + 1];
                EXPECT_TRUE(x1 <= c.ex.left + 0.01f || x0 >= c.ex.right - 0.01f)
                    << c.what << ": '" << text[line.first + k] << "' at " << x0;
                (x0 < c.ex.left ? left : right) = true;
            }
            if (&line == &layout.lines[0]) {
                EXPECT_EQ(left, c.left_used) << c.what;
                EXPECT_EQ(right, c.right_used) << c.what;
            }
        }
        // At least one line must have been beside the float, or the side checks above proved
        // nothing.
        EXPECT_GT(beside, 0u) << c.what;
        // Every offset is on some line, in order.
        std::size_t next = 0;
        for (const LineBox& line : layout.lines) {
            EXPECT_EQ(line.first, next) << c.what;
            next = line.end;
        }
        EXPECT_EQ(next, text.size()) << c.what;
    }
}

TEST(Floats, AnEmptyParagraphStaysInAnyGapBesideAFloat) {
    // A line of text needs 54 pt beside a float; an empty paragraph's line
    // holds nothing and stays in whatever gap is left, but not where the
    // float leaves none.
    LayoutWorld world;
    struct Case {
        const char* what;
        model::Paragraph paragraph;
        Exclusion ex;
        bool numbered;
        float gap;  // above the first line
    };
    const Case cases[] = {
        {"empty, 3 pt gap", LayoutWorld::para(""), {3, 0, 300, 50, false}, false, 0},
        {"empty, no gap", LayoutWorld::para(""), {-10, 0, 310, 50, false}, false, 50},
        {"empty beside a full-width float", LayoutWorld::para(""), {0, 0, 100, 50, true}, false, 50},
        {"text, 3 pt gap", LayoutWorld::text("Word"), {3, 0, 300, 50, false}, false, 50},
        {"numbered, 3 pt gap", LayoutWorld::para(""), {3, 0, 300, 50, false}, true, 50},
    };
    for (const Case& c : cases) {
        ParaCtx ctx;
        ctx.exclusions = {c.ex};
        // The label uses default character properties.
        if (c.numbered) ctx.label = styles::NumberingLabel{"1.", {}, "tab", "left"};
        const auto layout = world.lay(c.paragraph, 300, ctx);
        ASSERT_FALSE(layout.lines.empty()) << c.what;
        EXPECT_FLOAT_EQ(layout.lines[0].top_gap, c.gap) << c.what;
    }
}

// ---- fields and notes ------------------------------------------------------------

TEST(Fields, PageFieldsShowLiveNumbersOnlyWhereAsked) {
    LayoutWorld world;
    // A simple PAGE field with the stored result "77", and a complex field whose instruction
    // "numpages" is in lower case with spaces around it, with the stored result "99".
    const auto p = LayoutWorld::para(
        "<w:r><w:t>Page </w:t></w:r><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>77</w:t></w:r></w:fldSimple>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> numpages </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>99</w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
    // Reads back the digits shown by matching each glyph id to a digit's glyph in the run's face;
    // other glyphs are dropped.
    auto shown = [&](const ParagraphLayout& layout) {
        std::string out;
        for (const auto* run : glyph_runs(layout.lines[0])) {
            const auto& face = *world.fonts.face(run->face);
            for (std::uint16_t g : run->glyphs)
                for (char c : std::string("0123456789"))
                    if (face.glyph(c) == g) out += c;
        }
        return out;
    };
    ParaCtx live;
    live.fields_live = true;
    live.page = 3;
    live.pages = 12;
    // Live fields show page 3 and 12 pages; without fields_live the stored results show.
    EXPECT_EQ(shown(world.lay(p, 300, live)), "312");
    EXPECT_EQ(shown(world.lay(p, 300)), "7799");
    // The shown numbers change the glyphs but not the model offsets, so the last line still ends
    // at the paragraph's length.
    EXPECT_EQ(world.lay(p, 300, live).lines[0].end, model::inlines_len(p.inlines));
}

// ---- the cache --------------------------------------------------------------------

TEST(Cache, KeyHoldsEverythingThatFeedsTheLayout) {
    LayoutWorld world;
    // The paragraph refers to note 4 and has a PAGE field, so its key takes note 4's number and
    // the page. Note 9 is not referenced, so its number is not in the key.
    const auto p = LayoutWorld::para(
        "<w:r><w:t>See note</w:t></w:r><w:r><w:footnoteReference w:id=\"4\"/></w:r>"
        "<w:fldSimple w:instr=\"PAGE\"><w:r><w:t>1</w:t></w:r></w:fldSimple>");
    ParaCtx base;
    base.fields_live = true;
    base.note_numbers = {{"4", "1"}, {"9", "2"}};
    base.exclusions = {{0, 0, 100, 40, false}};

    struct Change {
        const char* what;
        void (*apply)(ParaCtx&, float&);
        bool relaid;
    };
    // Every change but the first two feeds the layout: note 4's number, the exclusions with their
    // sides, the page, the width, marks and a label.
    const Change changes[] = {
        {"nothing", [](ParaCtx&, float&) {}, false},
        {"another note's number", [](ParaCtx& c, float&) { c.note_numbers["9"] = "3"; }, false},
        {"its note's number", [](ParaCtx& c, float&) { c.note_numbers["4"] = "2"; }, true},
        {"an exclusion moved", [](ParaCtx& c, float&) { c.exclusions[0].bottom = 60; }, true},
        {"an exclusion added", [](ParaCtx& c, float&) { c.exclusions.push_back({0, 80, 10, 90, true}); }, true},
        {"an exclusion's wrap side", [](ParaCtx& c, float&) { c.exclusions[0].side = WrapSide::Left; }, true},
        {"the page number", [](ParaCtx& c, float&) { c.page = 2; }, true},
        {"the width", [](ParaCtx&, float& w) { w = 250; }, true},
        {"show marks", [](ParaCtx& c, float&) { c.show_marks = true; }, true},
        {"a label", [](ParaCtx& c, float&) { c.label = styles::NumberingLabel{"1.", {}, "tab", "left"}; }, true},
    };
    for (const Change& change : changes) {
        // A fresh cache per change, so layouts_made() counts only the two calls below.
        LayoutCache cache;
        auto ctx = world.context();
        const SharedLayout first = cache.para(ctx, p, 300, std::nullopt, base);
        // Ending the pass moves the first layout to the last pass's set, where the second call can
        // still find it.
        cache.end_pass();
        ParaCtx changed = base;
        float width = 300;
        change.apply(changed, width);
        const SharedLayout second = cache.para(ctx, p, width, std::nullopt, changed);
        EXPECT_EQ(cache.layouts_made(), change.relaid ? 2u : 1u) << change.what;
        // A reused layout is the same shared object, so pointer equality tells reuse from a new
        // layout.
        EXPECT_EQ(first == second, !change.relaid) << change.what;
    }
}

TEST(Cache, UnusedEntriesAreDroppedAtTheEndOfAPass) {
    LayoutWorld world;
    const auto a = LayoutWorld::text("alpha");
    const auto b = LayoutWorld::text("beta");
    LayoutCache cache;
    auto ctx = world.context();
    cache.para(ctx, a, 300, std::nullopt, {});
    cache.para(ctx, b, 300, std::nullopt, {});
    // The second call for `a` in the same pass finds this pass's layout, so only two are made.
    cache.para(ctx, a, 300, std::nullopt, {});  // same pass: reused
    EXPECT_EQ(cache.layouts_made(), 2u);
    cache.end_pass();
    cache.para(ctx, a, 300, std::nullopt, {});
    // `b` was not used in the second pass, so ending it drops `b` and keeps only `a`.
    cache.end_pass();  // b was not used
    EXPECT_EQ(cache.size(), 1u);
    cache.para(ctx, b, 300, std::nullopt, {});
    // `b` must now be laid out again: a third layout.
    EXPECT_EQ(cache.layouts_made(), 3u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}

// ---- hostile input -----------------------------------------------------------------

TEST(Hostile, OddWidthsAndIndentsStillCoverEveryOffset) {
    LayoutWorld world;
    // Zero, negative, one point, NaN, infinite and huge widths, crossed below with negative, huge
    // and wildly negative indents and distributed justification.
    const float widths[] = {0, -50, 1, std::nanf(""), INFINITY, 1e30f};
    const char* pprs[] = {"", "<w:ind w:left=\"-7200\" w:right=\"-7200\"/>", "<w:ind w:left=\"30000\"/>",
                          "<w:ind w:firstLine=\"-30000\"/>", "<w:jc w:val=\"distribute\"/>"};
    // The tab and the long word add tab handling and forced mid-word breaks; each character, the
    // tab included, is one offset.
    const std::string text = std::string(kPangrams) + "\t" + "Averyveryveryverylongword";
    for (float width : widths) {
        for (const char* ppr : pprs) {
            const auto layout = world.lay(LayoutWorld::text(text, ppr), width);
            std::size_t next = 0;
            for (const LineBox& line : layout.lines) {
                ASSERT_EQ(line.first, next) << width << " " << ppr;
                // Only a single-line layout may have an empty line.
                ASSERT_TRUE(line.end > line.first || layout.lines.size() == 1);
                for (float x : line.xs) ASSERT_FALSE(std::isnan(x)) << width << " " << ppr;
                ASSERT_TRUE(std::isfinite(line.height));
                next = line.end;
            }
            EXPECT_EQ(next, text.size()) << width << " " << ppr;
        }
    }
}

// A word wider than the line breaks where it overflows, and every line holds at least one offset.
// Lines of more than one offset fit in 50 pt (+0.01); a single character may stick out.
TEST(Hostile, AWordWiderThanTheLineBreaksWhereItOverflows) {
    LayoutWorld world;
    const auto layout = world.lay(LayoutWorld::text("Supercalifragilisticexpialidocious"), 50);
    ASSERT_GT(layout.lines.size(), 1u);
    for (const LineBox& line : layout.lines) {
        EXPECT_GE(line.end - line.first, 1u);
        if (line.end - line.first > 1) EXPECT_LE(line.xs.back(), 50.01f);
    }
}

TEST(Hostile, AThousandPageParagraphLaysOut) {
    LayoutWorld world;
    std::string text;
    const std::string sentence = "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
    while (text.size() < 2'500'000) text += sentence;
    const auto layout = world.lay(LayoutWorld::text(text), 450);
    EXPECT_GT(layout.lines.size(), 20'000u);
    EXPECT_EQ(layout.lines.back().end, text.size());
}

TEST(ShowMarks, PilcrowAfterTheLastLineAndReturnAfterLineBreaks) {
    LayoutWorld world;
    ParaCtx ctx;
    ctx.show_marks = true;
    const auto layout = world.lay(LayoutWorld::para("<w:r><w:t>one</w:t><w:br/><w:t>two</w:t></w:r>"), 300, ctx);
    ASSERT_EQ(layout.lines.size(), 2u);
    // The w:br ends the first line as a line break; the second ends the paragraph.
    EXPECT_EQ(layout.lines[0].ending, LineEnd::LineBreak);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto runs = glyph_runs(layout.lines[i]);
        ASSERT_FALSE(runs.empty());
        const GlyphRunItem& mark = *runs.back();
        EXPECT_EQ(mark.color, 0x7F7F7Fu);
        const auto& face = *world.fonts.face(mark.face);
        // A line ending in a break shows U+21B5 and the last line a pilcrow (U+00B6), grey and 1
        // pt after the line's last caret. value_or stands in the pilcrow's glyph where the face
        // lacks the arrow.
        EXPECT_EQ(mark.glyphs[0], face.glyph(i == 0 ? 0x21B5 : 0xB6).value_or(*face.glyph(0xB6)));
        EXPECT_NEAR(mark.xs[0], layout.lines[i].xs.back() + 1, 1e-3);
    }
}

// ---- display items ------------------------------------------------------------

template <class T>
std::vector<const T*> items_of(const LineBox& line) {
    // Collects the items of one kind, in the line's order, by std::get_if on the variant.
    std::vector<const T*> out;
    for (const Item& item : line.items)
        if (const auto* it = std::get_if<T>(&item)) out.push_back(it);
    return out;
}

TEST(Items, InlinePicturesChartsAndAnchors) {
    LayoutWorld world;
    // rId5 is an internal picture, rId6 a chart, rId7 a picture whose last field marks it
    // external.
    const std::vector<vaxo_core::package::Relationship> rels = {
        {"rId5", "image", "word/media/image1.png", false}, {"rId6", "chart", "word/charts/chart1.xml", false},
        {"rId7", "image", "http://example.com/a.png", true}};
    auto ctx = world.context();
    ctx.rels = &rels;
    auto drawing = [](const char* inner, const char* size) {
        return std::string("<w:r><w:drawing><wp:inline><wp:extent ") + size +
               "/><wp:docPr id=\"3\"/><a:graphic><a:graphicData>" + inner +
               "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
    };
    // Offsets: "a" is 0, the four inline drawings 1 to 4 and the anchor 5. Extents are in EMUs,
    // 12,700 to the point, so 1270000 by 635000 is 100 by 50 pt.
    const auto p = LayoutWorld::para(
        "<w:r><w:t>a</w:t></w:r>" +
        drawing("<pic:pic><pic:blipFill><a:blip r:embed=\"rId5\"/></pic:blipFill></pic:pic>",
                "cx=\"1270000\" cy=\"635000\"") +
        drawing("<c:chart r:id=\"rId6\"/>", "cx=\"127000\" cy=\"127000\"") +
        drawing("<c:chart r:id=\"rId9\"/>", "cx=\"127000\" cy=\"127000\"") +
        drawing("<pic:pic><pic:blipFill><a:blip r:link=\"rId7\"/></pic:blipFill></pic:pic>",
                "cx=\"127000\" cy=\"127000\"") +
        // A floating text box whose content holds an inline picture is still floating.
        "<w:r><w:drawing><wp:anchor><wp:extent cx=\"1\" cy=\"1\"/><wp:docPr id=\"8\"/><a:graphic><a:graphicData>"
        "<wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"5\" cy=\"5\"/>"
        "</wp:inline></w:drawing></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic>"
        "</wp:anchor></w:drawing></w:r>");
    const auto layout = layout_paragraph(ctx, p, 400, std::nullopt, {});
    ASSERT_EQ(layout.lines.size(), 1u);
    const LineBox& line = layout.lines[0];
    const auto pictures = items_of<PictureItem>(line);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0]->part, "word/media/image1.png");
    // The picture starts at the caret after "a" and stands on the baseline, so its top is the
    // baseline minus its 50 pt height.
    EXPECT_FLOAT_EQ(pictures[0]->w, 100);
    EXPECT_FLOAT_EQ(pictures[0]->h, 50);
    EXPECT_FLOAT_EQ(pictures[0]->x, line.xs[1]);
    EXPECT_FLOAT_EQ(pictures[0]->y, line.baseline - 50);
    EXPECT_GE(line.baseline, 50);  // the picture raised the line
    // A chart is drawn as an item whose part is its target with the "chart:" prefix.
    EXPECT_EQ(pictures[1]->part, "chart:word/charts/chart1.xml");
    const auto placeholders = items_of<PlaceholderItem>(line);
    ASSERT_EQ(placeholders.size(), 2u);
    // rId9 has no relationship and rId7 is external, so each becomes a labelled placeholder rather
    // than a picture.
    EXPECT_EQ(placeholders[0]->label, "Chart");   // its relationship is missing
    EXPECT_EQ(placeholders[1]->label, "Object");  // an external picture is not drawn
    ASSERT_EQ(line.anchors.size(), 1u);
    EXPECT_EQ(line.anchors[0].doc_pr_id, "8");
    // The anchor is handed to page layout, not drawn in the line, even though its text box holds
    // an inline picture.
    EXPECT_EQ(line.anchors[0].offset, 5u);
}

TEST(Items, RevisionsUnderlinesAndHighlights) {
    LayoutWorld world;
    // Offsets: "new" is 0 to 2, the deleted "old" 3 to 5, and "word   " 6 to 12.
    const auto p = LayoutWorld::para(
        "<w:ins w:id=\"1\"><w:r><w:t>new</w:t></w:r></w:ins>"
        "<w:del w:id=\"2\"><w:r><w:delText>old</w:delText></w:r></w:del>"
        "<w:r><w:rPr><w:u w:val=\"dotted\"/><w:highlight w:val=\"yellow\"/><w:color w:val=\"0000FF\"/></w:rPr>"
        "<w:t xml:space=\"preserve\">word   </w:t></w:r>");
    const auto layout = world.lay(p, 400);
    const LineBox& line = layout.lines[0];
    const auto runs = glyph_runs(line);
    ASSERT_EQ(runs.size(), 3u);
    // Inserted and deleted text both take the revision colour 0xC00000, in place of the run's own.
    EXPECT_EQ(runs[0]->color, 0xC00000u);
    EXPECT_EQ(runs[1]->color, 0xC00000u);
    EXPECT_EQ(runs[2]->color, 0x0000FFu);
    const auto lines = items_of<LineItem>(line);
    ASSERT_EQ(lines.size(), 3u);
    // The insertion is underlined, the deletion struck through.
    EXPECT_FLOAT_EQ(lines[0]->x1, line.xs[0]);
    EXPECT_FLOAT_EQ(lines[0]->x2, line.xs[3]);
    // y grows downwards, so the insertion's underline lies below the baseline and the deletion's
    // strike above it.
    EXPECT_GT(lines[0]->y1, line.baseline);
    EXPECT_FLOAT_EQ(lines[1]->x1, line.xs[3]);
    EXPECT_LT(lines[1]->y1, line.baseline);
    // The dotted underline stops before the trailing spaces.
    EXPECT_EQ(lines[2]->style, LineStyle::Dot);
    // The caret after "word" is xs[10]; the three trailing spaces get no underline.
    EXPECT_FLOAT_EQ(lines[2]->x2, line.xs[10]);
    EXPECT_EQ(lines[2]->color, 0x0000FFu);
    const auto rects = items_of<RectItem>(line);
    ASSERT_EQ(rects.size(), 1u);
    // The yellow highlight is the line's only rectangle.
    EXPECT_EQ(rects[0]->color, 0xFFFF00u);
}

TEST(Items, LigaturesOnlyWhenAskedFor) {
    // Carlito at 24 half-points, 12 pt.
    LayoutWorld world("Carlito", 24);
    const auto plain = world.lay(LayoutWorld::text("office"), 400);
    const auto liga = world.lay(LayoutWorld::text("office", "", "<w14:ligatures w14:val=\"standard\"/>"), 400);
    // "office" stays six glyphs unless ligatures are asked for, when "ffi" or "ff" joins.
    EXPECT_EQ(glyph_runs(plain.lines[0])[0]->glyphs.size(), 6u);
    EXPECT_LT(glyph_runs(liga.lines[0])[0]->glyphs.size(), 6u);
    EXPECT_EQ(liga.lines[0].xs.size(), 7u);  // every offset keeps a caret position
}

TEST(Items, HiddenTextTakesNoRoomUnlessMarksShow) {
    LayoutWorld world;
    const auto p = LayoutWorld::para(
        "<w:r><w:t>ab</w:t></w:r><w:r><w:rPr><w:vanish/></w:rPr><w:t>hidden</w:t></w:r><w:r><w:t>cd</w:t></w:r>");
    const auto hidden = world.lay(p, 400);
    // The hidden run is offsets 2 to 7, so the carets before it and after it meet.
    EXPECT_FLOAT_EQ(hidden.lines[0].xs[2], hidden.lines[0].xs[8]);
    ParaCtx marks;
    marks.show_marks = true;
    const auto shown = world.lay(p, 400, marks);
    // With marks shown the hidden text is laid out and takes more than 10 pt.
    EXPECT_GT(shown.lines[0].xs[8], shown.lines[0].xs[2] + 10);
}

TEST(Decor, ShadingAndBordersGoBeneathTheText) {
    styles::ParaProps props;
    props.ind_left = 10;
    props.ind_first = -5;
    props.ind_right = 20;
    props.shading = 0xEEEEEE;
    props.borders.top = styles::Border{"single", 1, 0xFF0000, 2};
    props.borders.left = styles::Border{"dotted", 0.5f, std::nullopt, 4};
    props.borders.bottom = styles::Border{"none", 1, std::nullopt, 0};
    std::vector<Item> items = {RectItem{}, PlaceholderItem{"text", 0, 0, 1, 1}};
    // Decor for a block 300 pt wide at x = 100, from y = 50 to 80, put in front of items[1] so the
    // paragraph's items draw over it.
    para_decor(items, props, 100, 300, 50, 80, 1);
    ASSERT_EQ(items.size(), 5u);
    // The shading starts at the smaller of the left and first-line indents: 100 + 10 − 5 = 105,
    // 300 − 5 − 20 = 275 wide and 30 high.
    EXPECT_EQ(std::get<RectItem>(items[1]), (RectItem{105, 50, 275, 30, 0xEEEEEE}));
    // The top border's space of 2 lifts its line to y = 48; it starts 4 pt left of the shading,
    // the left border's space, at 101, and ends at the right indent, 380.
    EXPECT_EQ(std::get<LineItem>(items[2]), (LineItem{LineStyle::Solid, 101, 48, 380, 48, 1, 0xFF0000}));
    // A left border without colour gets 0; the "none" bottom border adds no item.
    EXPECT_EQ(std::get<LineItem>(items[3]), (LineItem{LineStyle::Dot, 101, 48, 101, 80, 0.5f, 0}));
    // The original item at 1 is pushed to 4 by the three added before it.
    EXPECT_TRUE(std::holds_alternative<PlaceholderItem>(items[4]));
}

TEST(Breaks, BreaksEndLinesWithTheirKind) {
    LayoutWorld world;
    struct Case {
        const char* runs;
        std::vector<LineEnd> endings;
    };
    // Two w:br in a row leave an empty line between them. A page break alone still ends its line
    // and leaves a last line for the paragraph. An empty paragraph is one line ending the
    // paragraph.
    const Case cases[] = {
        {"<w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r>", {LineEnd::LineBreak, LineEnd::Paragraph}},
        {"<w:r><w:br w:type=\"page\"/></w:r>", {LineEnd::PageBreak, LineEnd::Paragraph}},
        {"<w:r><w:t>a</w:t><w:br w:type=\"column\"/></w:r>", {LineEnd::ColumnBreak, LineEnd::Paragraph}},
        {"<w:r><w:t>a</w:t><w:br/><w:br/><w:t>b</w:t></w:r>",
         {LineEnd::LineBreak, LineEnd::LineBreak, LineEnd::Paragraph}},
        {"", {LineEnd::Paragraph}},
    };
    for (const Case& c : cases) {
        const auto layout = world.lay(LayoutWorld::para(c.runs), 300);
        std::vector<LineEnd> endings;
        for (const LineBox& line : layout.lines) endings.push_back(line.ending);
        EXPECT_EQ(endings, c.endings) << c.runs;
    }
}

TEST(Breaks, APageBreakBeforeAllTextStartsTheParagraphOnTheNextPage) {
    // The text after the break is the first line: it starts at the
    // first-line indent, and its tabs count from there (the stops of a
    // heading's number); a later break ends its line as usual.
    LayoutWorld world;
    // The first line starts at 1440 − 720 twips = 36 pt and later lines at 72 pt; the stops are at
    // 72 and 108.
    const std::string ppr =
        "<w:pPr><w:ind w:left=\"1440\" w:hanging=\"720\"/><w:tabs><w:tab w:val=\"left\" w:pos=\"1440\"/>"
        "<w:tab w:val=\"left\" w:pos=\"2160\"/></w:tabs></w:pPr>";
    struct Case {
        const char* runs;
        bool break_before;
        std::vector<LineEnd> endings;
        float text_x;  // where "x" starts on its line
    };
    // A page break before all text sets page_break_before and leaves no line of its own: the tab
    // then goes from 36 to 72, and without a tab "x" starts at 36. After "a" the break ends a
    // line, so the tab on the next line goes from 72 to 108. A column break before all text is not
    // folded and still ends its line. A page break alone keeps its line.
    const Case cases[] = {
        {"<w:r><w:br w:type=\"page\"/><w:tab/><w:t>x</w:t></w:r>", true, {LineEnd::Paragraph}, 72},
        {"<w:r><w:br w:type=\"page\"/><w:t>x</w:t></w:r>", true, {LineEnd::Paragraph}, 36},
        {"<w:r><w:t>a</w:t><w:br w:type=\"page\"/><w:tab/><w:t>x</w:t></w:r>", false,
         {LineEnd::PageBreak, LineEnd::Paragraph}, 108},
        {"<w:r><w:br w:type=\"column\"/><w:t>x</w:t></w:r>", false, {LineEnd::ColumnBreak, LineEnd::Paragraph}, 72},
        {"<w:r><w:br w:type=\"page\"/></w:r>", false, {LineEnd::PageBreak, LineEnd::Paragraph}, -1},
    };
    for (const Case& c : cases) {
        const auto layout = world.lay(LayoutWorld::para(ppr + c.runs), 400);
        EXPECT_EQ(layout.props.page_break_before, c.break_before) << c.runs;
        std::vector<LineEnd> endings;
        for (const LineBox& line : layout.lines) endings.push_back(line.ending);
        EXPECT_EQ(endings, c.endings) << c.runs;
        if (c.text_x < 0) continue;
        const LineBox& last = layout.lines.back();
        // The caret before the last offset, which is "x".
        EXPECT_NEAR(last.xs[last.end - last.first - 1], c.text_x, 1e-3) << c.runs;
    }
}

// ---- complex-script and right-to-left text --------------------------------------

TEST(ComplexScript, ComplexTextTakesTheComplexFontSizeAndBoldness) {
    struct Expect {
        const char* family;
        float size;
        bool synthetic_bold;
    };
    struct Case {
        const char* rpr_extra;  // besides fonts, sizes and w:bCs
        std::vector<Expect> runs;
    };
    const Case cases[] = {
        // Latin text in the latin font and size, Arabic in the complex ones.
        {"", {{"Liberation Serif", 10, false}, {"DejaVu Sans", 14, true}}},
        // A right-to-left or complex-script run is complex-script text throughout.
        {"<w:rtl/>", {{"DejaVu Sans", 14, true}, {"DejaVu Sans", 14, true}}},
        {"<w:cs/>", {{"DejaVu Sans", 14, true}, {"DejaVu Sans", 14, true}}},
    };
    for (const Case& c : cases) {
        LayoutWorld world;
        // The Latin font is Liberation Serif at 10 pt (w:sz 20); the complex font is DejaVu Sans
        // at 14 pt (w:szCs 28), bold only for complex text through w:bCs.
        const std::string rpr = std::string(R"(<w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif" )") +
                                R"(w:cs="DejaVu Sans"/><w:sz w:val="20"/><w:szCs w:val="28"/><w:bCs/>)" + c.rpr_extra;
        // DejaVu Sans has no bold face loaded, so bold complex text is synthetic bold.
        const auto layout = world.lay(LayoutWorld::text("ab سلام", "", rpr), 400);
        const auto runs = glyph_runs(layout.lines[0]);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.rpr_extra;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(face_of(world, *runs[i]).family(), c.runs[i].family) << c.rpr_extra << " run " << i;
            EXPECT_FLOAT_EQ(runs[i]->size, c.runs[i].size) << c.rpr_extra << " run " << i;
            EXPECT_EQ(runs[i]->synthetic_bold, c.runs[i].synthetic_bold) << c.rpr_extra << " run " << i;
        }
    }
}

TEST(ComplexScript, AMissingComplexFamilyIsReplacedByAFaceWithTheScript) {
    LayoutWorld world;
    // The spaces between the words come from the same face as the words.
    const auto layout =
        world.lay(LayoutWorld::text("سلام عليكم يا", "", R"(<w:rFonts w:cs="Traditional Arabic"/>)"), 400);
    const auto runs = glyph_runs(layout.lines[0]);
    // One run shows the spaces took the Arabic words' face and did not split the run.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(face_of(world, *runs[0]).family(), "DejaVu Sans");

    // Also when the space is a run of its own.
    const auto split = world.lay(
        LayoutWorld::para(R"(<w:r><w:rPr><w:rFonts w:cs="Traditional Arabic"/></w:rPr><w:t>سلام</w:t></w:r>)"
                          R"(<w:r><w:rPr><w:rFonts w:cs="Traditional Arabic"/></w:rPr><w:t xml:space="preserve"> </w:t></w:r>)"
                          R"(<w:r><w:rPr><w:rFonts w:cs="Traditional Arabic"/></w:rPr><w:t>عليكم</w:t></w:r>)"),
        400);
    // Even a space in a run of its own keeps the face of the words around it.
    for (const GlyphRunItem* run : glyph_runs(split.lines[0])) EXPECT_EQ(face_of(world, *run).family(), "DejaVu Sans");
}

TEST(ComplexScript, ACharacterNoFaceHasIsABoxOfTheScriptsFace) {
    // Quranic text: alef wasla (U+0671) and the ornate parentheses (U+FD3E,
    // U+FD3F) are in none of the faces. They must not pick the face for
    // the run: their boxes come from the face the words around them use,
    // not from the last-resort face, whose box is wider.
    const std::string cs = R"(<w:rPr><w:rFonts w:cs="Traditional Arabic"/><w:rtl/></w:rPr>)";
    struct Case {
        const char* name;
        std::string runs;
    };
    const Case cases[] = {
        {"a word that begins with it", "<w:r>" + cs + "<w:t>ٱللَّهُ</w:t></w:r>"},
        {"a run of only such characters", "<w:r>" + cs + "<w:t>﴿</w:t></w:r><w:r>" + cs + "<w:t>سلام</w:t></w:r><w:r>" +
                                              cs + "<w:t>﴾</w:t></w:r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutWorld world;
        const auto layout = world.lay(LayoutWorld::para(c.runs), 400);
        bool box = false;
        for (const GlyphRunItem* run : glyph_runs(layout.lines[0])) {
            EXPECT_EQ(face_of(world, *run).family(), "DejaVu Sans");
            // A glyph id of 0 is the box; at least one must show, in the words' face.
            box = box || std::count(run->glyphs.begin(), run->glyphs.end(), 0) > 0;
        }
        EXPECT_TRUE(box);  // still drawn, and still taking room
    }
}

TEST(RightToLeft, HebrewRunsRightToLeftInsideLeftToRightText) {
    LayoutWorld world;
    // "ab אב cd": the Hebrew letters show in reverse, alef on the right.
    const auto layout = world.lay(LayoutWorld::text("ab אב cd"), 400);
    const LineBox& line = layout.lines[0];
    const auto runs = glyph_runs(line);
    const GlyphRunItem* hebrew = nullptr;
    for (const GlyphRunItem* run : runs)
        for (std::uint16_t g : run->glyphs)
            if (g == face_of(world, *run).glyph(0x05D0)) hebrew = run;
    ASSERT_TRUE(hebrew);
    ASSERT_EQ(hebrew->glyphs.size(), 2u);
    const auto& face = face_of(world, *hebrew);
    EXPECT_EQ(hebrew->glyphs[0], face.glyph(0x05D1).value());  // bet first from the left
    EXPECT_EQ(hebrew->glyphs[1], face.glyph(0x05D0).value());
    // Glyphs come in visual order, so bet, the second letter, is the leftmost glyph.
    EXPECT_LT(hebrew->xs[0], hebrew->xs[1]);
    // Carets: the Latin words run left to right, the Hebrew word right to
    // left between them.
    const auto& x = line.xs;
    EXPECT_LT(x[0], x[1]);
    EXPECT_LT(x[1], x[2]);
    // Carets inside the Hebrew word fall from right to left: before alef is its right edge, before
    // bet further left.
    EXPECT_GT(x[3], x[4]);  // before alef (its right edge) is right of before bet
    // The caret between alef and bet lies on alef's left edge, which is where bet's glyph ends, so
    // it matches the second glyph's x.
    EXPECT_NEAR(x[4], hebrew->xs[1], 0.01);
    // The space after the word is placed to the word's right, where its first caret was.
    EXPECT_NEAR(x[5], x[3], 0.01);  // the space after the word follows it on the right
    EXPECT_LT(x[6], x[7]);
    EXPECT_GT(x[7], x[3]);
}

TEST(RightToLeft, ArabicShapesRightToLeft) {
    LayoutWorld world;
    // Joined Arabic: glyphs come in visual order, so the last letter is the
    // leftmost glyph and each letter takes its contextual form.
    const auto layout = world.lay(LayoutWorld::text("بيت"), 400);
    const LineBox& line = layout.lines[0];
    const auto runs = glyph_runs(line);
    ASSERT_EQ(runs.size(), 1u);
    const auto& face = face_of(world, *runs[0]);
    ASSERT_EQ(face.family(), "DejaVu Sans");
    ASSERT_EQ(runs[0]->glyphs.size(), 3u);
    // Teh at the end of the word is leftmost, in its final form rather
    // than the isolated one; beh starts the word on the right.
    EXPECT_NE(runs[0]->glyphs.front(), face.glyph(0x062A).value());
    // Contextual forms replace the isolated teh on the left and the isolated beh on the right.
    EXPECT_NE(runs[0]->glyphs.back(), face.glyph(0x0628).value());
    for (std::size_t k = 1; k < runs[0]->xs.size(); ++k) EXPECT_LT(runs[0]->xs[k - 1], runs[0]->xs[k]);
    // In a right-to-left word each later offset's caret is further left.
    for (std::size_t k = 1; k < line.xs.size(); ++k) EXPECT_GT(line.xs[k - 1], line.xs[k]) << k;
    // The caret after the last letter is the word's left edge, where the leftmost glyph starts.
    EXPECT_NEAR(line.xs.back(), runs[0]->xs.front(), 0.01);
}

TEST(RightToLeft, LamAlefLigaturesFormWithoutBeingAskedFor) {
    // Lam with any alef is one glyph in Arabic writing, with a hamza too
    // (a standard ligature in DejaVu Sans, which Latin text leaves off).
    LayoutWorld world;
    // Lam followed by plain alef and by alef with hamza above, hamza below and madda.
    for (const char* text : {"لا", "لأ", "لإ", "لآ"}) {
        const auto layout = world.lay(LayoutWorld::text(text), 400);
        const auto runs = glyph_runs(layout.lines[0]);
        ASSERT_EQ(runs.size(), 1u) << text;
        EXPECT_EQ(runs[0]->glyphs.size(), 1u) << text;
        // The single glyph still leaves a caret for each of the two offsets and one for the end.
        EXPECT_EQ(layout.lines[0].xs.size(), 3u) << text;  // both offsets keep a caret position
    }
}

TEST(RightToLeft, LettersJoinAcrossRunsAndMissingMarksTakeNoRoom) {
    LayoutWorld world;
    auto glyphs = [](const ParagraphLayout& layout) {
        std::vector<std::uint16_t> out;
        for (const GlyphRunItem* run : glyph_runs(layout.lines[0])) {
            std::vector<std::uint16_t> ids = run->glyphs;
            // Runs come in model order, glyphs of each in visual order.
            out.insert(out.begin(), ids.begin(), ids.end());
        }
        return out;
    };
    const auto whole = world.lay(LayoutWorld::text("بيت"), 400);
    // The same word with its last letter in a run of another colour.
    const auto split = world.lay(
        LayoutWorld::para(R"(<w:r><w:t>بي</w:t></w:r><w:r><w:rPr><w:color w:val="FF0000"/></w:rPr><w:t>ت</w:t></w:r>)"),
        400);
    // Equal glyphs show the letters join across the colour change as in the whole word, and the
    // width from xs[0] to xs[3] matches it.
    EXPECT_EQ(glyphs(split), glyphs(whole));
    EXPECT_NEAR(split.lines[0].xs[0] - split.lines[0].xs[3], whole.lines[0].xs[0] - whole.lines[0].xs[3], 0.01);
    // U+06E1, a Quranic mark none of the faces has, adds no width.
    const auto marked = world.lay(LayoutWorld::text("بۡيت"), 400);
    // The marked word has four offsets, so xs[4] is its end; its width must equal the three-letter
    // word's.
    EXPECT_NEAR(marked.lines[0].xs[0] - marked.lines[0].xs[4], whole.lines[0].xs[0] - whole.lines[0].xs[3], 0.01);
}

TEST(RightToLeft, BidiParagraphsRunFromTheRightEdge) {
    LayoutWorld world;
    struct Case {
        const char* ppr;
        float right_edge;  // of the text (caret before its first letter)
    };
    // "אב" is about 13 points wide at 12 points.
    const auto natural = world.lay(LayoutWorld::text("אב", "<w:bidi/>"), 300);
    // In a bidi paragraph the first caret is the text's right edge and xs[2] its left edge, so
    // their difference is the width.
    const float width = natural.lines[0].xs[0] - natural.lines[0].xs[2];
    // In a bidi paragraph start and left both mean the right edge and end and right the left one.
    // w:left 720 (36 pt) indents from the right, to 264. w:right 720 indents the left side, so
    // right-aligned text ends at 36. A 360 first-line indent gives 300 − 18 = 282.
    const Case cases[] = {
        {"<w:bidi/>", 300},
        {R"(<w:bidi/><w:jc w:val="start"/>)", 300},
        {R"(<w:bidi/><w:jc w:val="left"/>)", 300},  // left means the start side here
        {R"(<w:bidi/><w:jc w:val="end"/>)", width},
        {R"(<w:bidi/><w:jc w:val="right"/>)", width},
        {R"(<w:bidi/><w:jc w:val="center"/>)", 150 + width / 2},
        {R"(<w:bidi/><w:ind w:left="720"/>)", 264},  // the start indent is on the right
        {R"(<w:bidi/><w:ind w:right="720"/><w:jc w:val="right"/>)", 36 + width},
        {R"(<w:bidi/><w:ind w:firstLine="360"/>)", 282},
    };
    for (const Case& c : cases) {
        const auto layout = world.lay(LayoutWorld::text("אב", c.ppr), 300);
        EXPECT_NEAR(layout.lines[0].xs[0], c.right_edge, 0.01) << c.ppr;
        EXPECT_NEAR(layout.lines[0].xs[0] - layout.lines[0].xs[2], width, 0.01) << c.ppr;
    }
}

TEST(RightToLeft, FloatsAndShadingAreSeenFromTheRightEdge) {
    LayoutWorld world;
    // A float 100 points wide at the column's right edge: a right-to-left
    // paragraph's lines start left of it.
    ParaCtx ctx;
    // The float covers 200 to 300, so the text's right edge moves to 200.
    ctx.exclusions.push_back({200, 0, 300, 100, false});
    const auto layout = world.lay(LayoutWorld::text("אב", "<w:bidi/>"), 300, ctx);
    EXPECT_NEAR(layout.lines[0].xs[0], 200, 0.01);

    styles::ParaProps props;
    props.bidi = true;
    props.ind_left = 30;  // the start indent, on the right
    props.ind_right = 10;
    props.shading = 0xEEEEEE;
    std::vector<Item> items;
    para_decor(items, props, 0, 300, 0, 20, 0);
    ASSERT_EQ(items.size(), 1u);
    const auto& rect = std::get<RectItem>(items[0]);
    // In a bidi paragraph ind_left (30) is on the right and ind_right (10) on the left, so the
    // shading runs from 10 and is 300 − 30 − 10 = 260 wide.
    EXPECT_FLOAT_EQ(rect.x, 10);
    EXPECT_FLOAT_EQ(rect.w, 260);
}

TEST(RightToLeft, NumbersAndLatinKeepTheirOrderInRightToLeftText) {
    LayoutWorld world;
    // "אב 12-34 cd" in a right-to-left paragraph reads, from the left:
    // "cd 12-34 בא".
    const auto layout = world.lay(LayoutWorld::text("אב 12-34 cd", "<w:bidi/>"), 300);
    // Offsets: alef 0, bet 1, space 2, "12-34" 3 to 7, space 8, "c" 9, "d" 10.
    const auto& x = layout.lines[0].xs;
    EXPECT_NEAR(x[0], 300, 0.01);
    for (std::size_t k = 3; k < 7; ++k) EXPECT_LT(x[k], x[k + 1]) << k;  // the number left to right
    // The space after the number stands to its left, at the caret where the number starts.
    EXPECT_NEAR(x[8], x[3], 0.01);  // the space after it stands left of it
    EXPECT_LT(x[9], x[10]);  // "cd" left to right
    EXPECT_LT(x[10], x[3]);  // left of the number
    // The whole run after the number, the space included, stays left of the Hebrew word's space.
    EXPECT_LT(x[8], x[2]);
}

TEST(Tabs, AStopPastTheRightIndentStillTakesTheTab) {
    LayoutWorld world;
    // Contents lines whose right tab sits past the column's edge keep the
    // tab, and the page number after it, on the line.
    struct Case {
        const char* after_tab;
        float pos_twips;
    };
    // The column is 300 pt; a stop at 6001 twips (300.05 pt) is just past its edge, one at 6400
    // (320 pt) well past it. Without a page number the tab is the last offset.
    for (Case c : {Case{"", 6001}, Case{"12", 6001}, Case{"12", 6400}}) {
        const auto layout = world.lay(
            LayoutWorld::para(std::string(R"(<w:pPr><w:tabs><w:tab w:val="right" w:leader="dot" w:pos=")") +
                              std::to_string(static_cast<int>(c.pos_twips)) + R"("/></w:tabs></w:pPr>)" +
                              "<w:r><w:t>Introduction</w:t><w:tab/><w:t>" + c.after_tab + "</w:t></w:r>"),
            300);
        ASSERT_EQ(layout.lines.size(), 1u) << c.after_tab << " " << c.pos_twips;
        // The line ends at the stop, even past the column's edge: the tab and any number stay on
        // the first line.
        EXPECT_NEAR(layout.lines[0].xs.back(), c.pos_twips / 20, 0.01) << c.after_tab << " " << c.pos_twips;
    }
}

}  // namespace
}  // namespace engine::layout
