// Stories, sections and object visits over an open document.
#include "engine/document/document.h"

#include <algorithm>

namespace engine::document {

namespace {

using model::Container;
using model::Inline;
using model::Object;
using model::Paragraph;
using model::RunItem;
using model::Table;

// An empty string is not a number, so an empty id sorts with the text ids.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// At least one character is kept, so "007" becomes "7" and "000" becomes "0".
std::string_view strip_zeros(std::string_view s) {
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    return s;
}

template <class Blocks_, class Visit>
void walk_objects(Blocks_& blocks, Visit& visit);

// Visits the element of every Object item in each run and descends into wrappers; other inline
// kinds are passed over. Templated so one walk serves the const and mutable overloads.
template <class Inlines, class Visit>
void walk_inline_objects(Inlines& inlines, Visit& visit) {
    for (auto& i : inlines) {
        if (auto* r = std::get_if<model::Run>(&i.value)) {
            for (auto& item : r->items)
                if (auto* o = std::get_if<Object>(&item)) visit(o->element);
        } else if (auto* w = std::get_if<model::Wrapper>(&i.value)) {
            walk_inline_objects(w->inlines, visit);
        }
    }
}

template <class Blocks_, class Visit>
void walk_objects(Blocks_& blocks, Visit& visit) {
    // Table cells are walked row by row, each cell's blocks in full, and containers recurse, so
    // objects come out in document order at any nesting depth.
    for (auto& b : blocks) {
        if (auto* p = b.paragraph()) {
            walk_inline_objects(p->inlines, visit);
        } else if (auto* t = b.table()) {
            for (auto& row : t->rows)
                for (auto& cell : row.cells) walk_objects(cell.blocks, visit);
        } else if (auto* c = b.container()) {
            walk_objects(c->blocks, visit);
        }
    }
}

// Splits "fn:12" into its story map and id.
template <class Self>
auto find_story(Self& doc, std::string_view key) -> decltype(&doc.body) {
    // The return type follows the constness of Self, so story and story_mut share this; the
    // string_view lookup works because IdLess is transparent. "fn:12" finds "12" in footnotes; an
    // unknown prefix or missing id gives null.
    if (key.empty()) return &doc.body;
    auto pick = [&](std::string_view prefix, auto& map) -> decltype(&doc.body) {
        if (!key.starts_with(prefix)) return nullptr;
        auto it = map.find(key.substr(prefix.size()));
        return it == map.end() ? nullptr : &it->second;
    };
    if (key.starts_with("hdr:")) return pick("hdr:", doc.headers);
    if (key.starts_with("fn:")) return pick("fn:", doc.footnotes);
    if (key.starts_with("en:")) return pick("en:", doc.endnotes);
    if (key.starts_with("tbx:")) return pick("tbx:", doc.text_boxes);
    return nullptr;
}

template <class Blocks_, class Visit>
void walk_text_boxes(Blocks_& blocks, Visit& visitor) {
    // Counts are kept per call, so "#n" numbering runs only over the blocks passed in; the first
    // drawing with id 7 keeps "7", the second becomes "7#2".
    std::map<std::string, std::size_t, std::less<>> seen;  // drawings so far per docPr id
    auto each = [&](auto& e) {
        if (e.name != "mc:AlternateContent") return;
        for (const vaxo_core::xml::Node& n : e.children) {
            const Element* choice = n.element();
            if (!choice || choice->name != "mc:Choice") continue;
            const Element* drawing = choice->child("w:drawing");
            if (!drawing) continue;
            const Element* doc_pr = drawing->find("wp:docPr");
            const std::string* id = doc_pr ? doc_pr->attr("id") : nullptr;
            const Element* content = drawing->find("w:txbxContent");
            // A drawing choice without an id or a text box body ends the object unvisited and
            // uncounted, so it does not shift later occurrence numbers.
            if (!id || !content) return;
            const std::size_t occurrence = ++seen[*id];
            const std::string story_id = occurrence == 1 ? *id : *id + "#" + std::to_string(occurrence);
            visitor(e, story_id, *content);
            return;  // only the first choice with a drawing counts
        }
    };
    walk_objects(blocks, each);
}

}  // namespace

bool IdLess::operator()(std::string_view a, std::string_view b) const {
    bool na = all_digits(a), nb = all_digits(b);
    // Two numbers compare by length after dropping leading zeros, then by text: "2" < "10", and
    // "02" ties with "2", so a map treats them as one key.
    if (na && nb) {
        a = strip_zeros(a);
        b = strip_zeros(b);
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    }
    if (na != nb) return na;  // numbers first
    return a < b;
}

const Blocks* Document::story(std::string_view key) const { return find_story(*this, key); }

Blocks* Document::story_mut(std::string_view key) {
    // The key is recorded before the lookup, so even a key with no story is marked; the body key
    // "" is never recorded.
    if (!key.empty()) touched.insert(std::string(key));
    return find_story(*this, key);
}

std::vector<std::pair<std::size_t, Section>> Document::sections() const {
    std::vector<std::pair<std::size_t, Section>> out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const Paragraph* p = body[i].paragraph();
        if (!p || !p->ppr) continue;
        if (const Element* sp = p->ppr->child("w:sectPr")) out.emplace_back(i, Section::parse(sp));
    }
    // The final section always closes the list at the last body index (0 for an empty body), so
    // the result is never empty; if the last paragraph carries its own w:sectPr, two entries share
    // that index.
    std::size_t last = body.empty() ? 0 : body.size() - 1;
    out.emplace_back(last, Section::parse(final_sect_pr ? &*final_sect_pr : nullptr));
    return out;
}

Element Document::body_element() const {
    Element e("w:body");
    // Only the attributes of root's w:body are copied; the reserve leaves room for the final
    // w:sectPr, which goes after every block.
    if (const Element* kept = root.child("w:body")) e.attrs = kept->attrs;
    e.children.reserve(body.size() + 1);
    for (const Block& b : body) e.children.emplace_back(model::block_to_element(b));
    if (final_sect_pr) e.children.emplace_back(*final_sect_pr);
    return e;
}

void visit_objects(const Blocks& blocks, const std::function<void(const Element&)>& visitor) {
    walk_objects(blocks, visitor);
}

void visit_objects(Blocks& blocks, const std::function<void(Element&)>& visitor) {
    walk_objects(blocks, visitor);
}

void visit_text_boxes(Blocks& blocks,
                      const std::function<void(Element& object, const std::string& story_id,
                                               const Element& content)>& visitor) {
    walk_text_boxes(blocks, visitor);
}

void visit_text_boxes(const Blocks& blocks,
                      const std::function<void(const Element& object, const std::string& story_id,
                                               const Element& content)>& visitor) {
    walk_text_boxes(blocks, visitor);
}

std::string_view main_content_type(DocxKind kind) {
    switch (kind) {
        case DocxKind::MacroDocument: return "application/vnd.ms-word.document.macroEnabled.main+xml";
        case DocxKind::Template:
            return "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
        // Document leaves the switch and gets the default type below, as would any value outside
        // the enum.
        case DocxKind::Document: break;
    }
    return "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
}

}  // namespace engine::document
