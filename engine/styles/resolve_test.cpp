/*
 * Exercises label_for, resolve_para_props and run_props against small styles and numbering parts
 * parsed from inline XML. Each Doc holds one sheet, one numbering and one ListCounters, so labels
 * asked of the same Doc continue one layout pass's counts until counters.clear() is called.
 * Helpers build w:lvl, w:abstractNum and w:num markup. run_steps checks an ordered list of
 * expected labels, where each step depends on the counter state left by the ones before.
 */
#include "engine/styles/resolve.h"

#include <gtest/gtest.h>

#include "engine/styles/testing/xml_fixtures.h"

namespace engine::styles {
namespace {

using testing::styles_part;
using testing::xml;

// Definitions built from inline parts, kept alive for a test.
struct Doc {
    StyleSheet sheet;
    Numbering numbering;
    // Shared by every label call on this Doc, so the order of calls within a test decides the
    // expected numbers.
    ListCounters counters;

    Doc(std::string_view styles_body, std::string_view numbering_body) {
        auto s = xml(styles_part(styles_body));
        // The styles part is parsed without a theme.
        sheet = StyleSheet::parse(&s, nullptr);
        // The numbering body is wrapped in a w:numbering root before parsing.
        auto n = xml("<w:numbering xmlns:w=\"w\">" + std::string(numbering_body) + "</w:numbering>");
        numbering = Numbering::parse(&n);
    }
    // Definitions holds references into this Doc, so the Doc must outlive any Definitions it
    // returns.
    Definitions defs() const { return {sheet, numbering}; }

    // Labels a list paragraph (numId, ilvl); "" when it gets no label.
    std::string label(std::string_view num_id, int ilvl, std::string_view extra_ppr = "") {
        // The paragraph's pPr holds a numPr with the given ilvl and numId, followed by extra_ppr.
        // Labels are asked without a table style.
        auto p = para("<w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/><w:numId w:val=\"" +
                      std::string(num_id) + "\"/></w:numPr>" + std::string(extra_ppr));
        auto got = label_for(counters, defs(), p, std::nullopt);
        return got ? got->text : "";
    }

