// Reading WordprocessingML elements into the model. Reading never fails:
// an element of an unexpected shape is kept whole (as Other or as an Object
// run item) and written back as it was read.
//
// Every reader is written once over `E`, either `const Element` (the tree
// is copied from) or `Element` (the tree is taken apart: the pieces the
// model keeps are moved out, which spares copying a large body).
#include <array>
#include <type_traits>
#include <utility>

#include "engine/model/model.h"

namespace engine::model {

namespace {

using vaxo_core::xml::Node;

// A copy of a const element, or the element itself moved out.
template <class T>
std::remove_const_t<T> take(T& value) {
    // For a const T the return copies the value; otherwise it moves it out, leaving the source
    // moved-from, so a reader must not look at anything it has already taken.
    if constexpr (std::is_const_v<T>) return value;
    else return std::move(value);
}

bool is_wrapper_name(std::string_view name) {
    // Elements whose element children are read as inlines, while their name, attributes and
    // property children stay in Wrapper::element. The array size must equal the count of names
    // listed.
    static constexpr std::array<std::string_view, 11> kWrappers = {
        "w:sdt",     "w:ins",      "w:del",      "w:dir",       "w:bdo",      "w:moveTo",
        "w:moveFrom", "w:smartTag", "w:hyperlink", "w:fldSimple", "w:customXml"};
    for (auto w : kWrappers)
        if (w == name) return true;
    return false;
}

// Property children that stay inside a wrapper element rather than being
// read as inlines.
bool is_wrapper_property(std::string_view name) {
    return name == "w:fldData" || name == "w:smartTagPr" || name == "w:customXmlPr";
}

// These become Marker items, which item_width in text.cpp counts as zero offsets.
bool is_marker_name(std::string_view name) {
    return name == "w:annotationRef" || name == "w:separator" ||
           name == "w:continuationSeparator" || name == "w:lastRenderedPageBreak" ||
           name == "w:commentReference";
}

bool has_child(const Element& e, std::string_view name) { return e.child(name) != nullptr; }

// Declared ahead because the readers recurse: wrappers hold inlines, cells hold blocks, containers
// hold blocks.
template <class E>
Inline read_inline(E& e);
template <class E>
Block read_block(E& e);

template <class E>
RunItem read_run_item(E& e) {
    const std::string n = e.name;  // a copy: `e` may be moved from below
    // Only the text is kept, not xml:space; text_el works the attribute out again on writing from
    // the text's first and last characters.
    if (n == "w:t") return Text{e.text()};
    if (n == "w:delText") return DelText{e.text()};
    if (n == "w:tab") {
        // A bare <w:tab/> needs nothing kept; anything more is kept whole.
        if (e.attrs.empty() && e.children.empty()) return Tab{};
        return Tab{take(e)};
    }
    if (n == "w:ptab") return Tab{take(e)};
    // Kind is only a reading of w:type: w:cr and any other type, such as textWrapping, give Line,
    // while the kept element makes writing exact.
    if (n == "w:br" || n == "w:cr") {
        Break::Kind kind = Break::Kind::Line;
        if (n == "w:br") {
            if (const std::string* type = e.attr("w:type")) {
                if (*type == "page") kind = Break::Kind::Page;
                else if (*type == "column") kind = Break::Kind::Column;
            }
        }
        return Break{take(e), kind};
    }
    if (n == "w:noBreakHyphen") return NoBreakHyphen{};
    if (n == "w:softHyphen") return SoftHyphen{};
    if (n == "w:instrText" || n == "w:delInstrText") return InstrText{take(e)};
    if (n == "w:fldChar") return FldChar{take(e)};
    if (is_marker_name(n)) return Marker{take(e)};
    // Everything else, such as w:drawing or w:sym, is kept whole as an Object, which counts one
    // offset.
    return Object{take(e)};
}

template <class E>
Run read_run(E& e) {
    Run run;
    run.attrs = take(e.attrs);
    // Not reset by skipped non-element nodes, so w:t elements separated only by text nodes still
    // merge; after a merge it stays true, so a third w:t joins too.
    bool last_was_t = false;
    for (auto& child : e.children) {
        auto* c = child.element();
        if (!c) continue;
        if (c->name == "w:rPr") {
            run.rpr = take(*c);
            continue;
        }
        // Consecutive w:t elements become one Text item.
        if (c->name == "w:t" && last_was_t) {
            // Safe because last_was_t is true only right after a Text was pushed or extended.
            std::get<Text>(run.items.back()).text += c->text();
            continue;
        }
        const bool is_t = c->name == "w:t";
        run.items.push_back(read_run_item(*c));
        last_was_t = is_t;
    }
    return run;
}

template <class E>
Inline read_inline(E& e) {
    if (e.name == "w:r") return Inline{read_run(e)};
    if (!is_wrapper_name(e.name)) return Inline{Other{take(e)}};

    // Children other than w:sdtContent, such as w:sdtPr and w:sdtEndPr, stay in the element; the
    // writer appends w:sdtContent after them, so it ends up last.
    if (e.name == "w:sdt") {
        // Without content there is nothing to edit: keep it whole.
        if (!has_child(e, "w:sdtContent")) return Inline{Other{take(e)}};
        Wrapper w;
        w.content = "w:sdtContent";
        w.element.name = e.name;
        w.element.attrs = take(e.attrs);
        for (auto& child : e.children) {
            auto* c = child.element();
            if (c && c->name == "w:sdtContent") {
                for (auto& inner : c->children)
                    if (auto* i = inner.element()) w.inlines.push_back(read_inline(*i));
            } else if (c) {
                w.element.children.push_back(take(child));
            }
        }
        return Inline{std::move(w)};
    }

    // Other wrappers: property children stay in the element and every other element child is read
    // as an inline, recursing into nested wrappers. Writing appends the inlines after the
    // properties.
    Wrapper w;
    w.element.name = e.name;
    w.element.attrs = take(e.attrs);
    for (auto& child : e.children) {
        auto* c = child.element();
        if (!c) continue;
        if (is_wrapper_property(c->name)) w.element.children.push_back(take(child));
        else w.inlines.push_back(read_inline(*c));
    }
    return Inline{std::move(w)};
}

template <class E>
Paragraph read_paragraph(E& e) {
    // w:pPr is taken wherever it stands and written first; text nodes between elements are
    // dropped.
    Paragraph p;
    p.attrs = take(e.attrs);
    for (auto& child : e.children) {
        auto* c = child.element();
        if (!c) continue;
        if (c->name == "w:pPr") p.ppr = take(*c);
        else p.inlines.push_back(read_inline(*c));
    }
    return p;
}

template <class E>
Cell read_cell(E& e) {
    Cell cell;
    cell.attrs = take(e.attrs);
    for (auto& child : e.children) {
        auto* c = child.element();
        if (!c) continue;
        // Every other element child becomes a block; the writer adds an empty w:p when the last
        // block is not a paragraph.
        if (c->name == "w:tcPr") cell.tcpr = take(*c);
        else cell.blocks.push_back(read_block(*c));
    }
    return cell;
}

template <class E>
Row read_row(E& e) {
    // Extras record how many cells came before them. For w:bookmarkStart, w:tc, w:customXml, w:tc,
    // w:bookmarkEnd the positions are 0, 1 and 2, and interleave writes each back in that place,
    // the last after both cells.
    Row row;
    row.attrs = take(e.attrs);
    for (auto& child : e.children) {
        auto* c = child.element();
        if (!c) continue;
        // The writer puts w:tblPrEx before w:trPr whatever their order here.
        if (c->name == "w:trPr") row.trpr = take(*c);
        else if (c->name == "w:tblPrEx") row.tblprex = take(*c);
        else if (c->name == "w:tc") row.cells.push_back(read_cell(*c));
        else row.extras.push_back(Positioned{row.cells.size(), take(*c)});
    }
    return row;
}

template <class E>
Table read_table(E& e) {
    Table t;
    for (auto& child : e.children) {
        auto* c = child.element();
        if (!c) continue;
        // As with rows, an unknown child, such as a block-level w:sdt around a w:tr, records the
        // number of rows read before it.
        if (c->name == "w:tblPr") t.tblpr = take(*c);
        else if (c->name == "w:tblGrid") t.grid = take(*c);
        else if (c->name == "w:tr") t.rows.push_back(read_row(*c));
        else t.extras.push_back(Positioned{t.rows.size(), take(*c)});
    }
    return t;
}

template <class E>
Block read_block(E& e) {
    if (e.name == "w:p") return Block{read_paragraph(e)};
    if (e.name == "w:tbl") return Block{read_table(e)};
    // A block w:sdt with content becomes a Container whose w:sdtContent element children are read
    // as blocks; one without content falls through to Other.
    if (e.name == "w:sdt" && has_child(e, "w:sdtContent")) {
        Container box;
        box.sdt.name = e.name;
        box.sdt.attrs = take(e.attrs);
        for (auto& child : e.children) {
            auto* c = child.element();
            if (c && c->name == "w:sdtContent") {
                for (auto& inner : c->children)
                    if (auto* b = inner.element()) box.blocks.push_back(read_block(*b));
            } else if (c) {
                box.sdt.children.push_back(take(child));
            }
        }
        return Block{std::move(box)};
    }
    return Block{Other{take(e)}};
}

}  // namespace

// The const entry points copy out of the tree; the rvalue overload passes a non-const Element, so
// the readers move the kept pieces out of e.
Run parse_run(const Element& e) { return read_run(e); }
Inline parse_inline(const Element& e) { return read_inline(e); }
Paragraph parse_paragraph(const Element& e) { return read_paragraph(e); }
Table parse_table(const Element& e) { return read_table(e); }
Block parse_block(const Element& e) { return read_block(e); }
Block parse_block(Element&& e) { return read_block(e); }

// Reads each element child of e as a block; text nodes between them are skipped.
std::vector<Block> parse_blocks(const Element& e) {
    std::vector<Block> out;
    for (const Node& child : e.children)
        if (const Element* c = child.element()) out.push_back(read_block(*c));
    return out;
}

}  // namespace engine::model
