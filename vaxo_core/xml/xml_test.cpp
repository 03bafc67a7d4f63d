/*
 * Tests the XML layer from the outside. The cases cover the escape and unescape tables, how
 * parsing builds the tree, line-end and attribute-whitespace normalization, CDATA merging, the
 * byte order mark, prolog handling and the declaration the serializer adds. They also check the
 * error message for each kind of broken input, the Element helpers, equality, and a tree at the
 * greatest depth allowed. parse_ok and round_trip record a failed parse as a test failure and
 * carry on, so the later checks in the same test still run.
 */
#include "vaxo_core/xml/xml.h"

#include <gtest/gtest.h>

#include <string>

namespace vaxo_core::xml {
namespace {

// Copies serialized bytes into a string so the results can be compared with literals.
std::string to_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

XmlDoc parse_ok(std::string_view text) {
    auto doc = parse(text);
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.message()) << " for " << text;
    // On failure this returns an empty document, so the test continues after the expectation above
    // has recorded the error.
    return doc.ok() ? std::move(doc).value() : XmlDoc{};
}

// Parses and serializes once, so the result shows both the normalization and any declaration the
// writer adds.
std::string round_trip(std::string_view text) { return to_string(serialize(parse_ok(text))); }

// The declaration the serializer writes when the prolog has none, followed by CRLF as every prolog
// item is.
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Numeric references become their UTF-8 encoding. Unknown names, surrogates, values past the last
// code point, bad digits and a missing semicolon all stay as written. Decoding happens once only,
// so "&amp;lt;" gives "&lt;".
TEST(Unescape, KnownReferencesBecomeCharactersOthersStayAsWritten) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
        {"&#65;&#x41;&#X41;&#x0041;", "AAAA"},
        {"&#x20AC;", "\xE2\x82\xAC"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&nbsp;", "&nbsp;"},                // unknown name
        {"&#xD800;", "&#xD800;"},            // surrogate
        {"&#x110000;", "&#x110000;"},        // beyond Unicode
        {"&#99999999999999999999;", "&#99999999999999999999;"},
        {"&#;&#x;&#12a;", "&#;&#x;&#12a;"},  // no or bad digits
        {"&amp", "&amp"},                    // missing semicolon
        {"a & b", "a & b"},
        {"&&lt;", "&<"},
        {"&amp;lt;", "&lt;"},                // decoded once only
    };
    // Each failure names its input, so a broken row can be found in the table.
    for (const auto& c : cases) EXPECT_EQ(unescape(c.in), c.out) << c.in;
}

