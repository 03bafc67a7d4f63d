/*
 * Tests Package and its helpers on small hand-built parts and archives. The tests check target
 * resolution, relationships-part naming, part order and slash handling, relationship reading and
 * id assignment, content types, the unpack budget and ZIP round trips. XML parts are written back
 * through the serializer, whose prolog ends with CR LF, so expected output uses the Written head
 * constants while input uses the plain ones. Archives come from the testing ZIP builder; written
 * packages are read back with zip::Reader to inspect their entries.
 */
#include "vaxo_core/package/package.h"

#include <gtest/gtest.h>

#include "vaxo_core/package/testing/zip_builder.h"
#include "vaxo_core/package/unpack_budget.h"
#include "vaxo_core/package/zip.h"

namespace vaxo_core::package {
namespace {

using testing::build_zip;
using testing::deflated;
using testing::RawEntry;
using testing::stored;
using testing::to_bytes;

// A null pointer prints as "<missing>", so a failed lookup shows up plainly in an assertion
// message.
std::string text_of(const Bytes* b) { return b ? std::string(b->begin(), b->end()) : std::string("<missing>"); }

#define DECLARATION R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
#define RELS_ROOT R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
#define TYPES_ROOT R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
// A part as read, and as written again (the prolog's items end with CR LF).
constexpr std::string_view kRelsHead = DECLARATION RELS_ROOT;
// The serializer puts CR LF after the declaration, so text that was set and then rewritten differs
// from its input by those two bytes.
constexpr std::string_view kRelsHeadWritten = DECLARATION "\r\n" RELS_ROOT;
constexpr std::string_view kTypesHead = DECLARATION TYPES_ROOT;
constexpr std::string_view kTypesHeadWritten = DECLARATION "\r\n" TYPES_ROOT;

TEST(ResolveTarget, WalksRelativeToTheSourceDirectory) {
    struct Case {
        std::string_view base, target, expected;
    } cases[] = {
        {"word", "media/image1.png", "word/media/image1.png"},
        {"word", "../customXml/item1.xml", "customXml/item1.xml"},
        {"word", "/word/styles.xml", "word/styles.xml"},
        {"word/glossary", "../media/a.png", "word/media/a.png"},
        {"", "word/document.xml", "word/document.xml"},
        {"", "../../x.xml", "x.xml"},
        {"a//b/", "./c//d/./e", "a/b/c/d/e"},
        {"a", "..", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_target(c.base, c.target), c.expected) << c.base << " + " << c.target;
}

TEST(RelsName, NamesTheRelationshipsPartOfAPart) {
    EXPECT_EQ(Package::rels_name(""), "_rels/.rels");
    // "/" strips to the empty name, so it too means the package root.
    EXPECT_EQ(Package::rels_name("/"), "_rels/.rels");
    EXPECT_EQ(Package::rels_name("top.xml"), "_rels/top.xml.rels");
    EXPECT_EQ(Package::rels_name("word/document.xml"), "word/_rels/document.xml.rels");
    // The leading slash is stripped, and the relationships part goes in the source part's own
    // directory.
    EXPECT_EQ(Package::rels_name("/word/glossary/document.xml"), "word/glossary/_rels/document.xml.rels");
}

TEST(Package, PartsAreNamedWithoutLeadingSlashAndKeepTheirOrder) {
    Package p;
    p.set("/word/document.xml", to_bytes("a"));
    p.set("b.xml", to_bytes("b"));
    p.set("word/document.xml", to_bytes("c"));  // replaces, order unchanged
    // Both leading slashes are stripped, so this reaches the part set under "/word/document.xml".
    EXPECT_EQ(text_of(p.get("//word/document.xml")), "c");
    EXPECT_EQ(p.order(), (std::vector<std::string>{"word/document.xml", "b.xml"}));
    p.remove("/word/document.xml");
    EXPECT_FALSE(p.has("word/document.xml"));
    EXPECT_EQ(p.order(), (std::vector<std::string>{"b.xml"}));
    p.remove("missing");
    EXPECT_EQ(p.get("missing"), nullptr);
    // Bytes that do not parse as XML read as no document rather than as an error.
    EXPECT_FALSE(p.xml("b.xml").has_value()) << "b is not XML";
}

TEST(Relationships, ResolvesInternalTargetsKeepsExternalOnes) {
    Package p;
    p.set("word/_rels/document.xml.rels",
          to_bytes(std::string(kRelsHead) +
                   R"(<Relationship Id="rId1" Type="t/image" Target="media/image1.png"/>)"
                   R"(<Relationship Id="rId2" Type="t/link" Target="https://example.com/a b" TargetMode="External"/>)"
                   R"(<Relationship Id="rId3" Type="t/xml" Target="../customXml/item1.xml"/>)"
                   R"(<Other Id="rId9"/></Relationships>)"));
    auto rels = p.relationships("/word/document.xml");
    ASSERT_EQ(rels.size(), 3u);
    EXPECT_EQ(rels[0], (Relationship{"rId1", "t/image", "word/media/image1.png", false}));
    // An external target is kept as written, spaces included, with no resolution.
    EXPECT_EQ(rels[1], (Relationship{"rId2", "t/link", "https://example.com/a b", true}));
    EXPECT_EQ(rels[2].target, "customXml/item1.xml");
    EXPECT_TRUE(p.relationships("word/styles.xml").empty());
    p.set("word/_rels/styles.xml.rels", to_bytes("<Relationships"));
    // An unparsable relationships part reads as an empty list.
    EXPECT_TRUE(p.relationships("word/styles.xml").empty()) << "broken part reads as none";
}

TEST(AddRelationship, TakesTheSmallestFreeIdAndKeepsTheRest) {
    Package p;
    p.set("word/_rels/document.xml.rels",
          to_bytes(std::string(kRelsHead) + R"(<Relationship Id="rId1" Type="a" Target="x"/>)"
                                             R"(<Relationship Id="rId2" Type="a" Target="y"/>)"
                                             R"(<Relationship Id="rId4" Type="a" Target="z"/></Relationships>)"));
    EXPECT_EQ(p.add_relationship("word/document.xml", "t/image", "media/a.png"), "rId3");
    // The new element is appended after rId4, not sorted into place.
    EXPECT_EQ(text_of(p.get("word/_rels/document.xml.rels")),
              std::string(kRelsHeadWritten) + R"(<Relationship Id="rId1" Type="a" Target="x"/>)"
                                       R"(<Relationship Id="rId2" Type="a" Target="y"/>)"
                                       R"(<Relationship Id="rId4" Type="a" Target="z"/>)"
                                       R"(<Relationship Id="rId3" Type="t/image" Target="media/a.png"/></Relationships>)");
    // With rId1 through rId4 now used, the next free id is rId5.
    EXPECT_EQ(p.add_relationship("word/document.xml", "t/image", "media/b.png"), "rId5");
}

TEST(AddRelationship, StartsANewPartWhenMissingOrBroken) {
    for (bool broken : {false, true}) {
        Package p;
        // The broken part is replaced, not repaired; its content is gone afterwards.
        if (broken) p.set("word/_rels/footer1.xml.rels", to_bytes("<Relationships><oops"));
        EXPECT_EQ(p.add_relationship("word/footer1.xml", "t/image", "media/a.png"), "rId1");
        EXPECT_EQ(text_of(p.get("word/_rels/footer1.xml.rels")),
                  std::string(kRelsHeadWritten) + R"(<Relationship Id="rId1" Type="t/image" Target="media/a.png"/></Relationships>)");
        auto rels = p.relationships("word/footer1.xml");
        ASSERT_EQ(rels.size(), 1u);
        // The target is stored as given and resolved against "word" when read back.
        EXPECT_EQ(rels[0].target, "word/media/a.png");
    }
}

TEST(AddRelationship, UsesThePrefixOfAPrefixedRoot) {
    Package p;
    p.set("_rels/.rels", to_bytes(R"(<r:Relationships xmlns:r="http://schemas.openxmlformats.org/package/2006/relationships"/>)"));
    EXPECT_EQ(p.add_relationship("", "t", "x.xml"), "rId1");
    ASSERT_EQ(p.relationships("").size(), 1u);
    // The new child takes the root's "r:" prefix, and relationships() still finds it because it
    // matches on the local name.
    EXPECT_EQ(p.xml("_rels/.rels")->root.children[0].element()->name, "r:Relationship");
}

TEST(MainDocumentPart, FollowsTheOfficeDocumentRelationship) {
    auto with_rels = [](std::string_view body) {
        Package p;
        p.set("_rels/.rels", to_bytes(std::string(kRelsHead) + std::string(body) + "</Relationships>"));
        return p;
    };
    Package transitional = with_rels(
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/xl/workbook.xml"/>)"
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="second.xml"/>)");
    // rId2 comes first but has another type; rId1 wins over the later rId3, and its leading slash
    // makes it absolute.
    EXPECT_EQ(transitional.main_document_part(), "xl/workbook.xml");

    Package strict = with_rels(
        R"(<Relationship Id="rId1" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument" Target="word/document.xml"/>)");
    EXPECT_EQ(strict.main_document_part(), "word/document.xml");

    Package external = with_rels(
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="http://x/y.xml" TargetMode="External"/>)");
    // An external main document is ignored, and no fallback applies because word/document.xml is
    // absent.
    EXPECT_EQ(external.main_document_part(), std::nullopt);

    Package fallback;
    // With no relationships part and no word/document.xml, there is no main part.
    EXPECT_EQ(fallback.main_document_part(), std::nullopt);
    fallback.set("word/document.xml", to_bytes("<w:document/>"));
    EXPECT_EQ(fallback.main_document_part(), "word/document.xml");
}

TEST(ContentTypes, AddsEntriesOnlyWhenMissing) {
    Package p;
    p.set("[Content_Types].xml",
          to_bytes(std::string(kTypesHead) + R"(<Default Extension="PNG" ContentType="image/x-old"/>)"
                                             R"(<Override PartName="/word/document.xml" ContentType="doc"/></Types>)"));
    // Traced: "png" matches "PNG"; "jpeg" is added; ".jpeg" normalises to "jpeg", which now
    // exists; both document.xml overrides match the existing one, ignoring slashes and case; x.xml
    // is added once, and the "y" and "z" calls find it.
    p.ensure_default_content_type("png", "image/png");       // exists, in another case
    p.ensure_default_content_type("jpeg", "image/jpeg");
    p.ensure_default_content_type(".jpeg", "image/other");   // same extension
    p.ensure_override("word/document.xml", "other");         // exists, without the slash
    p.ensure_override("//word/Document.xml", "other");       // exists, in another case
    p.ensure_override("word/x.xml", "x");
    p.ensure_override("/word/x.xml", "y");
    p.ensure_override("//word/x.xml", "z");
    EXPECT_EQ(text_of(p.get("[Content_Types].xml")),
              std::string(kTypesHeadWritten) + R"(<Default Extension="PNG" ContentType="image/x-old"/>)"
                                        R"(<Override PartName="/word/document.xml" ContentType="doc"/>)"
                                        R"(<Default Extension="jpeg" ContentType="image/jpeg"/>)"
                                        R"(<Override PartName="/word/x.xml" ContentType="x"/></Types>)");
}

TEST(ContentTypes, MissingOrBrokenPartIsLeftAlone) {
    Package p;
    p.ensure_override("/word/x.xml", "x");
    p.ensure_default_content_type("png", "image/png");
    // With no content types part, nothing is created.
    EXPECT_FALSE(p.has("[Content_Types].xml"));
    p.set("[Content_Types].xml", to_bytes("<Types"));
    p.ensure_override("/word/x.xml", "x");
    // A broken content types part keeps its bytes exactly.
    EXPECT_EQ(text_of(p.get("[Content_Types].xml")), "<Types");
}

TEST(ContentTypes, APartTakesItsOverrideElseItsExtensionsDefault) {
    Package p;
    // Without a content types part, every lookup answers none.
    EXPECT_EQ(p.content_type("word/document.xml"), std::nullopt);  // no content types part
    p.set("[Content_Types].xml",
          to_bytes(std::string(kTypesHead) + R"(<Default Extension="XML" ContentType="application/xml"/>)"
                                             R"(<Override PartName="/word/Document.xml" ContentType="doc"/></Types>)"));
    const struct {
        const char* part;
        std::optional<std::string> type;
    } cases[] = {
        {"word/document.xml", "doc"},           // override, compared without regard to case
        {"/word/document.xml", "doc"},          // a leading slash names the same part
        {"word/styles.xml", "application/xml"}, // the extension's default
        {"word/media/image1.png", std::nullopt},
        {"word.d/file", std::nullopt},          // a dot in a folder is no extension
    };
    for (const auto& c : cases) EXPECT_EQ(p.content_type(c.part), c.type) << c.part;
}

TEST(Relationships, RemovingIdsRewritesThePartOnlyWhenSomethingGoes) {
    Package p;
    const std::string rels = std::string(kRelsHead) + R"(<Relationship Id="rId1" Type="t" Target="a.xml"/>)"
                                                      R"(<Relationship Id="rId2" Type="t" Target="b.xml"/></Relationships>)";
    p.set("word/_rels/document.xml.rels", to_bytes(rels));
    EXPECT_FALSE(p.remove_relationships("word/document.xml", {"rId9"}));
    // Nothing matched rId9, so the stored bytes, including the unwritten prolog form, are
    // unchanged.
    EXPECT_EQ(text_of(p.get("word/_rels/document.xml.rels")), rels);  // bytes untouched
    EXPECT_TRUE(p.remove_relationships("word/document.xml", {"rId1"}));
    auto left = p.relationships("word/document.xml");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, "rId2");
    // A part without a relationships part answers false.
    EXPECT_FALSE(p.remove_relationships("word/missing.xml", {"rId1"}));
}

TEST(UnpackBudget, IsTwoHundredTimesTheSizeWithinBounds) {
    // Small files get a floor of 256 MiB, and 10,000 bytes times 200 is still below it.
    EXPECT_EQ(unpack_budget(0), 256u << 20);
    EXPECT_EQ(unpack_budget(10'000), 256u << 20);
    // 2,000,000 × 200 = 400,000,000, inside the bounds.
    EXPECT_EQ(unpack_budget(2'000'000), 400'000'000u);
    EXPECT_EQ(unpack_budget(20'000'000), 1500u << 20);
    // 20,000,000 × 200 would be 4,000,000,000, so it is capped at 1500 MiB. The largest size also
    // caps without wrapping.
    EXPECT_EQ(unpack_budget(~std::uint64_t{0}), 1500u << 20);
}

// Reads back the entries a written package holds, as the ZIP reader sees them.
std::vector<zip::Entry> entries_of(const Bytes& archive) {
    auto reader = zip::Reader::open(archive);
    EXPECT_TRUE(reader.ok());
    // When opening fails, the expectation above already records it, and an empty list lets the
    // caller's comparisons fail too.
    return reader.ok() ? reader->entries() : std::vector<zip::Entry>{};
}

TEST(ReadWrite, KeepsOrderPutsContentTypesFirstAndStoresMedia) {
    Bytes file = build_zip({
        deflated("_rels/.rels", "<Relationships/>"),
        deflated("/word/document.xml", "<w:document/>"),
        stored("word/media/image1.PNG", "\x89PNG..."),
        deflated("[Content_Types].xml", "<Types/>"),
        deflated("docProps/core.xml", "<core/>"),
    });
    auto read = Package::read(file);
    ASSERT_TRUE(read.ok()) << read.message();
    Package p = std::move(read).value();
    EXPECT_EQ(p.order(), (std::vector<std::string>{"_rels/.rels", "word/document.xml", "word/media/image1.PNG",
                                                   "[Content_Types].xml", "docProps/core.xml"}));
    p.set("word/media/image2.jpeg", to_bytes("jpeg bytes"));

    auto written = p.write();
    ASSERT_TRUE(written.ok());
    std::vector<std::string> names;
    for (const zip::Entry& e : entries_of(*written)) {
        names.push_back(e.name);
        bool media = e.name.find("media/") != std::string::npos;
        // Method 0 is stored and 8 is deflate. Only the media parts may be stored here.
        EXPECT_EQ(e.method, media ? 0 : 8) << e.name;
    }
    // Content types moves to the front; the rest keep their read order, and the part set later
    // comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                               "word/media/image1.PNG", "docProps/core.xml",
                                               "word/media/image2.jpeg"}));
    auto again = Package::read(*written);
    ASSERT_TRUE(again.ok());
    for (const std::string& name : p.order()) EXPECT_EQ(*again->get(name), *p.get(name)) << name;
    // Writing the same package twice must give identical bytes.
    EXPECT_EQ(*p.write(), *written) << "writing twice gives the same bytes";
}

TEST(ReadWrite, EveryEntryCarriesTheEarliestDosTime) {
    Package p;
    p.set("a.xml", to_bytes("<a/>"));
    Bytes out = *p.write();
    // Local header: time at offset 10, date at 12.
    EXPECT_EQ(out[10] | out[11] << 8, 0);
    EXPECT_EQ(out[12] | out[13] << 8, (1 << 5) | 1);
}

TEST(Read, SkipsFoldersKeepsBackslashesAndDecodesNames) {
    RawEntry utf8 = stored("word/\xC3\xA9t\xC3\xA9.xml", "u");
    // 0x0800 is the ZIP flag for names encoded in UTF-8.
    utf8.flags = 0x0800;
    Bytes file = build_zip({
        stored("word/", ""),
        stored("media\\", ""),
        stored("word\\media\\a.png", "png"),
        stored("caf\x82.xml", "cp437"),  // 0x82 is é in code page 437
        utf8,
    });
    auto p = Package::read(file);
    ASSERT_TRUE(p.ok()) << p.message();
    // The CP437 name is decoded to UTF-8, and the flagged name passes through unchanged.
    EXPECT_EQ(p->order(), (std::vector<std::string>{"word\\media\\a.png", "caf\xC3\xA9.xml",
                                                    "word/\xC3\xA9t\xC3\xA9.xml"}));
    // Written back, the non-ASCII names are flagged as UTF-8.
    for (const zip::Entry& e : entries_of(*p->write()))
        EXPECT_EQ((e.flags & 0x0800) != 0, e.name.find('\xC3') != std::string::npos) << e.name;
}

TEST(Write, RefusesAnArchiveBeyondTheSizeLimit) {
    Bytes big(1000, 'x');
    zip::WriteEntry entries[] = {{"a.bin", big, false}, {"b.bin", big, false}};
    // Two stored 1000-byte payloads fit within 5000 bytes, but not within 1500, where the payloads
    // alone exceed the limit.
    EXPECT_TRUE(zip::write(entries, 5000).ok());
    auto refused = zip::write(entries, 1500);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), zip::kTooLargeToWriteMessage);
}

TEST(ReadWrite, ManyEntriesUseZip64EndRecords) {
    Package p;
    // 70,000 entries exceed the 65,535 that the classic end record can count, so the round trip
    // depends on the Zip64 records.
    for (int i = 0; i < 70'000; ++i) p.set("p/" + std::to_string(i), {});
    auto written = p.write();
    ASSERT_TRUE(written.ok());
    auto again = Package::read(*written);
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_EQ(again->order(), p.order());
}

TEST(Read, AllowsDataPrependedToTheArchive) {
    Bytes file = build_zip(testing::minimal_docx_entries("<w:document/>"));
    Bytes prefixed = to_bytes("#!/bin/sh\nexit 0\n");
    // Bytes placed before the archive must not stop it from opening, as with a self-extracting
    // script header.
    prefixed.insert(prefixed.end(), file.begin(), file.end());
    auto p = Package::read(prefixed);
    ASSERT_TRUE(p.ok()) << p.message();
    EXPECT_EQ(text_of(p->get("word/document.xml")), "<w:document/>");
}

}  // namespace
}  // namespace vaxo_core::package
