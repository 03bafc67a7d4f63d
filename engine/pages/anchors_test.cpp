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
    // The picture is pinned to the page's top-left corner with no text wrap; its extent of 127000
    // EMU is 10 pt on each side at 12700 EMU per point, and its docPr id "5" is the id the tests
    // pass in their AnchorRef.
    const std::string xml =
        R"(<wp:anchor xmlns:wp="wp" xmlns:a="a" xmlns:r="r" behindDoc="0"><wp:positionH relativeFrom="page"><wp:posOffset>0</wp:posOffset></wp:positionH>)"
        R"(<wp:positionV relativeFrom="page"><wp:posOffset>0</wp:posOffset></wp:positionV><wp:extent cx="127000" cy="127000"/>)"
        R"(<wp:wrapNone/><wp:docPr id="5" name="logo"/><a:graphic><a:graphicData><a:blip r:embed=")" +
        id + R"("/></a:graphicData></a:graphic></wp:anchor>)";
    auto doc = vaxo_core::xml::parse(std::string_view(xml));
    EXPECT_TRUE(doc.ok());
    // The caller gets shared ownership of a copy of the parsed root, which is the form
    // layout::AnchorRef is built from.
    return std::make_shared<const model::Element>(doc->root);
}

// A flow over a document holding one empty paragraph, for placing
// anchors that carry their own XML.
document::Document empty_document() {
    // The builder's package is written to bytes and reopened, so the document goes through the
    // same open path as a stored file.
    auto doc = document::Document::open(*DocxBuilder().body("<w:p/>").build().write());
    EXPECT_TRUE(doc.ok());
    // On a failed open the test is already marked failed, and a default document comes back so the
    // caller still has a value to build a flow over.
    return doc.ok() ? std::move(*doc) : document::Document{};
}

// Members are declared in dependency order: doc, fonts and cache are constructed before flow,
// which is built from them, so reordering the fields would hand flow objects that do not exist
// yet.
struct EmptyFlow {
    document::Document doc = empty_document();
    vaxo_core::fonts::FontStore fonts;
    layout::LayoutCache cache;
    // The layout context draws its style sheet, lists and relationships from the same document the
    // flow lays out.
    Flow flow{doc, layout::LayoutContext{doc.styles.sheet, doc.styles.lists, fonts, &doc.rels, nullptr}, cache};
};

// Wraps relationship entries in the package-relationships root with its standard namespace, giving
// the body of a part's .rels file.
std::string relationships(const std::string& inner) {
    return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + inner +
           "</Relationships>";
}

// One relationship entry whose type goes through the builder's rel helper, the same helper the
// builder's own parts use.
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
    // Each step asserts before the next one dereferences its result.
    auto bytes = package.write();
    ASSERT_TRUE(bytes.ok());
    auto doc = document::Document::open(*bytes);
    ASSERT_TRUE(doc.ok());

    vaxo_core::fonts::FontStore fonts;
    layout::LayoutCache cache;
    // A flow over the opened document, built the same way as EmptyFlow's.
    Flow flow{*doc, layout::LayoutContext{doc->styles.sheet, doc->styles.lists, fonts, &doc->rels, nullptr}, cache};

    struct Case {
        const char* story;
        const char* id;
        std::string part;  // empty: drawn as a placeholder
    };
    // The same "rIdPic" resolves differently per story because each story's part has its own
    // relationships, and only an image relationship is expected to yield a picture; an unknown
    // header id, an id absent from the header's rels, and a non-image type are all expected to
    // draw a placeholder.
    const Case cases[] = {
        {"", "rIdBody", "word/media/body.png"},
        {"", "rIdPic", ""},  // the main part's id names no picture
        {"hdr:rIdH", "rIdPic", "word/media/logo.png"},
        {"hdr:rIdNone", "rIdPic", ""},
        {"fn:1", "rIdPic", ""},  // an object, not a picture
        {"hdr:rIdH", "rIdMissing", ""},
    };
    for (const Case& c : cases) {
        // The story string selects whose relationships resolve the blip: "" is the main part,
        // "hdr:" plus a relationship id a header, "fn:" a footnote.
        PendingAnchor pending{layout::AnchorRef{picture(c.id), "5", 0}, c.story, {0}, 72};
        const auto placed = place_anchor(flow, pending, AnchorFrame{}, &doc->rels);
        ASSERT_TRUE(placed) << c.story << " " << c.id;
        // Resolved or not, the picture yields exactly one item, so each case only decides that
        // item's kind.
        ASSERT_EQ(placed->items.size(), 1u);
        if (c.part.empty()) {
            EXPECT_TRUE(std::holds_alternative<layout::PlaceholderItem>(placed->items[0])) << c.story << " " << c.id;
        } else {
            const auto* item = std::get_if<layout::PictureItem>(&placed->items[0]);
            ASSERT_TRUE(item) << c.story << " " << c.id;
            // A resolved target comes back as a package path: the part's folder "word/" joined to
            // the relative "media/..." target.
            EXPECT_EQ(item->part, c.part) << c.story << " " << c.id;
        }
    }
}

