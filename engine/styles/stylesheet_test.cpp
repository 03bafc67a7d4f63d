/*
 * Exercises the style sheet end to end: sheet_of builds a StyleSheet from a styles-part body and
 * theme text through the XML fixtures, and the rpr and ppr helpers lay one w:rPr or w:pPr over a
 * starting property set and return the result. The tests cover parsing of definitions and
 * defaults, the basedOn chain and its cycle, type and step limits, and how para_base layers
 * defaults, table style and paragraph style. They also check how run and paragraph elements map to
 * points, flags, colours and tab stops, the quick-style gallery, and theme parsing. Expected
 * numbers show the unit conversions: twips are divided by 20, half-points by 2, and auto line
 * spacing by 240.
 */
#include "engine/styles/stylesheet.h"

#include <gtest/gtest.h>

#include "engine/styles/testing/xml_fixtures.h"

namespace engine::styles {
namespace {

using testing::kTheme;
using testing::styles_part;
using testing::xml;

// An empty theme string parses with a null theme root, which the theme-fallback tests use to get a
// sheet without theme fonts or colours.
StyleSheet sheet_of(std::string_view body, std::string_view theme = kTheme) {
    auto styles = xml(styles_part(body));
    if (theme.empty()) return StyleSheet::parse(&styles, nullptr);
    auto th = xml(theme);
    return StyleSheet::parse(&styles, &th);
}

// `start` is taken by value, so the caller's properties stay untouched and each case can reuse the
// same starting set.
CharProps rpr(const StyleSheet& sheet, std::string_view children, CharProps start = {}) {
    sheet.apply_rpr(start, xml("<w:rPr>" + std::string(children) + "</w:rPr>"));
    return start;
}

ParaProps ppr(const StyleSheet& sheet, std::string_view children, ParaProps start = {}) {
    sheet.apply_ppr(start, xml("<w:pPr>" + std::string(children) + "</w:pPr>"));
    return start;
}

// The last style has no w:styleId and is dropped from `order` and `styles`. Styles without w:type
// parse as paragraph styles. w:default accepts both "1" and "true", and w:semiHidden sets
// `hidden`.
TEST(StyleSheetParse, ReadsDefinitionsDefaultsAndOrder) {
    auto sheet = sheet_of(R"(
      <w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
      <w:style w:type="paragraph" w:default="true" w:styleId="Body"><w:basedOn w:val="Normal"/>
        <w:next w:val="Body"/><w:link w:val="BodyChar"/><w:uiPriority w:val="x"/><w:semiHidden/></w:style>
      <w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"/>
      <w:style w:type="table" w:styleId="Grid"><w:uiPriority w:val="39"/><w:qFormat/></w:style>
      <w:style w:type="paragraph"><w:name w:val="no id: skipped"/></w:style>)");
    EXPECT_EQ(sheet.order, (std::vector<std::string>{"Normal", "Body", "DefaultParagraphFont", "Grid"}));
    EXPECT_EQ(sheet.default_paragraph, "Body");  // the last default of its type
    EXPECT_EQ(sheet.default_character, "DefaultParagraphFont");
    EXPECT_FALSE(sheet.default_table);
    const StyleDef* body = sheet.find("Body");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->name, "Body");  // no w:name: the id
    EXPECT_EQ(body->based_on, "Normal");
    EXPECT_EQ(body->next, "Body");
    EXPECT_EQ(body->link, "BodyChar");
    EXPECT_EQ(body->ui_priority, 99);  // unparsable
    EXPECT_TRUE(body->hidden);
    const StyleDef* grid = sheet.find("Grid");
    EXPECT_EQ(grid->type, "table");
    EXPECT_EQ(grid->ui_priority, 39);
    EXPECT_TRUE(grid->q_format);
}

// With both parts null, para_base still resolves and yields default-constructed properties instead
// of failing on the missing default style.
TEST(StyleSheetParse, MissingPartsGiveAnEmptySheet) {
    auto sheet = StyleSheet::parse(nullptr, nullptr);
    EXPECT_TRUE(sheet.styles.empty());
    auto base = sheet.para_base("Heading1", std::nullopt);
    EXPECT_EQ(base.chars, CharProps{});
    EXPECT_EQ(base.para, ParaProps{});
}

// Leaf stops at the unknown Gone, so only Mid and Leaf remain. A and B form a cycle, so A's chain
// ends when B would lead back to A. Self names itself and yields one entry.
TEST(StyleChain, RootFirstUnknownEndsAndCyclesTerminate) {
    std::string body = R"(
      <w:style w:styleId="A"><w:basedOn w:val="B"/></w:style>
      <w:style w:styleId="B"><w:basedOn w:val="A"/></w:style>
      <w:style w:styleId="Self"><w:basedOn w:val="Self"/></w:style>
      <w:style w:styleId="Leaf"><w:basedOn w:val="Mid"/></w:style>
      <w:style w:styleId="Mid"><w:basedOn w:val="Gone"/></w:style>
      <w:style w:type="character" w:styleId="NoteRef"><w:rPr><w:vertAlign w:val="superscript"/></w:rPr></w:style>
      <w:style w:type="paragraph" w:styleId="Bullet"><w:basedOn w:val="NoteRef"/></w:style>
      <w:style w:type="character" w:styleId="Strong"><w:basedOn w:val="NoteRef"/></w:style>)";
    // A straight chain longer than the step bound.
    for (int i = 0; i < 40; ++i)
        body += "<w:style w:styleId=\"S" + std::to_string(i) + "\"><w:basedOn w:val=\"S" +
                std::to_string(i + 1) + "\"/></w:style>";
    auto sheet = sheet_of(body);

