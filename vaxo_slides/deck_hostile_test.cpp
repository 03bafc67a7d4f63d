// Broken and hostile files get one clear sentence (or open safely), never a
// crash, a hang or unbounded memory.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vaxo_core/package/deflate_codec.h"
#include "vaxo_core/package/package.h"
#include "vaxo_core/package/testing/zip_builder.h"
#include "vaxo_slides/deck.h"
#include "vaxo_slides/render.h"
#include "vaxo_slides/testing/tiny_deck.h"

namespace vaxo_slides {
namespace {

using testing::TinyDeck;
namespace zt = vaxo_core::package::testing;

// A few kilobytes whose directory lists many entries sharing one run of zeros.
Bytes zip_bomb() {
    // Ten million zero bytes deflate to a stream of only a few kilobytes, and that stream is
    // stored once as the one local entry every directory record points to.
    Bytes zeros(10'000'000, 0);
    // The entry records the CRC and length of the uncompressed zeros, so each listed entry matches
    // its data and can only be refused for its size.
    zt::RawEntry shared{"zeros/0", {}, 8, 0, vaxo_core::package::crc32_of(zeros), zeros.size()};
    // Compresses the zeros straight into the shared entry's payload.
    vaxo_core::package::deflate_raw_append(zeros, 9, shared.payload);
    zt::ZipBuilder b;
    // add_local returns where the local entry starts; passing that one offset to every central
    // record is what lets 40 names share a single payload, declaring 40 × 10,000,000 = 400,000,000
    // bytes in all.
    std::uint32_t offset = b.add_local(shared);
    for (int i = 0; i < 40; ++i) {
        // Only the name written into each central record changes; the payload, CRC and sizes stay
        // those of the shared entry.
        shared.name = "zeros/" + std::to_string(i);
        b.add_central(shared, offset);
    }
    return b.finish();
}

// Builds a slide part around TinyDeck's shape tree, so a case can swap the first slide for one
// holding any shapes.
std::string slide_with(std::string_view shapes) {
    return std::string(testing::kDecl) + "<p:sld" + std::string(testing::kNs) + ">" + TinyDeck::sptree(shapes) + "</p:sld>";
}

// Nests `depth` group shapes by writing all the openings first and then all the closings; depth 2
// gives two grpSp openings followed by two closings. Every level reuses the same cNvPr id and
// name.
std::string nested_groups(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>";
        close += "</p:grpSp>";
    }
    return open + close;
}

// A TinyDeck with some of its parts replaced. The cases expect an empty replacement to make that
// part count as missing from the file.
TinyDeck with(std::map<std::string, std::string> replace) {
    TinyDeck tiny;
    tiny.replace = std::move(replace);
    return tiny;
}

// Each case either fails with exactly its sentence or opens and then survives an add, a duplicate,
// a delete, a save and a second open.
TEST(DeckHostile, FilesGetASentenceOrOpenSafely) {
    const std::string rel = std::string(testing::kRel);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;  // empty: opens, saves and opens again
    };
    // A case with an empty message must open, except "not a ZIP file", which the loop checks by
    // name.
    const Case cases[] = {
        {"not a ZIP file", Bytes{'h', 'e', 'l', 'l', 'o'}, ""},
        {"ZIP bomb", zip_bomb(), vaxo_core::package::kTooLargeMessage},
        {"no main part", with({{"_rels/.rels", ""}}).bytes(), "This file is not a presentation."},
        {"main part is not a presentation",
         with({{"ppt/presentation.xml", R"(<w:document xmlns:w="urn:x"/>)"}}).bytes(), "This file is not a presentation."},
        {"main part is not XML", with({{"ppt/presentation.xml", "<p:presentation"}}).bytes(),
         "This file is not a presentation."},
        {"slide list points to a missing part", with({{"ppt/slides/slide2.xml", ""}}).bytes(),
         "This presentation lists a slide that is missing from the file."},
        {"slide list names no relationship",
         with({{"ppt/_rels/presentation.xml.rels", TinyDeck::rels({{"slideMaster", "slideMasters/slideMaster1.xml"}})}})
             .bytes(),
         "This presentation lists a slide that is missing from the file."},
        {"slide listed twice",
         with({{"ppt/_rels/presentation.xml.rels",
                TinyDeck::rels({{"slideMaster", "slideMasters/slideMaster1.xml"}, {"theme", "theme/theme1.xml"},
                                {"x", "x"}, {"x", "x"}, {"x", "x"}, {"x", "x"}, {"x", "x"}, {"x", "x"},
                                {"x", "x"}, {"slide", "slides/slide1.xml"}, {"slide", "slides/slide1.xml"},
                                {"slide", "slides/slide3.xml"}})}})
             .bytes(),
         "This presentation lists the same slide twice."},
        {"more slides than can be opened", [] { TinyDeck t; t.slides = 5001; return t.bytes(); }(),
         "This presentation has more slides than Pendra Slides can open."},
        {"no slides", [] { TinyDeck t; t.slides = 0; return t.bytes(); }(), "A presentation needs at least one slide."},
        {"group nested 10,000 deep", with({{"ppt/slides/slide1.xml", slide_with(nested_groups(10'000))}}).bytes(),
         "A slide in this file cannot be read."},
        {"slide that is not UTF-8", with({{"ppt/slides/slide1.xml", slide_with("\xff\xfe")}}).bytes(),
         "A slide in this file cannot be read."},
        {"master that cannot be read", with({{"ppt/slideMasters/slideMaster1.xml", "<p:sldMaster>"}}).bytes(),
         "A slide master or layout in this file cannot be read."},
        // Cycles between slides, layouts and masters are never followed, so they only need to open.
        {"layout cycle: layout's master is the layout",
         with({{"ppt/slideLayouts/_rels/slideLayout2.xml.rels", TinyDeck::rels({{"slideMaster", "slideLayout2.xml"}})}})
             .bytes(),
         ""},
        {"layout cycle: master lists itself as a layout",
         with({{"ppt/slideMasters/_rels/slideMaster1.xml.rels",
                TinyDeck::rels({{"slideLayout", "slideMaster1.xml"}, {"slideLayout", "slideMaster1.xml"}})}})
             .bytes(),
         ""},
        {"slide is its own layout",
         with({{"ppt/slides/_rels/slide1.xml.rels", TinyDeck::rels({{"slideLayout", "slide1.xml"}})}}).bytes(), ""},
        {"absurd slide size",
         with({{"ppt/presentation.xml",
                std::string(testing::kDecl) + "<p:presentation" + std::string(testing::kNs) +
                    "><p:sldIdLst><p:sldId id=\"99999999999\" r:id=\"rId10\"/></p:sldIdLst>"
                    "<p:sldSz cx=\"-5\" cy=\"99999999999999999999\"/></p:presentation>"}})
             .bytes(),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto deck = Deck::open(c.bytes);
        // The wording for a file that is not a ZIP archive is not pinned down here, so this case
        // only needs a non-empty sentence ending with a period.
        if (std::string(c.name) == "not a ZIP file") {
            ASSERT_FALSE(deck.ok());
            EXPECT_FALSE(deck.message().empty());
            EXPECT_EQ(deck.message().back(), '.');
            continue;
        }
        if (!c.message.empty()) {
            ASSERT_FALSE(deck.ok());
            EXPECT_EQ(deck.message(), c.message);
            continue;
        }
        // Opening alone is not enough: a deck that opens must also accept edits and save bytes
        // that open again.
        ASSERT_TRUE(deck.ok()) << deck.message();
        (void)deck->info();
        // Adds at the front, duplicates the new first slide into index 1, then deletes that
        // duplicate.
        ASSERT_TRUE(deck->add_slide(0, 0).ok());
        ASSERT_TRUE(deck->duplicate_slide(0).ok());
        ASSERT_TRUE(deck->delete_slide(1).ok());
        auto saved = deck->save();
        ASSERT_TRUE(saved.ok());
        EXPECT_TRUE(Deck::open(*saved).ok());
    }
}

// Groups deep enough to parse are described only down to 32 levels.
TEST(DeckHostile, DeepGroupsAreDescribedOnlyThirtyTwoLevelsDown) {
    // At 400 levels the slide still parses, unlike the 10,000-level case above, so the 32-level
    // limit has to come from the description step.
    auto deck = Deck::open(with({{"ppt/slides/slide1.xml", slide_with(nested_groups(400))}}).bytes());
    ASSERT_TRUE(deck.ok()) << deck.message();
    const auto slide = nlohmann::json::parse(slide_json(*deck, 0, true));
    std::size_t groups = 0;
    // Comparing the kind with "grp" gives a bool, which adds 1 for each group item and 0 for
    // anything else.
    for (const auto& item : slide["items"]) groups += item["k"] == "grp";
    EXPECT_EQ(groups, 32u);
}

}  // namespace
}  // namespace vaxo_slides
