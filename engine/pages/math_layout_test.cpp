/*
 * Checks equation layout against real fonts read from system font files. The Math fixture loads
 * two fonts and a 12-point run, then offers three helpers: lay wraps a snippet in an m:oMath with
 * the math namespace, parses it and lays it out; r makes one run; lines counts line items. The
 * tests compare each structure with a plain x, check where a fraction bar lies and how thick it
 * is, and check that deep nesting stays bounded.
 */
#include "engine/pages/math_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "vaxo_core/xml/xml.h"

namespace engine::pages {
namespace {

vaxo_core::Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes through stream iterators.
    return vaxo_core::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Math : public ::testing::Test {
protected:
    void SetUp() override {
        fonts.add(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        fonts.add(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"));
        // Size 12 is what the numbers in FractionBarSitsOnTheAxis assume.
        props.size = 12;
        props.latin_font = "DejaVu Serif";
    }
    layout::MathBox lay(const std::string& inner) {
        const std::string xml = R"(<m:oMath xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math">)" + inner + "</m:oMath>";
        auto doc = vaxo_core::xml::parse(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
        EXPECT_TRUE(doc.ok());
        return MathLayout(fonts).layout(doc->root, props, false);
    }
    static std::string r(const char* t) { return std::string("<m:r><m:t>") + t + "</m:t></m:r>"; }
    // Counts line items: fraction bars, overlines and frame edges.
    static int lines(const layout::MathBox& b) {
        int n = 0;
        for (const auto& item : b.items) n += std::holds_alternative<layout::LineItem>(item);
        return n;
    }
    vaxo_core::fonts::FontStore fonts;
    styles::CharProps props;
};

TEST_F(Math, Structures) {
    // A plain x is the yardstick for taller and wider.
    const layout::MathBox x = lay(r("x"));
    ASSERT_GT(x.width, 0);
    ASSERT_FALSE(x.items.empty());
    struct Case {
        const char* what;
        std::string inner;
        int bars;           // line items
        bool taller;        // ascent + descent beyond the plain x
        bool wider;
    };
    // Expected bars: one fraction bar, none with noBar, one radical overline, one inside the
    // bracketed fraction, and four frame edges.
    const Case cases[] = {
        {"fraction with a bar", "<m:f><m:num>" + r("1") + "</m:num><m:den>" + r("x") + "</m:den></m:f>", 1, true, false},
        {"fraction without a bar", R"(<m:f><m:fPr><m:type m:val="noBar"/></m:fPr><m:num>)" + r("1") + "</m:num><m:den>" + r("x") + "</m:den></m:f>", 0, true, false},
        {"linear fraction", R"(<m:f><m:fPr><m:type m:val="lin"/></m:fPr><m:num>)" + r("1") + "</m:num><m:den>" + r("x") + "</m:den></m:f>", 0, false, true},
        {"superscript", "<m:sSup><m:e>" + r("x") + "</m:e><m:sup>" + r("2") + "</m:sup></m:sSup>", 0, true, true},
        {"sub and superscript", "<m:sSubSup><m:e>" + r("x") + "</m:e><m:sub>" + r("i") + "</m:sub><m:sup>" + r("2") + "</m:sup></m:sSubSup>", 0, true, true},
        {"radical", "<m:rad><m:deg/><m:e>" + r("x") + "</m:e></m:rad>", 1, true, true},
        {"sum with limits", R"(<m:nary><m:naryPr><m:chr m:val="∑"/></m:naryPr><m:sub>)" + r("i") + "</m:sub><m:sup>" + r("n") + "</m:sup><m:e>" + r("x") + "</m:e></m:nary>", 0, true, true},
        {"integral", "<m:nary><m:sub>" + r("0") + "</m:sub><m:sup>" + r("1") + "</m:sup><m:e>" + r("x") + "</m:e></m:nary>", 0, true, true},
        {"brackets grow around a fraction", "<m:d><m:e><m:f><m:num>" + r("1") + "</m:num><m:den>" + r("2") + "</m:den></m:f></m:e></m:d>", 1, true, true},
        {"matrix", "<m:m><m:mr><m:e>" + r("a") + "</m:e><m:e>" + r("b") + "</m:e></m:mr><m:mr><m:e>" + r("c") + "</m:e><m:e>" + r("d") + "</m:e></m:mr></m:m>", 0, true, true},
        {"bar on top", R"(<m:bar><m:barPr><m:pos m:val="top"/></m:barPr><m:e>)" + r("x") + "</m:e></m:bar>", 1, true, false},
        {"border box", "<m:borderBox><m:e>" + r("x") + "</m:e></m:borderBox>", 4, true, true},
    };
    for (const Case& c : cases) {
        const layout::MathBox b = lay(c.inner);
        EXPECT_EQ(lines(b), c.bars) << c.what;
        // A 0.5 margin keeps rounding from passing a case.
        if (c.taller) EXPECT_GT(b.ascent + b.descent, x.ascent + x.descent + 0.5f) << c.what;
        if (c.wider) EXPECT_GT(b.width, x.width + 0.5f) << c.what;
    }
    // A hidden phantom keeps its size and draws nothing.
    const layout::MathBox phantom = lay(R"(<m:phant><m:phantPr><m:show m:val="0"/></m:phantPr><m:e>)" + r("x") + "</m:e></m:phant>");
    EXPECT_TRUE(phantom.items.empty());
    // m:phant returns the base with its items cleared, so its width matches the plain x exactly.
    EXPECT_FLOAT_EQ(phantom.width, x.width);
}

TEST_F(Math, FractionBarSitsOnTheAxis) {
    const layout::MathBox b = lay("<m:f><m:num>" + r("1") + "</m:num><m:den>" + r("2") + "</m:den></m:f>");
    for (const auto& item : b.items)
        if (const auto* line = std::get_if<layout::LineItem>(&item)) {
            // The axis is 0.25 * 12 = 3 above the baseline, and the thickness is max(0.05 * 12,
            // 0.5) = 0.6.
            EXPECT_FLOAT_EQ(line->y1, -3);  // a quarter of 12 above the baseline
            EXPECT_FLOAT_EQ(line->width, 0.6f);
        }
}

TEST_F(Math, DeepNestingStaysBounded) {
    std::string inner = r("x");
    // Sixty superscript levels, well past kMaxDepth.
    for (int i = 0; i < 60; ++i) inner = "<m:sSup><m:e>" + inner + "</m:e><m:sup>" + r("2") + "</m:sup></m:sSup>";
    const layout::MathBox b = lay(inner);
    // Levels past the limit are dropped rather than shrinking scripts forever.
    EXPECT_LT(b.items.size(), 60u);
    EXPECT_TRUE(std::isfinite(b.width) && std::isfinite(b.ascent));
}

}  // namespace
}  // namespace engine::pages
