#include "vaxo_core/fonts/font_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vaxo_core/fonts/testing/font_files.h"

namespace vaxo_core::fonts {
namespace {

using namespace testing;  // NOLINT: the font file helpers

FontBytes must_read(const char* path) {
    FontBytes bytes = read_font(path);
    EXPECT_FALSE(bytes.empty()) << "missing test font " << path;
    return bytes;
}

// ----- names and style flags ------------------------------------------------

struct NameCase {
    const char* path;
    const char* family;
    const char* full_name;
    bool bold;
    bool italic;
};

TEST(FontStoreFaces, NamesAndStyleFlags) {
    const NameCase cases[] = {
        {kCarlitoRegular, "Carlito", "Carlito", false, false},
        {kCarlitoBold, "Carlito", "Carlito Bold", true, false},
        {kCarlitoItalic, "Carlito", "Carlito Italic", false, true},
        {kCarlitoBoldItalic, "Carlito", "Carlito Bold Italic", true, true},
        {kLiberationSans, "Liberation Sans", "Liberation Sans", false, false},
        {kLiberationSansBold, "Liberation Sans", "Liberation Sans Bold", true, false},
        {kDejaVuSansExtraLight, "DejaVu Sans Light", "DejaVu Sans ExtraLight", false, false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.path);
        FontStore store;
        ASSERT_EQ(store.add(must_read(c.path)), 1);
        const Face* face = store.face(0);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->family(), c.family);
        EXPECT_EQ(face->full_name(), c.full_name);
        EXPECT_EQ(face->bold(), c.bold);
        EXPECT_EQ(face->italic(), c.italic);
        EXPECT_FALSE(face->symbol());
        EXPECT_EQ(face->units_per_em(), 2048u);
        EXPECT_EQ(face->collection_index(), 0u);
    }
}

// ----- metrics ---------------------------------------------------------------

struct MetricsCase {
    const char* name;
    FontBytes bytes;
    float ascent, descent, line_height;
    float underline_position, underline_thickness;
    float strike_position, strike_thickness;
    float x_height;
};

// Expected values are the table fields (read with a separate script) over
// 2048 units per em.
std::vector<MetricsCase> metrics_cases() {
    std::vector<MetricsCase> cases;
    const float em = 2048;

    // Carlito: hhea 1536 / -512 / 452; post -103 / 194; OS/2 strike 512 / 134; x-height 978.
    cases.push_back({"Carlito", must_read(kCarlitoRegular), 1988 / em, 512 / em, 2500 / em, 103 / em,
                     194 / em, 512 / em, 134 / em, 978 / em});

    // Liberation Sans: hhea 1854 / -434 / 67 (the typographic values differ and are not used).
    cases.push_back({"Liberation Sans", must_read(kLiberationSans), 1921 / em, 434 / em, 2355 / em, 67 / em,
                     150 / em, 530 / em, 102 / em, 1082 / em});

    // DejaVu Sans has an OS/2 table of version 1: no x-height, so the default.
    cases.push_back({"DejaVu Sans", must_read(kDejaVuSans), 1901 / em, 483 / em, 2384 / em, 40 / em,
                     90 / em, 530 / em, 102 / em, 0.5f});

    // USE_TYPO_METRICS set: the OS/2 typographic values 1491 / -431 / 307 win.
    {
        FontBytes bytes = must_read(kLiberationSans);
        const std::size_t os2 = find_table(bytes, "OS/2").offset;
        put_u16(bytes, os2 + 62, get_u16(bytes, os2 + 62) | 0x80);
        cases.push_back({"typographic metrics", std::move(bytes), 1798 / em, 431 / em, 2229 / em, 67 / em,
                         150 / em, 530 / em, 102 / em, 1082 / em});
    }
    // A descender that is not negative: the Windows ascent and descent
    // (1950 / 550) replace the hhea values; the line gap stays.
    {
        FontBytes bytes = must_read(kCarlitoRegular);
        put_u16(bytes, find_table(bytes, "hhea").offset + 6, 0);
        cases.push_back({"descender not negative", std::move(bytes), 2402 / em, 550 / em, 2952 / em, 103 / em,
                         194 / em, 512 / em, 134 / em, 978 / em});
    }
    // Zero thicknesses are raised to the floor of 0.03 em.
    {
        FontBytes bytes = must_read(kCarlitoRegular);
        put_u16(bytes, find_table(bytes, "post").offset + 10, 0);
        put_u16(bytes, find_table(bytes, "OS/2").offset + 26, 0);
        cases.push_back({"thin decorations", std::move(bytes), 1988 / em, 512 / em, 2500 / em, 103 / em, 0.03f,
                         512 / em, 0.03f, 978 / em});
    }
    return cases;
}

TEST(FontStoreFaces, Metrics) {
    for (const MetricsCase& c : metrics_cases()) {
        SCOPED_TRACE(c.name);
        FontStore store;
        ASSERT_EQ(store.add(c.bytes), 1);
        const FaceMetrics& m = store.face(0)->metrics();
        EXPECT_FLOAT_EQ(m.ascent, c.ascent);
        EXPECT_FLOAT_EQ(m.descent, c.descent);
        EXPECT_FLOAT_EQ(m.line_height, c.line_height);
        EXPECT_FLOAT_EQ(m.underline_position, c.underline_position);
        EXPECT_FLOAT_EQ(m.underline_thickness, c.underline_thickness);
        EXPECT_FLOAT_EQ(m.strike_position, c.strike_position);
        EXPECT_FLOAT_EQ(m.strike_thickness, c.strike_thickness);
        EXPECT_FLOAT_EQ(m.x_height, c.x_height);
    }
}

TEST(FontStoreFaces, SymbolCmapIsFlagged) {
    // Turn Carlito's Windows Unicode subtable record (3,1) into (3,0).
    FontBytes bytes = must_read(kCarlitoRegular);
    const std::size_t cmap = find_table(bytes, "cmap").offset;
    bool patched = false;
    for (unsigned i = 0; i < get_u16(bytes, cmap + 2); ++i) {
        const std::size_t record = cmap + 4 + i * 8;
        if (get_u16(bytes, record) == 3 && get_u16(bytes, record + 2) == 1) {
            put_u16(bytes, record + 2, 0);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    FontStore store;
    ASSERT_EQ(store.add(bytes), 1);
    EXPECT_TRUE(store.face(0)->symbol());
}

TEST(FontStoreFaces, GlyphsAndAdvances) {
    FontStore store;
    ASSERT_EQ(store.add(must_read(kLiberationSans)), 1);
    const Face& face = *store.face(0);
    const auto a = face.glyph(U'A');
    ASSERT_TRUE(a.has_value());
    EXPECT_GT(*a, 0u);
    EXPECT_FALSE(face.glyph(U'\U0010FFFD').has_value());
    const auto space = face.glyph(U' ');
    ASSERT_TRUE(space.has_value());
    EXPECT_FLOAT_EQ(face.advance(*space), 569.0f / 2048.0f);  // Arial-compatible space width
}

// ----- outlines -----------------------------------------------------------------

// Splits path text into its commands, checking that every command has the
// right number of numbers and that contours start with M and end with Z.
struct PathShape {
    std::string commands;
    bool well_formed = true;
};

PathShape shape_of(const std::string& path) {
    PathShape shape;
    std::size_t i = 0;
    while (i < path.size()) {
        const char command = path[i++];
        std::size_t numbers = 0;
        switch (command) {
            case 'M': case 'L': numbers = 2; break;
            case 'Q': numbers = 4; break;
            case 'C': numbers = 6; break;
            case 'Z': numbers = 0; break;
            default: shape.well_formed = false; return shape;
        }
        shape.commands += command;
        for (std::size_t n = 0; n < numbers; ++n) {
            if (n > 0) {
                if (i >= path.size() || path[i] != ' ') { shape.well_formed = false; return shape; }
                ++i;
            }
            const std::size_t start = i;
            if (i < path.size() && path[i] == '-') ++i;
            while (i < path.size() && (std::isdigit(static_cast<unsigned char>(path[i])) || path[i] == '.')) ++i;
            const std::string number = path.substr(start, i - start);
            // Shortest form: no trailing zeros after a point, no "-0".
            if (number.empty() || number == "-" || number == "-0" ||
                (number.find('.') != std::string::npos && (number.back() == '0' || number.back() == '.'))) {
                shape.well_formed = false;
                return shape;
            }
        }
    }
    return shape;
}

TEST(FontStoreOutlines, SimpleGlyphIsOneClosedContour) {
    FontStore store;
    ASSERT_EQ(store.add(must_read(kLiberationSans)), 1);
    const std::uint32_t l = *store.face(0)->glyph(U'l');
    const std::string path = store.glyph_path(0, l);
    const PathShape shape = shape_of(path);
    EXPECT_TRUE(shape.well_formed) << path;
    // The stem of "l" is a rectangle: a move, three lines and the close,
    // which draws the fourth side itself.
    EXPECT_EQ(shape.commands, "MLLLZ") << path;
    // Cached: the same text again, and the face hands out the cached string.
    EXPECT_EQ(store.glyph_path(0, l), path);
    EXPECT_EQ(&store.face(0)->glyph_path(l), &store.face(0)->glyph_path(l));
}

TEST(FontStoreOutlines, CurvedGlyphUsesQuadratics) {
    FontStore store;
    ASSERT_EQ(store.add(must_read(kLiberationSans)), 1);
    const std::string path = store.glyph_path(0, *store.face(0)->glyph(U'o'));
    const PathShape shape = shape_of(path);
    EXPECT_TRUE(shape.well_formed) << path;
    EXPECT_EQ(std::count(shape.commands.begin(), shape.commands.end(), 'M'), 2) << path;  // outer and inner ring
    EXPECT_EQ(std::count(shape.commands.begin(), shape.commands.end(), 'Z'), 2) << path;
    EXPECT_NE(shape.commands.find('Q'), std::string::npos) << path;
}

TEST(FontStoreOutlines, EmptyAndUnknown) {
    FontStore store;
    ASSERT_EQ(store.add(must_read(kLiberationSans)), 1);
    EXPECT_EQ(store.glyph_path(0, *store.face(0)->glyph(U' ')), "");  // no outline
    EXPECT_EQ(store.glyph_path(0, 0xFFFFFF), "");                      // no such glyph
    EXPECT_EQ(store.glyph_path(1, 1), "");                             // no such face
    EXPECT_EQ(store.units_per_em(0), 2048u);
    EXPECT_EQ(store.units_per_em(1), 1000u);
    EXPECT_EQ(store.face(1), nullptr);
}

// ----- adding files ---------------------------------------------------------------

TEST(FontStoreAdding, FamiliesAndRepeats) {
    FontStore store;
    EXPECT_EQ(store.add(must_read(kCarlitoBold)), 1);
    EXPECT_EQ(store.add(must_read(kLiberationSans)), 1);
    EXPECT_EQ(store.add(must_read(kCarlitoRegular)), 1);
    EXPECT_EQ(store.add(must_read(kDejaVuSans)), 1);
    EXPECT_EQ(store.add(must_read(kDejaVuSansExtraLight)), 1);

    // The same files again add nothing.
    EXPECT_EQ(store.add(must_read(kCarlitoRegular)), 0);
    EXPECT_EQ(store.add(must_read(kCarlitoBold)), 0);
    EXPECT_EQ(store.face_count(), 5u);

    EXPECT_EQ(store.family_names(), (std::vector<std::string>{"Carlito", "DejaVu Sans", "DejaVu Sans Light", "Liberation Sans"}));
    EXPECT_TRUE(store.has_family("CARLITO"));
    EXPECT_FALSE(store.has_family("Calibri"));
    const std::vector<std::size_t>* carlito = store.family_faces("carlito");
    ASSERT_NE(carlito, nullptr);
    EXPECT_EQ(*carlito, (std::vector<std::size_t>{0, 2}));  // in the order added
    EXPECT_EQ(store.family_faces("Calibri"), nullptr);
}

TEST(FontStoreAdding, GarbageAddsNothing) {
    FontBytes truncated = must_read(kCarlitoRegular);
    truncated.resize(600);
    FontBytes no_tables = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    FontBytes lying_directory = must_read(kCarlitoRegular);
    for (std::size_t i = 12; i < 12 + std::size_t{16} * get_u16(lying_directory, 4); i += 16) {
        put_u32(lying_directory, i + 8, 0xFFFFFF00u);  // every table far beyond the end
    }
    FontBytes noise(4096);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7919 >> 3);

    const std::vector<std::pair<const char*, FontBytes>> cases = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"short collection", {'t', 't', 'c', 'f', 0, 1}},
        {"empty collection", {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0}},
        {"no tables", no_tables},
        {"truncated", truncated},
        {"lying directory", lying_directory},
        {"noise", noise},
    };
    FontStore store;
    store.request("Carlito");
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(store.add(bytes), 0);
    }
    EXPECT_EQ(store.face_count(), 0u);
    EXPECT_TRUE(store.family_names().empty());
    EXPECT_EQ(store.take_wanted(), std::vector<std::string>{"carlito"});
}

