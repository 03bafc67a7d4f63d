// The chart reader on small hand-written chart parts, each showing one rule,
// and on hostile parts that must stay small and fail with a sentence.
#include "vaxo_core/charts/chart.h"

#include <gtest/gtest.h>

#include <string>

namespace vaxo_core::charts {
namespace {

using json = nlohmann::json;

// Every hand-written part starts with this declaration and an open c:chartSpace that binds the
// chart and drawing namespaces; the hostile cases close it directly to get a chart space with no
// chart.
const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><c:chartSpace "
    "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";

// Only the scheme slots are set, so the mapped names tx1 and bg1 used below fall back to dk1
// (111111) and lt1 (FFFFFF). Series take accent1, accent2 and so on in turn, which is why the
// first two series come out 2563EB and E8590C.
ChartTheme theme() {
    ChartTheme t;
    t.colors = {{"dk1", 0x111111}, {"lt1", 0xFFFFFF}, {"accent1", 0x2563EB}, {"accent2", 0xE8590C},
                {"accent3", 0x2F9E44}, {"accent4", 0xE03131}, {"accent5", 0x7048E8}, {"accent6", 0x1098AD}};
    return t;
}

// Builds a string reference whose cache holds the texts in order: {"Q1","Q2","Q3"} gives ptCount 3
// and points idx 0, 1 and 2, each with its text as c:v.
std::string str_cache(std::initializer_list<const char*> texts) {
    std::string out = "<c:strRef><c:f>Sheet1!$A$2</c:f><c:strCache><c:ptCount val=\"" + std::to_string(texts.size()) + "\"/>";
    int i = 0;
    for (const char* t : texts) out += "<c:pt idx=\"" + std::to_string(i++) + "\"><c:v>" + t + "</c:v></c:pt>";
    return out + "</c:strCache></c:strRef>";
}

// Sets idx and order to the same number and puts the name in c:tx as a one-point string cache. The
// extra markup lands between the name and the categories, where the pie case places its c:dPt and
// c:dLbls.
std::string series(int idx, const char* name, const std::string& cats, const std::string& vals, const std::string& extra = "") {
    return "<c:ser><c:idx val=\"" + std::to_string(idx) + "\"/><c:order val=\"" + std::to_string(idx) +
           "\"/><c:tx>" + str_cache({name}) + "</c:tx>" + extra + "<c:cat>" + cats + "</c:cat><c:val>" + vals +
           "</c:val></c:ser>";
}

// The around text goes inside c:chart ahead of the plot area (title, autoTitleDeleted, legend).
// The space text follows c:chart inside c:chartSpace, where the chart area's c:spPr and c:txPr
// sit.
std::string chart(const std::string& plot, const std::string& around = "", const std::string& space = "") {
    return std::string(kHead) + "<c:chart>" + around + "<c:plotArea><c:layout/>" + plot + "</c:plotArea></c:chart>" +
           space + "</c:chartSpace>";
}

// On a failed read this records a non-fatal failure with the reader's sentence and hands back a
// null JSON value, so the calling test goes on and fails on its own expectations.
json read(const std::string& xml) {
    auto out = read_chart(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()), theme());
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.message());
    return out.ok() ? *out : json();
}

const std::string kCats = str_cache({"Q1", "Q2", "Q3"});
// ptCount says 3 but only idx 0 and 2 are present, so point 1 must come out as null. The long
// 8.200000000000001 must dump as 8.2.
const std::string kVals =
    "<c:numRef><c:f>Sheet1!$B$2:$B$4</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"3\"/>"
    "<c:pt idx=\"0\"><c:v>8.200000000000001</c:v></c:pt><c:pt idx=\"2\"><c:v>-1.5</c:v></c:pt></c:numCache></c:numRef>";