    static model::Paragraph para(std::string_view ppr_children) {
        return model::parse_paragraph(xml("<w:p><w:pPr>" + std::string(ppr_children) + "</w:pPr></w:p>"));
    }
};

// start defaults to 1. extra is placed inside w:lvl for elements such as lvlRestart, isLgl, lvlJc,
// suff or rPr.
std::string lvl(int ilvl, std::string_view fmt, std::string_view text, int start = 1,
                std::string_view extra = "") {
    return "<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\"><w:start w:val=\"" + std::to_string(start) +
           "\"/><w:numFmt w:val=\"" + std::string(fmt) + "\"/><w:lvlText w:val=\"" + std::string(text) +
           "\"/>" + std::string(extra) + "</w:lvl>";
}

std::string abstract(std::string_view id, std::string_view levels) {
    return "<w:abstractNum w:abstractNumId=\"" + std::string(id) + "\">" + std::string(levels) +
           "</w:abstractNum>";
}

// overrides holds w:lvlOverride children placed inside the w:num.
std::string num(std::string_view id, std::string_view abstract_id, std::string_view overrides = "") {
    return "<w:num w:numId=\"" + std::string(id) + "\"><w:abstractNumId w:val=\"" +
           std::string(abstract_id) + "\"/>" + std::string(overrides) + "</w:num>";
}

struct Step {
    std::string_view num_id;
    int ilvl;
    std::string_view label;
};

// Each step labels a fresh paragraph with the same Doc, so counters advance across steps. i tags a
// failing step by its position.
void run_steps(Doc& doc, std::initializer_list<Step> steps) {
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(doc.label(s.num_id, s.ilvl), s.label) << "paragraph " << i << " (num " << s.num_id
                                                        << ", level " << s.ilvl << ")";
        ++i;
    }
}

TEST(LabelFor, DeeperLevelsRestartAfterAHigherOne) {
    // Level 1 has no lvlRestart, so every level-0 item resets it and the letters begin again at
    // "a.".
    Doc doc("", abstract("0", lvl(0, "decimal", "%1.") + lvl(1, "lowerLetter", "%2.")) + num("1", "0"));
    run_steps(doc, {{"1", 0, "1."}, {"1", 0, "2."}, {"1", 1, "a."}, {"1", 0, "3."}, {"1", 1, "a."},
                    {"1", 1, "b."}});
}

TEST(LabelFor, RestartValuesDecideWhichLevelsRestart) {
    // Level 1 has lvlRestart 0 and never resets. Level 2 has lvlRestart 1 and resets only after
    // level-0 items.
    Doc doc("", abstract("0", lvl(0, "decimal", "%1.") +
                                  lvl(1, "decimal", "%1.%2.", 1, "<w:lvlRestart w:val=\"0\"/>") +
                                  lvl(2, "lowerRoman", "(%3)", 1, "<w:lvlRestart w:val=\"1\"/>")) +
                    num("1", "0"));
    run_steps(doc, {
                       {"1", 0, "1."},
                       {"1", 1, "1.1."},
                       {"1", 2, "(i)"},
                       {"1", 1, "1.2."},
                       {"1", 2, "(ii)"},  // restarts only after level 0
                       {"1", 0, "2."},
                       {"1", 1, "2.3."},  // restart 0: never restarted
                       {"1", 2, "(i)"},
                   });
}

TEST(LabelFor, TemplateBeforeTheUpperLevelStarted) {
    // Level 0 starts at 4 in upper Roman. Level 1's template refers to level 2 and ends in a bare
    // '%'. Level 2 uses "%0" and "%9", where "%9" refers to a level that is not defined.
    Doc doc("", abstract("0", lvl(0, "upperRoman", "%1.", 4) + lvl(1, "decimal", "%1.%2.%3%", 1) +
                                  lvl(2, "decimal", "%0-%9")) +
                    num("1", "0"));
    // The first item is at level 1: level 0 takes its start and counts as used, "%3" is deeper and
    // prints 0, and the trailing '%' stays literal. "%9" prints 0 in digits.
    run_steps(doc, {
                       {"1", 1, "IV.1.0%"},  // level 0 unstarted: its start; deeper: 0
                       {"1", 0, "V."},       // the level-1 item stood for the first one
                       {"1", 1, "V.1.0%"},
                       {"1", 1, "V.2.0%"},
                       {"1", 2, "V-0"},  // "%0" is level 0
                   });
}

// Skipped levels count as used once, as LibreOffice renders this sequence.
TEST(LabelFor, SkippedLevelsStartImplicitly) {
    // Num 2 shares abstract 0 with num 1, but overrides level 0's start to 7.
    Doc doc("", abstract("0", lvl(0, "decimal", "%1.") + lvl(1, "decimal", "%1.%2.") +
                                  lvl(2, "decimal", "%1.%2.%3.")) +
                    num("1", "0") +
                    num("2", "0", "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"7\"/></w:lvlOverride>"));
    // A level-2 item after "2." finds level 1 unstarted, sets it to its start 1 and shows 2.1.1.;
    // the next level-1 item continues at 2.2. Num 2's level-1 item continues the shared count at
    // 3.3., since its override is on level 0. Its level-0 item then applies the override: 7 − 1 +
    // 1 = 7.
    run_steps(doc, {{"1", 0, "1."},
                    {"1", 1, "1.1."},
                    {"1", 0, "2."},
                    {"1", 2, "2.1.1."},
                    {"1", 1, "2.2."},
                    {"1", 2, "2.2.1."},
                    {"1", 0, "3."},
                    {"1", 2, "3.1.1."},
                    {"1", 2, "3.1.2."},
                    {"1", 1, "3.2."},
                    // An override waits for its own level's first use.
                    {"2", 1, "3.3."},
                    {"2", 0, "7."}});
}

TEST(LabelFor, SharedAbstractContinuesAndStartOverrideAppliesOnce) {
    // Three nums share abstract 0; only num 3 carries a start override, on level 0.
    Doc doc("", abstract("0", lvl(0, "decimal", "%1.")) + num("1", "0") + num("2", "0") +
                    num("3", "0", "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"5\"/></w:lvlOverride>"));
    run_steps(doc, {{"1", 0, "1."},
                    {"1", 0, "2."},
                    {"2", 0, "3."},  // same abstract: one count
                    {"3", 0, "5."},  // the override separates it
                    {"3", 0, "6."},
                    {"1", 0, "7."},
                    {"3", 0, "8."}});  // applied on first use only
    // A new layout pass starts again.
    doc.counters.clear();
    // After clear the override applies again on its first use (5), and num 1 continues the same
    // count at 6.
    run_steps(doc, {{"3", 0, "5."}, {"1", 0, "6."}});
}

TEST(LabelFor, OrdinalDecimalZeroLettersAndLegalNumbering) {
    // The test expects decimalZero to print start 9 as "09". isLgl on level 2 prints every
    // referenced level in digits, so "1st" becomes 1 and 26 is not shown as a letter.
    Doc doc("", abstract("0", lvl(0, "ordinal", "%1") + lvl(1, "decimalZero", "%1.%2", 9) +
                                  lvl(2, "upperLetter", "%1.%2.%3", 26, "<w:isLgl/>")) +
                    num("1", "0"));
    run_steps(doc, {{"1", 0, "1st"},
                    {"1", 1, "1st.09"},
                    {"1", 1, "1st.10"},
                    {"1", 2, "1.10.26"},  // legal: every number in digits
                    {"1", 0, "2nd"}});
}

TEST(LabelFor, HugeStartValuesStayBoundedAndSaturate) {
    // Level 1 starts at the int32 maximum, so its second item saturates at 2147483647. Level 2
    // starts at the minimum, which stays at the minimum for start − 1 and then increments to
    // −2147483647. The expected texts are digits even for the Roman and letter formats.
    Doc doc("", abstract("0", lvl(0, "upperRoman", "%1.", 2000000000) +
                                  lvl(1, "lowerLetter", "%2)", 2147483647) +
                                  lvl(2, "decimal", "%3", -2147483647 - 1)) +
                    num("1", "0"));
    run_steps(doc, {{"1", 0, "2000000000."},
                    {"1", 1, "2147483647)"},
                    {"1", 1, "2147483647)"},  // saturated, not wrapped
                    {"1", 2, "-2147483647"}});

    // Nine references, each expanding to the ten-digit value, make 90 bytes, well below the cap.
    Doc lettered("", abstract("0", lvl(0, "lowerLetter", "%1%1%1%1%1%1%1%1%1", 2000000000)) + num("1", "0"));
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += "2000000000";
    EXPECT_EQ(lettered.label("1", 0), nine);
    // A hostile template is cut, not grown without bound.
    std::string big;
    // 2000 "%1" references to an upper Roman 3000 would expand far beyond kMaxLabelBytes.
    for (int i = 0; i < 2000; ++i) big += "%1";
    Doc hostile("", abstract("0", lvl(0, "upperRoman", big, 3000)) + num("1", "0"));
    EXPECT_LE(hostile.label("1", 0).size(), kMaxLabelBytes);
}

TEST(LabelFor, NoLabelCases) {
    // Numbering style Loop points numId 5 back to abstract 3, which links to Loop again, so nums 4
    // and 5 never reach a level. Num 6 names an abstract that does not exist.
    Doc doc(R"(<w:style w:type="numbering" w:styleId="Loop"><w:pPr><w:numPr><w:numId w:val="5"/></w:numPr></w:pPr></w:style>)",
            abstract("0", lvl(0, "bullet", "") + lvl(1, "none", "")) + num("1", "0") +
                abstract("3", "<w:numStyleLink w:val=\"Loop\"/>") + num("4", "3") + num("5", "3") +
                num("6", "missing"));
    EXPECT_EQ(doc.label("1", 0), "");  // empty text
    EXPECT_EQ(doc.label("1", 1), "");
    EXPECT_EQ(doc.label("1", 3), "");  // undefined level
    EXPECT_EQ(doc.label("9", 0), "");  // unknown numbering
    EXPECT_EQ(doc.label("4", 0), "");  // a link cycle ends without a level
    EXPECT_EQ(doc.label("5", 0), "");
    EXPECT_EQ(doc.label("6", 0), "");
    EXPECT_EQ(doc.label("0", 0), "");  // numId 0: not numbered
    // A paragraph whose pPr is empty has no numPr and gets no label.
    EXPECT_FALSE(label_for(doc.counters, doc.defs(), Doc::para(""), std::nullopt));
}

TEST(LabelFor, LevelIsCappedAtEight) {
    Doc doc("", abstract("0", lvl(8, "decimal", "[%9]")) + num("1", "0"));
    // ilvl 40 is capped to the deepest level, so it continues level 8's count and shows [2]. "%9"
    // refers to level 8 itself.
    run_steps(doc, {{"1", 8, "[1]"}, {"1", 40, "[2]"}});
}

TEST(LabelFor, CharPropsSuffixAndJustification) {
    Doc doc(R"(
      <w:style w:type="paragraph" w:styleId="List"><w:rPr><w:color w:val="336699"/><w:sz w:val="20"/></w:rPr></w:style>
      <w:style w:type="character" w:styleId="Emph"><w:rPr><w:i/></w:rPr></w:style>)",
            abstract("0", lvl(0, "bullet", "\xE2\x80\xA2", 1,
                              "<w:lvlJc w:val=\"center\"/><w:suff w:val=\"nothing\"/>"
                              "<w:rPr><w:rFonts w:ascii=\"Symbol\"/><w:sz w:val=\"16\"/></w:rPr>")) +
                num("1", "0"));
    // The mark carries the Emph character style, a double underline, strike and bold. The label
    // keeps the italic and bold but drops the underline and strike.
    auto p = Doc::para(R"(<w:pStyle w:val="List"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>
        <w:rPr><w:rStyle w:val="Emph"/><w:u w:val="double"/><w:strike/><w:b/></w:rPr>)");
    auto label = label_for(doc.counters, doc.defs(), p, std::nullopt);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "\xE2\x80\xA2");
    EXPECT_EQ(label->suffix, "nothing");
    EXPECT_EQ(label->justification, "center");
    EXPECT_EQ(label->chars.color, 0x336699u);  // paragraph style
    EXPECT_TRUE(label->chars.italic);          // mark's character style
    EXPECT_TRUE(label->chars.bold);            // mark's own properties
    EXPECT_FALSE(label->chars.underline);      // cleared for the label
    EXPECT_FALSE(label->chars.strike);
    EXPECT_EQ(label->chars.latin_font, "Symbol");  // the level's run properties
    // w:sz 16 is in half-points: 8 pt.
    EXPECT_FLOAT_EQ(label->chars.size, 8);
}

