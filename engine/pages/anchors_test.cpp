// Floating pictures name the part their own story's relationships point
// to, and only picture parts.
#include "engine/pages/anchors.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/document/testing/docx_builder.h"
#include "vaxo_core/xml/xml.h"

namespace engine::pages {
namespace {

using document::testing::DocxBuilder;
using document::testing::rel;

// An anchored picture at the page's corner whose blip names `id`.
std::shared_ptr<const model::Element> picture(const std::string& id) {
    const std::string xml =
        R"(<wp:anchor xmlns:wp="wp" xmlns:a="a" xmlns:r="r" behindDoc="0"><wp:positionH relativeFrom="page"><wp:posOffset>0</wp:posOffset></wp:positionH>)"
        R"(<wp:positionV relativeFrom="page"><wp:posOffset>0</wp:posOffset></wp:positionV><wp:extent cx="127000" cy="127000"/>)"
        R"(<wp:wrapNone/><wp:docPr id="5" name="logo"/><a:graphic><a:graphicData><a:blip r:embed=")" +
        id + R"("/></a:graphicData></a:graphic></wp:anchor>)";
    auto doc = vaxo_core::xml::parse(std::string_view(xml));
    EXPECT_TRUE(doc.ok());
    return std::make_shared<const model::Element>(doc->root);
}

std::string relationships(const std::string& inner) {
    return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + inner +
           "</Relationships>";
}

std::string relationship(const std::string& id, const std::string& type, const std::string& target) {
    return R"(<Relationship Id=")" + id + R"(" Type=")" + rel(type) + R"(" Target=")" + target + R"("/>)";
}

TEST(Anchors, PicturePartsComeFromTheStorysOwnPart) {
    // The main part uses "rIdPic" for its settings; the header for its logo
    // and the footnotes for an embedded object.
    auto package = DocxBuilder()
                       .body(R"(<w:p/><w:sectPr><w:headerReference w:type="default" r:id="rIdH"/></w:sectPr>)")
                       .part("rIdH", rel("header"), "header1.xml", DocxBuilder::root("w:hdr", "<w:p/>"))
                       .part("rIdPic", rel("settings"), "settings.xml", DocxBuilder::root("w:settings", ""))
                       .part("rIdF", rel("footnotes"), "footnotes.xml", DocxBuilder::root("w:footnotes", ""))
                       .part("rIdBody", rel("image"), "media/body.png", "png")
                       .build();
    package.set(vaxo_core::package::Package::rels_name("word/header1.xml"),
                document::testing::bytes(relationships(relationship("rIdPic", "image", "media/logo.png"))));
    package.set(vaxo_core::package::Package::rels_name("word/footnotes.xml"),
                document::testing::bytes(relationships(relationship("rIdPic", "oleObject", "embeddings/x.bin"))));
    auto bytes = package.write();
    ASSERT_TRUE(bytes.ok());
    auto doc = document::Document::open(*bytes);
    ASSERT_TRUE(doc.ok());

    vaxo_core::fonts::FontStore fonts;
    layout::LayoutCache cache;
    Flow flow{*doc, layout::LayoutContext{doc->styles.sheet, doc->styles.lists, fonts, &doc->rels, nullptr}, cache};

    struct Case {
        const char* story;
        const char* id;
        std::string part;  // empty: drawn as a placeholder
    };
    const Case cases[] = {
        {"", "rIdBody", "word/media/body.png"},
        {"", "rIdPic", ""},  // the main part's id names no picture
        {"hdr:rIdH", "rIdPic", "word/media/logo.png"},
        {"hdr:rIdNone", "rIdPic", ""},
        {"fn:1", "rIdPic", ""},  // an object, not a picture
        {"hdr:rIdH", "rIdMissing", ""},
    };
    for (const Case& c : cases) {
        PendingAnchor pending{layout::AnchorRef{picture(c.id), "5", 0}, c.story, {0}, 72};
        const auto placed = place_anchor(flow, pending, AnchorFrame{}, &doc->rels);
        ASSERT_TRUE(placed) << c.story << " " << c.id;
        ASSERT_EQ(placed->items.size(), 1u);
        if (c.part.empty()) {
            EXPECT_TRUE(std::holds_alternative<layout::PlaceholderItem>(placed->items[0])) << c.story << " " << c.id;
        } else {
            const auto* item = std::get_if<layout::PictureItem>(&placed->items[0]);
            ASSERT_TRUE(item) << c.story << " " << c.id;
            EXPECT_EQ(item->part, c.part) << c.story << " " << c.id;
        }
    }
}

std::shared_ptr<const model::Element> element(const std::string& xml) {
    auto doc = vaxo_core::xml::parse(std::string_view(xml));
    EXPECT_TRUE(doc.ok()) << xml;
    return std::make_shared<const model::Element>(doc.ok() ? doc->root : model::Element{});
}