// The plot carries a clustered column group with gap and overlap, a category axis and a value axis
// with a fixed maximum, gridlines and its own number format. autoTitleDeleted is 1 and there is no
// c:legend, so neither key may appear.
TEST(ChartReader, ColumnChartSeriesCategoriesAndValuesComeFromTheCaches) {
    const json c = read(chart("<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" +
                              series(0, "Sales", kCats, kVals) + series(1, "Costs", kCats, kVals) +
                              "<c:gapWidth val=\"219\"/><c:overlap val=\"-27\"/></c:barChart>"
                              "<c:catAx><c:axId val=\"1\"/><c:delete val=\"0\"/></c:catAx>"
                              "<c:valAx><c:axId val=\"2\"/><c:scaling><c:max val=\"10\"/></c:scaling><c:delete val=\"0\"/>"
                              "<c:majorGridlines/><c:numFmt formatCode=\"0.0\" sourceLinked=\"1\"/></c:valAx>",
                              "<c:autoTitleDeleted val=\"1\"/>", ""));
    ASSERT_EQ(c["groups"].size(), 1u);
    const json& g = c["groups"][0];
    EXPECT_EQ(g["kind"], "bar");
    EXPECT_EQ(g["dir"], "col");
    EXPECT_EQ(g["grouping"], "clustered");
    EXPECT_EQ(g["gap"], 219);
    EXPECT_EQ(g["overlap"], -27);
    ASSERT_EQ(g["series"].size(), 2u);
    const json& s = g["series"][0];
    EXPECT_EQ(s["name"], "Sales");
    EXPECT_EQ(s["cats"], json({"Q1", "Q2", "Q3"}));
    EXPECT_EQ(s["vals"].dump(), "[8.2,null,-1.5]");  // a missing point stays a gap
    EXPECT_EQ(s["color"], "2563EB");
    EXPECT_EQ(g["series"][1]["color"], "E8590C");
    // Without varyColors a series has one colour and an empty per-point list.
    EXPECT_EQ(s["colors"], json::array());
    EXPECT_FALSE(c.contains("title"));
    EXPECT_FALSE(c.contains("legend"));
    EXPECT_TRUE(c["axes"]["cat"].get<bool>());
    EXPECT_TRUE(c["axes"]["grid"].get<bool>());
    EXPECT_TRUE(c["axes"]["min"].is_null());
    EXPECT_EQ(c["axes"]["max"], 10);
    EXPECT_EQ(c["axes"]["format"], "0.0");
}

// Each case adds title, legend or chart-area markup around the same single-series line chart and
// checks only the keys it names.
TEST(ChartReader, TitlesLegendAndChartAreaFollowThePart) {
    struct Case {
        const char* what;
        std::string around;
        std::string space;
        json expect;  // keys that must have these values; null = key absent
    };
    // A single series named Sales, so an automatic title has exactly one name to take.
    const std::string one = "<c:lineChart><c:grouping val=\"standard\"/>" + series(0, "Sales", kCats, kVals) + "</c:lineChart>";
    const Case cases[] = {
        {"rich title with run properties",
         "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:rPr sz=\"1400\" b=\"1\"><a:solidFill><a:srgbClr val=\"595959\"/>"
         "</a:solidFill></a:rPr><a:t>Two</a:t></a:r></a:p><a:p><a:r><a:t>lines</a:t></a:r></a:p></c:rich></c:tx></c:title>",
         "", json{{"title", "Two\nlines"}, {"titleSize", 14}, {"titleBold", true}, {"titleColor", "595959"}}},
        {"automatic title names the only series", "<c:title><c:overlay val=\"0\"/></c:title><c:autoTitleDeleted val=\"0\"/>",
         "", json{{"title", "Sales"}}},
        {"deleted automatic title", "<c:autoTitleDeleted val=\"1\"/>", "", json{{"title", nullptr}}},
        {"legend at the bottom", "<c:autoTitleDeleted val=\"1\"/><c:legend><c:legendPos val=\"b\"/></c:legend>", "",
         json{{"legend", "b"}}},
        {"legend without a position", "<c:autoTitleDeleted val=\"1\"/><c:legend/>", "", json{{"legend", "r"}}},
        {"no fill and no outline", "<c:autoTitleDeleted val=\"1\"/>",
         "<c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr>", json{{"bg", "none"}, {"border", "none"}}},
        {"theme colours with modifiers", "<c:autoTitleDeleted val=\"1\"/>",
         "<c:spPr><a:solidFill><a:schemeClr val=\"bg1\"><a:lumMod val=\"75000\"/></a:schemeClr></a:solidFill>"
         "<a:ln><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:ln></c:spPr>"
         "<c:txPr><a:bodyPr/><a:p><a:pPr><a:defRPr><a:solidFill><a:srgbClr val=\"00FF00\"><a:shade val=\"50000\"/>"
         "</a:srgbClr></a:solidFill></a:defRPr></a:pPr></a:p></c:txPr>",
         json{{"bg", "BFBFBF"}, {"border", "111111"}, {"textColor", "008000"}}},
    };
    // Every case reads its own part; SCOPED_TRACE tags any failure with the case's description.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json out = read(chart(one, c.around, c.space));
        for (const auto& [key, value] : c.expect.items()) {
            // A null expected value means the key must be missing. Otherwise value(key, json())
            // turns a missing key into null, so the mismatch is reported under that key instead of
            // throwing.
            if (value.is_null())
                EXPECT_FALSE(out.contains(key)) << key;
            else
                EXPECT_EQ(out.value(key, json()), value) << key;
        }
    }
}

