// Writing the model back to WordprocessingML: the exact inverse of the
// readers for everything they kept. Property children come first, then the
// content in order; extra children go back at their recorded positions.
#include <type_traits>
#include <utility>

#include "engine/model/model.h"

namespace engine::model {

namespace {

using vaxo_core::xml::Node;

Element empty(std::string_view name) { return Element(std::string(name)); }

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

Element item_to_element(const RunItem& item) {
    return std::visit(
        Overload{
            [](const Text& t) { return text_el("w:t", t.text); },
            [](const DelText& t) { return text_el("w:delText", t.text); },
            [](const Tab& t) { return t.kept ? *t.kept : empty("w:tab"); },
            [](const Break& b) { return b.element; },
            [](const NoBreakHyphen&) { return empty("w:noBreakHyphen"); },
            [](const SoftHyphen&) { return empty("w:softHyphen"); },
            [](const InstrText& i) { return i.element; },
            [](const FldChar& f) { return f.element; },
            [](const Object& o) { return o.element; },
            [](const Marker& m) { return m.element; },
        },
        item);
}

// Appends `items` to `out`, putting each extra back before the item whose
// index equals its recorded position (extras past the end go last).
template <class T, class ToElement>
void interleave(Element& out, const std::vector<T>& items, const std::vector<Positioned>& extras,
                ToElement to_element) {
    std::size_t next_extra = 0;
    for (std::size_t i = 0; i <= items.size(); ++i) {
        while (next_extra < extras.size() && extras[next_extra].before <= i)
            out.children.emplace_back(extras[next_extra++].element);
        if (i < items.size()) out.children.emplace_back(to_element(items[i]));
    }
    // Positions recorded out of order are still written, never lost.
    while (next_extra < extras.size()) out.children.emplace_back(extras[next_extra++].element);
}

Element cell_to_element(const Cell& cell) {
    Element e("w:tc");
    e.attrs = cell.attrs;
    if (cell.tcpr) e.children.emplace_back(*cell.tcpr);
    for (const Block& b : cell.blocks) e.children.emplace_back(block_to_element(b));
    // A cell must end with a paragraph.
    if (cell.blocks.empty() || !cell.blocks.back().paragraph()) e.children.emplace_back(empty("w:p"));
    return e;
}

Element row_to_element(const Row& row) {
    Element e("w:tr");
    e.attrs = row.attrs;
    // The file format puts the exceptions before the row properties.
    if (row.tblprex) e.children.emplace_back(*row.tblprex);
    if (row.trpr) e.children.emplace_back(*row.trpr);
    interleave(e, row.cells, row.extras, cell_to_element);
    return e;
}

void append_inlines(Element& out, const std::vector<Inline>& inlines) {
    for (const Inline& i : inlines) out.children.emplace_back(inline_to_element(i));
}

}  // namespace

Element text_el(std::string_view name, std::string_view text) {
    // Readers drop white space at either end unless told to keep it; a tab
    // or line break there is as much content as a space.
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    Element e{std::string(name)};
    if (!text.empty() && (is_space(text.front()) || is_space(text.back())))
        e.attrs.emplace_back("xml:space", "preserve");
    if (!text.empty()) e.children.emplace_back(vaxo_core::xml::Text{std::string(text)});
    return e;
}

Element run_to_element(const Run& run) {
    Element e("w:r");
    e.attrs = run.attrs;
    if (run.rpr) e.children.emplace_back(*run.rpr);
    for (const RunItem& item : run.items) e.children.emplace_back(item_to_element(item));
    return e;
}

Element inline_to_element(const Inline& inline_) {
    return std::visit(Overload{
                          [](const Run& r) { return run_to_element(r); },
                          [](const Wrapper& w) {
                              Element e = w.element;
                              if (w.content) {
                                  Element content(*w.content);
                                  append_inlines(content, w.inlines);
                                  e.children.emplace_back(std::move(content));
                              } else {
                                  append_inlines(e, w.inlines);
                              }
                              return e;
                          },
                          [](const Other& o) { return o.element; },
                      },
                      inline_.value);
}

Element paragraph_to_element(const Paragraph& p) {
    Element e("w:p");
    e.attrs = p.attrs;
    if (p.ppr) e.children.emplace_back(*p.ppr);
    append_inlines(e, p.inlines);
    return e;
}

Element table_to_element(const Table& t) {
    Element e("w:tbl");
    if (t.tblpr) e.children.emplace_back(*t.tblpr);
    if (t.grid) e.children.emplace_back(*t.grid);
    interleave(e, t.rows, t.extras, row_to_element);
    return e;
}

Element block_to_element(const Block& block) {
    return std::visit(Overload{
                          [](const Paragraph& p) { return paragraph_to_element(p); },
                          [](const Table& t) { return table_to_element(t); },
                          [](const Container& c) {
                              Element e = c.sdt;
                              Element content("w:sdtContent");
                              for (const Block& b : c.blocks)
                                  content.children.emplace_back(block_to_element(b));
                              e.children.emplace_back(std::move(content));
                              return e;
                          },
                          [](const Other& o) { return o.element; },
                      },
                      block.value);
}

}  // namespace engine::model
