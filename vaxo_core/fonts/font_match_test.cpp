/*
 * Exercises face matching against real font files loaded into a FontStore. The test plays the
 * interface's part of the request loop by reading take_wanted, marking families unavailable and
 * adding files. Requested names come back lower-cased, which is why the checks use lower-case
 * names.
 */
#include "vaxo_core/fonts/font_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vaxo_core/fonts/testing/font_files.h"

namespace vaxo_core::fonts {
namespace {

using namespace testing;  // NOLINT: the font file helpers

void add(FontStore& store, const char* path) {
    const FontBytes bytes = read_font(path);
    ASSERT_FALSE(bytes.empty()) << path;
    ASSERT_GT(store.add(bytes), 0) << path;
}

bool wants(const std::vector<std::string>& wanted, const char* family) {
    return std::find(wanted.begin(), wanted.end(), family) != wanted.end();
}

// The interface's side of the supply loop, played by the test: the first
// layout finds no Calibri and asks for it and its substitutes; once Carlito
// arrives the next layout uses it, even though the answer before was cached.
TEST(FontMatch, SupplyLoopReachesTheMetricCompatibleFamily) {
    FontStore store;
    add(store, kDejaVuSans);
    auto first = resolve(store, "Calibri", false, false);
    ASSERT_TRUE(first);
    // Calibri and its substitutes are absent, so DejaVu Sans comes from the last-resort list.
    EXPECT_EQ(store.face(first->face)->family(), "DejaVu Sans");  // the best at hand meanwhile
    const auto wanted = store.take_wanted();
    EXPECT_TRUE(wants(wanted, "calibri"));
    EXPECT_TRUE(wants(wanted, "carlito"));
    // mark_unavailable and add both clear the resolve cache, which is what lets the second resolve
    // see Carlito.
    store.mark_unavailable("calibri");
    add(store, kCarlitoRegular);
    auto second = resolve(store, "Calibri", false, false);
    ASSERT_TRUE(second);
    EXPECT_EQ(store.face(second->face)->family(), "Carlito");
    EXPECT_FALSE(wants(store.take_wanted(), "calibri"));  // unavailable: never asked again
}

TEST(FontMatch, PickScoresBoldnessOverItalics) {
    FontStore store;
    // All four files join one family, so pick chooses among them by score alone.
    for (const char* path : {kCarlitoRegular, kCarlitoBold, kCarlitoItalic, kCarlitoBoldItalic}) add(store, path);
    struct Case {
        bool bold, italic;
        const char* full_name;
    };
    const Case cases[] = {{false, false, "Carlito"},
                          {true, false, "Carlito Bold"},
                          {false, true, "Carlito Italic"},
                          {true, true, "Carlito Bold Italic"}};
    for (const Case& c : cases) {
        auto face = pick(store, "carlito", c.bold, c.italic);
        ASSERT_TRUE(face);
        EXPECT_EQ(store.face(*face)->full_name(), c.full_name);
    }
    // A lone regular face is still chosen for bold italic, with both styles flagged for synthesis.
    FontStore regular_only;
    add(regular_only, kLiberationSans);
    auto synthetic = resolve(regular_only, "Liberation Sans", true, true);
    ASSERT_TRUE(synthetic);
    EXPECT_TRUE(synthetic->synthetic_bold);
    EXPECT_TRUE(synthetic->synthetic_italic);
}

TEST(FontMatch, FallbackFindsAFaceWithTheCharacterOrNone) {
    FontStore store;
    add(store, kLiberationSans);
    add(store, kDejaVuSans);
    struct Case {
        char32_t ch;
        const char* family;  // nullptr: no face has it
    };
    // Even for 'A', which Liberation Sans also has, DejaVu Sans wins: it comes before Liberation
    // Sans among the fallback families, and Arial, which precedes both, is not loaded.
    const Case cases[] = {{U'A', "DejaVu Sans"}, {0x2620, "DejaVu Sans"}, {0x20AC, "DejaVu Sans"}, {0xE123, nullptr}};
    for (const Case& c : cases) {
        auto face = fallback_for(store, c.ch, false, false);
        if (!c.family) {
            EXPECT_FALSE(face) << std::hex << static_cast<unsigned>(c.ch);
            continue;
        }
        ASSERT_TRUE(face) << std::hex << static_cast<unsigned>(c.ch);
        EXPECT_EQ(store.face(face->face)->family(), c.family);
    }
    // The fallback families it lacks are asked for.
    const auto wanted = store.take_wanted();
    EXPECT_TRUE(wants(wanted, "segoe ui symbol"));
    // DejaVu Sans is loaded, so request skips it.
    EXPECT_FALSE(wants(wanted, "dejavu sans"));
}

TEST(FontMatch, EmptyStoreResolvesToNothing) {
    FontStore store;
    EXPECT_FALSE(resolve(store, "Arial", false, false));
    // An empty family requests nothing, and with no faces loaded every step finds none.
    EXPECT_FALSE(resolve(store, "", false, false));
    EXPECT_FALSE(fallback_for(store, U'a', false, false));
    // The first resolve requested Arial's substitutes, the first of which is Liberation Sans.
    EXPECT_TRUE(wants(store.take_wanted(), "liberation sans"));
}

TEST(FontMatch, SubstituteListsAreFoundWhateverTheCase) {
    EXPECT_EQ(substitutes("CALIBRI").front(), "Carlito");
    EXPECT_EQ(substitutes("times new roman").front(), "Liberation Serif");
    EXPECT_EQ(substitutes("Courier New").front(), "Liberation Mono");
    EXPECT_EQ(substitutes("Cambria").front(), "Caladea");
    EXPECT_EQ(substitutes("Arial").front(), "Liberation Sans");
    // The unknown family is checked with empty(); the front() calls above rely on their lists
    // existing.
    EXPECT_TRUE(substitutes("No Such Family").empty());
}

}  // namespace
}  // namespace vaxo_core::fonts