// With varyColors on, each point takes the next accent: accent1, then accent3 for point 2. The
// c:dPt for idx 1 replaces its colour with 123456. The series' c:dLbls flags become the
// chart-level labels object, and a pie has neither axis.
TEST(ChartReader, PiesColourEveryPointAndPointsMayOverride) {
    const json c = read(chart("<c:pieChart><c:varyColors val=\"1\"/>" +
                              series(0, "Share", kCats, kVals,
                                     "<c:dPt><c:idx val=\"1\"/><c:spPr><a:solidFill><a:srgbClr val=\"123456\"/>"
                                     "</a:solidFill></c:spPr></c:dPt><c:dLbls><c:showVal val=\"0\"/>"
                                     "<c:showPercent val=\"1\"/></c:dLbls>") +
                              "</c:pieChart>"));
    const json& s = c["groups"][0]["series"][0];
    EXPECT_EQ(c["groups"][0]["kind"], "pie");
    EXPECT_EQ(s["colors"], json({"2563EB", "123456", "2F9E44"}));
    EXPECT_EQ(c["labels"], json({{"val", false}, {"pct", true}}));
    EXPECT_FALSE(c["axes"]["cat"].get<bool>());
    EXPECT_FALSE(c["axes"]["val"].get<bool>());
}

TEST(ChartReader, KindsMarkersAndScatterAxes) {
    // Two numeric x values, 1 and 2.5, for the scatter series' c:xVal.
    const std::string xs =
        "<c:numRef><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt>"
        "<c:pt idx=\"1\"><c:v>2.5</c:v></c:pt></c:numCache></c:numRef>";
    // A scatter series with idx 7, no name, no line and a diamond marker, followed by three more
    // groups. The second value axis sits at the bottom, so it supplies xmin and xformat, while the
    // left one supplies min.
    const json c = read(chart(
        "<c:scatterChart><c:scatterStyle val=\"lineMarker\"/><c:ser><c:idx val=\"7\"/><c:spPr><a:ln><a:noFill/></a:ln>"
        "</c:spPr><c:marker><c:symbol val=\"diamond\"/></c:marker><c:xVal>" + xs + "</c:xVal><c:yVal>" + kVals +
        "</c:yVal><c:smooth val=\"0\"/></c:ser></c:scatterChart>"
        "<c:doughnutChart><c:holeSize val=\"60\"/></c:doughnutChart><c:radarChart/><c:area3DChart>"
        "<c:grouping val=\"percentStacked\"/></c:area3DChart>"
        "<c:valAx><c:axId val=\"1\"/><c:scaling><c:min val=\"-3\"/></c:scaling><c:axPos val=\"l\"/></c:valAx>"
        "<c:valAx><c:axId val=\"2\"/><c:scaling><c:min val=\"0.5\"/></c:scaling><c:axPos val=\"b\"/>"
        "<c:numFmt formatCode=\"0%\"/></c:valAx>"));
    const json& groups = c["groups"];
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0]["kind"], "scatter");
    EXPECT_EQ(groups[1]["kind"], "doughnut");
    EXPECT_EQ(groups[1]["hole"], 60);
    // radarChart has no kind of its own here and reads as "other", while area3DChart reads as
    // plain "area".
    EXPECT_EQ(groups[2]["kind"], "other");
    EXPECT_EQ(groups[3]["kind"], "area");
    EXPECT_EQ(groups[3]["grouping"], "percentStacked");
    const json& s = groups[0]["series"][0];
    // With no c:tx the name is built from idx 7 as "Series 8", one past the index.
    EXPECT_EQ(s["name"], "Series 8");
    EXPECT_EQ(s["xs"].dump(), "[1,2.5]");
    EXPECT_FALSE(s["line"].get<bool>());
    EXPECT_TRUE(s["marker"].get<bool>());
    EXPECT_EQ(s["symbol"], "diamond");
    EXPECT_NE(s["color"], "2563EB");  // the second round of accents is a shade of them, not the same colour
    EXPECT_EQ(c["axes"]["xmin"], 0.5);
    EXPECT_EQ(c["axes"]["min"], -3);
    EXPECT_EQ(c["axes"]["xformat"], "0%");
}

