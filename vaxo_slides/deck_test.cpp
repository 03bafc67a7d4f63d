// Slide management, notes, undo and saving on small built decks, where each
// fixture shows one fault.
#include "vaxo_slides/deck.h"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "vaxo_slides/testing/compare.h"
#include "vaxo_slides/testing/tiny_deck.h"

namespace vaxo_slides {
namespace {

using vaxo_core::package::Package;
namespace xml = vaxo_core::xml;
using testing::TinyDeck;

// Reports the open failure's message through EXPECT, so a broken fixture names its cause before
// the test goes on.
Deck open_deck(const TinyDeck& tiny) {
    auto deck = Deck::open(tiny.bytes());
    EXPECT_TRUE(deck.ok()) << (deck.ok() ? "" : deck.message());
    return std::move(deck).value();
}

// Saves the deck, which also clears modified, and reads the bytes back as a package so tests can
// inspect the parts exactly as written.
Package saved(Deck& deck) {
    auto bytes = deck.save();
    EXPECT_TRUE(bytes.ok());
    auto package = Package::read(*bytes);
    EXPECT_TRUE(package.ok());
    return std::move(package).value();
}

// An absent part gives an empty string, so a failing find then also means the part itself is gone.
std::string text_of(const Package& package, std::string_view part) {
    const auto* bytes = package.get(part);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Resumes searching one character past each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
int count_of(const std::string& text, std::string_view needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The default TinyDeck has three slides and two layouts, and its first slide uses the second
// layout part.
TEST(Deck, OpenReadsSlidesLayoutsAndSize) {
    Deck deck = open_deck(TinyDeck{});
    auto info = nlohmann::json::parse(deck.info());
    EXPECT_EQ(info["slides"], 3);
    EXPECT_EQ(info["w"], 720);
    EXPECT_EQ(info["h"], 540);
    EXPECT_EQ(info["layouts"], nlohmann::json::array({"Title Slide", "Layout"}));
    EXPECT_EQ(info["modified"], false);
    EXPECT_EQ(info["undo"], false);
    EXPECT_EQ(deck.slides()[0].layout, "ppt/slideLayouts/slideLayout2.xml");
}

// With notes, sections and a custom show present, an open followed by a save must give back every
// part unchanged.
TEST(Deck, SavingUnchangedKeepsEveryPart) {
    TinyDeck tiny;
    tiny.notes_on_first = tiny.sections = tiny.custom_show = true;
    Deck deck = open_deck(tiny);
    auto original = Package::read(tiny.bytes());
    EXPECT_TRUE(testing::differing_parts(*original, saved(deck)).empty());
}

TEST(Deck, AddSlideCopiesLayoutPlaceholdersButNotFooters) {
    Deck deck = open_deck(TinyDeck{});
    // Position 99 is past the end of the three slides, so the new slide goes last at index 3.
    // Layout 0 in layout order is slideLayout1, which the saved relationships confirm below.
    auto index = deck.add_slide(99, 0);
    ASSERT_TRUE(index.ok());
    EXPECT_EQ(*index, 3);  // clamped to the end
    EXPECT_TRUE(deck.modified());
    EXPECT_TRUE(deck.check(3).ok());
    const Slide& slide = deck.slides()[3];
    EXPECT_EQ(slide.part, "ppt/slides/slide4.xml");
    // The existing slide ids are 256 to 258, so the new one gets 259.
    EXPECT_EQ(slide.id, 259u);
    const vaxo_core::Bytes bytes = vaxo_core::xml::serialize(*slide.tree);
    const std::string xml(bytes.begin(), bytes.end());
    EXPECT_NE(xml.find("<p:ph type=\"ctrTitle\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<p:ph type=\"subTitle\" idx=\"1\"/>"), std::string::npos);
    // The layout's title and subtitle placeholders are copied, but its date placeholder is not.
    EXPECT_EQ(xml.find("type=\"dt\""), std::string::npos);

    Package out = saved(deck);
    // A new slide has to be registered in three places: content types, the slide's relationship to
    // its layout, and a sldId in the presentation.
    EXPECT_NE(text_of(out, "[Content_Types].xml").find("/ppt/slides/slide4.xml"), std::string::npos);
    EXPECT_NE(text_of(out, "ppt/slides/_rels/slide4.xml.rels").find("../slideLayouts/slideLayout1.xml"), std::string::npos);
    EXPECT_NE(text_of(out, "ppt/presentation.xml").find("<p:sldId id=\"259\""), std::string::npos);
    // snapshot() returns the same bytes as save() without clearing modified, so the reopened copy
    // sees four slides.
    auto reopened = Deck::open(*deck.snapshot());
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(reopened->slides().size(), 4u);
}

// Each refused call must return its sentence, leave no undo step, keep modified false and leave
// the snapshot equal to the input, part for part.
TEST(Deck, RefusedCallsLeaveNoUndoStepAndNoChange) {
    // A call that succeeds maps to an empty message, so it fails the comparison with the expected
    // sentence.
    auto message = [](const auto& result) { return result.ok() ? std::string() : result.message(); };
    struct Case {
        const char* name;
        int slides;
        std::function<std::string(Deck&)> call;
        const char* message;
    };
    // Layout 7 does not exist with two layouts, index 3 is past slides 0 to 2, and a move to index
    // 5 has no destination.
    const Case cases[] = {
        {"add with a bad layout", 3, [&](Deck& d) { return message(d.add_slide(0, 7)); }, "No such layout."},
        {"duplicate past the end", 3, [&](Deck& d) { return message(d.duplicate_slide(3)); }, "No such slide."},
        {"delete a negative index", 3, [&](Deck& d) { return message(d.delete_slide(-1)); }, "No such slide."},
        {"move to nowhere", 3, [&](Deck& d) { return message(d.move_slide(0, 5)); }, "No such slide."},
        {"notes of no slide", 3, [&](Deck& d) { return message(d.set_notes(9, "x")); }, "No such slide."},
        {"delete the only slide", 1, [&](Deck& d) { return message(d.delete_slide(0)); },
         "A presentation needs at least one slide."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TinyDeck tiny;
        tiny.slides = c.slides;
        Deck deck = open_deck(tiny);
        EXPECT_EQ(c.call(deck), c.message);
        EXPECT_FALSE(deck.can_undo());
        EXPECT_FALSE(deck.modified());
        EXPECT_TRUE(testing::differing_parts(*Package::read(tiny.bytes()), *Package::read(*deck.snapshot())).empty());
    }
}

// A notes page whose shape tree is empty has no text box to write into, so set_notes refuses
// before recording any step.
TEST(Deck, NotesPageWithoutTextBoxIsRefusedWithoutAStep) {
    TinyDeck tiny;
    tiny.notes_on_first = true;
    tiny.replace["ppt/notesSlides/notesSlide1.xml"] =
        std::string(testing::kDecl) + "<p:notes" + std::string(testing::kNs) + ">" + TinyDeck::sptree("") + "</p:notes>";
    Deck deck = open_deck(tiny);
    EXPECT_EQ(deck.set_notes(0, "x").message(), "This slide's notes page has no text box.");
    EXPECT_FALSE(deck.can_undo());
    EXPECT_FALSE(deck.modified());
}

// The second slide starts without notes. Setting them has to create a notes slide and a notes
// master, and add a notesMasterIdLst to the presentation. The newline, "<" and "&" must come back
// unchanged after escaping and a reopen.
TEST(Deck, NotesWithoutANotesPageCreateOneAndUndoRemovesIt) {
    TinyDeck tiny;
    Deck deck = open_deck(tiny);
    const Package original = Package::read(tiny.bytes()).value();
    ASSERT_TRUE(deck.set_notes(1, "Say hello\nthen <go> & wave").ok());
    EXPECT_EQ(*deck.notes(1), "Say hello\nthen <go> & wave");
    Package out = saved(deck);
    EXPECT_TRUE(out.has("ppt/notesMasters/notesMaster1.xml"));
    EXPECT_TRUE(out.has("ppt/notesSlides/notesSlide1.xml"));
    EXPECT_NE(text_of(out, "ppt/presentation.xml").find("notesMasterIdLst"), std::string::npos);
    auto reopened = Deck::open(*deck.snapshot());
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(*reopened->notes(1), "Say hello\nthen <go> & wave");

    // Undo takes back the notes page, its master, theme copy and relationships.
    ASSERT_TRUE(deck.undo());
    // One undo takes back everything the notes call created, so the saved package again equals the
    // original part for part.
    EXPECT_EQ(*deck.notes(1), "");
    EXPECT_TRUE(testing::differing_parts(original, saved(deck)).empty());

    // Notes set again after the undo carry exactly one notes relationship.
    ASSERT_TRUE(deck.set_notes(1, "Again").ok());
    // If the undo had left the earlier relationships behind, setting notes again would add a
    // second one here; exactly one is expected in each file.
    Package again = saved(deck);
    EXPECT_EQ(count_of(text_of(again, "ppt/slides/_rels/slide2.xml.rels"), "/notesSlide\""), 1);
    EXPECT_EQ(count_of(text_of(again, "ppt/_rels/presentation.xml.rels"), "notesMaster\""), 1);
    EXPECT_EQ(*deck.notes(1), "Again");
}

// The fixture's notes are two paragraphs. Replacing them with three lines, one of them empty,
// gives three paragraphs that all copy the first paragraph's alignment and size, with no proofing
// attributes.
TEST(Deck, NotesReplaceKeepsFirstFormattingWithoutProofingMarks) {
    TinyDeck tiny;
    tiny.notes_on_first = true;
    Deck deck = open_deck(tiny);
    EXPECT_EQ(*deck.notes(0), "First line\nSecond line");
    ASSERT_TRUE(deck.set_notes(0, "One\n\nThree").ok());
    EXPECT_EQ(*deck.notes(0), "One\n\nThree");
    std::string xml = text_of(saved(deck), "ppt/notesSlides/notesSlide1.xml");
    EXPECT_EQ(count_of(xml, "<a:pPr algn=\"l\"/>"), 3);
    EXPECT_EQ(count_of(xml, "sz=\"1400\""), 3);
    EXPECT_EQ(xml.find("dirty="), std::string::npos);
    EXPECT_EQ(xml.find("err="), std::string::npos);
}

// Deleting the first of four slides must remove its slide part, its notes part, both relationship
// files and its content-type entries. It must also drop its relationship id rId10 and its sldId
// 256 from the presentation, while the custom show keeps its entry for rId11.
TEST(Deck, DeletingSavesWithoutItsPartsCustomShowEntriesOrSectionIds) {
    TinyDeck tiny;
    tiny.slides = 4;
    tiny.notes_on_first = tiny.sections = tiny.custom_show = true;
    Deck deck = open_deck(tiny);
    ASSERT_TRUE(deck.delete_slide(0).ok());
    Package out = saved(deck);
    for (const char* part : {"ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels", "ppt/notesSlides/notesSlide1.xml",
                             "ppt/notesSlides/_rels/notesSlide1.xml.rels"})
        EXPECT_FALSE(out.has(part)) << part;
    const std::string types = text_of(out, "[Content_Types].xml");
    EXPECT_EQ(types.find("slide1.xml"), std::string::npos);
    EXPECT_EQ(types.find("notesSlide1.xml"), std::string::npos);
    const std::string pres = text_of(out, "ppt/presentation.xml");
    EXPECT_EQ(pres.find("rId10"), std::string::npos);
    EXPECT_EQ(pres.find("id=\"256\""), std::string::npos);
    EXPECT_NE(pres.find("<p:sld r:id=\"rId11\"/>"), std::string::npos);
    EXPECT_EQ(text_of(out, "ppt/_rels/presentation.xml.rels").find("slide1.xml"), std::string::npos);
    auto reopened = Deck::open(*deck.snapshot());
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(reopened->slides().size(), 3u);
}

// The new slide 259 joins the section of the slide before it. Sections stay contiguous, so when
// 258 moves to the front and keeps section Two, the slides after it (256 and 257) fall into that
// section as well.
TEST(Deck, SectionsFollowTheSlideBefore) {
    TinyDeck tiny;
    tiny.sections = true;
    Deck deck = open_deck(tiny);
    ASSERT_TRUE(deck.add_slide(3, 1).ok());  // after the last slide of section two
    ASSERT_TRUE(deck.move_slide(2, 0).ok());  // slide 258 to the front: it may not pull later slides back
    const std::string pres = text_of(saved(deck), "ppt/presentation.xml");
    const std::size_t two = pres.find("name=\"Two\"");
    ASSERT_NE(two, std::string::npos);
    // 258 keeps section two; 256 and 257 come after it and cannot go back to section one.
    const std::string first = pres.substr(0, two), second = pres.substr(two);
    // Everything before the "Two" section belongs to the first section, which ends up holding no
    // slide at all.
    EXPECT_EQ(count_of(first, "<p14:sldId "), 0);
    EXPECT_NE(second.find("<p14:sldId id=\"258\"/><p14:sldId id=\"256\"/><p14:sldId id=\"257\"/><p14:sldId id=\"259\"/>"),
              std::string::npos);
}

// With sections, the first section ends at 256 and the second holds 257 and 258, so a slide added
// last follows 258 into the second section.
TEST(Deck, NewSlideAfterSectionTwoLandsInSectionTwo) {
    TinyDeck tiny;
    tiny.sections = true;
    Deck deck = open_deck(tiny);
    ASSERT_TRUE(deck.add_slide(3, 1).ok());
    const std::string pres = text_of(saved(deck), "ppt/presentation.xml");
    EXPECT_NE(pres.find("<p14:sldId id=\"256\"/></p14:sldIdLst></p14:section>"), std::string::npos);
    EXPECT_NE(pres.find("<p14:sldId id=\"258\"/><p14:sldId id=\"259\"/></p14:sldIdLst>"), std::string::npos);
}

// The last slide links to the first. Deleting the first slide removes the relationship and the
// hyperlink but keeps the text, and one undo restores every part.
TEST(Deck, DeletingALinkedSlideTurnsLinksToItIntoPlainText) {
    TinyDeck tiny;
    tiny.link_last_to_first = true;
    Deck deck = open_deck(tiny);
    ASSERT_TRUE(deck.delete_slide(0).ok());
    Package out = saved(deck);
    EXPECT_EQ(text_of(out, "ppt/slides/_rels/slide3.xml.rels").find("slide1.xml"), std::string::npos);
    const std::string slide = text_of(out, "ppt/slides/slide3.xml");
    EXPECT_EQ(slide.find("hlinkClick"), std::string::npos);
    EXPECT_NE(slide.find("Text of slide 3"), std::string::npos);

    ASSERT_TRUE(deck.undo());
    EXPECT_TRUE(testing::differing_parts(*Package::read(tiny.bytes()), saved(deck)).empty());
}

TEST(Deck, DeletingASlideAlsoUnlinksItFromNotesPagesAndLayouts) {
    TinyDeck tiny;
    tiny.notes_on_first = true;
    const std::string link = R"(<a:hlinkClick r:id="rId3" action="ppaction://hlinksldjump"/>)";
    // Slide 1's notes page and the layout of slides 2 and 3 both link to slide 2.
    tiny.replace["ppt/notesSlides/notesSlide1.xml"] =
        std::string(testing::kDecl) + "<p:notes" + std::string(testing::kNs) + ">" +
        TinyDeck::sptree(TinyDeck::shape(3, "<p:ph type=\"body\" idx=\"1\"/>", "See slide 2", link)) + "</p:notes>";
    tiny.replace["ppt/notesSlides/_rels/notesSlide1.xml.rels"] =
        TinyDeck::rels({{"notesMaster", "../notesMasters/notesMaster1.xml"}, {"slide", "../slides/slide1.xml"},
                        {"slide", "../slides/slide2.xml"}});
    // The layout string already opens p:cSld, so the first eight characters of sptree's output,
    // the same opening tag, are cut off.
    tiny.replace["ppt/slideLayouts/slideLayout2.xml"] =
        std::string(testing::kDecl) + "<p:sldLayout" + std::string(testing::kNs) + "><p:cSld>" +
        TinyDeck::sptree(TinyDeck::shape(9, "", "Back to slide 2", link)).substr(8) + "</p:sldLayout>";
    tiny.replace["ppt/slideLayouts/_rels/slideLayout2.xml.rels"] =
        TinyDeck::rels({{"slideMaster", "../slideMasters/slideMaster1.xml"}, {"theme", "../theme/theme1.xml"},
                        {"slide", "../slides/slide2.xml"}});
    Deck deck = open_deck(tiny);
    // Index 1 is slide2.xml, which both the notes page and the layout link to.
    ASSERT_TRUE(deck.delete_slide(1).ok());
    Package out = saved(deck);
    for (const char* part : {"ppt/notesSlides/notesSlide1.xml", "ppt/slideLayouts/slideLayout2.xml"}) {
        SCOPED_TRACE(part);
        // In both parts the relationship to the deleted slide and its hlinkClick must be gone,
        // while the linked text stays.
        const std::string rels = text_of(out, Package::rels_name(part));
        EXPECT_EQ(rels.find("slide2.xml"), std::string::npos);
        const std::string xml = text_of(out, part);
        EXPECT_EQ(xml.find("hlinkClick"), std::string::npos);
        EXPECT_NE(xml.find("slide 2"), std::string::npos);  // the text stays
    }
    // Only the link to the deleted slide goes; the notes page keeps its relationship to its own
    // slide.
    EXPECT_NE(text_of(out, "ppt/notesSlides/_rels/notesSlide1.xml.rels").find("slide1.xml"), std::string::npos);
    EXPECT_EQ(*deck.notes(0), "See slide 2");

    ASSERT_TRUE(deck.undo());
    EXPECT_TRUE(testing::differing_parts(*Package::read(tiny.bytes()), saved(deck)).empty());
    // Restoring the package parts is not enough: the layout tree must be parsed again from the
    // restored bytes so that layouts() shows the hyperlink once more.
    const auto layout = xml::serialize(*deck.layouts().at("ppt/slideLayouts/slideLayout2.xml").tree);
    EXPECT_NE(std::string(layout.begin(), layout.end()).find("hlinkClick"), std::string::npos);
}

// A duplicate gets its own notes part, so editing the copy's notes leaves the original's notes as
// they were.
TEST(Deck, DuplicateCopiesNotesAndUndoRedoRestore) {
    TinyDeck tiny;
    tiny.notes_on_first = true;
    Deck deck = open_deck(tiny);
    auto index = deck.duplicate_slide(0);
    ASSERT_TRUE(index.ok());
    EXPECT_EQ(*index, 1);
    EXPECT_EQ(*deck.notes(1), "First line\nSecond line");
    EXPECT_NE(deck.slides()[1].notes_part, deck.slides()[0].notes_part);
    ASSERT_TRUE(deck.set_notes(1, "Changed").ok());
    EXPECT_EQ(*deck.notes(0), "First line\nSecond line");
    // The package after the two steps, used to check that redo reproduces it exactly.
    const Package changed = saved(deck);

    // Two steps are undone, and a third undo fails on the empty history.
    ASSERT_TRUE(deck.undo());
    ASSERT_TRUE(deck.undo());
    EXPECT_FALSE(deck.undo());
    EXPECT_TRUE(testing::differing_parts(*Package::read(tiny.bytes()), saved(deck)).empty());
    ASSERT_TRUE(deck.redo());
    ASSERT_TRUE(deck.redo());
    EXPECT_FALSE(deck.redo());
    EXPECT_TRUE(testing::differing_parts(changed, saved(deck)).empty());
}

// There are 201 moves but kMaxUndo is 200, so the oldest step is dropped. After one redo, a new
// change empties the redo list.
TEST(Deck, UndoHistoryKeepsTwoHundredStepsAndNewChangesClearRedo) {
    Deck deck = open_deck(TinyDeck{});
    for (int i = 0; i < 201; ++i) ASSERT_TRUE(deck.move_slide(0, 1).ok());
    int undone = 0;
    while (deck.undo()) ++undone;
    EXPECT_EQ(undone, 200);
    EXPECT_TRUE(deck.redo());
    ASSERT_TRUE(deck.move_slide(0, 2).ok());
    EXPECT_FALSE(deck.can_redo());
}

// touch() sets modified; snapshot() keeps it set and save() clears it. Moving a slide onto its own
// index records nothing and does not set modified again.
TEST(Deck, SaveClearsModifiedButSnapshotDoesNot) {
    Deck deck = open_deck(TinyDeck{});
    deck.touch();
    ASSERT_TRUE(deck.snapshot().ok());
    EXPECT_TRUE(deck.modified());
    ASSERT_TRUE(deck.save().ok());
    EXPECT_FALSE(deck.modified());
    EXPECT_TRUE(deck.move_slide(1, 1).ok());
    EXPECT_FALSE(deck.modified());  // equal indexes change nothing
}

// Slide 2 writes the presentation namespace under the prefix "pr", so check() refuses to let it be
// edited. Index 3 is past the three slides.
TEST(Deck, CheckRefusesSlidesWithOtherPrefixes) {
    TinyDeck tiny;
    tiny.replace["ppt/slides/slide2.xml"] =
        R"(<pr:sld xmlns:pr="http://schemas.openxmlformats.org/presentationml/2006/main"><pr:cSld><pr:spTree/></pr:cSld></pr:sld>)";
    Deck deck = open_deck(tiny);
    EXPECT_TRUE(deck.check(0).ok());
    EXPECT_EQ(deck.check(1).message(), "This slide is written in a way Pendra Slides can show but not change yet.");
    EXPECT_EQ(deck.check(3).message(), "No such slide.");
}

// A part counts as media only when it is a common picture: the EMF part exists but is refused, and
// a slide part is not a picture at all.
TEST(Deck, MediaOnlyGivesCommonPictures) {
    TinyDeck tiny;
    tiny.replace["ppt/media/image1.png"] = "png";
    tiny.replace["ppt/media/image1.EMF"] = "emf";
    Deck deck = open_deck(tiny);
    EXPECT_TRUE(deck.media("ppt/media/image1.png").has_value());
    EXPECT_FALSE(deck.media("ppt/media/image1.EMF").has_value());
    EXPECT_FALSE(deck.media("ppt/slides/slide1.xml").has_value());
}

}  // namespace
}  // namespace vaxo_slides