// Parses an XML snippet for a test; a parse failure reports the offending text and yields an empty
// element rather than aborting.
std::shared_ptr<const model::Element> element(const std::string& xml) {
    auto doc = vaxo_core::xml::parse(std::string_view(xml));
    EXPECT_TRUE(doc.ok()) << xml;
    return std::make_shared<const model::Element>(doc.ok() ? doc->root : model::Element{});
}

// A 100 x 100 pt text box at the page's corner holding "x", with 10 pt
// top and bottom insets; `wrap` is its wrap element, `body_pr` the rest
// of its wps:bodyPr after the insets (more attributes, then its end).
std::shared_ptr<const model::Element> text_box(const std::string& wrap, const std::string& body_pr) {
    // The extent of 1270000 EMU makes the box 100 pt square; tIns and bIns of 127000 EMU are the
    // 10 pt insets, and the still-open wps:bodyPr start tag is finished by `body_pr`.
    return element(
        R"(<wp:anchor xmlns:wp="wp" xmlns:wps="wps" xmlns:w="w" xmlns:a="a" behindDoc="0"><wp:positionH relativeFrom="page">)"
        R"(<wp:posOffset>0</wp:posOffset></wp:positionH><wp:positionV relativeFrom="page"><wp:posOffset>0</wp:posOffset>)"
        R"(</wp:positionV><wp:extent cx="1270000" cy="1270000"/>)" + wrap + R"(<wp:docPr id="4" name="t"/><a:graphic>)"
        R"(<a:graphicData><wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>x</w:t></w:r></w:p></w:txbxContent></wps:txbx>)"
        R"(<wps:bodyPr tIns="127000" bIns="127000")" + body_pr + R"(</wps:wsp></a:graphicData></a:graphic></wp:anchor>)");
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
    // Worked values: 127000 EMU is 10 pt from the page edge; centred in the 480 pt margin box, 50
    // + (480 - 100) / 2 = 240; 25000 thousandths of a percent of the 600 pt page is 150; -10% of
    // the margin box is 50 - 48 = 2; half the 800 pt page is 400; the margin box's bottom, 740,
    // less the 40 pt height is 700; the paragraph at 300 plus 10 is 310.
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
    // The last case expects an out-of-range percentage such as 1e30 to come out as the finite
    // 100000.
    for (const Case& c : cases) {
        // Offset 13 is just past "<wp:positionH" or "<wp:positionV", so the namespace declarations
        // land inside the start tag as its first attributes.
        const auto position = element(std::string(c.position).insert(13, R"( xmlns:wp="wp" xmlns:wp14="wp14")"));
        // The size passed is the object's extent along the tested axis, 100 wide or 40 tall, which
        // the alignment cases subtract.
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
    EmptyFlow empty;
    const document::Document* doc = &empty.doc;
    Flow& flow = empty.flow;
    AnchorFrame frame;  // 612 x 792
    // Taking the fallback would put the object at x 0; the Choice gives 50% of the 612 pt page,
    // 306, and 10% of the 792 pt page, 79.2, and the second AlternateContent shows that a Choice
    // with no Fallback is read as well.
    const auto placed = place_anchor(flow, PendingAnchor{layout::AnchorRef{anchor, "3", 0}, "", {0}, 72}, frame, &doc->rels);
    ASSERT_TRUE(placed);
    EXPECT_NEAR(placed->record.x, 306, 0.01);
    EXPECT_NEAR(placed->record.y, 79.2, 0.01);
    // behindDoc="1" on the anchor is what puts the object behind the text.
    EXPECT_TRUE(placed->behind);
}

// Each wrap element's side attribute, wrapText for DrawingML and side for VML's w10:wrap, maps to
// a WrapSide, and a missing attribute is expected to mean both sides.
TEST(Anchors, WrapSidesComeFromTheWrapElement) {
    EmptyFlow empty;
    const document::Document* doc = &empty.doc;
    Flow& flow = empty.flow;
    struct Case {
        std::string object;
        layout::WrapSide side;
    };
    // A 10 pt picture at the page corner whose only varying part is the wrap element.
    auto drawing = [](const std::string& wrap) {
        return R"(<wp:anchor xmlns:wp="wp" behindDoc="0"><wp:positionH relativeFrom="page"><wp:posOffset>0</wp:posOffset>)"
               R"(</wp:positionH><wp:positionV relativeFrom="page"><wp:posOffset>0</wp:posOffset></wp:positionV>)"
               R"(<wp:extent cx="127000" cy="127000"/>)" + wrap + R"(<wp:docPr id="5" name="p"/></wp:anchor>)";
    };
    // An absolutely positioned 10 pt VML shape; position:absolute is what makes it a float rather
    // than part of its line.
    auto vml = [](const std::string& wrap) {
        return R"(<w:pict xmlns:w="w" xmlns:v="v" xmlns:w10="w10"><v:shape id="s2" )"
               R"(style="position:absolute;width:10pt;height:10pt">)" + wrap + "</v:shape></w:pict>";
    };
    const Case cases[] = {
        {drawing(R"(<wp:wrapSquare wrapText="bothSides"/>)"), layout::WrapSide::Both},
        {drawing(R"(<wp:wrapSquare/>)"), layout::WrapSide::Both},
        {drawing(R"(<wp:wrapTight wrapText="left"/>)"), layout::WrapSide::Left},
        {drawing(R"(<wp:wrapThrough wrapText="right"/>)"), layout::WrapSide::Right},
        {drawing(R"(<wp:wrapSquare wrapText="largest"/>)"), layout::WrapSide::Largest},
        {vml(R"(<w10:wrap type="square"/>)"), layout::WrapSide::Both},
        {vml(R"(<w10:wrap type="tight" side="left"/>)"), layout::WrapSide::Left},
        {vml(R"(<w10:wrap type="square" side="largest"/>)"), layout::WrapSide::Largest},
    };
    for (const Case& c : cases) {
        const auto placed =
            place_anchor(flow, PendingAnchor{layout::AnchorRef{element(c.object), "5", 0}, "", {0}, 72}, AnchorFrame{}, &doc->rels);
        // Every case wraps text, so each must produce an exclusion before its side is compared.
        ASSERT_TRUE(placed && placed->exclusion) << c.object;
        EXPECT_EQ(placed->exclusion->side, c.side) << c.object;
    }
}

TEST(Anchors, AutoFitTextBoxesTakeTheHeightOfTheirText) {
    // A 100 pt high text box (stored height) with one line and 10 pt
    // insets: fitted to its text it is the line and the insets tall, and
    // so is the room it keeps free.
    EmptyFlow empty;
    const document::Document* doc = &empty.doc;
    Flow& flow = empty.flow;
    for (const bool fit : {false, true}) {
        // `body_pr` begins with ">" to close the bodyPr start tag; with fitting on, an a:spAutoFit
        // child follows before the end tag.
        const auto anchor = text_box("<wp:wrapSquare/>", fit ? "><a:spAutoFit/></wps:bodyPr>" : "></wps:bodyPr>");
        const auto placed =
            place_anchor(flow, PendingAnchor{layout::AnchorRef{anchor, "4", 0}, "hdr:rIdH", {0}, 0}, AnchorFrame{}, &doc->rels);
        ASSERT_TRUE(placed && placed->exclusion && placed->frame) << fit;
        // Unfitted, the stored 100 pt extent holds; fitted, the height is the laid-out text plus
        // the two 10 pt insets, 20.
        const float h = fit ? placed->text.height + 20 : 100;
        ASSERT_GT(placed->text.height, 0) << fit;
        EXPECT_NEAR(placed->record.h, h, 0.01) << fit;
        EXPECT_NEAR(placed->frame->h, h, 0.01) << fit;
        // The box sits at page top 0 with no wrap distances given, so its exclusion is expected to
        // end exactly at its height.
        EXPECT_NEAR(placed->exclusion->bottom, h, 0.01) << fit;
    }
}

TEST(Anchors, TextBoxContentKeepsToItsAnchor) {
    // A 100 pt high text box with 10 pt insets, in a header: its content
    // sits at the top inset, in the middle or on the bottom inset.
    EmptyFlow empty;
    const document::Document* doc = &empty.doc;
    Flow& flow = empty.flow;
    // Returns the first line's top for a given bodyPr anchor value and reports the text height
    // through `height`; -1 marks a box that laid out no line, and an empty value omits the
    // attribute.
    auto content_top = [&](const std::string& anchor_value, float& height) {
        const std::string at = anchor_value.empty() ? "" : R"( anchor=")" + anchor_value + "\"";
        // `at + "/>"` ends the attributes and self-closes bodyPr.
        const auto anchor = text_box("<wp:wrapNone/>", at + "/>");
        const auto placed =
            place_anchor(flow, PendingAnchor{layout::AnchorRef{anchor, "4", 0}, "hdr:rIdH", {0}, 0}, AnchorFrame{}, &doc->rels);
        EXPECT_TRUE(placed && placed->text.lines.size() == 1) << anchor_value;
        height = placed ? placed->text.height : 0;
        return placed && !placed->text.lines.empty() ? placed->text.lines[0].top : -1.0f;
    };
    float h = 0;
    // The "t" case fixes the reference top and the text height; the height does not depend on the
    // anchor value, so later calls leave h unchanged.
    const float top = content_top("t", h);
    ASSERT_GT(h, 0);
    EXPECT_NEAR(content_top("", h), top, 0.01) << "top by default";
    // The inner room is 100 - 10 - 10 = 80 pt, so centring adds half of what the text leaves, (80
    // - h) / 2, and bottom alignment adds all of it.
    EXPECT_NEAR(content_top("ctr", h), top + (80 - h) / 2, 0.01);
    EXPECT_NEAR(content_top("b", h), top + 80 - h, 0.01);
}