// A point's own formatCode wins over the cache's: 45292 under m/d/yyyy is 45292 − 25569 = 19723
// days after 1970-01-01, giving 1/1/2024. Point 1 uses 0.0%, and a value that is not a number
// stays as its text.
TEST(ChartReader, NumberCategoriesAreFormattedByTheirCode) {
    const std::string cats =
        "<c:numRef><c:numCache><c:formatCode>m/d/yyyy</c:formatCode><c:ptCount val=\"3\"/>"
        "<c:pt idx=\"0\"><c:v>45292</c:v></c:pt><c:pt idx=\"1\" formatCode=\"0.0%\"><c:v>0.125</c:v></c:pt>"
        "<c:pt idx=\"2\"><c:v>x</c:v></c:pt></c:numCache></c:numRef>";
    const json c = read(chart("<c:barChart>" + series(0, "S", cats, kVals) + "</c:barChart>"));
    EXPECT_EQ(c["groups"][0]["series"][0]["cats"], json({"1/1/2024", "12.5%", "x"}));
}

// Halves round away from zero, so -1234.5 becomes -1,235 and 12.5 becomes 13. Serial 60 is the
// 1900 leap day, and serials below it shift by one so that 59 is 28/2/1900. Only the first section
// of "0.00;[Red]-0.00" counts. -0.001 rounds to zero and loses its sign.
TEST(ChartReader, NumberFormats) {
    struct Case {
        double value;
        const char* code;
        const char* text;
    };
    const Case cases[] = {
        {8.200000000000001, "General", "8.2"}, {1234567, "General", "1234567"}, {1234.5, "#,##0.00", "1,234.50"},
        {-1234.5, "#,##0", "-1,235"},          {0.256, "0%", "26%"},            {0.256, "0.0%", "25.6%"},
        {12.5, "\"$\"#,##0.00", "$12.50"},     {12.5, "[$\u20ac-407]#,##0", "\u20ac13"}, {45292, "yyyy-mm-dd", "2024-01-01"},
        {45292, "mmm yy", "Jan 24"},           {60, "d/m/yyyy", "29/2/1900"},  {59, "d/m/yyyy", "28/2/1900"},
        {1.5, "0.00;[Red]-0.00", "1.50"},      {-0.001, "0.0", "0.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_number(c.value, c.code), c.text) << c.code << " " << c.value;
}

// Bytes that are not XML, another root, or a chart space without c:chart fail with the fixed
// sentence. An empty c:chart still reads. Out-of-range counts and indexes must not make a series
// longer than the per-series limit.
TEST(ChartReader, HostilePartsFailOrStaySmall) {
    struct Case {
        const char* what;
        std::string xml;
        bool readable;
    };
    const Case cases[] = {
        {"not XML", "\x89PNG junk", false},
        {"another root", "<c:userShapes xmlns:c=\"x\"/>", false},
        {"chart space without a chart", std::string(kHead) + "</c:chartSpace>", false},
        {"empty chart", std::string(kHead) + "<c:chart/></c:chartSpace>", true},
        {"absurd point count and index",
         chart("<c:barChart><c:ser><c:val><c:numLit><c:ptCount val=\"4000000000\"/><c:pt idx=\"99999999999\"><c:v>1</c:v>"
               "</c:pt><c:pt idx=\"-1\"><c:v>1</c:v></c:pt><c:pt idx=\"nan\"><c:v>1</c:v></c:pt></c:numLit></c:val>"
               "</c:ser></c:barChart>"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = read_chart(std::span(reinterpret_cast<const std::uint8_t*>(c.xml.data()), c.xml.size()), theme());
        ASSERT_EQ(out.ok(), c.readable);
        if (!out.ok()) {
            EXPECT_EQ(out.message(), "This chart cannot be read.");
            continue;
        }
        for (const json& g : (*out)["groups"])
            for (const json& s : g["series"]) EXPECT_LE(s["vals"].size(), kMaxPointsPerSeries);
    }
}

// kMaxSeries + 5 bare series in one group; every series past the limit is dropped, leaving exactly
// kMaxSeries.
TEST(ChartReader, ManySeriesAreCutAtTheLimit) {
    std::string plot = "<c:lineChart>";
    for (std::size_t i = 0; i < kMaxSeries + 5; ++i) plot += "<c:ser><c:idx val=\"" + std::to_string(i) + "\"/></c:ser>";
    const json c = read(chart(plot + "</c:lineChart>"));
    EXPECT_EQ(c["groups"][0]["series"].size(), kMaxSeries);
}

}  // namespace
}  // namespace vaxo_core::charts