// In twips: left 720 is 36 pt, hanging 360 is a first line of −18 pt, right 100 is 5 pt, and after
// 999 is 49.95 pt.
constexpr std::string_view kIndentLevels = R"(
  <w:lvl w:ilvl="0"><w:start w:val="1"/><w:lvlText w:val="%1."/>
    <w:pPr><w:tabs><w:tab w:val="num" w:pos="720"/></w:tabs><w:ind w:left="720" w:right="100" w:hanging="360"/>
      <w:spacing w:after="999"/></w:pPr></w:lvl>)";

TEST(ResolveParaProps, NumberingLevelIndentsByOrigin) {
    Doc doc(R"(
      <w:style w:type="paragraph" w:styleId="Listed"><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>
      <w:style w:type="paragraph" w:styleId="Indented"><w:pPr><w:ind w:left="1440"/></w:pPr></w:style>
      <w:style w:type="paragraph" w:styleId="ListedIndented"><w:basedOn w:val="Indented"/>
        <w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>)",
            abstract("0", kIndentLevels) + num("1", "0"));

    // Numbered by the style: only left, first line and tabs come from the level.
    auto by_style = resolve_para_props(doc.defs(), Doc::para(R"(<w:pStyle w:val="Listed"/>)"), std::nullopt);
    // No ilvl is set, so level 0 supplies the indents.
    EXPECT_EQ(by_style.num_id, "1");
    EXPECT_FLOAT_EQ(by_style.ind_left, 36);
    EXPECT_FLOAT_EQ(by_style.ind_first, -18);
    EXPECT_FLOAT_EQ(by_style.ind_right, 0);
    EXPECT_FLOAT_EQ(by_style.space_after, 0);
    ASSERT_EQ(by_style.tabs.size(), 1u);

    // A style in the chain sets indents: the level's are not taken.
    auto styled = resolve_para_props(doc.defs(), Doc::para(R"(<w:pStyle w:val="ListedIndented"/>)"), std::nullopt);
    // Indented's 1440 twips give 72 pt, and no level tab is added.
    EXPECT_FLOAT_EQ(styled.ind_left, 72);
    EXPECT_FLOAT_EQ(styled.ind_first, 0);
    EXPECT_TRUE(styled.tabs.empty());

    // Direct numbering: every level setting, then the direct ones win.
    auto direct = resolve_para_props(
        doc.defs(),
        Doc::para(R"(<w:pStyle w:val="Indented"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>
                     <w:ind w:firstLine="0"/>)"),
        std::nullopt);
    // With a direct numPr, the level's right indent and spacing apply too. The direct firstLine of
    // 0 replaces the level's hanging indent, and the style id stays Indented.
    EXPECT_FLOAT_EQ(direct.ind_left, 36);
    EXPECT_FLOAT_EQ(direct.ind_right, 5);
    EXPECT_FLOAT_EQ(direct.ind_first, 0);
    EXPECT_FLOAT_EQ(direct.space_after, 49.95f);
    EXPECT_EQ(direct.style_id, "Indented");

    // Switching numbering off directly keeps the style's settings only.
    auto off = resolve_para_props(
        doc.defs(), Doc::para(R"(<w:pStyle w:val="Listed"/><w:numPr><w:numId w:val="0"/></w:numPr>)"),
        std::nullopt);
    // A direct numId of 0 makes the probe unnumbered, so no level is applied; the direct numPr
    // then clears the style's numId.
    EXPECT_FALSE(off.num_id);
    EXPECT_FLOAT_EQ(off.ind_left, 0);
}

