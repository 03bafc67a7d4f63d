// The command line's presentation helpers: conversion between the members
// of the PPTX family, the slide dump and the new presentation.
#include "vaxo_slides/cli_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "vaxo_core/package/package.h"
#include "vaxo_slides/deck.h"
#include "vaxo_slides/testing/tiny_deck.h"

namespace vaxo_slides {
namespace {

using vaxo_core::package::Package;

// Returns the ContentType of the override whose PartName is exactly /ppt/presentation.xml, or an
// empty string when there is none. The package is assumed to read.
std::string main_type(const Bytes& bytes) {
    auto package = Package::read(bytes);
    auto types = package->xml("[Content_Types].xml");
    for (const auto& node : types->root.children)
        if (const auto* e = node.element(); e && e->attr("PartName") && *e->attr("PartName") == "/ppt/presentation.xml")
            return *e->attr("ContentType");
    return {};
}

// One macro fixture converted twice. Kept as PPTM, it keeps ppt/vbaProject.bin and the macro
// content type. Saved as PPTX, named in upper case and without a dot, it loses the part and every
// mention of it in the presentation rels, yet still opens.
TEST(CliSupport, ConvertsWithinTheFamilyAndDropsMacrosOnlyWhereTheyCannotStay) {
    const auto path = std::filesystem::path(PENDRA_CORPUS_DIR) / "pptx" / "tika-testPPT_macros.pptm";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "fixture missing";
    std::ifstream in(path, std::ios::binary);
    const Bytes pptm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    auto kept = convert_pptx(pptm, ".pptm");
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(main_type(*kept), "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml");
    EXPECT_TRUE(Package::read(*kept)->has("ppt/vbaProject.bin"));

    auto plain = convert_pptx(pptm, "PPTX");
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(main_type(*plain), "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml");
    const Package plain_package = Package::read(*plain).value();
    EXPECT_FALSE(plain_package.has("ppt/vbaProject.bin"));
    const Bytes* rels = plain_package.get("ppt/_rels/presentation.xml.rels");
    // No relationship may mention vbaProject anywhere in the rels text.
    EXPECT_EQ(std::string(rels->begin(), rels->end()).find("vbaProject"), std::string::npos);
    EXPECT_TRUE(Deck::open(*plain).ok());

    auto show = convert_pptx(testing::TinyDeck{}.bytes(), "ppsx");
    ASSERT_TRUE(show.ok());
    EXPECT_EQ(main_type(*show), "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml");
    // An extension outside the table, here odp, gets the fixed refusal message.
    EXPECT_EQ(convert_pptx(testing::TinyDeck{}.bytes(), "odp").message(),
              "Presentations can be saved as PPTX, PPTM or PPSX.");
}

TEST(CliSupport, DumpAndNew) {
    auto dump = dump_pptx(testing::TinyDeck{}.bytes());
    ASSERT_TRUE(dump.ok());
    auto slides = nlohmann::json::parse(*dump);
    // TinyDeck holds three slides; the third one's first item carries its title text.
    ASSERT_EQ(slides.size(), 3u);
    EXPECT_EQ(slides[2]["items"][0]["text"]["paras"][0]["runs"][0]["t"], "Slide 3 title");
    // Two bytes are no package, so the dump fails rather than returning an empty array.
    EXPECT_EQ(dump_pptx(Bytes{1, 2}).ok(), false);

    auto fresh = Deck::open(new_pptx());
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(fresh->slides().size(), 1u);
}

}  // namespace
}  // namespace vaxo_slides
