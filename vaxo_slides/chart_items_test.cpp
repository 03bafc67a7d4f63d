// Charts on slides: a chart frame becomes a chart item carrying the shared
// chart reader's description, coloured through the slide's theme and colour
// map; a chart that cannot be read stays a frame labelled "Chart".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "vaxo_slides/deck.h"
#include "vaxo_slides/render.h"
#include "vaxo_slides/testing/tiny_deck.h"

namespace vaxo_slides {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::TinyDeck;

// Builds one graphicFrame holding a c:chart reference to relationship `rid`. Its offset is 1270000
// by 635000 EMU and its size 2540000 by 1270000 EMU; at 12700 EMU per point these come out as x
// 100, y 50, w 200 and h 100 in the slide JSON.
std::string chart_frame(int id, const char* rid) {
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Chart " +
           std::to_string(id) + "\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"1270000\" "
           "y=\"635000\"/><a:ext cx=\"2540000\" cy=\"1270000\"/></p:xfrm><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
           "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"" + std::string(rid) +
           "\"/></a:graphicData></a:graphic></p:graphicFrame>";
}

// Three chart frames on one slide. The test expects rId2 and rId3 to name the two chart
// relationships written below, the first readable and the second cut short, while rId9 names none.
// That covers the drawn chart and both fallbacks at once.
TEST(ChartItems, ChartFramesCarryTheDescriptionInTheSlidesColours) {
    TinyDeck tiny;
    // The override maps tx1 to lt1 and bg1 to dk1, so every tx1 reference on this slide resolves
    // to the theme's light colour, in the chart's series fill as well as in its text colour.
    tiny.replace["ppt/slides/slide1.xml"] =
        std::string(testing::kDecl) + "<p:sld" + std::string(testing::kNs) + ">" +
        TinyDeck::sptree(chart_frame(4, "rId2") + chart_frame(5, "rId3") + chart_frame(6, "rId9")) +
        // A dark colour map on this slide: text 1 is the light colour.
        "<p:clrMapOvr><a:overrideClrMapping bg1=\"dk1\" tx1=\"lt1\" bg2=\"dk2\" tx2=\"lt2\" accent1=\"accent1\" "
        "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
        "hlink=\"hlink\" folHlink=\"folHlink\"/></p:clrMapOvr></p:sld>";
    tiny.replace["ppt/slides/_rels/slide1.xml.rels"] =
        TinyDeck::rels({{"slideLayout", "../slideLayouts/slideLayout1.xml"}, {"chart", "../charts/chart1.xml"},
                        {"chart", "../charts/chart2.xml"}});
    // A bar chart with no title and two series. The first has a name, a tx1 fill and two literal
    // values. The second has only an index and no fill, so its colour must come from the automatic
    // accent sequence.
    tiny.replace["ppt/charts/chart1.xml"] =
        "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:autoTitleDeleted val=\"1\"/>"
        "<c:plotArea><c:barChart><c:barDir val=\"bar\"/><c:ser><c:idx val=\"0\"/><c:tx><c:v>Only</c:v></c:tx>"
        "<c:spPr><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></c:spPr><c:val><c:numLit><c:ptCount val=\"2\"/>"
        "<c:pt idx=\"0\"><c:v>3</c:v></c:pt><c:pt idx=\"1\"><c:v>4</c:v></c:pt></c:numLit></c:val></c:ser>"
        "<c:ser><c:idx val=\"1\"/></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>";
    // Not well-formed XML, so reading this chart fails and its frame must stay a frame.
    tiny.replace["ppt/charts/chart2.xml"] = "<c:chartSpace><c:chart>";  // cut short
    auto deck = Deck::open(tiny.bytes());
    ASSERT_TRUE(deck.ok());
    const json slide = json::parse(slide_json(*deck, 0, false));
    const json& items = slide["items"];
    // One item per graphicFrame, in shape tree order.
    ASSERT_EQ(items.size(), 3u);

    const json& chart = items[0];
    EXPECT_EQ(chart["k"], "chart");
    EXPECT_EQ(chart["id"], 4);
    EXPECT_EQ(chart["x"], 100);
    EXPECT_EQ(chart["w"], 200);
    EXPECT_EQ(chart["h"], 100);
    const json& description = chart["chart"];
    EXPECT_EQ(description["textColor"], "FFFFFF");  // tx1 through the slide's map
    const json& group = description["groups"][0];
    EXPECT_EQ(group["dir"], "bar");
    EXPECT_EQ(group["series"][0]["name"], "Only");
    // Literal numbers from numLit come through as the series values.
    EXPECT_EQ(group["series"][0]["vals"], json({3, 4}));
    EXPECT_EQ(group["series"][0]["color"], "FFFFFF");
    EXPECT_EQ(group["series"][1]["color"], "C0504D");  // accent2 of the deck's theme

    for (std::size_t i : {1u, 2u}) {  // unreadable part, missing relationship
        // Neither failure drops the item or the slide; both give a plain frame labelled Chart.
        EXPECT_EQ(items[i]["k"], "frame");
        EXPECT_EQ(items[i]["label"], "Chart");
    }
}

// Reads a whole file as bytes; a file that cannot be opened gives an empty vector.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every chart frame of the corpus decks that hold charts is drawn as a chart.
TEST(ChartItems, CorpusChartsBecomeChartItems) {
    // A corpus file with the number of chart items all its slides should yield together.
    struct Case {
        const char* file;
        int charts;
    };
    const Case cases[] = {
        {"pypptx-cht-chart-type.pptx", 31},
        {"poi-line-chart.pptx", 1},
        {"oxsdk-Chart_3D_Column_Animation_Fly_In_as_one_object_.pptx", 1},
        {"poi-stress021.pptx", 6},
        {"oxsdk-O12Typical.pptx", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = fs::path(PENDRA_CORPUS_DIR) / "pptx" / c.file;
        // A corpus without this file skips the case instead of failing it.
        if (!fs::exists(path)) continue;
        auto deck = Deck::open(read_file(path));
        ASSERT_TRUE(deck.ok());
        int charts = 0;
        for (std::size_t i = 0; i < deck->slides().size(); ++i) {
            const json slide = json::parse(slide_json(*deck, static_cast<int>(i), false));
            for (const json& item : slide["items"]) {
                // A Chart label means a chart frame fell back to a plain frame, which none of
                // these decks may do. Items without any label compare their empty default.
                EXPECT_NE(item.value("label", ""), "Chart");
                if (item["k"] != "chart") continue;
                ++charts;
                const json& d = item["chart"];
                // Each chart item must carry at least one group and a text colour, and no series
                // may be empty in both vals and xs.
                ASSERT_FALSE(d["groups"].empty());
                EXPECT_TRUE(d.contains("textColor"));
                for (const json& g : d["groups"])
                    for (const json& s : g["series"]) EXPECT_FALSE(s["vals"].empty() && s["xs"].empty());
            }
        }
        EXPECT_EQ(charts, c.charts);
    }

    // The line chart's values and its automatic title, as the part's caches hold them.
    auto deck = Deck::open(read_file(fs::path(PENDRA_CORPUS_DIR) / "pptx" / "poi-line-chart.pptx"));
    ASSERT_TRUE(deck.ok());
    const json slide = json::parse(slide_json(*deck, 0, false));
    for (const json& item : slide["items"]) {
        if (item["k"] != "chart") continue;
        EXPECT_EQ(item["chart"]["title"], "Sales");
        EXPECT_EQ(item["chart"]["legend"], "r");
        const json& s = item["chart"]["groups"][0]["series"][0];
        EXPECT_EQ(s["cats"], json({"1st Qtr", "2nd Qtr", "3rd Qtr", "4th Qtr"}));
        // Comparing the dumped text also pins the number formatting, so 8.2 must print as 8.2.
        EXPECT_EQ(s["vals"].dump(), "[8.2,3.2,1.4,1.2]");
    }
}

}  // namespace
}  // namespace vaxo_slides
