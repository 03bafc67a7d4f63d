// Reading a WordprocessingML package into a Document. Only the main part
// and the parts its relationships lead to are parsed; a missing or broken
// secondary part reads as absent and is written back untouched.
#include <charconv>
#include <utility>

#include "engine/document/document.h"
#include "engine/newdoc/newdoc.h"

namespace engine::document {

namespace {

using model::Paragraph;
using vaxo_core::xml::Node;

// A relationship is taken only when it points inside the package and its target part exists, so
// external links and dangling targets are passed over and the searches below move on to the next
// candidate instead of failing.
bool usable(const Package& pkg, const Relationship& r) { return !r.external && pkg.has(r.target); }

// The first usable relationship whose type ends with "/" + name, so the
// strict namespace matches too.
const Relationship* rel_by_suffix(const Package& pkg, const std::vector<Relationship>& rels,
                                  std::string_view name) {
    // Relationships are scanned in order and the first hit is returned, so of two usable matches
    // the earlier one wins.
    for (const Relationship& r : rels) {
        std::string_view type = r.type;
        // The length check keeps the index of the character before the suffix in range. The slash
        // check rejects a type that only ends in the same letters, so "settings" does not match a
        // type ending in "xsettings".
        if (type.size() > name.size() && type.ends_with(name) &&
            type[type.size() - name.size() - 1] == '/' && usable(pkg, r))
            return &r;
    }
    return nullptr;
}

// The comparison is exact, unlike rel_by_suffix: a type from another namespace that shares the
// last segment is not found.
const Relationship* rel_by_type(const Package& pkg, const std::vector<Relationship>& rels,
                                std::string_view type) {
    for (const Relationship& r : rels)
        if (r.type == type && usable(pkg, r)) return &r;
    return nullptr;
}

// An attribute matched by its local name, whatever the prefix.
const std::string* attr_local(const Element& e, std::string_view local) {
    // Returns the first attribute, in element order, whose name after the prefix matches, so two
    // prefixes with the same local name resolve to whichever comes first.
    for (const auto& [name, value] : e.attrs)
        if (vaxo_core::xml::local_name(name) == local) return &value;
    return nullptr;
}

// Parses a whole string as a base-10 int and accepts one leading plus sign, which from_chars alone
// would reject. Empty input, trailing characters and values outside int all give nullopt, while
// "+12" gives 12.
std::optional<int> decimal(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The parse must reach the last character, otherwise the "1" of "1x" would be accepted.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Each value changes only when the settings part is found and parses; otherwise the values the
// Document already holds stay.
void read_settings(Document& doc) {
    const Relationship* r = rel_by_suffix(doc.package, doc.rels, "settings");
    if (!r) return;
    auto settings = doc.package.xml(r->target);
    if (!settings) return;
    const Element& root = settings->root;
    // Tab stops at or below half a point are ignored. 720 twips gives 36 points and is taken,
    // while 10 twips gives exactly 0.5 and is not. The same holds for 0 and for a value that does
    // not convert.
    if (auto tab = twips_to_points(root.child_val("w:defaultTabStop")); tab && *tab > 0.5f)
        doc.default_tab_stop = *tab;
    // This is assigned whether or not the element exists, so a settings part that lacks it still
    // overwrites any earlier value.
    doc.even_and_odd_headers = on_off(root.child("w:evenAndOddHeaders"));
    // The note property elements are copied whole and not interpreted here.
    if (const Element* e = root.child("w:footnotePr")) doc.footnote_pr = *e;
    if (const Element* e = root.child("w:endnotePr")) doc.endnote_pr = *e;
    if (const Element* compat = root.child("w:compat")) {
        for (const Node& n : compat->children) {
            const Element* c = n.element();
            // Other compat settings are skipped; only one named compatibilityMode is consulted.
            if (!c || c->name != "w:compatSetting") continue;
            const std::string* name = c->attr("w:name");
            if (!name || *name != "compatibilityMode") continue;
            if (const std::string* v = c->attr("w:val"))
                if (auto mode = decimal(*v)) doc.compatibility_mode = *mode;
            // The search stops at the first such entry even when its value is missing or
            // unreadable, which leaves compatibility_mode unchanged.
            break;
        }
    }
}

// Every paragraph inside the blocks, depth first.
void collect_paragraphs(const Blocks& blocks, std::vector<const Paragraph*>& out) {
    // Cells are visited row by row and nested blocks before later siblings, so the output keeps
    // document order. Blocks that are none of the three kinds add nothing.
    for (const Block& b : blocks) {
        if (const Paragraph* p = b.paragraph()) {
            out.push_back(p);
        } else if (const model::Table* t = b.table()) {
            for (const auto& row : t->rows)
                for (const auto& cell : row.cells) collect_paragraphs(cell.blocks, out);
        } else if (const model::Container* c = b.container()) {
            collect_paragraphs(c->blocks, out);
        }
    }
}

// The optional extended part is read first into a map from paragraph id to parent and done flag.
// The comments part is then walked, and those values are attached to each comment by the id of its
// last paragraph. The std::less<> comparator lets find take the id without building a key.
void read_comments(Document& doc) {
    struct Extended {
        std::optional<std::string> parent;
        bool done = false;
    };
    std::map<std::string, Extended, std::less<>> extended;
    if (const Relationship* r = rel_by_type(doc.package, doc.rels, reltype::kCommentsExtended)) {
        if (auto ext = doc.package.xml(r->target)) {
            for (const Node& n : ext->root.children) {
                const Element* e = n.element();
                // Entries are matched by local name, so any prefix bound to the extended namespace
                // works.
                if (!e || e->local() != "commentEx") continue;
                const std::string* para = attr_local(*e, "paraId");
                if (!para) continue;
                Extended x;
                if (const std::string* parent = attr_local(*e, "paraIdParent")) x.parent = *parent;
                const std::string* done = attr_local(*e, "done");
                // Only the exact text "1" marks a thread done; any other value or a missing
                // attribute leaves it open.
                x.done = done && *done == "1";
                // A repeated paraId keeps the later entry.
                extended[*para] = std::move(x);
            }
        }
    }

    // Without a comments part nothing is read, even when the extended part held entries.
    const Relationship* r = rel_by_type(doc.package, doc.rels, reltype::kComments);
    if (!r) return;
    auto part = doc.package.xml(r->target);
    if (!part) return;
    for (const Node& n : part->root.children) {
        const Element* e = n.element();
        if (!e || e->name != "w:comment") continue;
        Comment c;
        // A missing attribute reads as an empty string, and the comment is still kept.
        auto text_of = [&](std::string_view name) {
            const std::string* v = e->attr(name);
            return v ? *v : std::string();
        };
        c.id = text_of("w:id");
        c.author = text_of("w:author");
        c.initials = text_of("w:initials");
        c.date = text_of("w:date");
        Blocks blocks = model::parse_blocks(*e);
        std::vector<const Paragraph*> paragraphs;
        collect_paragraphs(blocks, paragraphs);
        // Paragraph texts are joined with one newline between them and none at the end, so "first"
        // and "line" give "first\nline".
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            if (i) c.text += '\n';
            c.text += paragraphs[i]->plain_text();
        }
        // Only the exact attribute name w14:paraId on the last paragraph is read. That id is the
        // one the extended part uses for the whole comment.
        if (!paragraphs.empty()) {
            for (const auto& [name, value] : paragraphs.back()->attrs)
                if (name == "w14:paraId") c.para_id = value;
        }
        // An empty id is never used as a key, so comments without paragraph ids keep their default
        // parent and done values.
        if (auto it = extended.find(c.para_id); !c.para_id.empty() && it != extended.end()) {
            c.parent_id = it->second.parent;
            c.done = it->second.done;
        }
        doc.comments.push_back(std::move(c));
    }
}

// Footnotes and endnotes share this reader. note_name picks the element and the map is keyed by
// the note's w:id, so a note without that attribute is skipped.
void read_notes(Document& doc, std::string_view type, std::string_view note_name, StoryMap& out) {
    const Relationship* r = rel_by_type(doc.package, doc.rels, type);
    if (!r) return;
    auto part = doc.package.xml(r->target);
    if (!part) return;
    for (const Node& n : part->root.children) {
        const Element* e = n.element();
        if (!e || e->name != note_name) continue;
        const std::string* id = e->attr("w:id");
        if (!id) continue;
        out.emplace(*id, model::parse_blocks(*e));
    }
}

// This walks the already built body, so it must run after the body blocks exist. For an id seen
// more than once, only the first content is parsed and kept.
void read_text_boxes(Document& doc) {
    visit_text_boxes(doc.body, [&](Element&, const std::string& id, const Element& content) {
        if (!doc.text_boxes.contains(id)) doc.text_boxes.emplace(id, model::parse_blocks(content));
    });
}

// Counts the named descendants, leaving out fallback content so a shape
// that also has a modern drawing is not counted.
void count_kept(const Element& e, std::size_t& diagrams, std::size_t& objects, std::size_t& shapes) {
    // A whole mc:Fallback subtree is skipped, while every other element is both counted and
    // descended into. A v:shape inside a w:object therefore counts once as an object and once as a
    // shape.
    for (const Node& n : e.children) {
        const Element* c = n.element();
        if (!c || c->name == "mc:Fallback") continue;
        if (c->name == "dgm:relIds") ++diagrams;
        else if (c->name == "w:object") ++objects;
        else if (c->name == "v:shape") ++shapes;
        count_kept(*c, diagrams, objects, shapes);
    }
}

// Counted on the body's elements as read, before they become blocks: the
// blocks write back the same elements, and walking what is already there
// spares a copy of the whole body.
void note_compat(Document& doc, const std::vector<Node>& body) {
    std::size_t diagrams = 0, objects = 0, shapes = 0;
    for (const Node& n : body) {
        const Element* e = n.element();
        if (!e || e->name == "mc:Fallback") continue;
        if (e->name == "dgm:relIds") ++diagrams;
        else if (e->name == "w:object") ++objects;
        else if (e->name == "v:shape") ++shapes;
        count_kept(*e, diagrams, objects, shapes);
    }
    if (diagrams) doc.compat_notes.push_back(std::to_string(diagrams) + " SmartArt diagrams");
    if (objects) doc.compat_notes.push_back(std::to_string(objects) + " embedded objects");
    if (shapes) doc.compat_notes.push_back(std::to_string(shapes) + " legacy shapes");
}

}  // namespace

// Starting from empty StyleParts means a repeated call keeps nothing from earlier state. Each part
// name is recorded only when its XML parses, so a present but broken part leaves both the tree and
// the name empty.
void Document::reload_styles() {
    styles = StyleParts{};
    if (const Relationship* r = rel_by_suffix(package, rels, "theme")) {
        if ((styles.theme = package.xml(r->target))) styles.theme_part = r->target;
    }
    if (const Relationship* r = rel_by_suffix(package, rels, "styles")) {
        if ((styles.styles = package.xml(r->target))) {
            styles.styles_part = r->target;
            // The first w:lang found under w:docDefaults sets the default language, but only when
            // its value is non-empty.
            if (const Element* defaults = styles.styles->root.child("w:docDefaults"))
                if (const Element* lang = defaults->find("w:lang"))
                    if (const std::string* v = lang->attr("w:val"); v && !v->empty())
                        styles.default_language = *v;
        }
    }
    if (const Relationship* r = rel_by_suffix(package, rels, "numbering")) {
        if ((styles.numbering = package.xml(r->target))) styles.numbering_part = r->target;
    }
    // Both parsers get null for an absent part, so the style sheet and list definitions are
    // rebuilt on every call.
    styles.sheet = engine::styles::StyleSheet::parse(styles.styles ? &styles.styles->root : nullptr,
                                                     styles.theme ? &styles.theme->root : nullptr);
    styles.lists = engine::styles::Numbering::parse(styles.numbering ? &styles.numbering->root : nullptr);
}

// A package that cannot be read returns its error unchanged; everything else is judged by
// from_package.
Result<Document> Document::open(std::span<const std::uint8_t> bytes) {
    auto package = Package::read(bytes);
    if (!package) return package.error();
    return from_package(std::move(package).value());
}

// The steps run in a fixed order. Relationships must be loaded before styles, settings, headers,
// notes and comments look them up, and the body must become blocks before text boxes are read from
// it. Only a missing or unreadable main part or a missing body fails; any later part that is
// absent or broken is left out.
Result<Document> Document::from_package(Package package) {
    Document doc;
    doc.package = std::move(package);

    // 1. The main part.
    auto main = doc.package.main_document_part();
    // A part name with no part behind it fails the same way as having no name at all.
    if (!main || !doc.package.has(*main)) return vaxo_core::fail(kNoMainPart);
    auto parsed = doc.package.xml(*main);
    if (!parsed) return vaxo_core::fail(kMainUnreadable);
    doc.main_part = *main;
    doc.main_prolog = std::move(parsed->prolog);
    doc.root = std::move(parsed->root);

    // 2-6. Relationships, theme, styles, numbering, settings.
    doc.rels = doc.package.relationships(doc.main_part);
    doc.reload_styles();
    read_settings(doc);

    // 7. The body: its children move into the model; the root keeps the
    // empty w:body with its attributes.
    Element* body = doc.root.child("w:body");
    if (!body) return vaxo_core::fail(kNoBody);
    // A moved-from vector is only valid but unspecified, so the clear makes the kept w:body empty
    // for certain.
    std::vector<Node> children = std::move(body->children);
    body->children.clear();
    // Searching from the end takes out only the last top-level w:sectPr. Earlier top-level ones
    // stay in the list and become ordinary blocks.
    for (std::size_t i = children.size(); i-- > 0;) {
        Element* e = children[i].element();
        if (e && e->name == "w:sectPr") {
            doc.final_sect_pr = std::move(*e);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // This must come before the loop below, which moves each element out.
    note_compat(doc, children);  // what is kept but not shown, while the elements are at hand
    doc.body.reserve(children.size());
    // Nodes that are not elements, such as text between elements, are dropped here.
    for (Node& n : children)  // taken apart, not copied: the tree is ours
        if (Element* e = n.element()) doc.body.push_back(model::parse_block(std::move(*e)));
    children.clear();

    // 8. Headers and footers.
    for (const Relationship& r : doc.rels) {
        if (r.type != reltype::kHeader && r.type != reltype::kFooter) continue;
        if (!usable(doc.package, r)) continue;
        if (auto part = doc.package.xml(r.target))
            doc.headers.emplace(r.id, model::parse_blocks(part->root));
    }

    // 9-11. Notes, comments, text boxes.
    read_notes(doc, reltype::kFootnotes, "w:footnote", doc.footnotes);
    read_notes(doc, reltype::kEndnotes, "w:endnote", doc.endnotes);
    read_comments(doc);
    // Needs doc.body, filled in step 7.
    read_text_boxes(doc);
    return doc;
}

Document Document::blank() {
    // The blank package always reads; its tests make sure of that.
    auto doc = from_package(newdoc::blank());
    return std::move(doc).value();
}

}  // namespace engine::document