TEST(FontStoreAdding, CollectionAddsEveryFace) {
    const FontBytes ttc = make_collection({must_read(kCarlitoRegular), must_read(kLiberationSansBold)});
    FontStore store;
    ASSERT_EQ(store.add(ttc), 2);
    EXPECT_EQ(store.face(0)->family(), "Carlito");
    EXPECT_EQ(store.face(0)->collection_index(), 0u);
    EXPECT_EQ(store.face(1)->full_name(), "Liberation Sans Bold");
    EXPECT_EQ(store.face(1)->collection_index(), 1u);
    // Both faces share one copy of the file.
    EXPECT_EQ(store.face(0)->file(), store.face(1)->file());
    EXPECT_EQ(store.face(0)->file()->size(), ttc.size());
    // Outlines come from the right face of the collection.
    EXPECT_FALSE(store.glyph_path(1, *store.face(1)->glyph(U'l')).empty());

    EXPECT_EQ(store.add(ttc), 0);
    EXPECT_EQ(store.add(must_read(kCarlitoRegular)), 0);
}

TEST(FontStoreAdding, CollectionCountIsCheckedAgainstTheFile) {
    const FontBytes ttc = make_collection({must_read(kCarlitoRegular), must_read(kLiberationSansBold)});

    // A count below the real number of faces reads only those faces.
    FontBytes fewer = ttc;
    put_u32(fewer, 8, 1);
    FontStore store;
    EXPECT_EQ(store.add(fewer), 1);

    // Huge counts, with and without real faces behind them, finish at once
    // and add nothing: the header does not fit the file.
    FontBytes liar = ttc;
    put_u32(liar, 8, 0xFFFFFFFFu);
    FontBytes bare = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    bare.resize(64 * 1024, 0);
    FontStore hostile;
    EXPECT_EQ(hostile.add(liar), 0);
    EXPECT_EQ(hostile.add(bare), 0);
    EXPECT_EQ(hostile.face_count(), 0u);
}

