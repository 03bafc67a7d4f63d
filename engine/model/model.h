// The Write document model: the document's own WordprocessingML, cut into
// typed pieces where editing and layout need structure (blocks, paragraphs,
// runs, tables) and kept as XML elements everywhere else. Whatever the model
// does not interpret is held as an element and written back unchanged.
//
// Offsets inside a paragraph count Unicode scalar values: every run item has
// a width (text: its characters; tab, break, hyphens, objects: 1; field
// codes, field characters and markers: 0), wrappers count their children,
// maths counts 1 and every other kept inline 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vaxo_core/xml/xml.h"

namespace engine::model {

using vaxo_core::xml::Element;
using Attrs = std::vector<vaxo_core::xml::Attribute>;
using Id = std::uint64_t;

// Paragraphs, tables and block containers carry an id from one counter that
// starts at 1. Layout caches key on it, so an edited or inserted object must
// get a fresh one. Ids are never written to files.
Id next_id();

// ---- Run items --------------------------------------------------------------

struct Text {  // w:t
    std::string text;
};
struct DelText {  // w:delText
    std::string text;
};
struct Tab {  // w:tab or w:ptab
    // A w:ptab (or a tab with attributes) is kept whole so its alignment and
    // leader survive; none for a plain <w:tab/>.
    std::optional<Element> kept;
};
struct Break {  // w:br or w:cr
    enum class Kind { Line, Page, Column };
    Element element;
    Kind kind = Kind::Line;
};
struct NoBreakHyphen {};
struct SoftHyphen {};
struct InstrText {  // w:instrText, w:delInstrText
    Element element;
};
struct FldChar {
    Element element;
};
struct Object {  // note references, drawings, pictures, symbols, anything unknown
    Element element;
};
struct Marker {  // zero-width run children such as w:lastRenderedPageBreak
    Element element;
};

using RunItem = std::variant<Text, DelText, Tab, Break, NoBreakHyphen, SoftHyphen,
                             InstrText, FldChar, Object, Marker>;

// ---- Inlines ----------------------------------------------------------------

struct Run {
    Attrs attrs;
    std::vector<RunItem> items;
    std::optional<Element> rpr;
};

struct Inline;

// An element around inlines (w:ins, w:hyperlink, w:sdt, ...). The element
// keeps its attributes and its property children; the inlines are held
// apart. For w:sdt they live inside the content child named in `content`.
struct Wrapper {
    Element element;
    std::vector<Inline> inlines;
    std::optional<std::string> content;  // "w:sdtContent" for w:sdt, else none
};

// An element the model keeps whole (bookmarks, maths, block-level extras).
struct Other {
    Element element;
};

struct Inline {
    std::variant<Run, Wrapper, Other> value;
};

// ---- Blocks -----------------------------------------------------------------

struct Paragraph {
    Id id = next_id();
    Attrs attrs;
    std::vector<Inline> inlines;
    std::optional<Element> ppr;

    // Every item's text: U+0009 for tabs, U+000A for breaks, U+FFFC for
    // objects and maths; exactly one character per offset.
    std::string plain_text() const;
    // What a reader sees with deletions accepted: text, tabs and breaks only.
    std::string live_text() const;
    // A copy to insert as a new paragraph: same content, new id.
    Paragraph fresh_copy() const;
};

struct Block;

// A child element kept at the position where it stood: `before` counts the
// rows (in a table) or cells (in a row) that came before it.
struct Positioned {
    std::size_t before = 0;
    Element element;
};

struct Cell {
    Attrs attrs;
    std::optional<Element> tcpr;
    std::vector<Block> blocks;
};

struct Row {
    Attrs attrs;
    std::optional<Element> trpr;
    std::optional<Element> tblprex;  // written before w:trPr, as the format orders them
    std::vector<Cell> cells;
    std::vector<Positioned> extras;
};

struct Table {
    Id id = next_id();
    std::optional<Element> tblpr;
    std::optional<Element> grid;
    std::vector<Row> rows;
    std::vector<Positioned> extras;

    // A copy to insert as a new table: every nested paragraph, table and
    // container gets a new id too.
    Table fresh_copy() const;
};

// A block content control: the w:sdt element without its w:sdtContent,
// and the blocks that were inside the content.
struct Container {
    Id id = next_id();
    Element sdt;
    std::vector<Block> blocks;

    Container fresh_copy() const;
};

struct Block {
    std::variant<Paragraph, Table, Container, Other> value;

    Paragraph* paragraph() { return std::get_if<Paragraph>(&value); }
    const Paragraph* paragraph() const { return std::get_if<Paragraph>(&value); }
    Table* table() { return std::get_if<Table>(&value); }
    const Table* table() const { return std::get_if<Table>(&value); }
    Container* container() { return std::get_if<Container>(&value); }
    const Container* container() const { return std::get_if<Container>(&value); }

    // A copy to insert as a new block, with fresh ids all the way down.
    Block fresh_copy() const;
};

// ---- Reading ----------------------------------------------------------------

Block parse_block(const Element& element);
// The same, taking the element's pieces instead of copying them: for a
// reader that owns the tree and has no further use for it.
Block parse_block(Element&& element);
// The element children of `element`, each read as a block; text is dropped.
std::vector<Block> parse_blocks(const Element& element);
Paragraph parse_paragraph(const Element& element);
Inline parse_inline(const Element& element);
Run parse_run(const Element& element);
Table parse_table(const Element& element);

// ---- Writing (the inverse of the readers) -----------------------------------

Element block_to_element(const Block& block);
Element paragraph_to_element(const Paragraph& paragraph);
Element inline_to_element(const Inline& inline_);
Element run_to_element(const Run& run);
Element table_to_element(const Table& table);
// A w:t or w:delText holding `text`, with xml:space="preserve" when the
// text begins or ends with white space (space, tab, CR or LF).
Element text_el(std::string_view name, std::string_view text);

// ---- Offsets and text -------------------------------------------------------

// Unicode scalar values in UTF-8 text.
std::size_t utf8_length(std::string_view text);
std::size_t item_width(const RunItem& item);
std::size_t inline_width(const Inline& inline_);
std::size_t inlines_len(const std::vector<Inline>& inlines);

// Every run item of the inlines in document order, wrappers included.
void visit_items(const std::vector<Inline>& inlines,
                 const std::function<void(const RunItem&)>& visitor);
void visit_items(std::vector<Inline>& inlines, const std::function<void(RunItem&)>& visitor);

}  // namespace engine::model
