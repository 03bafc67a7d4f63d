// The slide description: placeholder inheritance, prompts, master shapes,
// group transforms, colour modifiers, fills and tables on small fixtures, and
// the shape of the JSON for every slide of the corpus.
#include "vaxo_slides/render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "vaxo_slides/color.h"
#include "vaxo_slides/testing/tiny_deck.h"

namespace vaxo_slides {
namespace {

using json = nlohmann::json;
using testing::TinyDeck;

// Wraps the given shape XML in a complete slide part, with the shape tree built by
// TinyDeck::sptree; root_attrs is spliced in after the namespace declarations so a test can set
// slide attributes such as showMasterSp.
std::string slide_xml(std::string_view shapes, std::string_view root_attrs = "") {
    return std::string(testing::kDecl) + "<p:sld" + std::string(testing::kNs) + std::string(root_attrs) + ">" +
           TinyDeck::sptree(shapes) + "</p:sld>";
}

// Renders and parses one slide so tests can index fields; a deck that fails to open is reported
// with its message through a non-fatal expectation.
json render(const TinyDeck& tiny, int index, bool edit) {
    auto deck = Deck::open(tiny.bytes());
    EXPECT_TRUE(deck.ok()) << (deck.ok() ? "" : deck.message());
    return json::parse(slide_json(*deck, index, edit));
}

// Builds a one-slide deck whose only slide part is replaced by the given shapes, leaving the
// default master, layouts and theme in place.
TinyDeck with_slide(std::string shapes, std::string root_attrs = "") {
    TinyDeck tiny;
    tiny.slides = 1;
    tiny.replace["ppt/slides/slide1.xml"] = slide_xml(shapes, root_attrs);
    return tiny;
}

// A master with a drawn logo and placeholders that lend their frames.
TinyDeck with_master_frames(std::string slide_shapes, std::string root_attrs = "") {
    TinyDeck tiny = with_slide(std::move(slide_shapes), std::move(root_attrs));
    // The master background is accent2, the title frame is 10,20 pt with size 100×50 pt (12700 EMU
    // per point), and the body frame sits at y 100 pt with centre anchoring, a bullet and 30 pt
    // text. `<p:cSld>` (eight characters) is written here so the background can come before the
    // shapes, and substr(8) drops the first eight characters of the sptree text to match.
    tiny.replace["ppt/slideMasters/slideMaster1.xml"] =
        std::string(testing::kDecl) + "<p:sldMaster" + std::string(testing::kNs) + ">" +
        "<p:cSld><p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill></p:bgPr></p:bg>" +
        TinyDeck::sptree(
            R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x="127000" y="254000"/><a:ext cx="1270000" cy="635000"/></a:xfrm></p:spPr></p:sp>)"
            R"(<p:sp><p:nvSpPr><p:cNvPr id="3" name="Body"/><p:cNvSpPr/><p:nvPr><p:ph type="body" idx="1"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="1270000"/><a:ext cx="2540000" cy="1270000"/></a:xfrm></p:spPr>)"
            R"(<p:txBody><a:bodyPr anchor="ctr"/><a:lstStyle><a:lvl1pPr><a:buChar char="&#8226;"/><a:defRPr sz="3000"/></a:lvl1pPr></a:lstStyle><a:p/></p:txBody></p:sp>)"
            R"(<p:sp><p:nvSpPr><p:cNvPr id="4" name="Logo"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="12700" cy="12700"/></a:xfrm><a:prstGeom prst="ellipse"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="FFFFFF"><a:lumMod val="75000"/></a:srgbClr></a:solidFill></p:spPr></p:sp>)")
            .substr(8) +
        R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>)"
        R"(<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/><p:sldLayoutId id="2147483650" r:id="rId2"/></p:sldLayoutIdLst></p:sldMaster>)";
    return tiny;
}

// Linear search that returns the first item whose name matches, or nullptr; value() with a default
// keeps items without a name from throwing.
const json* item_named(const json& slide, std::string_view name) {
    for (const json& item : slide["items"])
        if (item.value("name", "") == name) return &item;
    return nullptr;
}

