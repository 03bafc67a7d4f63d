/*
 * Checks the tree rewrites by printing their results. Sheet remapping is tested with one sheet
 * deleted, and shift_relative must print exactly what to_text prints with the same shift options,
 * for several formulas and offsets.
 */
#include "vaxo_sheets/formula/rewrite.h"

#include <gtest/gtest.h>

#include "vaxo_sheets/formula/parser.h"

namespace vaxo_sheets::formula {
namespace {

// parse maps these names to indexes 0 to 2, ignoring case. text prints those indexes back by name
// and any higher index as "S" plus the index.
const char* const kNames[] = {"One", "Two", "Three"};

ExprPtr parse(std::string_view text) {
    ParseContext ctx;
    ctx.sheets = [](std::string_view name) -> std::optional<std::uint32_t> {
        for (std::uint32_t i = 0; i < 3; ++i)
            if (lower_text(kNames[i]) == lower_text(name)) return i;
        return std::nullopt;
    };
    auto e = parse_formula(text, ctx);
    EXPECT_TRUE(e.ok()) << text;
    // A failed parse is recorded as a test failure, and a Missing node is returned so the loop can
    // go on.
    return e.ok() ? *e : make_missing();
}

std::string text(const ExprPtr& e) {
    TextOptions o;
    o.namer = [](std::uint32_t i) { return i < 3 ? std::string(kNames[i]) : "S" + std::to_string(i); };
    return to_text(*e, o);
}

TEST(FormulaRewrite, RemapsSheetsAndDropsDeletedOnes) {
    // Sheet "Two" deleted: One stays 0, Three becomes 1.
    auto map = [](std::uint32_t i) -> std::optional<std::uint32_t> {
        if (i == 1) return std::nullopt;
        // Index 2 becomes 1, so Three!A:A prints as Two!A:A under the same namer.
        return i == 2 ? 1u : i;
    };
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"=One!A1+Two!B2", "One!A1+#REF!"},
        {"=SUM(Three!A:A)*A1", "SUM(Two!A:A)*A1"},
        {"=Two!Total", "#REF!"},
        {"=Elsewhere!A1", "Elsewhere!A1"},
    };
    // "Elsewhere" is not one of the three names, so its reference passes through the remap
    // unchanged.
    for (const auto& c : cases) EXPECT_EQ(text(remap_sheets(parse(c.in), map)), c.out) << c.in;
}

TEST(FormulaRewrite, ShiftsLikeTheTextForm) {
    const char* formulas[] = {"=A1+$B$1", "=SUM(A$1:$B2)*C3", "=A:A+3:3", "=IF(A1,Two!B2,{1,2})"};
    for (const char* f : formulas) {
        ExprPtr e = parse(f);
        // The offset -1,0 moves relative row-1 references off the sheet, so the #REF! path is
        // compared as well; "A1" then prints as "#REF!".
        for (auto [dr, dc] : {std::pair{1, 1}, std::pair{-1, 0}, std::pair{5, -2}}) {
            TextOptions o;
            o.row_shift = dr;
            o.col_shift = dc;
            o.namer = [](std::uint32_t i) { return std::string(kNames[i]); };
            EXPECT_EQ(text(shift_relative(e, dr, dc)), to_text(*e, o)) << f << " " << dr << "," << dc;
        }
    }
    ExprPtr same = parse("=$A$1+1");
    // An all-absolute formula changes nothing, so the very same pointer must come back.
    EXPECT_EQ(shift_relative(same, 3, 3), same);  // untouched trees are shared
}

}  // namespace
}  // namespace vaxo_sheets::formula
