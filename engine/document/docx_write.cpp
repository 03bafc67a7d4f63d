// Writing a Document back into its package. Only the main part and the
// stories that editing touched are serialized; every other part keeps the
// bytes it was read with.
#include <set>
#include <utility>

#include "engine/document/document.h"
#include "vaxo_core/base/ascii.h"

namespace engine::document {

namespace {

using vaxo_core::xml::Node;

void set_blocks(Element& e, const Blocks& blocks) {
    e.children.clear();
    e.children.reserve(blocks.size());
    for (const Block& b : blocks) e.children.emplace_back(model::block_to_element(b));
}

// Fills every w:txbxContent under `e` with the blocks. Filled content is not
// searched again, so a text box nested in the old content cannot be
// written into a tree that was just replaced.
void fill_text_boxes(Element& e, const Blocks& blocks) {
    for (Node& n : e.children) {
        Element* c = n.element();
        if (!c) continue;
        if (c->name == "w:txbxContent") set_blocks(*c, blocks);
        else fill_text_boxes(*c, blocks);
    }
}

void write_text_boxes(Document& doc) {
    std::set<std::string, std::less<>> ids;
    for (const std::string& key : doc.touched)
        if (key.starts_with("tbx:") && doc.text_boxes.contains(std::string_view(key).substr(4)))
            ids.insert(key.substr(4));
    if (ids.empty()) return;
    // Each drawing gets its own story, found by the key it was read with.
    visit_text_boxes(doc.body, [&](Element& object, const std::string& id, const Element&) {
        if (!ids.contains(id)) return;
        fill_text_boxes(object, doc.text_boxes.find(id)->second);
    });
}

const Relationship* rel_with_id(const Document& doc, std::string_view id) {
    for (const Relationship& r : doc.rels)
        if (r.id == id && !r.external) return &r;
    return nullptr;
}

const Relationship* rel_with_type(const Document& doc, std::string_view type) {
    for (const Relationship& r : doc.rels)
        if (r.type == type && !r.external && doc.package.has(r.target)) return &r;
    return nullptr;
}

void write_headers(Document& doc) {
    for (const std::string& key : doc.touched) {
        if (!key.starts_with("hdr:")) continue;
        std::string_view id = std::string_view(key).substr(4);
        auto story = doc.headers.find(id);
        const Relationship* r = rel_with_id(doc, id);
        if (story == doc.headers.end() || !r) continue;
        auto part = doc.package.xml(r->target);
        if (!part) continue;
        set_blocks(part->root, story->second);
        doc.package.set_xml(r->target, *part);
    }
}

// Separators and continuation notices; a note typed "normal" is an
// ordinary note and is written like the others.
bool is_separator_note(const Element& note) {
    const std::string* type = note.attr("w:type");
    return type && (*type == "separator" || *type == "continuationSeparator" || *type == "continuationNotice");
}

void write_notes(Document& doc, std::string_view prefix, std::string_view type,
                 std::string_view note_name, const StoryMap& notes) {
    bool any = false;
    for (const std::string& key : doc.touched) any = any || key.starts_with(prefix);
    if (!any) return;
    const Relationship* r = rel_with_type(doc, type);
    if (!r) return;
    auto part = doc.package.xml(r->target);
    if (!part) return;

    std::set<std::string, std::less<>> written;
    std::vector<Node> kept;
    kept.reserve(part->root.children.size());
    for (Node& n : part->root.children) {
        Element* e = n.element();
        if (!e || e->name != note_name) {
            kept.push_back(std::move(n));
            continue;
        }
        const std::string* id = e->attr("w:id");
        if (id) written.insert(*id);
        if (is_separator_note(*e)) {  // written by the program, never edited
            kept.push_back(std::move(n));
            continue;
        }
        if (!id) {
            kept.push_back(std::move(n));
            continue;
        }
        auto it = notes.find(*id);
        if (it == notes.end()) continue;  // deleted by editing
        set_blocks(*e, it->second);
        kept.push_back(std::move(n));
    }
    for (const auto& [id, blocks] : notes) {
        if (written.contains(id)) continue;
        Element e{std::string(note_name)};
        e.attrs.emplace_back("w:id", id);
        set_blocks(e, blocks);
        kept.emplace_back(std::move(e));
    }
    part->root.children = std::move(kept);
    doc.package.set_xml(r->target, *part);
}

// ----- the family member a package saves as -----------------------------------

constexpr std::string_view kContentTypes = "[Content_Types].xml";

bool same_part_name(std::string_view a, std::string_view b) {
    while (!a.empty() && a.front() == '/') a.remove_prefix(1);
    while (!b.empty() && b.front() == '/') b.remove_prefix(1);
    return vaxo_core::equal_ignoring_ascii_case(a, b);
}

// Gives the main part an Override with that content type; the content
// types part is rewritten only when that changes it.
void set_main_content_type(Package& package, const std::string& main_part, std::string_view type) {
    auto types = package.xml(kContentTypes);
    if (!types) return;
    for (Node& n : types->root.children) {
        Element* e = n.element();
        if (!e || e->local() != "Override") continue;
        const std::string* name = e->attr("PartName");
        if (!name || !same_part_name(*name, main_part)) continue;
        const std::string* current = e->attr("ContentType");
        if (current && *current == type) return;
        e->set_attr("ContentType", type);
        package.set_xml(kContentTypes, *types);
        return;
    }
    package.ensure_override("/" + main_part, type);
}

bool type_is(const Relationship& r, std::string_view last_segment) {
    std::string_view type = r.type;
    return type.size() > last_segment.size() && type.ends_with(last_segment) &&
           type[type.size() - last_segment.size() - 1] == '/';
}

// Removes the Override entries of the named parts.
void remove_overrides(Package& package, const std::vector<std::string>& parts) {
    auto types = package.xml(kContentTypes);
    if (!types) return;
    const std::size_t before = types->root.children.size();
    std::erase_if(types->root.children, [&](const Node& n) {
        const Element* e = n.element();
        const std::string* name = e && e->local() == "Override" ? e->attr("PartName") : nullptr;
        if (!name) return false;
        for (const std::string& part : parts)
            if (same_part_name(*name, part)) return true;
        return false;
    });
    if (types->root.children.size() != before) package.set_xml(kContentTypes, *types);
}

// A document without macros must not carry a macro project: the project
// part, the parts it relates to (vbaData.xml), their relationship parts,
// the main part's relationship to it and their content type entries go.
void drop_macro_project(Document& doc) {
    std::set<std::string> rel_ids;
    std::vector<std::string> removed;
    for (const Relationship& r : doc.rels) {
        if (r.external || !type_is(r, "vbaProject")) continue;
        rel_ids.insert(r.id);
        if (!doc.package.has(r.target)) continue;
        for (const Relationship& inner : doc.package.relationships(r.target)) {
            if (inner.external || !doc.package.has(inner.target)) continue;
            removed.push_back(inner.target);
            doc.package.remove(Package::rels_name(inner.target));
        }
        removed.push_back(r.target);
        doc.package.remove(Package::rels_name(r.target));
    }
    if (rel_ids.empty()) return;
    for (const std::string& part : removed) doc.package.remove(part);
    doc.package.remove_relationships(doc.main_part, rel_ids);
    remove_overrides(doc.package, removed);
    doc.rels = doc.package.relationships(doc.main_part);
}

}  // namespace

Result<Bytes> Document::save_as(DocxKind kind) {
    if (kind != DocxKind::MacroDocument) drop_macro_project(*this);
    set_main_content_type(package, main_part, main_content_type(kind));
    return save();
}

Result<Bytes> Document::save() {
    // Editing may have added relationships (a new header): read them again.
    rels = package.relationships(main_part);
    write_text_boxes(*this);

    Element out = root;
    Element body_out = body_element();
    if (Element* b = out.child("w:body")) *b = std::move(body_out);
    else out.children.emplace_back(std::move(body_out));
    package.set_xml(main_part, XmlDoc{main_prolog, std::move(out)});

    write_headers(*this);
    write_notes(*this, "fn:", reltype::kFootnotes, "w:footnote", footnotes);
    write_notes(*this, "en:", reltype::kEndnotes, "w:endnote", endnotes);
    return package.write();
}

}  // namespace engine::document
