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

}  // namespace
}  // namespace engine::pages