// Text mode leaves quote, TAB and LF alone. Attribute mode writes them as references so that
// attribute-value normalization cannot turn them into spaces. CR is always written as a reference,
// other controls vanish, and bytes above '>' such as UTF-8 pass through.
TEST(Escape, FollowsTheTextAndAttributeTables) {
    struct Case {
        std::string_view in, text, attribute;
    } cases[] = {
        {"&", "&amp;", "&amp;"},
        {"<", "&lt;", "&lt;"},
        {">", "&gt;", "&gt;"},
        {"\"", "\"", "&quot;"},
        {"'", "'", "'"},
        {"\t", "\t", "&#x9;"},
        {"\n", "\n", "&#xA;"},
        {"\r", "&#xD;", "&#xD;"},
        {std::string_view("\x00\x01\x1F", 3), "", ""},
        {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
        {"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c"},
    };
    for (const auto& c : cases) {
        std::string text, attr;
        escape_into(c.in, text, false);
        escape_into(c.in, attr, true);
        EXPECT_EQ(text, c.text) << c.in;
        EXPECT_EQ(attr, c.attribute) << c.in;
    }
}

TEST(Parse, BuildsElementsAttributesAndText) {
    // Covers both quote kinds and a reference inside an attribute value ("x&amp;y" reads as
    // "x&y").
    XmlDoc doc = parse_ok(R"(<w:document xmlns:w="urn:w"><w:p a="1" b='x&amp;y'><w:r>Hi &lt;there&gt;</w:r><w:br/></w:p></w:document>)");
    EXPECT_EQ(doc.root.name, "w:document");
    ASSERT_EQ(doc.root.attrs.size(), 1u);
    EXPECT_EQ(doc.root.attrs[0], (Attribute{"xmlns:w", "urn:w"}));
    const Element* p = doc.root.child("w:p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->attrs, (std::vector<Attribute>{{"a", "1"}, {"b", "x&y"}}));
    EXPECT_EQ(p->child("w:r")->text(), "Hi <there>");
    EXPECT_TRUE(p->child("w:br")->children.empty());
}

TEST(Parse, LineEndsInTextBecomeLf) {
    // CRLF and a lone CR each read as one LF, but a written &#xD; keeps its CR. That CR is written
    // back as a reference, so it survives the next read.
    XmlDoc doc = parse_ok("<a>1\r\n2\r3\n4&#xD;5</a>");
    EXPECT_EQ(doc.root.text(), "1\n2\n3\n4\r5");
    EXPECT_EQ(to_string(serialize(doc)), std::string(kDecl) + "<a>1\n2\n3\n4&#xD;5</a>");
}

// Literal white space in an attribute value reads as a space (the XML rule);
// a written reference keeps its character.
TEST(Parse, AttributeWhiteSpaceAndLineBreaks) {
    // "1\r\n2" becomes "1 2" with one space: the CRLF first becomes LF and then a space. A TAB
    // also becomes a space. In w, the references &#xA; and &#9; keep their characters.
    XmlDoc doc = parse_ok("<a v=\"1\r\n2\n3\t4\" w=\"x&#xA;y&#9;z\"/>");
    EXPECT_EQ(*doc.root.attr("v"), "1 2 3 4");
    EXPECT_EQ(*doc.root.attr("w"), "x\ny\tz");

    XmlDoc made;
    // Starts from a built tree: the writer must turn LF into &#xA; for the reader to give the
    // newline back.
    made.root = Element("a").with_attr("v", "line 1\nline 2");
    std::string written = to_string(serialize(made));
    EXPECT_NE(written.find("v=\"line 1&#xA;line 2\""), std::string::npos);
    EXPECT_EQ(*parse_ok(written).root.attr("v"), "line 1\nline 2");
}

TEST(Parse, EntitiesInText) {
    // Unknown or invalid references in text stay as written, next to decoded ones.
    XmlDoc doc = parse_ok("<a>&nbsp;&#x41;&#xD800;&#65;</a>");
    EXPECT_EQ(doc.root.text(), "&nbsp;A&#xD800;A");
}

TEST(Parse, CdataBecomesTextJoinedWithItsNeighbours) {
    // CDATA content is not decoded ("&amp;" stays), and it joins the text on both sides into one
    // Text node. An empty section adds nothing, which gives the child count of 1.
    XmlDoc doc = parse_ok("<a>x<![CDATA[<b>&amp;]]>y<![CDATA[]]></a>");
    ASSERT_EQ(doc.root.children.size(), 1u);
    EXPECT_EQ(doc.root.children[0].text()->value, "x<b>&amp;y");
}

TEST(Parse, ByteOrderMarkIsSkipped) {
    // The three byte-order-mark bytes before the root are skipped and not seen as text.
    XmlDoc doc = parse_ok("\xEF\xBB\xBF<a/>");
    EXPECT_EQ(doc.root.name, "a");
}

TEST(Parse, CommentsAndInstructionsInsideElementsAreKeptVerbatim) {
    // The "--" inside the comment is accepted, because the tokenizer only looks for "-->". Both
    // items inside the element come back byte for byte.
    std::string_view body = "<a>1<!-- c -- d --><?pi x?>2</a>";
    EXPECT_EQ(round_trip(body), std::string(kDecl) + std::string(body));
}

TEST(Parse, PrologKeepsRawItemsDropsText) {
    // Text between prolog items is dropped, and so is the comment after the root element. The
    // prolog keeps three items, and output separates them with CRLF.
    XmlDoc doc = parse_ok(
        "<?xml version=\"1.0\"?>\n<!-- before -->\n<!DOCTYPE a [<!ENTITY e \"x>y\"> <!-- ] > -->]>\n<a/>\n<!-- after -->");
    ASSERT_EQ(doc.prolog.size(), 3u);
    EXPECT_EQ(doc.prolog[0].raw()->markup, "<?xml version=\"1.0\"?>");
    EXPECT_EQ(doc.prolog[1].raw()->markup, "<!-- before -->");
    EXPECT_EQ(doc.prolog[2].raw()->markup, "<!DOCTYPE a [<!ENTITY e \"x>y\"> <!-- ] > -->]>");
    EXPECT_EQ(to_string(serialize(doc)),
              "<?xml version=\"1.0\"?>\r\n<!-- before -->\r\n"
              "<!DOCTYPE a [<!ENTITY e \"x>y\"> <!-- ] > -->]>\r\n<a/>");
}

// The declaration is added unless the prolog has one. A processing instruction whose target is
// "xml-stylesheet" does not count as one.
TEST(Serialize, DeclarationAddedOnlyWhenMissing) {
    EXPECT_EQ(round_trip("<a/>"), std::string(kDecl) + "<a/>");
    EXPECT_EQ(round_trip("<!-- c --><a/>"), std::string(kDecl) + "<!-- c -->\r\n<a/>");
    EXPECT_EQ(round_trip("<?xml version='1.0' encoding='UTF-8'?><a/>"),
              "<?xml version='1.0' encoding='UTF-8'?>\r\n<a/>");
    // A processing instruction whose target merely starts with "xml" is not a declaration.
    EXPECT_EQ(round_trip("<?xml-stylesheet href='s'?><a/>"),
              std::string(kDecl) + "<?xml-stylesheet href='s'?>\r\n<a/>");
}

// No whitespace is added between nodes. An element with no children is written as "<e/>".
TEST(Serialize, NoIndentationAndEmptyElementsSelfClose) {
    XmlDoc doc;
    doc.root = Element("r").with_attr("k", "a\"b").with_child(Element("e")).with_child(Text{"t&"});
    EXPECT_EQ(to_string(serialize(doc)), std::string(kDecl) + "<r k=\"a&quot;b\"><e/>t&amp;</r>");
    std::string out;
    // A copy of the child with one more attribute, written without a declaration.
    serialize_element(Element(*doc.root.children[0].element()).with_attr("x", "1"), out);
    EXPECT_EQ(out, "<e x=\"1\"/>");
}

// Nesting 511 deep parses and 512 fails, matching kMaxDepth. The second case opens 511 elements
// and then a self-closing one, so even an element with no end tag counts toward the depth.
TEST(Parse, RefusesBrokenOrHostileDocuments) {
    std::string deep_ok, deep_bad;
    for (int i = 0; i < 511; ++i) deep_ok += "<a>";
    for (int i = 0; i < 511; ++i) deep_ok += "</a>";
    for (int i = 0; i < 512; ++i) deep_bad += "<a>";
    EXPECT_TRUE(parse(deep_ok).ok());

    struct Case {
        std::string input;
        std::string message;  // whole message, or its start for tokenizer errors
    } cases[] = {
        {deep_bad, "elements are nested too deeply"},
        {deep_ok.substr(0, 511 * 3) + "<b/>", "elements are nested too deeply"},
        {"<a></a></a>", "unbalanced end tag"},
        {"<a></b>", "unbalanced end tag"},
        {"</a>", "unbalanced end tag"},
        {"", "no root element"},
        {"<!-- only a comment -->", "no root element"},
        {"<a>", "the document ends inside an element"},
        {"<a/><b/>", "more than one root element"},
        {"<a x='1' x='2'/>", "an attribute is repeated in one tag"},
        {"<a>\xC3</a>", "the text is not valid UTF-8"},
        {"<a>\xED\xA0\x80</a>", "the text is not valid UTF-8"},  // encoded surrogate
        {"<a>\xC0\xAF</a>", "the text is not valid UTF-8"},      // overlong
        {"<a><!-- x</a>", "unterminated comment at byte 3"},
        {"<a><![CDATA[x</a>", "unterminated CDATA section"},
        {"<?xml version='1.0'", "unterminated processing instruction"},
        {"<!DOCTYPE a [ <!ENTITY e 'x'> <a/>", "unterminated document type declaration"},
        {"<a><!DOCTYPE a></a>", "a document type declaration inside an element"},
        {"<a x=1/>", "an attribute value is not quoted"},
        {"<a x/>", "an attribute has no value"},
        {"<a x='1/>", "an attribute value is not closed"},
        {"<1a/>", "a tag has no valid name"},
        {"<a", "a tag is not closed"},
        {"<a></a", "an end tag is not closed"},
        {"<!ELEMENT a ANY><a/>", "unexpected markup declaration"},
    };
    for (const auto& c : cases) {
        auto result = parse(c.input);
        ASSERT_FALSE(result.ok()) << c.input;
        // Only the start of the message is compared, because tokenizer errors add " at byte N".
        EXPECT_EQ(result.message().substr(0, c.message.size()), c.message) << c.input;
    }
}

// set_attr replaces a value in place and keeps its position. Removing a missing name does nothing.
// local_name keeps what follows the last colon, so "a:b:c" gives "c".
TEST(Element, AttributeAccess) {
    Element e = Element("w:p").with_attr("a", "1").with_attr("b", "2").with_attr("c", "3");
    e.set_attr("b", "two");
    EXPECT_EQ(e.attrs, (std::vector<Attribute>{{"a", "1"}, {"b", "two"}, {"c", "3"}}));
    e.remove_attr("a");
    e.remove_attr("missing");
    EXPECT_EQ(e.attrs, (std::vector<Attribute>{{"b", "two"}, {"c", "3"}}));
    EXPECT_EQ(e.attr("a"), nullptr);
    EXPECT_EQ(e.local(), "p");
    EXPECT_EQ(local_name("a:b:c"), "c");
    EXPECT_EQ(local_name("plain"), "plain");
}

// find never returns the element itself. find_all collects in document order, descending into the
// table. remove_child takes out the first direct child with that name and returns it, and a second
// call finds none.
TEST(Element, ChildrenAndDescendantsInDocumentOrder) {
    XmlDoc doc = parse_ok(
        "<w:body><w:p><w:pPr><w:jc w:val='center'/></w:pPr><w:r><w:t>one</w:t></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>two</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p><w:r><w:t>three</w:t></w:r></w:p></w:body>");
    Element& body = doc.root;
    EXPECT_EQ(body.find("w:body"), nullptr) << "find looks at descendants only";
    EXPECT_EQ(*body.child("w:p")->child("w:pPr")->child_val("w:jc"), "center");
    EXPECT_EQ(body.child("w:p")->child_val("w:nothing"), nullptr);
    std::vector<const Element*> texts;
    body.find_all("w:t", texts);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->text(), "one");
    EXPECT_EQ(texts[1]->text(), "two");
    EXPECT_EQ(texts[2]->text(), "three");
    EXPECT_EQ(body.find("w:t")->text(), "one");
    EXPECT_EQ(body.text(), "onetwothree");

    auto removed = body.remove_child("w:tbl");
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->text(), "two");
    ASSERT_EQ(body.children.size(), 2u);
    EXPECT_EQ(body.children[1].element()->text(), "three");
    EXPECT_FALSE(body.remove_child("w:tbl").has_value());
}

