// Every chart part of the presentation corpus reads into a description
// whose series carry names and values as the part's caches hold them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "vaxo_core/charts/chart.h"
#include "vaxo_core/package/package.h"

namespace vaxo_core::charts {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

TEST(ChartCorpus, EveryChartPartOfTheDecksReads) {
    const fs::path dir = fs::path(PENDRA_CORPUS_DIR) / "pptx";
    if (!fs::exists(dir)) GTEST_SKIP() << "no corpus";
    ChartTheme theme;
    theme.colors = {{"accent1", 0x4472C4}, {"dk1", 0}, {"lt1", 0xFFFFFF}};
    int charts = 0, series = 0, values = 0;
    std::set<std::string> kinds;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto package = package::Package::read(bytes);
        if (!package) continue;
        for (const std::string& name : package->order()) {
            if (name.find("charts/chart") == std::string::npos || !name.ends_with(".xml")) continue;
            SCOPED_TRACE(entry.path().filename().string() + " " + name);
            auto chart = read_chart(*package->get(name), theme);
            ASSERT_TRUE(chart.ok()) << chart.message();
            ++charts;
            for (const json& g : (*chart)["groups"]) {
                kinds.insert(g["kind"].get<std::string>());
                for (const json& s : g["series"]) {
                    ++series;
                    EXPECT_FALSE(s["name"].get<std::string>().empty());
                    EXPECT_EQ(s["color"].get<std::string>().size(), 6u);
                    for (const json& v : s["vals"]) values += v.is_number();
                }
            }
        }
    }
    EXPECT_GE(charts, 40);
    EXPECT_GE(series, charts);
    EXPECT_GT(values, 3 * series);
    // The corpus holds bar, line, area, pie, scatter and radar ("other") charts at least.
    for (const char* kind : {"bar", "line", "area", "pie", "scatter", "other"}) EXPECT_TRUE(kinds.count(kind)) << kind;
}

}  // namespace
}  // namespace vaxo_core::charts
