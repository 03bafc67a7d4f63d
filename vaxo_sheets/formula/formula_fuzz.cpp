// Feeds arbitrary bytes to the formula parser and, when they parse, checks
// that the printed text parses again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vaxo_sheets/formula/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vaxo_sheets::formula;
    ParseContext ctx;
    ctx.sheets = [](std::string_view name) -> std::optional<std::uint32_t> {
        if (name == "Sheet1") return 0u;
        if (name == "My Sheet") return 1u;
        return std::nullopt;
    };
    std::string text(reinterpret_cast<const char*>(data), size);
    auto parsed = parse_formula(text, ctx);
    if (!parsed.ok()) return 0;
    TextOptions options;
    options.namer = [](std::uint32_t i) { return std::string(i == 0 ? "Sheet1" : "My Sheet"); };
    std::string once = to_text(**parsed, options);
    (void)needs_array(**parsed);
    auto again = parse_formula(once, ctx);
    if (!again.ok() || to_text(**again, options) != once) std::abort();
    options.row_shift = -3;
    options.col_shift = 2;
    (void)to_text(**parsed, options);
    return 0;
}
