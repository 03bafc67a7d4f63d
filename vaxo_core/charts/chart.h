// The shared chart reader: a DrawingML chart part (c:chartSpace) becomes the
// chart description the chart painter draws: chart groups with their series
// (names, categories and values from the caches in the part), title, axes,
// legend, fills and data labels. Sheets, Slides and Write all read charts
// through it; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vaxo_core/base/result.h"

namespace vaxo_core::charts {

// The colours theme references in a chart resolve to, as 0xRRGGBB by name:
// the scheme slots ("dk1", "lt1", "accent1" … "accent6", "hlink", …) and
// the mapped names the document's colour map gives ("tx1", "bg1", "tx2",
// "bg2"). Missing mapped names fall back to the usual light mapping.
struct ChartTheme {
    std::map<std::string, std::uint32_t, std::less<>> colors;
};

// Limits that keep a hostile part small: points per series, series per
// chart and points in all.
inline constexpr std::size_t kMaxPointsPerSeries = 100'000;
inline constexpr std::size_t kMaxSeries = 1'000;
inline constexpr std::size_t kMaxPoints = 1'000'000;

// The chart description, or "This chart cannot be read." when the bytes are
// no chart part.
Result<nlohmann::json> read_chart(std::span<const std::uint8_t> bytes, const ChartTheme& theme);

// A number as chart labels show it under an Excel-style format code
// ("General", "0.0", "#,##0", "0%", dates such as "m/d/yyyy").
std::string format_number(double value, std::string_view format_code);

}  // namespace vaxo_core::charts
