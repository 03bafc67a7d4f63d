// Feeds arbitrary format codes through the parser and the formatter with a
// handful of awkward values; the output must stay proportional to the code.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "vaxo_sheets/format/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string_view code(reinterpret_cast<const char*>(data), size);
    using vaxo_sheets::format::Value;
    const Value values[] = {
        Value::number(0),
        Value::number(-1234.5678),
        Value::number(45356.604166666664),
        Value::number(1e308),
        Value::number(-5e-324),
        Value::number(1.0 / 3),
        Value::number(std::numeric_limits<double>::infinity()),
        Value::text("fuzz"),
        Value::boolean(true),
    };
    const std::size_t limit = 16 * size + 2048;
    for (const Value& v : values) {
        for (bool date1904 : {false, true}) {
            const auto shown = vaxo_sheets::format::format(v, code, date1904);
            if (shown.text.size() > limit) std::abort();
        }
    }
    (void)vaxo_sheets::format::step_decimals(code, true);
    (void)vaxo_sheets::format::step_decimals(code, false);
    return 0;
}