TEST(Anchors, VmlShapesFloatByTheirStyle) {
    // Page 600 x 800, margins 50 (left), 70 (right), 60 (top, bottom), the
    // anchoring paragraph at 300; every shape is 100 x 40 pt.
    EmptyFlow empty;
    const document::Document* doc = &empty.doc;
    Flow& flow = empty.flow;
    AnchorFrame frame;
    frame.page_w = 600, frame.page_h = 800;
    frame.margin_left = 50, frame.margin_right = 70, frame.margin_top = 60, frame.margin_bottom = 60;
    frame.column_x = 50, frame.column_w = 480, frame.para_top = 300;
    struct Case {
        const char* what;
        std::string style;  // after the size
        std::string more;   // attributes of the shape
        std::string wrap;   // the w10:wrap element
        float x, y;
        std::optional<PageExclusion> exclusion;
        bool behind;
    };
    const std::string square = R"(<w10:wrap type="square"/>)";
    // Defaults: x is the column's 50 plus margin-left 10, 60, and y the paragraph's 300 plus
    // margin-top 5, 305; the square exclusion widens by 9 pt left and right, 51 to 169, and not at
    // all vertically. With page and margin references the same offsets give 10 and 65; anchorx and
    // anchory on the wrap element set page references, and topAndBottom spans the full 600 pt
    // width.
    const Case cases[] = {
        {"column and paragraph by default", "margin-left:10pt;margin-top:5pt", "", square, 60, 305,
         PageExclusion{51, 305, 169, 345, false}, false},
        {"page and margin", "margin-left:10pt;margin-top:5pt;mso-position-horizontal-relative:page;"
                            "mso-position-vertical-relative:margin", "", square, 10, 65,
         PageExclusion{1, 65, 119, 105, false}, false},
        {"references of the wrap element", "margin-left:10pt;margin-top:5pt", "",
         R"(<w10:wrap type="topAndBottom" anchorx="page" anchory="page"/>)", 10, 5,
         PageExclusion{0, 5, 600, 45, true}, false},
        {"aligned", "mso-position-horizontal:center;mso-position-horizontal-relative:margin;"
                    "mso-position-vertical:bottom;mso-position-vertical-relative:page", "", square, 240, 760,
         PageExclusion{231, 760, 349, 800, false}, false},
        {"own distances", "mso-wrap-distance-left:0;mso-wrap-distance-top:2pt", "", square, 50, 300,
         PageExclusion{50, 298, 159, 340, false}, false},
        {"no wrap: over the text", "", "", "", 50, 300, std::nullopt, false},
        {"behind the text", "z-index:-3", "", square, 50, 300, std::nullopt, true},
    };
    // Aligned: centring in the 480 pt margin box gives 50 + 190 = 240 and the bottom of the 800 pt
    // page 760; mso-wrap-distance-left:0 and -top:2pt replace those sides' distances, leaving 9 pt
    // on the right, 159, and moving the top to 298; a shape without w10:wrap keeps no room, nor
    // does one with a negative z-index, which goes behind the text.
    for (const Case& c : cases) {
        const auto object = element(
            R"(<w:pict xmlns:w="w" xmlns:v="v" xmlns:w10="w10"><v:shapetype id="t202"/><v:shape id="s1" type="#t202" )"
            R"(style="position:absolute;width:100pt;height:40pt;)" + c.style + "\"" + c.more + ">" + c.wrap +
            "</v:shape></w:pict>");
        const auto placed = place_anchor(flow, PendingAnchor{layout::AnchorRef{object, "", 0}, "", {0}, 300}, frame, &doc->rels);
        ASSERT_TRUE(placed) << c.what;
        EXPECT_NEAR(placed->record.x, c.x, 0.01) << c.what;
        EXPECT_NEAR(placed->record.y, c.y, 0.01) << c.what;
        // The width is expected to stay 100 in every case, whatever the references or alignment.
        EXPECT_NEAR(placed->record.w, 100, 0.01) << c.what;
        EXPECT_EQ(placed->behind, c.behind) << c.what;
        // Presence is asserted first so the field checks below only run when both sides have an
        // exclusion.
        ASSERT_EQ(placed->exclusion.has_value(), c.exclusion.has_value()) << c.what;
        if (c.exclusion) {
            EXPECT_NEAR(placed->exclusion->left, c.exclusion->left, 0.01) << c.what;
            EXPECT_NEAR(placed->exclusion->top, c.exclusion->top, 0.01) << c.what;
            EXPECT_NEAR(placed->exclusion->right, c.exclusion->right, 0.01) << c.what;
            EXPECT_NEAR(placed->exclusion->bottom, c.exclusion->bottom, 0.01) << c.what;
            // Among these cases only topAndBottom is expected to set full_width.
            EXPECT_EQ(placed->exclusion->full_width, c.exclusion->full_width) << c.what;
        }
    }

    // An inline shape is a piece of its line, not a float.
    const auto inline_shape = element(R"(<w:pict xmlns:w="w" xmlns:v="v"><v:shape style="width:10pt;height:10pt"/></w:pict>)");
    // Without position:absolute the shape is inline, and place_anchor returns none.
    EXPECT_FALSE(place_anchor(flow, PendingAnchor{layout::AnchorRef{inline_shape, "", 0}, "", {0}, 300}, frame, &doc->rels));
}