TEST(RunProps, CharacterStyleChainThenDirect) {
    Doc doc(R"(
      <w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/></w:rPr></w:rPrDefault></w:docDefaults>
      <w:style w:type="character" w:styleId="Base"><w:rPr><w:b/><w:color w:val="FF0000"/></w:rPr></w:style>
      <w:style w:type="character" w:styleId="Strong"><w:basedOn w:val="Base"/><w:rPr><w:i/></w:rPr></w:style>
      <w:style w:type="character" w:styleId="Loop1"><w:basedOn w:val="Loop2"/><w:rPr><w:caps/></w:rPr></w:style>
      <w:style w:type="character" w:styleId="Loop2"><w:basedOn w:val="Loop1"/><w:rPr><w:smallCaps/></w:rPr></w:style>)",
            "");
    // w:sz 24 half-points in the doc defaults gives 12 pt.
    CharProps base = doc.sheet.para_base(std::nullopt, std::nullopt).chars;
    EXPECT_FLOAT_EQ(base.size, 12);

    auto plain = run_props(doc.sheet, base, nullptr);
    // A null rPr returns the base unchanged.
    EXPECT_EQ(plain, base);

    auto strong = xml(R"(<w:rPr><w:rStyle w:val="Strong"/><w:b/><w:color w:val="0000FF"/></w:rPr>)");
    auto got = run_props(doc.sheet, base, &strong);
    EXPECT_TRUE(got.bold);  // on over on stays on
    EXPECT_TRUE(got.italic);
    // The run's own blue replaces the red inherited from Base.
    EXPECT_EQ(got.color, 0x0000FFu);

    auto unbold = xml(R"(<w:rPr><w:rStyle w:val="Strong"/><w:b w:val="0"/></w:rPr>)");
    // An explicit w:b of 0 turns bold off after the style chain turned it on.
    EXPECT_FALSE(run_props(doc.sheet, base, &unbold).bold);

    // Loop1 and Loop2 are based on each other. The chain stops at the repeat, yet both styles in
    // it still apply.
    auto loop = xml(R"(<w:rPr><w:rStyle w:val="Loop1"/></w:rPr>)");
    auto looped = run_props(doc.sheet, base, &loop);
    EXPECT_TRUE(looped.caps && looped.small_caps);
}

}  // namespace
}  // namespace engine::styles