// Both slide placeholders have an empty spPr, so every position and text property checked here has
// to come from the master.
TEST(SlideJson, PlaceholdersInheritFrameAndTextFromTheMaster) {
    const std::string shapes =
        R"(<p:sp><p:nvSpPr><p:cNvPr id="5" name="My title"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang="en-US"/><a:t>Hello</a:t></a:r></a:p></p:txBody></p:sp>)"
        R"(<p:sp><p:nvSpPr><p:cNvPr id="6" name="My body"/><p:cNvSpPr/><p:nvPr><p:ph idx="7"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:t>Point</a:t></a:r></a:p></p:txBody></p:sp>)";
    json slide = render(with_master_frames(shapes), 0, false);
    // accent2 through the master's colour map gives #c0504d in the default theme.
    EXPECT_EQ(slide["bg"], json({{"c", "#c0504d"}}));
    const json* logo = item_named(slide, "Logo");
    ASSERT_TRUE(logo);
    // Shapes drawn from the master come out with id 0 rather than their own cNvPr id of 4.
    EXPECT_EQ((*logo)["id"], 0);
    EXPECT_EQ((*logo)["geom"], "ellipse");
    EXPECT_EQ((*logo)["fill"]["c"], "#bfbfbf");  // lumMod 75 % of white
    const json* title = item_named(slide, "My title");
    ASSERT_TRUE(title);
    EXPECT_EQ((*title)["id"], 5);
    // Title frame from the master: 127000 EMU is 10 pt, 254000 is 20 pt and 1270000 is 100 pt.
    EXPECT_EQ((*title)["x"], 10);
    EXPECT_EQ((*title)["y"], 20);
    EXPECT_EQ((*title)["w"], 100);
    const json* body = item_named(slide, "My body");
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)["y"], 100);  // no layout match: the master's body placeholder
    // The master's anchor="ctr" comes out as "m", and its sz="3000" in hundredths of a point comes
    // out as 30.
    EXPECT_EQ((*body)["text"]["anchor"], "m");
    // The bullet character &#8226; is expected as its UTF-8 bytes E2 80 A2.
    EXPECT_EQ((*body)["text"]["paras"][0]["bu"], "\xE2\x80\xA2");
    EXPECT_EQ((*body)["text"]["paras"][0]["runs"][0]["sz"], 30);
    // No run sets a colour, so the text colour falls back to tx1, which the master maps to dk1 and
    // which renders here as black.
    EXPECT_EQ((*body)["text"]["paras"][0]["runs"][0]["c"], "#000000");
    EXPECT_EQ(item_named(slide, "Title"), nullptr);  // master placeholders are not drawn
}

TEST(SlideJson, HiddenMasterShapesStillKeepTheBackground) {
    // showMasterSp="0" drops the master's logo, and since the slide has no shapes the item list
    // ends up empty.
    json slide = render(with_master_frames("", " showMasterSp=\"0\""), 0, false);
    EXPECT_TRUE(slide["items"].empty());
    EXPECT_EQ(slide["bg"], json({{"c", "#c0504d"}}));
}

// A centre title and a date placeholder, both with one empty paragraph.
TEST(SlideJson, PromptsOnlyInTheEditorAndEmptyFootersOnlyThere) {
    const std::string shapes =
        R"(<p:sp><p:nvSpPr><p:cNvPr id="5" name="T"/><p:cNvSpPr/><p:nvPr><p:ph type="ctrTitle"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p/></p:txBody></p:sp>)"
        R"(<p:sp><p:nvSpPr><p:cNvPr id="6" name="D"/><p:cNvSpPr/><p:nvPr><p:ph type="dt" idx="10"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p/></p:txBody></p:sp>)";
    // In the editor view the empty title gets a prompt run and a prompt flag, and the empty date
    // placeholder is kept.
    json editor = render(with_slide(shapes), 0, true);
    const json* title = item_named(editor, "T");
    ASSERT_TRUE(title);
    EXPECT_EQ((*title)["text"]["prompt"], true);
    EXPECT_EQ((*title)["text"]["paras"][0]["runs"][0]["t"], "Click to add a title");
    EXPECT_NE(item_named(editor, "D"), nullptr);
    // In the slide-show view the same title has no prompt flag and the empty date placeholder is
    // not emitted at all.
    json show = render(with_slide(shapes), 0, false);
    EXPECT_FALSE(item_named(show, "T")->at("text").contains("prompt"));
    EXPECT_EQ(item_named(show, "D"), nullptr);
}

