// Hostile documents through the whole session: opening, the state and
// outline answers, the paragraph dump and saving either work with bounded
// results or fail with one plain sentence. The sanitizer run picks these
// tests by their suite name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/document/engine.h"
#include "engine/document/paragraph_dump.h"
#include "engine/document/session.h"
#include "engine/document/testing/docx_builder.h"
#include "engine/styles/resolve.h"

namespace engine::document {
namespace {

using nlohmann::json;
using testing::DocxBuilder;
using testing::kRel;
using testing::rel;


// Builds the package and returns its bytes; a failed write records a test failure and hands back
// empty bytes, which open() then has to refuse with a sentence rather than crash on.
Bytes docx(const DocxBuilder& builder) {
    auto bytes = builder.build().write();
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : Bytes();
}

// Wraps inner XML in the root element of a styles or numbering part, so each case spells out only
// the definitions it is testing.
std::string styles_part(std::string_view inner) { return DocxBuilder::root("w:styles", inner); }
std::string numbering_part(std::string_view inner) { return DocxBuilder::root("w:numbering", inner); }

// One paragraph at list level 0 of the given numId with a single run of text. Two of these with
// the same id are two items of one list, so the counter has to advance once past the start value.
std::string numbered(std::string_view num_id, std::string_view text) {
    return R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val=")" + std::string(num_id) +
           R"("/></w:numPr></w:pPr><w:r><w:t>)" + std::string(text) + "</w:t></w:r></w:p>";
}

// A numbering part whose abstract list 0 counts in upper Roman from the given start, with instance
// 1 pointing at it. The start is spliced in as text, so a value that fits no int, such as
// 99999999999, reaches the parser unchanged.
std::string list_with_start(std::string_view start) {
    return numbering_part(R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val=")" +
                          std::string(start) +
                          R"("/><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum>)"
                          R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)");
}