TEST(Anchors, PositionsAgainstTheirReference) {
    // Page 600 x 800 with margins 50 (left), 70 (right), 60 (top, bottom);
    // the object is 100 x 40.
    AnchorFrame frame;
    frame.page_w = 600, frame.page_h = 800;
    frame.margin_left = 50, frame.margin_right = 70, frame.margin_top = 60, frame.margin_bottom = 60;
    frame.column_x = 50, frame.column_w = 480, frame.para_top = 300;
    struct Case {
        const char* position;
        bool horizontal;
        float expected;
    };
    const Case cases[] = {
        {R"(<wp:positionH relativeFrom="page"><wp:posOffset>127000</wp:posOffset></wp:positionH>)", true, 10},
        {R"(<wp:positionH relativeFrom="margin"><wp:align>center</wp:align></wp:positionH>)", true, 50 + 190},
        {R"(<wp:positionH relativeFrom="page"><wp14:pctPosHOffset>25000</wp14:pctPosHOffset></wp:positionH>)", true, 150},
        {R"(<wp:positionH relativeFrom="margin"><wp14:pctPosHOffset>-10000</wp14:pctPosHOffset></wp:positionH>)", true, 2},
        {R"(<wp:positionV relativeFrom="page"><wp14:pctPosVOffset>50000</wp14:pctPosVOffset></wp:positionV>)", false, 400},
        {R"(<wp:positionV relativeFrom="margin"><wp:align>bottom</wp:align></wp:positionV>)", false, 740 - 40},
        {R"(<wp:positionV relativeFrom="paragraph"><wp:posOffset>127000</wp:posOffset></wp:positionV>)", false, 310},
        {R"(<wp:positionV relativeFrom="page"><wp14:pctPosVOffset>1e30</wp14:pctPosVOffset></wp:positionV>)", false, 100000},
    };
    for (const Case& c : cases) {
        const auto position = element(std::string(c.position).insert(13, R"( xmlns:wp="wp" xmlns:wp14="wp14")"));
        EXPECT_NEAR(anchor_box(position.get(), c.horizontal ? 100 : 40, c.horizontal, frame), c.expected, 0.01) << c.position;
    }
}

TEST(Anchors, RelativePositionsInAlternateContent) {
    // A relative position comes as a choice with an absolute fallback; the
    // choice counts.
    const auto anchor = element(
        R"(<wp:anchor xmlns:wp="wp" xmlns:wp14="wp14" xmlns:mc="mc" behindDoc="1"><mc:AlternateContent><mc:Choice Requires="wp14">)"
        R"(<wp:positionH relativeFrom="page"><wp14:pctPosHOffset>50000</wp14:pctPosHOffset></wp:positionH></mc:Choice>)"
        R"(<mc:Fallback><wp:positionH relativeFrom="page"><wp:posOffset>0</wp:posOffset></wp:positionH></mc:Fallback>)"
        R"(</mc:AlternateContent><mc:AlternateContent><mc:Choice Requires="wp14"><wp:positionV relativeFrom="page">)"
        R"(<wp14:pctPosVOffset>10000</wp14:pctPosVOffset></wp:positionV></mc:Choice></mc:AlternateContent>)"
        R"(<wp:extent cx="127000" cy="127000"/><wp:wrapNone/><wp:docPr id="3" name="x"/></wp:anchor>)");
    auto doc = document::Document::open(*DocxBuilder().body("<w:p/>").build().write());
    ASSERT_TRUE(doc.ok());
    vaxo_core::fonts::FontStore fonts;
    layout::LayoutCache cache;
    Flow flow{*doc, layout::LayoutContext{doc->styles.sheet, doc->styles.lists, fonts, &doc->rels, nullptr}, cache};
    AnchorFrame frame;  // 612 x 792
    const auto placed = place_anchor(flow, PendingAnchor{layout::AnchorRef{anchor, "3", 0}, "", {0}, 72}, frame, &doc->rels);
    ASSERT_TRUE(placed);
    EXPECT_NEAR(placed->record.x, 306, 0.01);
    EXPECT_NEAR(placed->record.y, 79.2, 0.01);
    EXPECT_TRUE(placed->behind);
}

TEST(Anchors, TextBoxContentKeepsToItsAnchor) {
    // A 100 pt high text box with 10 pt insets, in a header: its content
    // sits at the top inset, in the middle or on the bottom inset.
    auto doc = document::Document::open(*DocxBuilder().body("<w:p/>").build().write());
    ASSERT_TRUE(doc.ok());
    vaxo_core::fonts::FontStore fonts;
    layout::LayoutCache cache;
    Flow flow{*doc, layout::LayoutContext{doc->styles.sheet, doc->styles.lists, fonts, &doc->rels, nullptr}, cache};
    auto content_top = [&](const std::string& anchor_value, float& height) {
        const std::string at = anchor_value.empty() ? "" : R"( anchor=")" + anchor_value + "\"";
        const auto anchor = element(
            R"(<wp:anchor xmlns:wp="wp" xmlns:wps="wps" xmlns:w="w" xmlns:a="a" behindDoc="0"><wp:positionH relativeFrom="page">)"
            R"(<wp:posOffset>0</wp:posOffset></wp:positionH><wp:positionV relativeFrom="page"><wp:posOffset>0</wp:posOffset>)"
            R"(</wp:positionV><wp:extent cx="1270000" cy="1270000"/><wp:wrapNone/><wp:docPr id="4" name="t"/><a:graphic>)"
            R"(<a:graphicData><wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>x</w:t></w:r></w:p></w:txbxContent></wps:txbx>)"
            R"(<wps:bodyPr tIns="127000" bIns="127000")" + at + R"(/></wps:wsp></a:graphicData></a:graphic></wp:anchor>)");
        const auto placed =
            place_anchor(flow, PendingAnchor{layout::AnchorRef{anchor, "4", 0}, "hdr:rIdH", {0}, 0}, AnchorFrame{}, &doc->rels);
        EXPECT_TRUE(placed && placed->text.lines.size() == 1) << anchor_value;
        height = placed ? placed->text.height : 0;
        return placed && !placed->text.lines.empty() ? placed->text.lines[0].top : -1.0f;
    };
    float h = 0;
    const float top = content_top("t", h);
    ASSERT_GT(h, 0);
    EXPECT_NEAR(content_top("", h), top, 0.01) << "top by default";
    EXPECT_NEAR(content_top("ctr", h), top + (80 - h) / 2, 0.01);
    EXPECT_NEAR(content_top("b", h), top + 80 - h, 0.01);
}

}  // namespace
}  // namespace engine::pages