// Group at 10,10 pt with size 20×20 pt and child extent 10×0 pt, so x scales by 20 / 10 = 2 while
// the zero child height cannot give a y scale.
TEST(SlideJson, GroupsScaleChildrenAndOnlyOneCountsAsFlip) {
    const std::string shapes =
        R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id="10" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="127000" y="127000"/><a:ext cx="254000" cy="254000"/><a:chOff x="0" y="0"/><a:chExt cx="127000" cy="0"/></a:xfrm></p:grpSpPr>)"
        R"(<p:sp><p:nvSpPr><p:cNvPr id="11" name="A"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm flipH="true" flipV="1" rot="5400000"><a:off x="127000" y="127000"/><a:ext cx="127000" cy="127000"/></a:xfrm></p:spPr></p:sp>)"
        R"(</p:grpSp>)";
    json slide = render(with_slide(shapes), 0, false);
    const json* a = item_named(slide, "A");
    ASSERT_TRUE(a);
    // Width: 2 × 10 pt child width = 20.
    EXPECT_EQ((*a)["x"], 30);  // 10 + 2 × 10
    EXPECT_EQ((*a)["w"], 20);
    EXPECT_EQ((*a)["y"], 20);  // zero child height keeps the parent scale
    EXPECT_EQ((*a)["h"], 10);
    // grp carries the enclosing group's cNvPr id.
    EXPECT_EQ((*a)["grp"], 10);
    // rot="5400000" is in 60000ths of a degree, so 5400000 / 60000 = 90.
    EXPECT_EQ((*a)["rot"], 90);
    // With both flipH="true" and flipV="1" on the xfrm, only fv appears in the output.
    EXPECT_FALSE(a->contains("fh"));
    EXPECT_EQ((*a)["fv"], true);
}

// Each row has a text cell followed by a cell merged into it with hMerge.
TEST(SlideJson, TablesBandRowsFromTheAccent) {
    std::string row = R"(<a:tr h="127000"><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc><a:tc hMerge="1"><a:txBody><a:bodyPr/><a:p/></a:txBody><a:tcPr/></a:tc></a:tr>)";
    // Two 10 pt grid columns in a 20×30 pt frame, with the first-row and banded-row table options
    // on.
    const std::string shapes =
        R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="7" name="Tbl"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="254000" cy="381000"/></p:xfrm>)"
        R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblPr firstRow="1" bandRow="1"/><a:tblGrid><a:gridCol w="127000"/><a:gridCol w="127000"/></a:tblGrid>)" +
        row + row + row + R"(</a:tbl></a:graphicData></a:graphic></p:graphicFrame>)";
    json slide = render(with_slide(shapes), 0, false);
    const json* table = item_named(slide, "Tbl");
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)["k"], "tbl");
    EXPECT_EQ((*table)["cols"], json::array({10, 10}));
    const json& rows = (*table)["rows"];
    ASSERT_EQ(rows.size(), 3u);
    // The first row is the header: its fill is accent1 itself and its cells carry head.
    EXPECT_EQ(rows[0]["cells"][0]["fill"]["c"], "#4f81bd");
    EXPECT_EQ(rows[0]["cells"][0]["head"], true);
    // The merged second cell is emitted as null rather than as an object.
    EXPECT_TRUE(rows[0]["cells"][1].is_null());
    // accent1 4F81BD mixed with white at 0.4 and 0.2.
    EXPECT_EQ(rows[1]["cells"][0]["fill"]["c"], "#b9cde5");
    EXPECT_EQ(rows[2]["cells"][0]["fill"]["c"], "#dce6f2");
    // Body cells on the light bands fall back to black text.
    EXPECT_EQ(rows[1]["cells"][0]["text"]["paras"][0]["runs"][0]["c"], "#000000");
}

