// An open Write document: the package it came from and the stories read
// out of it. Reading parses only the parts the engine needs; saving
// re-serializes only the main part and the stories editing touched, so every
// other part keeps its bytes (a DOCM stays a DOCM, a DOTX a DOTX).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/document/section.h"
#include "engine/model/model.h"
#include "engine/styles/numbering.h"
#include "engine/styles/stylesheet.h"
#include "vaxo_core/base/result.h"
#include "vaxo_core/package/package.h"
#include "vaxo_core/xml/xml.h"

namespace engine::document {

using model::Block;
using vaxo_core::Bytes;
using vaxo_core::Result;
using vaxo_core::package::Package;
using vaxo_core::package::Relationship;
using vaxo_core::xml::Element;
using vaxo_core::xml::XmlDoc;

using Blocks = std::vector<Block>;

// Orders note and relationship ids by number when both are numbers
// ("2" before "10"), by text otherwise.
struct IdLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
using StoryMap = std::map<std::string, Blocks, IdLess>;

struct Comment {
    std::string id;
    std::string author;
    std::string initials;
    std::string date;
    std::string text;                      // paragraphs joined with U+000A
    std::string para_id;                   // w14:paraId of its last paragraph
    std::optional<std::string> parent_id;  // para id of the comment it answers
    bool done = false;
};

// Relationship types (transitional names) the reader follows.
namespace reltype {
inline constexpr std::string_view kBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr std::string_view kHeader =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
inline constexpr std::string_view kFooter =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
inline constexpr std::string_view kFootnotes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes";
inline constexpr std::string_view kEndnotes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes";
inline constexpr std::string_view kComments =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr std::string_view kCommentsExtended =
    "http://schemas.microsoft.com/office/2011/relationships/commentsExtended";
}  // namespace reltype

// The style, numbering and theme parts as read. These trees are read-only
// copies: operations that change styles or numbering edit the parts in the
// package and then call Document::reload_styles. The interpreted forms
// (style sheet, numbering definitions, theme fonts) are built from these
// trees and live here beside them.
struct StyleParts {
    std::optional<std::string> styles_part;
    std::optional<XmlDoc> styles;
    std::optional<std::string> numbering_part;
    std::optional<XmlDoc> numbering;
    std::optional<std::string> theme_part;
    std::optional<XmlDoc> theme;
    // w:lang w:val inside w:docDefaults of the styles part.
    std::string default_language = "en-US";
    // The interpreted forms of the trees above (theme fonts and colours
    // live in the sheet), rebuilt with them.
    engine::styles::StyleSheet sheet;
    engine::styles::Numbering lists;
};

// The members of the WordprocessingML family a document saves as.
enum class DocxKind { Document, MacroDocument, Template };

// The main part's content type of each kind.
std::string_view main_content_type(DocxKind kind);

class Document {
public:
    // The whole file as read; parts the engine never reads go back as they are.
    Package package;
    std::string main_part;
    std::vector<vaxo_core::xml::Node> main_prolog;
    // w:document with its declarations and attributes; its w:body is kept
    // empty here (the body lives in `body` and `final_sect_pr`).
    Element root;
    std::vector<Relationship> rels;  // of the main part

    StyleParts styles;

    // From the settings part.
    float default_tab_stop = 36;  // points
    bool even_and_odd_headers = false;
    int compatibility_mode = 15;
    // w:footnotePr and w:endnotePr: note numbering and where endnotes go.
    std::optional<Element> footnote_pr, endnote_pr;

    Blocks body;
    std::optional<Element> final_sect_pr;

    StoryMap headers;     // header and footer stories by relationship id
    StoryMap footnotes;   // by note id, separators included
    // The id of the footnote typed "separator": the paragraph that parts
    // the notes from the text above them.
    StoryMap endnotes;
    // By the drawing's wp:docPr id; a later drawing that repeats an id
    // gets id + "#" + its occurrence ("7#2"), see visit_text_boxes.
    StoryMap text_boxes;

    std::vector<Comment> comments;
    // Content that is kept but not shown, such as "2 legacy shapes".
    std::vector<std::string> compat_notes;
    // Keys handed out by story_mut: their stories are written on save.
    std::set<std::string> touched;

    // Package::read, then from_package.
    static Result<Document> open(std::span<const std::uint8_t> bytes);
    static Result<Document> from_package(Package package);
    // The blank document.
    static Document blank();

    // Writes the main part and the touched stories into the package and
    // answers the package's bytes. The main part keeps its content type.
    Result<Bytes> save();
    // The same, saved as another member of the family: the main part takes
    // the kind's content type, and a kind without macros drops the macro
    // project (its part, relationship, content type and data parts).
    Result<Bytes> save_as(DocxKind kind);

    // Reads the styles, numbering and theme parts again from the package.
    void reload_styles();

    // The block list of a story key ("", "hdr:ID", "fn:ID", "en:ID",
    // "tbx:ID"), or none. story_mut marks the key as touched.
    const Blocks* story(std::string_view key) const;
    Blocks* story_mut(std::string_view key);

    // (index of the paragraph that ends it, section) for every body
    // paragraph whose w:pPr holds a w:sectPr, then the final section.
    std::vector<std::pair<std::size_t, Section>> sections() const;

    // w:body rebuilt from the blocks and the final section properties.
    Element body_element() const;
};

// The element of every Object run item inside the blocks, in document
// order, through tables, containers and wrappers.
void visit_objects(const Blocks& blocks, const std::function<void(const Element&)>& visitor);
void visit_objects(Blocks& blocks, const std::function<void(Element&)>& visitor);

// Every text box of the blocks in document order: an mc:AlternateContent
// object whose first mc:Choice with a w:drawing has a wp:docPr id and a
// w:txbxContent. The story id is the docPr id; drawings that repeat an id
// (copied shapes do) get id + "#" + n for the n-th drawing with that id,
// counted in document order, so each keeps its own story. Reading and
// writing count the same way, so the keys meet.
void visit_text_boxes(Blocks& blocks,
                      const std::function<void(Element& object, const std::string& story_id,
                                               const Element& content)>& visitor);
void visit_text_boxes(const Blocks& blocks,
                      const std::function<void(const Element& object, const std::string& story_id,
                                               const Element& content)>& visitor);

// Messages a user can see when a file is refused.
inline constexpr const char* kNoMainPart = "This file has no main document part.";
inline constexpr const char* kMainUnreadable = "The main document part could not be read.";
inline constexpr const char* kNoBody = "The document has no body.";

}  // namespace engine::document