// Attribute order, text, comments and child names all take part in equality.
TEST(Element, EqualityComparesNameAttributesAndChildrenInOrder) {
    Element a = parse_ok("<a x='1' y='2'><b>t</b><!--c--></a>").root;
    Element same = parse_ok("<a x='1' y='2'><b>t</b><!--c--></a>").root;
    EXPECT_TRUE(a == same);
    EXPECT_FALSE(a == parse_ok("<a y='2' x='1'><b>t</b><!--c--></a>").root);
    EXPECT_FALSE(a == parse_ok("<a x='1' y='2'><b>u</b><!--c--></a>").root);
    EXPECT_FALSE(a == parse_ok("<a x='1' y='2'><b>t</b><!--d--></a>").root);
    EXPECT_FALSE(a == parse_ok("<a x='1' y='2'><b>t</b></a>").root);
    EXPECT_FALSE(a == parse_ok("<a x='1' y='2'><c>t</c><!--c--></a>").root);
}

// Uses the deepest allowed tree to check that copying, comparing, text(), find() and
// serialize_element all handle it. The written form must equal the input byte for byte.
TEST(Parse, DeepestAllowedTreeSurvivesEveryWalk) {
    std::string text;
    for (int i = 0; i < 511; ++i) text += "<a i=\"" + std::to_string(i) + "\">";
    text += "leaf";
    for (int i = 0; i < 511; ++i) text += "</a>";
    XmlDoc doc = parse_ok(text);
    XmlDoc copy = doc;
    EXPECT_TRUE(doc == copy);
    EXPECT_EQ(doc.root.text(), "leaf");
    EXPECT_EQ(doc.root.find("b"), nullptr);
    std::string out;
    serialize_element(doc.root, out);
    EXPECT_EQ(out, text);
}

}  // namespace
}  // namespace vaxo_core::xml