TEST(Anchors, VmlTextBoxesShowTheirTextInsideTheirFill) {
    // A text box at (100, 200) of 200 x 50 pt, filled "#069" (CSS shorthand),
    // insets 5pt all round; its text starts inside the insets.
    EmptyFlow empty;
    const document::Document* doc = &empty.doc;
    Flow& flow = empty.flow;
    // The shape carries both a fill and a stroke, with the stroke colour followed by a bracketed
    // suffix.
    const auto object = element(
        R"(<w:pict xmlns:w="w" xmlns:v="v" xmlns:w10="w10"><v:shape id="box" style="position:absolute;)"
        R"(margin-left:100pt;margin-top:200pt;width:200pt;height:50pt;mso-position-horizontal-relative:page;)"
        R"(mso-position-vertical-relative:page" fillcolor="#069" strokecolor="#ff0000 [3]" strokeweight="2pt">)"
        R"(<v:textbox inset="5pt,5pt,5pt,5pt"><w:txbxContent><w:p><w:r><w:t>Inside</w:t></w:r></w:p></w:txbxContent>)"
        R"(</v:textbox><w10:wrap type="square"/></v:shape></w:pict>)");
    const auto placed = place_anchor(flow, PendingAnchor{layout::AnchorRef{object, "", 0}, "", {0}, 72}, AnchorFrame{}, &doc->rels);
    ASSERT_TRUE(placed);
    ASSERT_FALSE(placed->items.empty());
    const auto* fill = std::get_if<layout::RectItem>(&placed->items[0]);
    ASSERT_TRUE(fill);
    // The shorthand "#069" doubles each digit into 0x006699.
    EXPECT_EQ(fill->color, 0x006699u);
    // The fill comes first among the items and the stroke outline second.
    const auto* edge = std::get_if<layout::LineItem>(&placed->items[1]);
    ASSERT_TRUE(edge);
    // Only the "#ff0000" part of "#ff0000 [3]" is expected to set the colour.
    EXPECT_EQ(edge->color, 0xFF0000u);
    EXPECT_NEAR(edge->width, 2, 0.01);
    ASSERT_EQ(placed->text.lines.size(), 1u);
    // The text box's story is named "vml:" plus the shape's id.
    EXPECT_EQ(placed->text.lines[0].story, "vml:box");
    // The first line starts at the box's corner (100, 200) moved in by the 5 pt insets, (105,
    // 205).
    EXPECT_NEAR(placed->text.lines[0].x0, 105, 0.01);
    EXPECT_NEAR(placed->text.lines[0].top, 205, 0.01);

    // A shape without height is a line in its stroke.
    const auto rule = element(
        R"(<w:pict xmlns:w="w" xmlns:v="v"><v:shape id="r" style="position:absolute;margin-left:10pt;margin-top:20pt;)"
        R"(width:300pt;height:0;mso-position-horizontal-relative:page;mso-position-vertical-relative:page")"
        R"( strokecolor="#1d4f5d" strokeweight="1.5pt"/></w:pict>)");
    // The rule is 300 pt wide and 0 tall at (10, 20) on the page.
    const auto line = place_anchor(flow, PendingAnchor{layout::AnchorRef{rule, "", 0}, "", {0}, 72}, AnchorFrame{}, &doc->rels);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->items.size(), 1u);
    const auto* stroke = std::get_if<layout::LineItem>(&line->items[0]);
    ASSERT_TRUE(stroke);
    // The line runs from x 10 to 10 + 300 = 310 along y 20, with the stroke's 1.5 pt weight and
    // colour.
    EXPECT_EQ(*stroke, (layout::LineItem{layout::LineStyle::Solid, 10, 20, 310, 20, 1.5f, 0x1D4F5Du}));
}

}  // namespace
}  // namespace engine::pages
