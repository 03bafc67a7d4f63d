// Chart parts from anywhere: the reader answers a description or a
// sentence, never crashes, and stays within its point limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "vaxo_core/charts/chart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vaxo_core::charts::ChartTheme theme;
    theme.colors = {{"accent1", 0x4472C4}, {"dk1", 0}, {"lt1", 0xFFFFFF}};
    auto out = vaxo_core::charts::read_chart(std::span(data, size), theme);
    if (out) (void)out->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
