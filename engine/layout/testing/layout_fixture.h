// A small world for paragraph layout tests: Debian's fonts loaded into a
// store, a style sheet with given defaults, and paragraphs from XML.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/layout/paragraph_layout.h"
#include "engine/model/model.h"
#include "engine/styles/numbering.h"
#include "engine/styles/stylesheet.h"
#include "vaxo_core/fonts/font_store.h"
#include "vaxo_core/xml/xml.h"

namespace engine::layout::testing {

// Font files are named relative to this directory; load_fonts prefixes it, so
// "dejavu/DejaVuSans.ttf" is read from the dejavu folder below it.
inline constexpr const char* kFontDir = "/usr/share/fonts/truetype/";

// Reads a whole file into memory; a file that cannot be opened gives an empty vector, which
// load_fonts reports as a missing font.
inline std::vector<std::uint8_t> read_font(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    // The stream was opened at its end, so tellg gives the file size; it must seek back to the
    // start before reading.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Loads fonts by path below kFontDir; fails the test when one is missing.
inline void load_fonts(vaxo_core::fonts::FontStore& store, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        auto bytes = read_font(std::string(kFontDir) + file);
        // A fatal assertion inside a void helper returns only from this helper, so the calling
        // test keeps running with the failure recorded.
        ASSERT_FALSE(bytes.empty()) << file;
        // A result from store.add that is not above zero also fails the test, naming the file.
        ASSERT_GT(store.add(bytes), 0) << file;
    }
}

// Built once on the first call and returned by reference; the default LayoutWorld loads all eight
// files.
inline const std::vector<std::string>& debian_fonts() {
    static const std::vector<std::string> files = {
        "liberation2/LiberationSans-Regular.ttf", "liberation2/LiberationSans-Bold.ttf",
        "liberation2/LiberationSerif-Regular.ttf", "liberation2/LiberationMono-Regular.ttf",
        "crosextra/Carlito-Regular.ttf",           "crosextra/Carlito-Bold.ttf",
        "crosextra/Caladea-Regular.ttf",           "dejavu/DejaVuSans.ttf",
    };
    return files;
}

// A parse failure is recorded as a non-fatal failure with the parser's message and the text, and
// an empty element is returned so the test can go on.
inline vaxo_core::xml::Element xml(std::string_view text) {
    auto doc = vaxo_core::xml::parse(text);
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.message()) << " for " << text;
    return doc.ok() ? std::move(doc).value().root : vaxo_core::xml::Element{};
}

// Each prefix is bound to a URI equal to its own name; it is spliced in right after a root
// element's name so that prefixed names in test XML parse.
inline constexpr std::string_view kNs =
    " xmlns:w=\"w\" xmlns:wp=\"wp\" xmlns:a=\"a\" xmlns:r=\"r\" xmlns:m=\"m\" xmlns:pic=\"pic\" xmlns:c=\"c\" xmlns:w14=\"w14\" xmlns:wps=\"wps\"";

struct LayoutWorld {
    vaxo_core::fonts::FontStore fonts;
    styles::StyleSheet sheet;
    styles::Numbering numbering;

    // Run defaults: `font` at `half_points`.
    explicit LayoutWorld(std::string_view font = "Liberation Sans", int half_points = 24, bool load = true) {
        // With load false the font store stays empty.
        if (load) load_fonts(fonts, debian_fonts());
        set_defaults(font, half_points);
    }

    void set_defaults(std::string_view font, int half_points) {
        // The defaults set both the ascii and hAnsi fonts and w:sz in half-points, so the default
        // 24 gives 12 pt text.
        const std::string styles = std::string("<w:styles") + std::string(kNs) +
                                   "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"" + std::string(font) +
                                   "\" w:hAnsi=\"" + std::string(font) + "\"/><w:sz w:val=\"" +
                                   std::to_string(half_points) +
                                   "\"/></w:rPr></w:rPrDefault></w:docDefaults></w:styles>";
        auto root = xml(styles);
        // Assigning replaces the whole sheet, so calling set_defaults again later changes the
        // defaults for later layouts.
        sheet = styles::StyleSheet::parse(&root, nullptr);
    }

    LayoutContext context() { return LayoutContext{sheet, numbering, fonts}; }

    // A w:p from its inner XML.
    static model::Paragraph para(std::string_view inner) {
        return model::parse_paragraph(xml("<w:p" + std::string(kNs) + ">" + std::string(inner) + "</w:p>"));
    }
    // A paragraph of one plain run.
    static model::Paragraph text(std::string_view text, std::string_view ppr = "", std::string_view rpr = "") {
        std::string inner;
        // Property elements are written only when non-empty, so a plain call gives a paragraph of
        // one bare run.
        if (!ppr.empty()) inner += "<w:pPr>" + std::string(ppr) + "</w:pPr>";
        inner += "<w:r>";
        if (!rpr.empty()) inner += "<w:rPr>" + std::string(rpr) + "</w:rPr>";
        // xml:space="preserve" keeps leading and trailing spaces of the test text.
        inner += "<w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>";
        return para(inner);
    }

    ParagraphLayout lay(const model::Paragraph& p, float width, const ParaCtx& ctx = {}) {
        return layout_paragraph(context(), p, width, std::nullopt, ctx);
    }
};

// An inline picture exactly `width` points wide and `height` high.
inline std::string inline_box(double width, double height = 10) {
    // Extents are in EMU, 12700 to the point: a width of 50 gives cx="635000.000000", since
    // std::to_string prints six decimals.
    return "<w:r><w:drawing><wp:inline><wp:extent cx=\"" + std::to_string(width * 12700.0) + "\" cy=\"" +
           std::to_string(height * 12700.0) + "\"/><wp:docPr id=\"1\"/></wp:inline></w:drawing></w:r>";
}

// The glyph runs of a line.
inline std::vector<const GlyphRunItem*> glyph_runs(const LineBox& line) {
    // The pointers refer into line.items and stay valid only while the line does.
    std::vector<const GlyphRunItem*> out;
    for (const Item& item : line.items)
        if (const auto* g = std::get_if<GlyphRunItem>(&item)) out.push_back(g);
    return out;
}

}  // namespace engine::layout::testing
