/*
 * Checks the lookup searches on small contiguous vectors: exact matches with and without wildcards
 * and in reverse, bisection over mixed kinds, the early-stopping descending scan, and a table of
 * find_x match and search mode pairs with their expected positions.
 */
#include "vaxo_sheets/functions/lookup_ops.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace vaxo_sheets::funcs {
namespace {

// A stride of 1 views the vector's storage directly, so the vector must outlive the view.
LookupVector view(const std::vector<Value>& vs) { return {vs.data(), vs.size(), 1}; }

TEST(LookupOps, ExactAndApproximate) {
    // Numbers sit at positions 0, 2 and 4, texts at 1 and 3, and a logical at 5, so each search
    // sees only its own kind's positions.
    const std::vector<Value> mixed = {Value::number(1), Value::text("a"), Value::number(3),
                                      Value::text("c"), Value::number(5), Value::boolean(true)};
    const std::vector<Value> words = {Value::text("ax"), Value::text("by"), Value::text("BY")};
    const std::vector<Value> down = {Value::number(9), Value::number(7), Value::number(4), Value::number(1)};
    using Pos = std::optional<std::size_t>;

    EXPECT_EQ(find_exact(Value::number(3), view(mixed), false, false), Pos(2));
    EXPECT_EQ(find_exact(Value::text("3"), view(mixed), false, false), std::nullopt);  // kinds never mix
    EXPECT_EQ(find_exact(Value::text("B?"), view(words), true, false), Pos(1));
    // The pattern B? matches both "by" and "BY"; the reverse scan meets position 2 first.
    EXPECT_EQ(find_exact(Value::text("B?"), view(words), true, true), Pos(2));
    EXPECT_EQ(find_exact(Value::text("B?"), view(words), false, false), std::nullopt);
    EXPECT_EQ(find_exact(Value::boolean(true), view(mixed), false, false), Pos(5));

    // Among the numbers 1, 3 and 5, the largest not above 4 is 3, at position 2; 99 lands on the
    // last number, 5, at position 4.
    EXPECT_EQ(find_ascending(Value::number(4), view(mixed)), Pos(2));   // numbers only
    EXPECT_EQ(find_ascending(Value::number(0.5), view(mixed)), std::nullopt);
    EXPECT_EQ(find_ascending(Value::number(99), view(mixed)), Pos(4));
    // Only the texts "a" and "c" are bisected, and "b" falls after "a", at position 1.
    EXPECT_EQ(find_ascending(Value::text("b"), view(mixed)), Pos(1));   // texts only

    EXPECT_EQ(find_descending(Value::number(5), view(down)), Pos(1));
    // The first value, 9, is already below 10, so the scan stops with nothing found.
    EXPECT_EQ(find_descending(Value::number(10), view(down)), std::nullopt);
}

TEST(LookupOps, XModes) {
    const std::vector<Value> up = {Value::number(10), Value::number(20), Value::number(30), Value::number(40)};
    const std::vector<Value> down = {Value::number(40), Value::number(30), Value::number(20), Value::number(10)};
    const std::vector<Value> words = {Value::text("apple"), Value::text("banana"), Value::text("apricot")};
    using Pos = std::optional<std::size_t>;
    struct Case {
        const std::vector<Value>* data;
        Value key;
        int match, search;
        Pos want;
    };
    // Each row is data, key, match mode, search mode and expected position; e.g. 25 in 40,30,20,10
    // with mode -1 and search -2 bisects to 30, then steps to 20 at position 2.
    const std::vector<Case> cases = {
        {&up, Value::number(20), 0, 1, Pos(1)},
        {&up, Value::number(25), 0, 1, std::nullopt},
        {&up, Value::number(25), -1, 1, Pos(1)},
        {&up, Value::number(25), 1, 1, Pos(2)},
        {&up, Value::number(45), 1, 1, std::nullopt},
        {&up, Value::number(25), -1, 2, Pos(1)},
        {&up, Value::number(25), 1, 2, Pos(2)},
        {&up, Value::number(30), 0, 2, Pos(2)},
        {&up, Value::number(5), -1, 2, std::nullopt},
        {&down, Value::number(25), -1, -2, Pos(2)},
        {&down, Value::number(25), 1, -2, Pos(1)},
        {&down, Value::number(20), 0, -2, Pos(2)},
        {&words, Value::text("ap*"), 2, 1, Pos(0)},
        {&words, Value::text("ap*"), 2, -1, Pos(2)},
        {&words, Value::text("ap*"), 0, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        // The streamed key and modes label any failing row.
        EXPECT_EQ(find_x(c.key, view(*c.data), c.match, c.search), c.want)
            << c.key.display() << " match " << c.match << " search " << c.search;
    }
}

}  // namespace
}  // namespace vaxo_sheets::funcs
