// Reading WordprocessingML elements into the model. Reading never fails:
// an element of an unexpected shape is kept whole (as Other or as an Object
// run item) and written back as it was read.
#include <array>
#include <utility>

#include "engine/model/model.h"

namespace engine::model {

namespace {

using vaxo_core::xml::Node;

bool is_wrapper_name(std::string_view name) {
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

bool is_marker_name(std::string_view name) {
    return name == "w:annotationRef" || name == "w:separator" ||
           name == "w:continuationSeparator" || name == "w:lastRenderedPageBreak" ||
           name == "w:commentReference";
}

bool has_child(const Element& e, std::string_view name) { return e.child(name) != nullptr; }

RunItem parse_run_item(const Element& e) {
    const std::string& n = e.name;
    if (n == "w:t") return Text{e.text()};
    if (n == "w:delText") return DelText{e.text()};
    if (n == "w:tab") {
        // A bare <w:tab/> needs nothing kept; anything more is kept whole.
        if (e.attrs.empty() && e.children.empty()) return Tab{};
        return Tab{e};
    }
    if (n == "w:ptab") return Tab{e};
    if (n == "w:br" || n == "w:cr") {
        Break b{e, Break::Kind::Line};
        if (n == "w:br") {
            if (const std::string* type = e.attr("w:type")) {
                if (*type == "page") b.kind = Break::Kind::Page;
                else if (*type == "column") b.kind = Break::Kind::Column;
            }
        }
        return b;
    }
    if (n == "w:noBreakHyphen") return NoBreakHyphen{};
    if (n == "w:softHyphen") return SoftHyphen{};
    if (n == "w:instrText" || n == "w:delInstrText") return InstrText{e};
    if (n == "w:fldChar") return FldChar{e};
    if (is_marker_name(n)) return Marker{e};
    return Object{e};
}

std::vector<Inline> parse_inline_children(const Element& e, bool skip_properties) {
    std::vector<Inline> out;
    for (const Node& child : e.children) {
        const Element* c = child.element();
        if (!c) continue;
        if (skip_properties && is_wrapper_property(c->name)) continue;
        out.push_back(parse_inline(*c));
    }
    return out;
}

Cell parse_cell(const Element& e) {
    Cell cell;
    cell.attrs = e.attrs;
    for (const Node& child : e.children) {
        const Element* c = child.element();
        if (!c) continue;
        if (c->name == "w:tcPr") cell.tcpr = *c;
        else cell.blocks.push_back(parse_block(*c));
    }
    return cell;
}

Row parse_row(const Element& e) {
    Row row;
    row.attrs = e.attrs;
    for (const Node& child : e.children) {
        const Element* c = child.element();
        if (!c) continue;
        if (c->name == "w:trPr") row.trpr = *c;
        else if (c->name == "w:tblPrEx") row.tblprex = *c;
        else if (c->name == "w:tc") row.cells.push_back(parse_cell(*c));
        else row.extras.push_back(Positioned{row.cells.size(), *c});
    }
    return row;
}

}  // namespace

Run parse_run(const Element& e) {
    Run run;
    run.attrs = e.attrs;
    bool last_was_t = false;
    for (const Node& child : e.children) {
        const Element* c = child.element();
        if (!c) continue;
        if (c->name == "w:rPr") {
            run.rpr = *c;
            continue;
        }
        // Consecutive w:t elements become one Text item.
        if (c->name == "w:t" && last_was_t) {
            std::get<Text>(run.items.back()).text += c->text();
            continue;
        }
        run.items.push_back(parse_run_item(*c));
        last_was_t = c->name == "w:t";
    }
    return run;
}

Inline parse_inline(const Element& e) {
    if (e.name == "w:r") return Inline{parse_run(e)};
    if (!is_wrapper_name(e.name)) return Inline{Other{e}};

    if (e.name == "w:sdt") {
        // Without content there is nothing to edit: keep it whole.
        if (!has_child(e, "w:sdtContent")) return Inline{Other{e}};
        Wrapper w;
        w.content = "w:sdtContent";
        w.element.name = e.name;
        w.element.attrs = e.attrs;
        for (const Node& child : e.children) {
            const Element* c = child.element();
            if (c && c->name == "w:sdtContent") {
                auto inlines = parse_inline_children(*c, false);
                for (auto& i : inlines) w.inlines.push_back(std::move(i));
            } else if (c) {
                w.element.children.push_back(child);
            }
        }
        return Inline{std::move(w)};
    }

    Wrapper w;
    w.element.name = e.name;
    w.element.attrs = e.attrs;
    for (const Node& child : e.children) {
        const Element* c = child.element();
        if (!c) continue;
        if (is_wrapper_property(c->name)) w.element.children.push_back(child);
        else w.inlines.push_back(parse_inline(*c));
    }
    return Inline{std::move(w)};
}

Paragraph parse_paragraph(const Element& e) {
    Paragraph p;
    p.attrs = e.attrs;
    for (const Node& child : e.children) {
        const Element* c = child.element();
        if (!c) continue;
        if (c->name == "w:pPr") p.ppr = *c;
        else p.inlines.push_back(parse_inline(*c));
    }
    return p;
}

Table parse_table(const Element& e) {
    Table t;
    for (const Node& child : e.children) {
        const Element* c = child.element();
        if (!c) continue;
        if (c->name == "w:tblPr") t.tblpr = *c;
        else if (c->name == "w:tblGrid") t.grid = *c;
        else if (c->name == "w:tr") t.rows.push_back(parse_row(*c));
        else t.extras.push_back(Positioned{t.rows.size(), *c});
    }
    return t;
}

Block parse_block(const Element& e) {
    if (e.name == "w:p") return Block{parse_paragraph(e)};
    if (e.name == "w:tbl") return Block{parse_table(e)};
    if (e.name == "w:sdt" && has_child(e, "w:sdtContent")) {
        Container box;
        box.sdt.name = e.name;
        box.sdt.attrs = e.attrs;
        for (const Node& child : e.children) {
            const Element* c = child.element();
            if (c && c->name == "w:sdtContent") {
                auto blocks = parse_blocks(*c);
                for (auto& b : blocks) box.blocks.push_back(std::move(b));
            } else if (c) {
                box.sdt.children.push_back(child);
            }
        }
        return Block{std::move(box)};
    }
    return Block{Other{e}};
}

std::vector<Block> parse_blocks(const Element& e) {
    std::vector<Block> out;
    for (const Node& child : e.children)
        if (const Element* c = child.element()) out.push_back(parse_block(*c));
    return out;
}

}  // namespace engine::model