    auto ids = [&](std::string_view id) {
        std::vector<std::string> out;
        for (const StyleDef* d : sheet.chain(id)) out.push_back(d->id);
        return out;
    };
    // Each expected vector is root first, so the named style is always the last element.
    EXPECT_EQ(ids("Leaf"), (std::vector<std::string>{"Mid", "Leaf"}));
    EXPECT_EQ(ids("A"), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(ids("Self"), (std::vector<std::string>{"Self"}));
    EXPECT_TRUE(ids("Nope").empty());
    // A paragraph style based on a character style inherits nothing from it
    // (its superscript would shrink the whole paragraph).
    EXPECT_EQ(ids("Bullet"), (std::vector<std::string>{"Bullet"}));
    // A character style based on a character style keeps the link, because only a change of type
    // ends the chain.
    EXPECT_EQ(ids("Strong"), (std::vector<std::string>{"NoteRef", "Strong"}));
    // Bullet's chain holds only Bullet, which has no properties, and Nope is unknown in a sheet
    // without a default paragraph style, so both run properties reduce to the document defaults.
    EXPECT_EQ(sheet.para_base("Bullet", std::nullopt).chars, sheet.para_base("Nope", std::nullopt).chars);
    auto long_chain = ids("S0");
    // The chain holds S0 plus kMaxChainSteps (30) ancestors, so S30 is the root and S31 onwards
    // are never reached.
    EXPECT_EQ(long_chain.size(), 31u);
    EXPECT_EQ(long_chain.back(), "S0");

    // Resolution through a cycle finishes too.
    auto base = sheet.para_base("A", std::nullopt);
    // para_base walks the bounded chain, so the cycle A to B to A neither loops nor loses the
    // requested id.
    EXPECT_EQ(base.para.style_id, "A");
}

TEST(ParaBase, DefaultsTableStyleThenParagraphChain) {
    auto sheet = sheet_of(R"(
      <w:docDefaults>
        <w:rPrDefault><w:rPr><w:rFonts w:asciiTheme="minorHAnsi"/><w:sz w:val="22"/></w:rPr></w:rPrDefault>
        <w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault>
      </w:docDefaults>
      <w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:rPr><w:color w:val="112233"/></w:rPr></w:style>
      <w:style w:type="paragraph" w:styleId="Heading1"><w:basedOn w:val="Normal"/>
        <w:pPr><w:keepNext/><w:spacing w:before="240" w:after="0"/><w:outlineLvl w:val="0"/></w:pPr>
        <w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style>
      <w:style w:type="table" w:styleId="Grid"><w:pPr><w:spacing w:after="40"/><w:jc w:val="center"/></w:pPr>
        <w:rPr><w:i/><w:sz w:val="18"/></w:rPr></w:style>)");

    // Neither style is given, so the default paragraph style Normal applies. The theme resolves
    // minorHAnsi to Calibri, sz 22 half-points gives 11 pt, and w:after 160 twips gives 8 pt.
    auto normal = sheet.para_base(std::nullopt, std::nullopt);
    EXPECT_EQ(normal.para.style_id, "Normal");
    EXPECT_EQ(normal.chars.latin_font, "Calibri");
    EXPECT_FLOAT_EQ(normal.chars.size, 11);
    EXPECT_EQ(normal.chars.color, 0x112233u);
    EXPECT_FLOAT_EQ(normal.para.space_after, 8);
    // With lineRule auto, 259 is read in 240ths of a line, giving about 1.079.
    EXPECT_NEAR(normal.para.line, 259 / 240.0, 1e-5);

    // A missing style resolves as the default paragraph style.
    auto missing = sheet.para_base("NoSuchStyle", std::nullopt);
    EXPECT_EQ(missing.para.style_id, "Normal");
    EXPECT_EQ(missing.chars, normal.chars);

    // w:before 240 becomes 12 pt. w:after 0 overrides the default 8 pt, because a zero spacing is
    // still applied. The colour comes from Normal through basedOn.
    auto heading = sheet.para_base("Heading1", std::nullopt);
    EXPECT_EQ(heading.para.style_id, "Heading1");
    EXPECT_TRUE(heading.para.keep_next);
    EXPECT_FLOAT_EQ(heading.para.space_before, 12);
    EXPECT_FLOAT_EQ(heading.para.space_after, 0);
    EXPECT_EQ(heading.para.outline_level, 0);
    EXPECT_TRUE(heading.chars.bold);
    EXPECT_FLOAT_EQ(heading.chars.size, 16);
    EXPECT_EQ(heading.chars.color, 0x112233u);

    // The table style lies under the paragraph style: the heading's size
    // and after-spacing win, the table's italics and centring stay.
    auto in_table = sheet.para_base("Heading1", "Grid");
    EXPECT_TRUE(in_table.chars.italic);
    EXPECT_FLOAT_EQ(in_table.chars.size, 16);
    EXPECT_FLOAT_EQ(in_table.para.space_after, 0);
    EXPECT_EQ(in_table.para.align, Align::Center);
    // Normal sets no size or spacing, so Grid's values show through: 18 half-points gives 9 pt and
    // 40 twips gives 2 pt.
    auto normal_in_table = sheet.para_base(std::nullopt, "Grid");
    EXPECT_FLOAT_EQ(normal_in_table.chars.size, 9);
    EXPECT_FLOAT_EQ(normal_in_table.para.space_after, 2);

    // Cached answers are the same as fresh ones.
    sheet.invalidate();
    EXPECT_EQ(sheet.para_base("Heading1", "Grid").chars, in_table.chars);
}

// Each case starts from bold and italic already on, as if inherited from a style. A bare w:b sets
// bold to true instead of flipping it. The values "0", "false", "off" and "none" all turn a flag
// off.
TEST(ApplyRpr, TogglesAreOverridesNotFlips) {
    auto sheet = sheet_of("");
    CharProps bold_style;
    bold_style.bold = true;
    bold_style.italic = true;
    struct Case {
        std::string_view children;
        bool bold, italic;
    } cases[] = {
        {"", true, true},
        {"<w:b/>", true, true},  // no toggling against the style
        {"<w:b w:val=\"0\"/>", false, true},
        {"<w:i w:val=\"false\"/><w:b w:val=\"1\"/>", true, false},
        {"<w:b w:val=\"off\"/><w:i w:val=\"none\"/>", false, false},
    };
    for (const auto& c : cases) {
        auto got = rpr(sheet, c.children, bold_style);
        EXPECT_EQ(got.bold, c.bold) << c.children;
        EXPECT_EQ(got.italic, c.italic) << c.children;
    }
    auto flags = rpr(sheet, "<w:strike/><w:dstrike/><w:caps/><w:smallCaps/><w:vanish/>");
    EXPECT_TRUE(flags.strike && flags.double_strike && flags.caps && flags.small_caps && flags.hidden);
}

TEST(ApplyRpr, UnderlineSizesPositionsAndScale) {
    auto sheet = sheet_of("");
    // A w:u without w:val means a single underline.
    auto u = rpr(sheet, R"(<w:u/>)");
    EXPECT_EQ(u.underline, "single");
    auto wave = rpr(sheet, R"(<w:u w:val="wave" w:color="FF0000"/>)");
    EXPECT_EQ(wave.underline, "wave");
    EXPECT_EQ(wave.underline_color, 0xFF0000u);
    // "none" clears the underline and also drops its colour, so no stale colour survives into a
    // later underline.
    auto cleared = rpr(sheet, R"(<w:u w:val="none"/>)", wave);
    EXPECT_FALSE(cleared.underline);
    EXPECT_FALSE(cleared.underline_color);

    // sz 25 half-points gives 12.5 pt. spacing -20 twips gives -1 pt. position 6 half-points
    // raises text 3 pt. kern 28 half-points sets a 14 pt threshold. w:w accepts a percent suffix.
    auto c = rpr(sheet, R"(<w:sz w:val="25"/><w:spacing w:val="-20"/><w:position w:val="6"/>
        <w:kern w:val="28"/><w:w w:val="150%"/><w:vertAlign w:val="superscript"/>
        <w14:ligatures w14:val="standard"/><w:highlight w:val="cyan"/>
        <w:shd w:val="clear" w:fill="EEEEEE"/>)");
    EXPECT_FLOAT_EQ(c.size, 12.5f);
    EXPECT_FLOAT_EQ(c.spacing, -1);
    EXPECT_FLOAT_EQ(c.vertical_position, 3);
    EXPECT_EQ(c.kerning_threshold, 14.0f);
    EXPECT_FLOAT_EQ(c.scale, 150);
    EXPECT_EQ(c.vert_align, CharProps::VertAlign::Superscript);
    EXPECT_EQ(c.ligatures, "standard");
    EXPECT_EQ(c.highlight, 0x00FFFFu);
    EXPECT_EQ(c.shading, 0xEEEEEEu);

    // Applied over the previous result: kern 0 clears the threshold, a bare w:w resets scale to
    // 100, a bare w14:ligatures reads as "none", and highlight "none" clears the highlight.
    auto off = rpr(sheet, R"(<w:kern w:val="0"/><w:w/><w:vertAlign w:val="baseline"/>
        <w14:ligatures/><w:sz w:val="0"/><w:highlight w:val="none"/>)", c);
    EXPECT_FALSE(off.kerning_threshold);
    EXPECT_FLOAT_EQ(off.scale, 100);
    EXPECT_EQ(off.vert_align, CharProps::VertAlign::Baseline);
    EXPECT_EQ(off.ligatures, "none");
    EXPECT_FLOAT_EQ(off.size, 12.5f);  // a zero size is ignored
    EXPECT_FALSE(off.highlight);
}

TEST(ApplyRpr, ComplexScriptSizeBoldItalicAndDirection) {
    auto sheet = sheet_of("");
    // szCs 28 half-points gives 14 pt for complex script while sz 20 gives 10 pt for Latin, and
    // bCs and iCs set only the complex twins.
    auto c = rpr(sheet, R"(<w:rFonts w:ascii="Liberation Serif" w:cs="DejaVu Sans"/><w:sz w:val="20"/>
        <w:szCs w:val="28"/><w:bCs/><w:iCs/><w:rtl/><w:cs/>)");
    EXPECT_EQ(c.latin_font, "Liberation Serif");
    EXPECT_EQ(c.complex_font, "DejaVu Sans");
    EXPECT_FLOAT_EQ(c.size, 10);
    EXPECT_FLOAT_EQ(c.complex_size, 14);
    EXPECT_TRUE(c.complex_bold && c.complex_italic && c.rtl && c.complex_script);
    EXPECT_FALSE(c.bold || c.italic);  // the latin twins stay apart

    // Each complex flag turns off with its own false spelling. szCs 0 is skipped like sz 0, so
    // complex_size stays 14.
    auto off = rpr(sheet, R"(<w:bCs w:val="0"/><w:iCs w:val="false"/><w:rtl w:val="0"/><w:cs w:val="off"/>
        <w:szCs w:val="0"/>)", c);
    EXPECT_FALSE(off.complex_bold || off.complex_italic || off.rtl || off.complex_script);
    EXPECT_FLOAT_EQ(off.complex_size, 14);  // a zero size is ignored
    // A default CharProps with an empty w:rPr already has a complex_size of 10.
    EXPECT_FLOAT_EQ(rpr(sheet, "").complex_size, 10);
}

// The theme attribute wins over the explicit family when the theme resolves it. An unknown theme
// name, or an empty theme typeface, leaves the explicit name. w:hAnsi and w:hAnsiTheme stand in
// for a missing w:ascii. A missing slot keeps the CharProps starting value.
TEST(ApplyRpr, ThemeFontsWithFallbacks) {
    auto sheet = sheet_of("");
    struct Case {
        std::string_view rfonts;
        std::string_view latin, east_asian, complex;
    } cases[] = {
        {R"(<w:rFonts w:asciiTheme="minorHAnsi" w:ascii="Arial"/>)", "Calibri", "", ""},
        {R"(<w:rFonts w:asciiTheme="majorAscii"/>)", "Calibri Light", "", ""},
        {R"(<w:rFonts w:ascii="Arial" w:hAnsi="Verdana"/>)", "Arial", "", ""},
        {R"(<w:rFonts w:hAnsiTheme="minorHAnsi"/>)", "Calibri", "", ""},
        {R"(<w:rFonts w:hAnsi="Verdana"/>)", "Verdana", "", ""},
        {R"(<w:rFonts w:asciiTheme="bogus" w:ascii="Arial"/>)", "Arial", "", ""},
        // The major east-Asian typeface is empty: the explicit name stands.
        {R"(<w:rFonts w:eastAsiaTheme="majorEastAsia" w:eastAsia="SimSun"/>)", "Times New Roman", "SimSun", ""},
        {R"(<w:rFonts w:eastAsiaTheme="minorEastAsia" w:cstheme="minorBidi"/>)", "Times New Roman", "MS Mincho", "Arial"},
        {R"(<w:rFonts w:cstheme="majorBidi" w:cs="Tahoma"/>)", "Times New Roman", "", "Times New Roman"},
    };
    for (const auto& c : cases) {
        auto got = rpr(sheet, c.rfonts);
        EXPECT_EQ(got.latin_font, c.latin) << c.rfonts;
        EXPECT_EQ(got.east_asian_font, c.east_asian) << c.rfonts;
        EXPECT_EQ(got.complex_font, c.complex) << c.rfonts;
    }
    // Without a theme, theme names fall back to the explicit families.
    auto plain = sheet_of("", "");
    EXPECT_EQ(rpr(plain, R"(<w:rFonts w:asciiTheme="minorHAnsi" w:ascii="Arial"/>)").latin_font, "Arial");
}

// w:themeColor replaces w:val when the theme defines it. "auto" gives no colour, and an unparsable
// tint is ignored. A shade scales each channel by 0xBF/255, so 0x44 gives about 50.9, rounded to
// 0x33, and 0x72 gives 0x55.
TEST(ApplyRpr, ThemeColoursTintAndShade) {
    auto sheet = sheet_of("");
    struct Case {
        std::string_view color;
        std::optional<Rgb> rgb;
    } cases[] = {
        {R"(<w:color w:val="FF0000"/>)", 0xFF0000},
        {R"(<w:color w:val="auto"/>)", std::nullopt},
        {R"(<w:color w:val="123456" w:themeColor="accent1"/>)", 0x4472C4},
        // 0x44*0x99/255 + (1-0x99/255)*255 etc., rounded
        {R"(<w:color w:val="000000" w:themeColor="accent1" w:themeTint="99"/>)", 0x8FAADC},
        {R"(<w:color w:val="000000" w:themeColor="accent1" w:themeShade="BF"/>)", 0x335593},
        {R"(<w:color w:val="000000" w:themeColor="text1"/>)", 0x000000},
        {R"(<w:color w:val="000000" w:themeColor="background1"/>)", 0xFFFFFF},
        {R"(<w:color w:val="000000" w:themeColor="text2"/>)", 0x44546A},
        {R"(<w:color w:val="000000" w:themeColor="hyperlink"/>)", 0x0563C1},
        // The theme has no accent6: w:val stands.
        {R"(<w:color w:val="00FF00" w:themeColor="accent6" w:themeTint="99"/>)", 0x00FF00},
        {R"(<w:color w:val="000000" w:themeColor="accent1" w:themeTint="zz"/>)", 0x4472C4},
    };
    for (const auto& c : cases) EXPECT_EQ(rpr(sheet, c.color).color, c.rgb) << c.color;
}

TEST(ApplyPpr, AlignmentIndentsAndSpacing) {
    auto sheet = sheet_of("");
    struct Jc {
        std::string_view val;
        Align align;
    } jcs[] = {{"center", Align::Center}, {"right", Align::Right},      {"end", Align::Right},
               {"both", Align::Justify},  {"mediumKashida", Align::Justify},
               {"distribute", Align::Distribute}, {"thaiDistribute", Align::Distribute},
               {"start", Align::Left},    {"bogus", Align::Left}};
    // "end" and "start" map like right and left, and an unknown value falls back to Left.
    for (const auto& j : jcs)
        EXPECT_EQ(ppr(sheet, "<w:jc w:val=\"" + std::string(j.val) + "\"/>").align, j.align) << j.val;

    // w:start and w:end read as left and right: 720 twips is 36 pt and 360 is 18. When both are
    // present, w:hanging takes precedence over w:firstLine and gives a negative first-line indent
    // of -18 pt.
    auto ind = ppr(sheet, R"(<w:ind w:start="720" w:end="360" w:firstLine="240" w:hanging="360"/>)");
    EXPECT_FLOAT_EQ(ind.ind_left, 36);
    EXPECT_FLOAT_EQ(ind.ind_right, 18);
    EXPECT_FLOAT_EQ(ind.ind_first, -18);  // hanging wins

    struct Spacing {
        std::string_view el;
        LineRule rule;
        float line;
    } spacings[] = {
        {R"(<w:spacing w:line="360" w:lineRule="auto"/>)", LineRule::Auto, 1.5f},
        {R"(<w:spacing w:line="360"/>)", LineRule::Auto, 1.5f},
        {R"(<w:spacing w:line="240" w:lineRule="exact"/>)", LineRule::Exact, 12},
        {R"(<w:spacing w:line="300" w:lineRule="atLeast"/>)", LineRule::AtLeast, 15},
        {R"(<w:spacing w:line="0" w:lineRule="exact"/>)", LineRule::Auto, 1},  // refused
    };
    for (const auto& s : spacings) {
        auto p = ppr(sheet, s.el);
        EXPECT_EQ(p.line_rule, s.rule) << s.el;
        EXPECT_FLOAT_EQ(p.line, s.line) << s.el;
    }
    // The autospacing flags accept only "1" or "true", unlike the on/off toggles, so "on" leaves
    // after_autospacing false.
    auto auto_space = ppr(sheet, R"(<w:spacing w:before="120" w:beforeAutospacing="1" w:afterAutospacing="on"/>)");
    EXPECT_FLOAT_EQ(auto_space.space_before, 6);
    EXPECT_TRUE(auto_space.before_autospacing);
    EXPECT_FALSE(auto_space.after_autospacing);  // only "1" or "true"

    // keepLines with "0" stays off, and an outlineLvl of 300 leaves outline_level empty.
    auto flags = ppr(sheet, R"(<w:keepNext/><w:keepLines w:val="0"/><w:widowControl/>
        <w:contextualSpacing/><w:pageBreakBefore/><w:suppressLineNumbers/><w:outlineLvl w:val="300"/>)");
    EXPECT_TRUE(flags.keep_next && flags.widow_control && flags.contextual_spacing &&
                flags.page_break_before && flags.suppress_line_numbers);
    EXPECT_FALSE(flags.keep_lines);
    EXPECT_FALSE(flags.outline_level);
}

TEST(ApplyPpr, RightToLeftParagraph) {
    auto sheet = sheet_of("");
    EXPECT_TRUE(ppr(sheet, "<w:bidi/>").bidi);
    EXPECT_FALSE(ppr(sheet, "").bidi);
    ParaProps rtl;
    rtl.bidi = true;
    // A w:bidi of "0" clears a direction inherited from a style instead of being ignored.
    EXPECT_FALSE(ppr(sheet, R"(<w:bidi w:val="0"/>)", rtl).bidi);  // a style's direction can be turned off
}

TEST(ApplyPpr, NumberingReferences) {
    auto sheet = sheet_of("");
    auto p = ppr(sheet, R"(<w:numPr><w:ilvl w:val="2"/><w:numId w:val="5"/></w:numPr>)");
    EXPECT_EQ(p.num_id, "5");
    EXPECT_EQ(p.ilvl, 2u);
    // A w:numPr without w:ilvl changes only the list id and keeps the inherited level. A numId of
    // 0 removes list membership entirely.
    auto level_kept = ppr(sheet, R"(<w:numPr><w:numId w:val="7"/></w:numPr>)", p);
    EXPECT_EQ(level_kept.num_id, "7");
    EXPECT_EQ(level_kept.ilvl, 2u);
    auto removed = ppr(sheet, R"(<w:numPr><w:numId w:val="0"/></w:numPr>)", p);
    EXPECT_FALSE(removed.num_id);
}

std::vector<TabStop> tabs_of(const ParaProps& p) { return p.tabs; }

TEST(ApplyPpr, TabKindsLeadersAndMerging) {
    auto sheet = sheet_of("");
    // The stops come back sorted by position in points: "num" at 100 twips gives a Left stop at 5
    // pt, and "start" and "end" become Left and Right. The w:tab with no w:pos adds nothing,
    // leaving seven stops.
    auto p = ppr(sheet, R"(<w:tabs>
        <w:tab w:val="right" w:pos="7200" w:leader="dot"/>
        <w:tab w:val="center" w:pos="1440"/>
        <w:tab w:val="decimal" w:pos="2880" w:leader="middleDot"/>
        <w:tab w:val="bar" w:pos="4320" w:leader="heavy"/>
        <w:tab w:val="end" w:pos="5760" w:leader="hyphen"/>
        <w:tab w:val="start" w:pos="720" w:leader="underscore"/>
        <w:tab w:val="num" w:pos="100" w:leader="none"/>
        <w:tab w:val="left"/></w:tabs>)");
    // Leaders map to characters: underscore and heavy give '_', middleDot gives 0xB7, hyphen gives
    // '-', dot gives '.', and none gives 0.
    std::vector<TabStop> want = {
        {5, TabStop::Kind::Left, 0},
        {36, TabStop::Kind::Left, '_'},
        {72, TabStop::Kind::Center, 0},
        {144, TabStop::Kind::Decimal, 0xB7},
        {216, TabStop::Kind::Bar, '_'},
        {288, TabStop::Kind::Right, '-'},
        {360, TabStop::Kind::Right, '.'},
    };
    EXPECT_EQ(tabs_of(p), want);

    // A stop within 0.01 pt replaces the inherited one; "clear" removes the
    // inherited stop and adds none; clearing a position with no stop is a no-op.
    auto merged = ppr(sheet, R"(<w:tabs>
        <w:tab w:val="left" w:pos="1440.1"/>
        <w:tab w:val="clear" w:pos="2880"/>
        <w:tab w:val="clear" w:pos="3000"/></w:tabs>)", p);
    ASSERT_EQ(merged.tabs.size(), 6u);
    EXPECT_NEAR(merged.tabs[2].position, 72.005, 1e-4);
    EXPECT_EQ(merged.tabs[2].kind, TabStop::Kind::Left);
    EXPECT_EQ(merged.tabs[3].kind, TabStop::Kind::Bar);

    // Cleared through the style chain.
    auto chained = sheet_of(R"(
      <w:style w:styleId="Base"><w:pPr><w:tabs><w:tab w:val="center" w:pos="4680"/>
        <w:tab w:val="right" w:pos="9360"/></w:tabs></w:pPr></w:style>
      <w:style w:styleId="Child"><w:basedOn w:val="Base"/><w:pPr><w:tabs>
        <w:tab w:val="clear" w:pos="4680"/></w:tabs></w:pPr></w:style>)");
    // The child's clear at 4680 removes the centre stop inherited from Base, leaving only the
    // right stop at 9360.
    auto child = chained.para_base("Child", std::nullopt).para;
    ASSERT_EQ(child.tabs.size(), 1u);
    EXPECT_EQ(child.tabs[0].kind, TabStop::Kind::Right);
}

TEST(ApplyPpr, TabListIsBounded) {
    auto sheet = sheet_of("");
    std::string tabs = "<w:tabs>";
    // The 600 stops are spaced 3 twips (0.15 pt) apart, far enough not to merge, so only the
    // kMaxTabStops cap limits the list, and the list stays sorted up to that cap.
    for (int i = 0; i < 600; ++i) tabs += "<w:tab w:val=\"left\" w:pos=\"" + std::to_string(i * 3) + "\"/>";
    tabs += "</w:tabs>";
    auto p = ppr(sheet, tabs);
    EXPECT_EQ(p.tabs.size(), kMaxTabStops);
    EXPECT_TRUE(std::is_sorted(p.tabs.begin(), p.tabs.end(),
                               [](const TabStop& a, const TabStop& b) { return a.position < b.position; }));
}

TEST(QuickStyles, GalleryStylesByPriorityThenName) {
    auto sheet = sheet_of(R"(
      <w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>
      <w:style w:type="paragraph" w:styleId="H2"><w:name w:val="heading 2"/><w:uiPriority w:val="9"/><w:qFormat/></w:style>
      <w:style w:type="paragraph" w:styleId="H1"><w:name w:val="heading 1"/><w:uiPriority w:val="9"/><w:qFormat/></w:style>
      <w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:uiPriority w:val="10"/><w:qFormat/></w:style>
      <w:style w:type="paragraph" w:styleId="Hidden"><w:name w:val="hidden"/><w:qFormat/><w:semiHidden/></w:style>
      <w:style w:type="paragraph" w:styleId="Plain"><w:name w:val="plain"/><w:uiPriority w:val="1"/></w:style>
      <w:style w:type="character" w:styleId="Strong"><w:name w:val="Strong"/><w:qFormat/></w:style>)");
    using P = std::pair<std::string, std::string>;
    // Only qFormat paragraph styles that are not hidden appear, so Hidden, Plain and the character
    // style Strong are left out. Normal has no uiPriority and takes 99, so it sorts last. H1 and
    // H2 tie at 9 and are ordered by name, and the names are shown capitalised.
    EXPECT_EQ(sheet.quick_styles(),
              (std::vector<P>{{"H1", "Heading 1"}, {"H2", "Heading 2"}, {"Title", "Title"}, {"Normal", "Normal"}}));
}

TEST(ThemeFontsParse, FontsAndColours) {
    auto theme = xml(kTheme);
    auto t = ThemeFonts::parse(&theme);
    EXPECT_EQ(t.major.latin, "Calibri Light");
    EXPECT_EQ(t.minor.east_asian, "MS Mincho");
    EXPECT_EQ(t.minor.complex, "Arial");
    EXPECT_EQ(t.colors.at("dk1"), 0x000000u);  // sysClr lastClr
    EXPECT_EQ(t.colors.at("lt1"), 0xFFFFFFu);
    EXPECT_EQ(t.colors.at("accent1"), 0x4472C4u);
    // accent2 is absent from the map rather than defaulted, which is why the colour test falls
    // back to w:val for an unknown theme colour.
    EXPECT_EQ(t.colors.count("accent2"), 0u);
    // A null theme root parses to a default ThemeFonts, the same state a sheet built without a
    // theme part holds.
    EXPECT_EQ(ThemeFonts::parse(nullptr), ThemeFonts{});
}

}  // namespace
}  // namespace engine::styles