TEST(SlideJson, ColourModifiers) {
    // A default Theme is enough here because no case uses a scheme colour.
    color::Theme theme;
    color::Context context;
    context.theme = &theme;
    struct Case {
        const char* xml;
        const char* css;
    };
    // Worked values: lumMod 75 % of 255 ≈ 191 = bf; tint 50 % moves black halfway to white (128 =
    // 80); shade 50 % halves FF8000 to 80 40 00; alpha below 100 % switches the output to rgba().
    const Case cases[] = {
        {R"(<a:srgbClr val="FFFFFF"><a:lumMod val="75000"/></a:srgbClr>)", "#bfbfbf"},
        {R"(<a:srgbClr val="FFFFFF"><a:alpha val="50000"/></a:srgbClr>)", "rgba(255,255,255,0.500)"},
        {R"(<a:srgbClr val="000000"><a:tint val="50000"/></a:srgbClr>)", "#808080"},
        {R"(<a:srgbClr val="FF8000"><a:shade val="50000"/></a:srgbClr>)", "#804000"},
        {R"(<a:scrgbClr r="100000" g="0" b="50000"/>)", "#ff0080"},
        {R"(<a:prstClr val="ltGray"/>)", "#d3d3d3"},
        {R"(<a:sysClr val="window"/>)", "#ffffff"},
    };
    for (const Case& c : cases) {
        auto doc = vaxo_core::xml::parse(std::string_view(c.xml));
        ASSERT_TRUE(doc.ok());
        // pick returns an empty optional when it cannot resolve the element, which the next
        // assertion reports with the XML that failed.
        auto rgba = color::pick(doc->root, context);
        ASSERT_TRUE(rgba.has_value()) << c.xml;
        EXPECT_EQ(color::css(*rgba), c.css) << c.xml;
    }
}

TEST(SlideJson, UnknownIndexIsNull) {
    auto deck = Deck::open(TinyDeck{}.bytes());
    ASSERT_TRUE(deck.ok());
    // An index past the end and a negative index both give the literal text null, in either view.
    EXPECT_EQ(slide_json(*deck, 3, false), "null");
    EXPECT_EQ(slide_json(*deck, -1, true), "null");
}

TEST(SlideJson, EveryCorpusSlideHasTheDescribedShape) {
    namespace fs = std::filesystem;
    // Passing ec means a missing corpus directory ends the loop instead of throwing; the final
    // check on the slide count turns that into a failure.
    std::error_code ec;
    int slides = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(PENDRA_CORPUS_DIR) / "pptx", ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // Reads the whole file into memory so Deck::open gets the package bytes.
        vaxo_core::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto deck = Deck::open(bytes);
        ASSERT_TRUE(deck.ok()) << entry.path();
        for (std::size_t i = 0; i < deck->slides().size(); ++i) {
            // Every slide is rendered in both the show view and the editor view, and both outputs
            // must pass the same structural checks.
            for (bool edit : {false, true}) {
                json slide = json::parse(slide_json(*deck, static_cast<int>(i), edit));
                ++slides;
                ASSERT_TRUE(slide["w"].is_number() && slide["h"].is_number() && slide["items"].is_array());
                ASSERT_TRUE(slide["bg"].is_null() || slide["bg"].is_object());
                for (const json& item : slide["items"]) {
                    SCOPED_TRACE(entry.path().filename().string() + " " + item.dump().substr(0, 200));
                    // These keys are required on every item kind, including group children.
                    for (const char* key : {"k", "id", "x", "y", "w", "h", "rot"}) ASSERT_TRUE(item.contains(key)) << key;
                    const std::string kind = item["k"];
                    if (kind == "sp") {
                        EXPECT_TRUE(item["geom"].is_string());
                        EXPECT_TRUE(item["fill"].is_null() || item["fill"].is_object());
                        if (item.contains("text"))
                            for (const json& para : item["text"]["paras"])
                                for (const json& run : para["runs"]) {
                                    // Every run needs a positive font size, and its colour must be
                                    // either a hex value or an rgba() string, the two forms
                                    // color::css produces in the cases above.
                                    EXPECT_GT(run["sz"].get<double>(), 0);
                                    const std::string c = run["c"];
                                    EXPECT_TRUE(c[0] == '#' || c.rfind("rgba(", 0) == 0) << c;
                                }
                    } else if (kind == "pic") {
                        EXPECT_TRUE(item["src"].is_string());
                        // crop holds four entries.
                        EXPECT_EQ(item["crop"].size(), 4u);
                    } else if (kind == "tbl") {
                        EXPECT_TRUE(item["rows"].is_array());
                    } else if (kind == "frame") {
                        EXPECT_TRUE(item["label"].is_string());
                    } else if (kind == "chart") {
                        EXPECT_TRUE(item["chart"]["groups"].is_array());
                        EXPECT_TRUE(item["chart"]["axes"].is_object());
                    } else {
                        // Any kind not listed above must be a group; an unknown kind fails here.
                        EXPECT_EQ(kind, "grp");
                    }
                }
            }
        }
    }
    EXPECT_GT(slides, 0);
}

}  // namespace
}  // namespace vaxo_slides
