/*
 * Checks parse_criterion and criterion_matches together over a table of criterion, cell and
 * expected result. The table covers numbers against numeric texts, orderings against texts,
 * wildcards, the blank and bare-operator criteria, logicals and errors.
 */
#include "vaxo_sheets/functions/criteria.h"

#include <vector>

#include <gtest/gtest.h>

namespace vaxo_sheets::funcs {
namespace {

TEST(Criteria, MatchesEachKindOfCell) {
    const Value empty;
    const Value blank_text = Value::text("");
    const Value five = Value::number(5);
    const Value five_text = Value::text("5");
    const Value banana = Value::text("Banana");
    const Value yes = Value::boolean(true);
    const Value na = Value::error(ErrKind::NA);

    // Each row holds the raw criterion argument and not a parsed Criterion, so parsing is
    // exercised by every case.
    struct Case {
        Value criterion;
        Value cell;
        bool match;
    };
    // Notable rows: an empty criterion matches the number 0 but not an empty cell. "=" matches
    // only a truly empty cell, while "" also matches an empty text. TRUE does not match the number
    // 1.
    const std::vector<Case> cases = {
        {Value::number(5), five, true},
        {Value::number(5), five_text, true},  // text read as a number
        {Value::number(5), Value::number(5 + 1e-15), true},
        {Value::text(">4"), five, true},
        {Value::text(">4"), five_text, false},  // ordering never applies to text
        {Value::text("<>5"), five_text, false},
        {Value::text("<>5"), banana, true},
        {Value::text("<>5"), empty, true},
        {Value::text("=5"), empty, false},
        {Value::text("b*"), banana, true},
        {Value::text("B*"), Value::text("bob"), true},
        {Value::text("b*"), Value::number(5), false},
        {Value::text("<>b*"), banana, false},
        {Value::text("<c"), banana, true},
        {Value::text("banana"), Value::text("BANANA"), true},
        {Value::text(""), empty, true},
        {Value::text(""), blank_text, true},
        {Value::text(""), five, false},
        {Value::text("="), empty, true},
        {Value::text("="), blank_text, false},
        {Value::text("<>"), blank_text, true},
        {Value::text("<>"), empty, false},
        {Value::text("<>"), five, true},
        {empty, Value::number(0), true},  // an empty criterion is =0
        {empty, empty, false},
        {Value::boolean(true), yes, true},
        {Value::text("TRUE"), yes, true},
        {Value::boolean(true), Value::number(1), false},
        {Value::text("#N/A"), na, true},
        {Value::error(ErrKind::NA), Value::error(ErrKind::Div0), false},
        {Value::text("<>#N/A"), five, true},
    };
    for (const Case& c : cases) {
        // Parsed with the default 1900 date system. On failure both values are shown through
        // display, so the failing row can be identified.
        EXPECT_EQ(criterion_matches(parse_criterion(c.criterion), c.cell), c.match)
            << c.criterion.display() << " against " << c.cell.display();
    }
}

}  // namespace
}  // namespace vaxo_sheets::funcs
