/*
 * Reads and edits the text of shapes and table cells on one slide, and inserts new tables. Read
 * calls get the slide straight from readable_slide. Write calls pass a lambda to
 * Deck::change_slide, which hands it the slide's XmlDoc and returns the lambda's error or value as
 * the call's result. Shapes are found by the numeric id on the cNvPr inside their first "nv…"
 * child, searching nested groups with an explicit stack. When a shape or cell has no text body,
 * one is built with empty_body at the position the schema expects, and then its text is replaced.
 */
#include "vaxo_slides/slide_edit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "vaxo_slides/notes_text.h"
#include "vaxo_slides/parts.h"

namespace vaxo_slides {

namespace xml = vaxo_core::xml;
using parts::child_local;
using vaxo_core::fail;

namespace {

// Refusal messages shared by the read and write calls, so the same failure reads the same from
// both.
constexpr const char* kNoShape = "That shape is not on this slide.";
constexpr const char* kNoText = "That shape cannot hold text.";
constexpr const char* kNotTable = "That is not a table.";
constexpr const char* kNoCell = "No such cell.";

// Groups nest at most this deep when shapes are looked up (as when drawing).
constexpr std::size_t kMaxDepth = 32;
// Frames stay well inside what presentation files can hold.
constexpr double kMaxEmu = 50'000'000;

// Both levels are matched by local name only, so any namespace prefix is accepted; a slide without
// cSld or spTree yields null.
const xml::Element* shape_tree(const xml::Element& root) {
    const xml::Element* csld = child_local(root, "cSld");
    return csld ? child_local(*csld, "spTree") : nullptr;
}

// Only the first child whose local name starts with "nv" (nvSpPr, nvPicPr, nvGraphicFramePr,
// nvGrpSpPr) is checked; if that child has no cNvPr the answer is null.
const xml::Element* cnvpr_of(const xml::Element& shape) {
    for (const xml::Node& node : shape.children)
        if (const xml::Element* e = node.element(); e && e->local().substr(0, 2) == "nv")
            return child_local(*e, "cNvPr");
    return nullptr;
}

// Answers 0 for a missing cNvPr, a missing id attribute or an id with no leading digits. Because
// find_shape rejects ids of 0 or less, such shapes can never be found. from_chars stops at the
// first non-digit, so "12abc" reads as 12.
int id_of(const xml::Element& shape) {
    const xml::Element* c = cnvpr_of(shape);
    const std::string* text = c ? c->attr("id") : nullptr;
    int id = 0;
    if (!text || std::from_chars(text->data(), text->data() + text->size(), id).ec != std::errc()) return 0;
    return id;
}

// The shape with that id anywhere in the shape tree (groups included).
const xml::Element* find_shape(const xml::Element& root, int id) {
    const xml::Element* tree = shape_tree(root);
    // Ids of zero or below are refused outright, since 0 is what id_of answers for an unreadable
    // id.
    if (!tree || id <= 0) return nullptr;
    std::vector<std::pair<const xml::Element*, std::size_t>> stack{{tree, 0}};
    while (!stack.empty()) {
        auto [group, depth] = stack.back();
        stack.pop_back();
        for (const xml::Node& node : group->children) {
            const xml::Element* e = node.element();
            if (!e) continue;
            // nvGrpSpPr is skipped so the tree's or group's own properties element is never taken
            // for a shape; a grpSp itself can match through its nvGrpSpPr.
            if (e->local() != "nvGrpSpPr" && id_of(*e) == id) return e;
            if (e->local() == "grpSp" && depth < kMaxDepth) stack.push_back({e, depth + 1});
        }
    }
    return nullptr;
}

// Mutable overload for the editing lambdas. It reuses the const search and casts the result back,
// which is sound because root itself is mutable.
xml::Element* find_shape(xml::Element& root, int id) {
    return const_cast<xml::Element*>(find_shape(static_cast<const xml::Element&>(root), id));
}

// One more than the largest shape id on the slide.
int next_shape_id(const xml::Element& root) {
    // Starting at 1 makes the smallest answer 2, even on a slide with no readable ids. The walk
    // covers the whole document, not only spTree; it does not descend into cNvPr, and it skips ids
    // that do not parse.
    int largest = 1;
    std::vector<const xml::Element*> stack{&root};
    while (!stack.empty()) {
        const xml::Element* e = stack.back();
        stack.pop_back();
        for (const xml::Node& node : e->children) {
            const xml::Element* child = node.element();
            if (!child) continue;
            if (child->local() == "cNvPr") {
                const std::string* text = child->attr("id");
                int id = 0;
                if (text && std::from_chars(text->data(), text->data() + text->size(), id).ec == std::errc())
                    largest = std::max(largest, id);
            } else {
                stack.push_back(child);
            }
        }
    }
    // At INT_MAX the answer stays INT_MAX instead of overflowing. Example: the tiny deck's largest
    // id 3 gives 4.
    return largest < 0x7fffffff ? largest + 1 : largest;
}

// Smallest valid text body: bodyPr, lstStyle and one empty paragraph whose end properties carry
// lang en-US. The caller passes the full prefixed name.
xml::Element empty_body(const std::string& name) {
    return xml::Element(name)
        .with_child(xml::Element("a:bodyPr"))
        .with_child(xml::Element("a:lstStyle"))
        .with_child(xml::Element("a:p").with_child(xml::Element("a:endParaRPr").with_attr("lang", "en-US")));
}

// Only graphicFrame elements qualify; the table must sit at graphic/graphicData/tbl, each step
// matched by local name, and any missing step gives null.
const xml::Element* table_of(const xml::Element& frame) {
    if (frame.local() != "graphicFrame") return nullptr;
    const xml::Element* graphic = child_local(frame, "graphic");
    const xml::Element* data = graphic ? child_local(*graphic, "graphicData") : nullptr;
    return data ? child_local(*data, "tbl") : nullptr;
}

// The n-th child with that local name.
const xml::Element* nth_child(const xml::Element& parent, std::string_view local, int n) {
    // n counts down on each match, so n = 2 skips two matching children and returns the third; a
    // negative n answers null at once.
    if (n < 0) return nullptr;
    for (const xml::Node& node : parent.children)
        if (const xml::Element* e = node.element(); e && e->local() == local && n-- == 0) return e;
    return nullptr;
}

// Row and column are zero-based positions among tr and tc children; a row with too few tc children
// gives null.
const xml::Element* cell_of(const xml::Element& table, int row, int column) {
    const xml::Element* tr = nth_child(table, "tr", row);
    return tr ? nth_child(*tr, "tc", column) : nullptr;
}

// Converts points to EMU at 12700 per point, rounding before clamping to [low, high] and then
// truncating; 60 points gives "762000".
std::string emu_text(double points, double low, double high) {
    const double emu = std::clamp(std::round(points * 12700), low, high);
    return std::to_string(static_cast<long long>(emu));
}

// Indexes below 0 or at or past the slide count fail with "No such slide."; otherwise the answer
// points at that slide's current tree root.
Result<const xml::Element*> readable_slide(const Deck& deck, int slide) {
    if (slide < 0 || static_cast<std::size_t>(slide) >= deck.slides().size()) return fail("No such slide.");
    return &deck.slides()[static_cast<std::size_t>(slide)].tree->root;
}

}  // namespace

// A shape without txBody, such as a picture, answers empty text rather than an error. Line breaks
// come back as '\v', the same character set_text accepts.
Result<std::string> shape_text(const Deck& deck, int slide, int shape_id) {
    auto root = readable_slide(deck, slide);
    if (!root) return root.error();
    const xml::Element* shape = find_shape(**root, shape_id);
    if (!shape) return fail(kNoShape);
    const xml::Element* body = child_local(*shape, "txBody");
    return body ? plain_body_text(*body, '\v') : std::string();
}

// The lambda's int result only carries success; a fail returned inside it becomes this call's
// status.
Status set_text(Deck& deck, int slide, int shape_id, std::string_view text) {
    auto done = deck.change_slide(slide, [&](xml::XmlDoc& doc) -> Result<int> {
        xml::Element* shape = find_shape(doc.root, shape_id);
        if (!shape) return fail(kNoShape);
        xml::Element* body = child_local(*shape, "txBody");
        if (!body) {
            // Only elements with local name sp get a new body; pictures, frames and groups without
            // one are refused with kNoText.
            if (shape->local() != "sp") return fail(kNoText);
            // A shape without text gets a body where the schema wants it: before extLst.
            auto at = std::find_if(shape->children.begin(), shape->children.end(), [](const xml::Node& n) {
                return n.element() && n.element()->local() == "extLst";
            });
            // The new body takes the shape's own prefix, so a p:sp gets p:txBody. insert answers
            // the iterator to the new node, which then serves as body.
            at = shape->children.insert(at, empty_body(parts::prefix_of(shape->name) + "txBody"));
            body = at->element();
        }
        replace_body_text(*body, text);
        return 0;
    });
    if (!done) return done.error();
    return vaxo_core::ok();
}

// Arguments are checked before change_slide is called, so a bad call never reaches the deck. !(w >
// 0) also rejects NaN, which w <= 0 would let through.
Result<int> add_table(Deck& deck, int slide, int rows, int columns, double x, double y, double w, double h) {
    if (rows < 1 || columns < 1 || rows > kMaxTableRows || columns > kMaxTableColumns)
        return fail("A table needs between 1 and 1000 rows and between 1 and 100 columns.");
    if (!std::isfinite(x) || !std::isfinite(y) || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return fail("Bad size.");
    return deck.change_slide(slide, [&](xml::XmlDoc& doc) -> Result<int> {
        // shape_tree has only a const form; the cast is sound because doc.root is mutable here.
        xml::Element* tree = const_cast<xml::Element*>(shape_tree(doc.root));
        // The id is chosen before the frame is added, so it is one more than every id already on
        // the slide.
        const int id = next_shape_id(doc.root);
        const double width = std::clamp(std::round(w * 12700), 1.0, kMaxEmu);
        const double height = std::clamp(std::round(h * 12700), 1.0, kMaxEmu);
        // Integer division gives equal columns and rows and drops the remainder, so the frame's
        // ext can be a few EMU under the request. Example: 200 points is 2,540,000 EMU; split over
        // 3 rows that is 846,666 per row, and cy becomes 2,539,998.
        const auto column_width = std::max<long long>(1, static_cast<long long>(width) / columns);
        const auto row_height = std::max<long long>(1, static_cast<long long>(height) / rows);

        xml::Element grid("a:tblGrid");
        for (int c = 0; c < columns; ++c) grid.children.emplace_back(xml::Element("a:gridCol").with_attr("w", std::to_string(column_width)));
        // firstRow marks the first row as a header and bandRow turns on row banding; the style id
        // is a fixed table style reference.
        xml::Element table = xml::Element("a:tbl")
                                 .with_child(xml::Element("a:tblPr")
                                                 .with_attr("firstRow", "1")
                                                 .with_attr("bandRow", "1")
                                                 .with_child(xml::Element("a:tableStyleId").with_child(
                                                     xml::Text{"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}"})))
                                 .with_child(std::move(grid));
        for (int r = 0; r < rows; ++r) {
            xml::Element row = xml::Element("a:tr").with_attr("h", std::to_string(row_height));
            for (int c = 0; c < columns; ++c)
                row.children.emplace_back(xml::Element("a:tc").with_child(empty_body("a:txBody")).with_child(xml::Element("a:tcPr")));
            table.children.emplace_back(std::move(row));
        }
        // The name uses id - 1, so id 4 is named "Table 3"; the noGrp lock keeps the frame out of
        // groups.
        xml::Element frame =
            xml::Element("p:graphicFrame")
                .with_child(xml::Element("p:nvGraphicFramePr")
                                .with_child(xml::Element("p:cNvPr")
                                                .with_attr("id", std::to_string(id))
                                                .with_attr("name", "Table " + std::to_string(id - 1)))
                                .with_child(xml::Element("p:cNvGraphicFramePr")
                                                .with_child(xml::Element("a:graphicFrameLocks").with_attr("noGrp", "1")))
                                .with_child(xml::Element("p:nvPr")))
                .with_child(xml::Element("p:xfrm")
                                .with_child(xml::Element("a:off")
                                                .with_attr("x", emu_text(x, -kMaxEmu, kMaxEmu))
                                                .with_attr("y", emu_text(y, -kMaxEmu, kMaxEmu)))
                                .with_child(xml::Element("a:ext")
                                                .with_attr("cx", std::to_string(column_width * columns))
                                                .with_attr("cy", std::to_string(row_height * rows))))
                .with_child(xml::Element("a:graphic").with_child(
                    xml::Element("a:graphicData")
                        .with_attr("uri", "http://schemas.openxmlformats.org/drawingml/2006/table")
                        .with_child(std::move(table))));
        // The frame goes before spTree's extLst when there is one and at the end otherwise, so it
        // lands after every existing shape.
        auto at = std::find_if(tree->children.begin(), tree->children.end(), [](const xml::Node& n) {
            return n.element() && n.element()->local() == "extLst";
        });
        tree->children.insert(at, std::move(frame));
        // The new id becomes add_table's result through change_slide.
        return id;
    });
}

// Like shape_text, but the id must name a graphicFrame holding a table; a missing or different
// shape fails with kNotTable before row and column are checked.
Result<std::string> cell_text(const Deck& deck, int slide, int table_id, int row, int column) {
    auto root = readable_slide(deck, slide);
    if (!root) return root.error();
    const xml::Element* frame = find_shape(**root, table_id);
    const xml::Element* table = frame ? table_of(*frame) : nullptr;
    if (!table) return fail(kNotTable);
    const xml::Element* cell = cell_of(*table, row, column);
    if (!cell) return fail(kNoCell);
    const xml::Element* body = child_local(*cell, "txBody");
    return body ? plain_body_text(*body, '\v') : std::string();
}

Status set_cell_text(Deck& deck, int slide, int table_id, int row, int column, std::string_view text) {
    auto done = deck.change_slide(slide, [&](xml::XmlDoc& doc) -> Result<int> {
        xml::Element* frame = find_shape(doc.root, table_id);
        const xml::Element* table = frame ? table_of(*frame) : nullptr;
        if (!table) return fail(kNotTable);
        // cell_of has only a const form; the cast is sound because the table comes from the
        // mutable doc.
        auto* cell = const_cast<xml::Element*>(cell_of(*table, row, column));
        if (!cell) return fail(kNoCell);
        xml::Element* body = child_local(*cell, "txBody");
        if (!body) {
            // The cell's text body comes first, before its properties.
            cell->children.insert(cell->children.begin(), empty_body(parts::prefix_of(cell->name) + "txBody"));
            body = cell->children.front().element();
        }
        replace_body_text(*body, text);
        return 0;
    });
    // The lambda's 0 is dropped; callers see only ok or the refusal.
    if (!done) return done.error();
    return vaxo_core::ok();
}

}  // namespace vaxo_slides