// A sentence the interface can show as it is.
void expect_sentence(const std::string& message) {
    // ASSERT rather than EXPECT, so front() and back() below are never called on an empty message.
    ASSERT_FALSE(message.empty());
    EXPECT_TRUE(message.front() >= 'A' && message.front() <= 'Z') << message;
    EXPECT_EQ(message.back(), '.') << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

// The name goes into SCOPED_TRACE, so a failure inside the shared loop says which hostile input
// caused it.
struct HostileCase {
    const char* name;
    DocxBuilder file;
};

// Every case shares a three-paragraph body: one paragraph in style A and two items of list 1, so
// each case has to resolve a style and number two items. In the first case neither a styles nor a
// numbering part exists, so both references dangle.
std::vector<HostileCase> hostile_cases() {
    const std::string styled_body = R"(<w:p><w:pPr><w:pStyle w:val="A"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>)" +
                                    numbered("1", "one") + numbered("1", "two");
    std::vector<HostileCase> cases;
    cases.push_back({"no styles part", DocxBuilder().body(styled_body)});
    // Styles A and B are each based on the other; resolving the outline level or bold for the
    // paragraph in style A must come to an end.
    cases.push_back(
        {"basedOn cycle",
         DocxBuilder().body(styled_body).part(
             "rId1", rel("styles"), "styles.xml",
             styles_part(R"(<w:style w:type="paragraph" w:styleId="A"><w:basedOn w:val="B"/><w:pPr><w:outlineLvl w:val="1"/></w:pPr></w:style>)"
                         R"(<w:style w:type="paragraph" w:styleId="B"><w:basedOn w:val="A"/><w:rPr><w:b/></w:rPr></w:style>)"))});
    // Numbering style L points at numId 1, whose abstract list links back to L through
    // numStyleLink, closing a loop that runs across the styles and numbering parts.
    cases.push_back(
        {"numStyleLink cycle",
         DocxBuilder()
             .body(styled_body)
             .part("rId1", rel("styles"), "styles.xml",
                   styles_part(R"(<w:style w:type="numbering" w:styleId="L"><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>)"))
             .part("rId2", rel("numbering"), "numbering.xml",
                   numbering_part(R"(<w:abstractNum w:abstractNumId="0"><w:numStyleLink w:val="L"/></w:abstractNum>)"
                                  R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"))});
    // Three start values around the top of a 32-bit int: 2,000,000,000 leaves room for the second
    // item, 2147483647 is INT_MAX so one more would overflow, and 99999999999 does not fit an int
    // at all.
    cases.push_back({"start of 2,000,000,000", DocxBuilder().body(styled_body).part(
                                                   "rId2", rel("numbering"), "numbering.xml", list_with_start("2000000000"))});
    cases.push_back({"start at the largest counter", DocxBuilder().body(styled_body).part(
                                                         "rId2", rel("numbering"), "numbering.xml", list_with_start("2147483647"))});
    cases.push_back({"start beyond any counter", DocxBuilder().body(styled_body).part(
                                                     "rId2", rel("numbering"), "numbering.xml", list_with_start("99999999999"))});
    return cases;
}

// For every case, opening must succeed, the state's font must be a string, the outline an array,
// and the dump must hold exactly the three body paragraphs with labels no longer than
// kMaxLabelBytes; a missing or non-string label counts as empty. Saving must then work.
TEST(DocxHostile, DefinitionsOpenResolveAndSaveBounded) {
    for (const HostileCase& c : hostile_cases()) {
        SCOPED_TRACE(c.name);
        Engine engine;
        ASSERT_TRUE(engine.open(docx(c.file), "hostile.docx").ok());
        const json state = json::parse(engine.state());
        EXPECT_TRUE(state["font"].is_string());
        EXPECT_TRUE(json::parse(engine.outline()).is_array());
        // dump_paragraphs reads the session's document model directly, not through the Engine's
        // text answers.
        const json dump = dump_paragraphs(engine.session().document);
        ASSERT_EQ(dump.size(), 3u);
        for (const json& p : dump) {
            const std::string label = p["label"].is_string() ? p["label"].get<std::string>() : std::string();
            EXPECT_LE(label.size(), styles::kMaxLabelBytes);
        }
        EXPECT_TRUE(engine.save().ok());
    }
}

// Traced: the first item takes the start, 2147483647; the second would be 2147483648, one past
// INT_MAX, and is expected to be held at 2147483647.
TEST(DocxHostile, HugeStartValuesSaturate) {
    Engine engine;
    ASSERT_TRUE(engine.open(docx(DocxBuilder()
                                     .body(numbered("1", "one") + numbered("1", "two"))
                                     .part("rId2", rel("numbering"), "numbering.xml", list_with_start("2147483647"))),
                            "big.docx")
                    .ok());
    const json dump = dump_paragraphs(engine.session().document);
    ASSERT_EQ(dump.size(), 2u);
    // Roman numerals that long fall back to digits; the second item stays
    // at the largest counter instead of wrapping to a negative number.
    EXPECT_EQ(dump[0]["label"], "2147483647.");
    EXPECT_EQ(dump[1]["label"], "2147483647.");
}

// Ten thousand tables, each nested in the first cell of the one before, with one empty paragraph
// at the bottom. Opening must fail with exactly kMainUnreadable, and the engine must still save
// the blank document it started with.
TEST(DocxHostile, DeeplyNestedTablesAreRefusedWithASentence) {
    std::string body;
    constexpr int kDepth = 10'000;
    for (int i = 0; i < kDepth; ++i) body += "<w:tbl><w:tr><w:tc>";
    body += "<w:p/>";
    for (int i = 0; i < kDepth; ++i) body += "</w:tc></w:tr></w:tbl>";
    Engine engine;
    const Status opened = engine.open(docx(DocxBuilder().body(body)), "deep.docx");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.message(), kMainUnreadable);
    expect_sentence(opened.message());
    // The document that was open stays.
    EXPECT_TRUE(engine.save().ok());
}

// Six bytes carrying only a zip local-header signature, zero bytes, and a well-formed zip whose
// main part is unclosed XML. Each gets a fresh engine and must fail with one sentence.
TEST(DocxHostile, BrokenPackagesGiveSentences) {
    const std::vector<std::pair<const char*, Bytes>> inputs = {
        {"not a zip", Bytes{'P', 'K', 3, 4, 0, 0}},
        {"empty", Bytes{}},
        {"main part not XML", [] {
             // A normal package first, so that only word/document.xml is broken once it is
             // overwritten.
             auto p = DocxBuilder().build();
             p.set("word/document.xml", testing::bytes("<w:document><w:body>"));
             return *p.write();
         }()},
    };
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        Engine engine;
        const Status opened = engine.open(bytes, "broken.docx");
        ASSERT_FALSE(opened.ok());
        expect_sentence(opened.message());
    }
}

}  // namespace
}  // namespace engine::document