// ----- the wanted and unavailable sets -------------------------------------------------

TEST(FontStoreWanted, RequestTakeAndGiveUp) {
    FontStore store;
    ASSERT_EQ(store.add(must_read(kCarlitoRegular)), 1);
    store.request("Calibri");
    store.request("Cambria");
    store.request("CALIBRI");
    store.request("carlito");  // loaded: never wanted
    store.request("");
    EXPECT_EQ(store.take_wanted(), (std::vector<std::string>{"calibri", "cambria"}));
    EXPECT_TRUE(store.take_wanted().empty());

    store.request("Liberation Sans");
    store.request("Symbol");
    store.resolve_cache()["x"] = 0;
    store.mark_unavailable("symbol");
    EXPECT_TRUE(store.resolve_cache().empty());
    EXPECT_TRUE(store.is_unavailable("Symbol"));
    store.request("Symbol");  // given up on: never wanted again

    store.resolve_cache()["x"] = 0;
    ASSERT_EQ(store.add(must_read(kLiberationSans)), 1);  // a wanted family arrives
    EXPECT_TRUE(store.resolve_cache().empty());
    EXPECT_TRUE(store.take_wanted().empty());

    // Nothing added: the cache keeps its choices.
    store.resolve_cache()["x"] = 0;
    EXPECT_EQ(store.add(must_read(kLiberationSans)), 0);
    EXPECT_EQ(store.resolve_cache().size(), 1u);
}

TEST(FontStoreNames, LowerAscii) {
    EXPECT_EQ(lower_ascii("Liberation SANS"), "liberation sans");
    EXPECT_EQ(lower_ascii("ÉCOLE"), "École");  // only ASCII letters change
}

}  // namespace
}  // namespace vaxo_core::fonts
