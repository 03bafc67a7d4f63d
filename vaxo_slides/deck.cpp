/*
 * Holds a presentation as its package plus parsed trees for the presentation part, the slide
 * masters, layouts, slides and notes, and turns slide calls into changes that can be undone. Every
 * changing call opens an Edit, which records the slide list, the presentation tree and the earlier
 * bytes of each part it touches into a Step. commit pushes that Step onto the undo list; an Edit
 * dropped without commit puts everything back. Slide and notes trees are never changed in place,
 * only replaced by changed copies, so stored_ can tell by pointer which trees still match their
 * stored bytes. build_bytes writes a copy of the package with changed trees serialized, deleted
 * slides dropped, and content types, the slide list and sections brought into line.
 */
#include "vaxo_slides/deck.h"

#include <algorithm>
#include <charconv>
#include <set>

#include <nlohmann/json.hpp>

#include "vaxo_core/base/json_number.h"
#include "vaxo_slides/notes_text.h"
#include "vaxo_slides/parts.h"

namespace vaxo_slides {

namespace xml = vaxo_core::xml;
using vaxo_core::fail;
using vaxo_core::package::Package;
using vaxo_core::package::Relationship;
using namespace parts;

namespace {

// Messages handed back through fail when a file or a call is refused.
constexpr const char* kNotPresentation = "This file is not a presentation.";
constexpr const char* kNeedOneSlide = "A presentation needs at least one slide.";
constexpr const char* kNoSuchSlide = "No such slide.";
constexpr const char* kNoSuchLayout = "No such layout.";
constexpr const char* kMissingSlide = "This presentation lists a slide that is missing from the file.";
constexpr const char* kSlideTwice = "This presentation lists the same slide twice.";
constexpr const char* kBadSlide = "A slide in this file cannot be read.";
constexpr const char* kBadMaster = "A slide master or layout in this file cannot be read.";
constexpr const char* kTooManySlides = "This presentation has more slides than Pendra Slides can open.";

// Every undo step keeps one record per slide, so the slide count bounds the
// memory a long history can take.
constexpr std::size_t kMaxSlides = 5000;

// Namespace URIs declared on slides built by add_slide and used for the r prefix in notes master
// entries.
constexpr std::string_view kNsA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kNsP = "http://schemas.openxmlformats.org/presentationml/2006/main";

// Slide sizes outside what presentation files allow fall back to 16:9.
constexpr std::int64_t kMinSlideEmu = 914400;
// 914400 EMU is one inch, so sizes must lie between 1 and 56 inches on each side.
constexpr std::int64_t kMaxSlideEmu = 51206400;

// True only when the whole text is a decimal integer: "256" parses, while "256 " and "" do not.
bool parse_int(const std::string* text, std::int64_t& out) {
    if (!text) return false;
    const char* begin = text->data();
    const char* end = begin + text->size();
    auto [ptr, ec] = std::from_chars(begin, end, out);
    return ec == std::errc() && ptr == end;
}

// The first relationship with this id, internal or external.
const Relationship* find_rel(const std::vector<Relationship>& rels, std::string_view id) {
    for (const Relationship& rel : rels)
        if (rel.id == id) return &rel;
    return nullptr;
}

// Matches the end of the type, so "/slide" does not match a slideLayout relationship; external
// relationships are passed over.
const Relationship* first_rel_of_kind(const std::vector<Relationship>& rels, std::string_view kind) {
    for (const Relationship& rel : rels)
        if (!rel.external && ends_with(rel.type, kind)) return &rel;
    return nullptr;
}

Tree parse_tree(const Package& package, std::string_view part) {
    // Null both when the part is missing and when it is not well-formed XML; callers use pkg.has
    // to tell the two apart.
    const Bytes* bytes = package.get(part);
    if (!bytes) return nullptr;
    auto doc = xml::parse(*bytes);
    if (!doc) return nullptr;
    return std::make_shared<const xml::XmlDoc>(std::move(doc).value());
}

// The spTree of a slide-like tree (slide, layout, master, notes), or null.
const xml::Element* shape_tree(const xml::XmlDoc& doc) {
    const xml::Element* csld = child_local(doc.root, "cSld");
    return csld ? child_local(*csld, "spTree") : nullptr;
}

// The p:ph of a shape, or null.
const xml::Element* placeholder_of(const xml::Element& shape) {
    const xml::Element* nv = child_local(shape, "nvSpPr");
    // Pictures keep their placeholder under nvPicPr.
    if (!nv) nv = child_local(shape, "nvPicPr");
    const xml::Element* nvpr = nv ? child_local(*nv, "nvPr") : nullptr;
    return nvpr ? child_local(*nvpr, "ph") : nullptr;
}

void append_escaped(std::string& out, std::string_view text) { xml::escape_into(text, out, true); }

// Visits every element of a tree, depth first, at most `max_depth` deep.
template <class Visit>
void walk(const xml::Element& root, std::size_t max_depth, Visit&& visit) {
    struct Frame {
        const xml::Element* e;
        std::size_t next;
    };
    // Uses an explicit stack instead of recursion. The root counts as depth 0; elements down to
    // max_depth below it are visited, and nothing deeper.
    std::vector<Frame> stack{{&root, 0}};
    visit(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.e->children.size() || stack.size() > max_depth) {
            stack.pop_back();
            continue;
        }
        const xml::Node& node = top.e->children[top.next++];
        if (const xml::Element* e = node.element()) {
            visit(*e);
            stack.push_back({e, 0});
        }
    }
}

// Removes hyperlink elements that use one of the given relationship ids;
// the text they decorated stays as plain text. Returns whether any went.
bool strip_links(xml::Element& root, const std::set<std::string>& ids) {
    return erase_descendants_if(root, [&](const xml::Element& e) {
        if (e.local() != "hlinkClick" && e.local() != "hlinkMouseOver") return false;
        const std::string* id = prefixed_attr(e, "id");
        return id && ids.count(*id) != 0;
    });
}

}  // namespace

// One change to the deck. Every package write goes through it so the bytes
// a part had before are kept for undo; an edit that is not committed puts
// everything back, so a refused call leaves no trace.
class Deck::Edit {
public:
    explicit Edit(Deck& deck) : deck_(deck) {
        // The slide list is copied as it stands. Edits replace trees rather than changing them, so
        // this copy still describes the deck before the call.
        step_.slides = deck.slides_;
        step_.presentation = deck.presentation_;
    }
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;
    ~Edit() {
        if (!committed_) rollback();
    }

    void remember(std::string_view part) {
        // Only the first state of each part within a step is kept. A part that did not exist is
        // recorded as nullopt, so rollback and undo remove it again.
        if (step_.parts.count(part)) return;
        const Bytes* bytes = deck_.package_.get(part);
        step_.parts.emplace(std::string(part), bytes ? std::optional<Bytes>(*bytes) : std::nullopt);
    }
    void set(std::string_view part, Bytes bytes) {
        remember(part);
        deck_.package_.set(part, std::move(bytes));
    }
    void set_xml(std::string_view part, const xml::XmlDoc& doc) { set(part, xml::serialize(doc)); }
    // Records the source's rels part first. Returns the new relationship id, and the target is
    // written relative to `from`.
    std::string add_relationship(std::string_view from, std::string_view kind, std::string_view to) {
        remember(Package::rels_name(from));
        return deck_.package_.add_relationship(from, rel_type(kind), relative_target(from, to));
    }
    void remove_relationships(std::string_view from, const std::set<std::string>& ids) {
        remember(Package::rels_name(from));
        deck_.package_.remove_relationships(from, ids);
    }
    void ensure_override(std::string_view part, std::string_view type) {
        // An empty content type adds no override and touches nothing.
        if (type.empty()) return;
        remember(kTypesPart);
        deck_.package_.ensure_override(part, type);
    }

    // Drops the oldest step once the history passes kMaxUndo, and clears redo because the new step
    // starts a new branch.
    void commit() {
        committed_ = true;
        deck_.undo_.push_back(std::move(step_));
        if (deck_.undo_.size() > kMaxUndo) deck_.undo_.erase(deck_.undo_.begin());
        deck_.redo_.clear();
        deck_.modified_ = true;
    }

private:
    // Runs from the destructor whenever commit was not reached, so a call that returns early after
    // opening an Edit restores the earlier part bytes, the slide list and the presentation tree.
    // Layout and master trees are then read again from the restored bytes.
    void rollback() {
        for (auto& [name, bytes] : step_.parts) {
            if (bytes)
                deck_.package_.set(name, std::move(*bytes));
            else
                deck_.package_.remove(name);
        }
        deck_.slides_ = std::move(step_.slides);
        deck_.presentation_ = std::move(step_.presentation);
        deck_.reload_designs(step_);
    }

    Deck& deck_;
    Step step_;
    bool committed_ = false;
};

// ---- opening ------------------------------------------------------------

Result<Deck> Deck::open(std::span<const std::uint8_t> bytes) {
    // A byte string that is not a package fails here with the package reader's own error.
    auto package = Package::read(bytes);
    if (!package) return package.error();
    Deck deck;
    deck.package_ = std::move(package).value();
    const Package& pkg = deck.package_;

    const std::vector<Relationship> package_rels = pkg.relationships("");
    // The presentation part is the first internal officeDocument relationship of the package; its
    // root must be a presentation element.
    const Relationship* main = first_rel_of_kind(package_rels, "/officeDocument");
    if (!main) return fail(kNotPresentation);
    deck.presentation_part_ = main->target;
    deck.presentation_ = parse_tree(pkg, main->target);
    if (!deck.presentation_ || deck.presentation_->root.local() != "presentation") return fail(kNotPresentation);
    const xml::Element& root = deck.presentation_->root;

    // The default is 960 by 540 points, at 12700 EMU per point.
    deck.width_ = 12192000;
    deck.height_ = 6858000;
    if (const xml::Element* size = child_local(root, "sldSz")) {
        std::int64_t cx = 0, cy = 0;
        // Both sides must parse and be in range; one bad side keeps the default for both.
        if (parse_int(size->attr("cx"), cx) && parse_int(size->attr("cy"), cy) && cx >= kMinSlideEmu &&
            cy >= kMinSlideEmu && cx <= kMaxSlideEmu && cy <= kMaxSlideEmu) {
            deck.width_ = cx;
            deck.height_ = cy;
        }
    }

    const std::vector<Relationship> pres_rels = pkg.relationships(deck.presentation_part_);
    // Masters follow the presentation's relationship order, and a second relationship to the same
    // master is ignored. A master that is present but cannot be read refuses the whole file.
    for (const Relationship& rel : pres_rels) {
        if (rel.external || !ends_with(rel.type, "/slideMaster") || deck.masters_.count(rel.target)) continue;
        Master master;
        master.part = rel.target;
        master.tree = parse_tree(pkg, rel.target);
        if (!master.tree) {
            if (!pkg.has(rel.target)) continue;  // a dangling relationship: nothing to show or keep
            return fail(kBadMaster);
        }
        const std::vector<Relationship> master_rels = pkg.relationships(rel.target);
        if (const Relationship* theme = first_rel_of_kind(master_rels, "/theme")) master.theme = theme->target;
        if (const xml::Element* list = child_local(master.tree->root, "sldLayoutIdLst")) {
            for (const xml::Node& node : list->children) {
                const xml::Element* entry = node.element();
                const std::string* id = entry ? prefixed_attr(*entry, "id") : nullptr;
                const Relationship* to = id ? find_rel(master_rels, *id) : nullptr;
                // Layouts come in the order of the master's sldLayoutIdLst. A layout listed by two
                // masters belongs to the first one, and entries that resolve to no internal layout
                // relationship are skipped.
                if (!to || to->external || !ends_with(to->type, "/slideLayout") || deck.layouts_.count(to->target))
                    continue;
                Layout layout;
                layout.part = to->target;
                layout.master = rel.target;
                layout.tree = parse_tree(pkg, to->target);
                if (!layout.tree) {
                    if (!pkg.has(to->target)) continue;  // a dangling entry: nothing to show or keep
                    return fail(kBadMaster);
                }
                const xml::Element* csld = child_local(layout.tree->root, "cSld");
                const std::string* name = csld ? csld->attr("name") : nullptr;
                // A layout with no cSld name, or an empty one, is called "Layout".
                layout.name = name && !name->empty() ? *name : "Layout";
                master.layouts.push_back(layout.part);
                deck.layout_order_.push_back(layout.part);
                deck.layouts_.emplace(layout.part, std::move(layout));
            }
        }
        deck.master_order_.push_back(master.part);
        deck.masters_.emplace(master.part, std::move(master));
    }

    std::set<std::string, std::less<>> seen;
    if (const xml::Element* list = child_local(root, "sldIdLst")) {
        for (const xml::Node& node : list->children) {
            const xml::Element* entry = node.element();
            if (!entry || entry->local() != "sldId") continue;
            // The limit is checked before each slide is added, so 5000 entries open and a 5001st
            // fails.
            if (deck.slides_.size() == kMaxSlides) return fail(kTooManySlides);
            Slide slide;
            std::int64_t id = 0;
            // An id outside 0..0xFFFFFFFF, or one that does not parse, leaves the Slide's default
            // id.
            if (parse_int(entry->attr("id"), id) && id >= 0 && id <= 0xFFFFFFFFll)
                slide.id = static_cast<std::uint32_t>(id);
            const std::string* rid = prefixed_attr(*entry, "id");
            const Relationship* rel = rid ? find_rel(pres_rels, *rid) : nullptr;
            if (!rel || rel->external || !pkg.has(rel->target)) return fail(kMissingSlide);
            // Two sldId entries resolving to the same part refuse the file.
            if (!seen.insert(rel->target).second) return fail(kSlideTwice);
            slide.rel_id = *rid;
            slide.part = rel->target;
            slide.tree = parse_tree(pkg, rel->target);
            if (!slide.tree) return fail(kBadSlide);
            const std::vector<Relationship> slide_rels = pkg.relationships(slide.part);
            if (const Relationship* layout = first_rel_of_kind(slide_rels, "/slideLayout"))
                slide.layout = layout->target;
            if (const Relationship* notes = first_rel_of_kind(slide_rels, "/notesSlide"); notes && pkg.has(notes->target)) {
                slide.notes_part = notes->target;
                // Notes that cannot be read are kept as they are and not offered for editing.
                slide.notes = parse_tree(pkg, notes->target);
                if (slide.notes) deck.stored_[slide.notes_part] = slide.notes;
            }
            // stored_ records the tree that matches the bytes now in the package; build_bytes
            // rewrites the part only when the slide holds a different tree.
            deck.stored_[slide.part] = slide.tree;
            deck.slides_.push_back(std::move(slide));
        }
    }
    if (deck.slides_.empty()) return fail(kNeedOneSlide);
    return deck;
}

// ---- saving -------------------------------------------------------------

Result<Bytes> Deck::save() {
    auto bytes = build_bytes();
    // Only a successful save clears modified_; snapshot builds the same bytes and leaves the flag
    // alone.
    if (bytes) modified_ = false;
    return bytes;
}

Result<Bytes> Deck::snapshot() const { return build_bytes(); }

Result<Bytes> Deck::build_bytes() const {
    if (!presentation_) return fail(kNotPresentation);
    // All writes go to a copy. Parts of deleted slides stay in package_, which lets undo bring
    // them back simply by restoring the slide list.
    Package out = package_;

    // Slides and notes whose tree changed since their bytes were stored.
    std::set<std::string, std::less<>> live;
    for (const Slide& slide : slides_) {
        live.insert(slide.part);
        auto stored = stored_.find(slide.part);
        if (stored == stored_.end() || stored->second != slide.tree) out.set_xml(slide.part, *slide.tree);
        if (!slide.notes_part.empty()) {
            live.insert(slide.notes_part);
            auto notes = stored_.find(slide.notes_part);
            // Notes whose tree could not be read have no tree and are never written, so their
            // bytes pass through unchanged.
            if (slide.notes && (notes == stored_.end() || notes->second != slide.notes))
                out.set_xml(slide.notes_part, *slide.notes);
        }
    }

    // Slides the presentation still points to but the deck no longer holds.
    std::set<std::string> removed_ids;
    std::set<std::string, std::less<>> removed_parts;
    // Any internal slide relationship of the presentation whose target no live slide holds is
    // removed, even when its part is already gone. Its notes go with it unless a live slide uses
    // them, and so do both rels parts.
    for (const Relationship& rel : out.relationships(presentation_part_)) {
        if (rel.external || !ends_with(rel.type, "/slide") || live.count(rel.target)) continue;
        removed_ids.insert(rel.id);
        if (!out.has(rel.target)) continue;
        for (const Relationship& inner : out.relationships(rel.target)) {
            if (inner.external || !ends_with(inner.type, "/notesSlide") || live.count(inner.target)) continue;
            removed_parts.insert(inner.target);
            removed_parts.insert(Package::rels_name(inner.target));
        }
        removed_parts.insert(rel.target);
        removed_parts.insert(Package::rels_name(rel.target));
    }
    for (const std::string& part : removed_parts) out.remove(part);
    if (!removed_ids.empty()) out.remove_relationships(presentation_part_, removed_ids);

    // Content types: an override for every slide and notes part, none for removed ones.
    if (auto types = out.xml(kTypesPart)) {
        bool changed = false;
        std::set<std::string> covered;
        auto& kids = types->root.children;
        for (std::size_t i = 0; i < kids.size();) {
            const xml::Element* e = kids[i].element();
            const std::string* name = e && e->local() == "Override" ? e->attr("PartName") : nullptr;
            if (name) {
                // PartName values carry a leading slash; they are compared with part names
                // ignoring ASCII case, and kept overrides are remembered in lower case.
                std::string_view n = *name;
                while (!n.empty() && n.front() == '/') n.remove_prefix(1);
                bool gone = false;
                for (const std::string& part : removed_parts) gone = gone || equal_ignoring_ascii_case(part, n);
                if (gone) {
                    kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(i));
                    changed = true;
                    continue;
                }
                std::string lowered(n);
                for (char& c : lowered)
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                covered.insert(lowered);
            }
            ++i;
        }
        // Adds an Override with the types root's own prefix for a part not yet covered; types not
        // named in an override are left as they are.
        auto need = [&](const std::string& part, std::string_view type) {
            std::string lowered = part;
            for (char& c : lowered)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (covered.count(lowered)) return;
            xml::Element entry(prefix_of(types->root.name) + "Override");
            entry.set_attr("PartName", "/" + part);
            entry.set_attr("ContentType", type);
            kids.emplace_back(std::move(entry));
            covered.insert(lowered);
            changed = true;
        };
        for (const Slide& slide : slides_) {
            need(slide.part, kSlideType);
            if (!slide.notes_part.empty()) need(slide.notes_part, kNotesType);
        }
        // The content types part is written only if an override was removed or added.
        if (changed) out.set_xml(kTypesPart, *types);
    }

    // The presentation: slide list in deck order, custom shows and sections.
    xml::XmlDoc pres = *presentation_;
    xml::Element& root = pres.root;
    const std::string p = prefix_of(root.name);
    const std::string r = declared_prefix(root, kNsR, "r:");
    xml::Element* list = child_local(root, "sldIdLst");
    if (!list) {
        // Written before sldSz, where the schema expects it.
        std::size_t at = root.children.size();
        for (std::size_t i = 0; i < root.children.size(); ++i)
            if (const xml::Element* e = root.children[i].element(); e && e->local() == "sldSz") at = i;
        root.children.insert(root.children.begin() + static_cast<std::ptrdiff_t>(at), xml::Element(p + "sldIdLst"));
        list = root.children[at].element();
    }
    // Existing entries are keyed by relationship id, so a kept slide keeps its entry's other
    // attributes and children. New entries take the qualified name of the last existing one.
    std::map<std::string, xml::Element> old_entries;
    std::string entry_name = p + "sldId";
    for (const xml::Node& node : list->children)
        if (const xml::Element* e = node.element(); e && e->local() == "sldId") {
            entry_name = e->name;
            if (const std::string* rid = prefixed_attr(*e, "id")) old_entries.emplace(*rid, *e);
        }
    list->children.clear();
    for (const Slide& slide : slides_) {
        auto old = old_entries.find(slide.rel_id);
        xml::Element entry = old != old_entries.end() ? old->second : xml::Element(entry_name);
        // The id always comes from the slide; the relationship id is written only on new entries.
        entry.set_attr("id", std::to_string(slide.id));
        if (old == old_entries.end()) entry.set_attr(r + "id", slide.rel_id);
        list->children.emplace_back(std::move(entry));
    }

    if (xml::Element* shows = child_local(root, "custShowLst"); shows && !removed_ids.empty()) {
        // Custom shows lose the entries that name a removed slide.
        erase_descendants_if(*shows, [&](const xml::Element& e) {
            const std::string* rid = prefixed_attr(e, "id");
            return rid && removed_ids.count(*rid) != 0;
        });
    }

    // Sections: each slide stays in its old section but never moves before
    // the section of the slide ahead of it; new slides follow the one before.
    xml::Element* sections = nullptr;
    {
        // The section list can sit inside extension elements, so the whole tree is searched, with
        // at most 16 elements waiting on the stack.
        std::vector<xml::Element*> stack{&root};
        while (!stack.empty() && !sections) {
            xml::Element* e = stack.back();
            stack.pop_back();
            for (xml::Node& node : e->children)
                if (xml::Element* c = node.element()) {
                    if (c->local() == "sectionLst") {
                        sections = c;
                        break;
                    }
                    if (stack.size() < 16) stack.push_back(c);
                }
        }
    }
    if (sections) {
        std::vector<xml::Element*> section_list;
        // Slide id text mapped to section index; when an id is listed twice, the first section
        // keeps it.
        std::map<std::string, std::size_t> section_of;
        for (xml::Node& node : sections->children) {
            xml::Element* section = node.element();
            if (!section || section->local() != "section") continue;
            const std::size_t index = section_list.size();
            section_list.push_back(section);
            if (const xml::Element* ids = child_local(*section, "sldIdLst"))
                for (const xml::Node& n : ids->children)
                    if (const xml::Element* e = n.element(); e && e->local() == "sldId")
                        if (const std::string* id = e->attr("id")) section_of.emplace(*id, index);
        }
        if (!section_list.empty()) {
            std::vector<std::vector<std::uint32_t>> members(section_list.size());
            std::size_t current = 0;
            for (const Slide& slide : slides_) {
                auto found = section_of.find(std::to_string(slide.id));
                // current never goes back. With sections A holding 256 and 257 and B holding 258,
                // the order 258, 256, 257 puts all three in B. A new slide, found in no section,
                // joins the current one.
                if (found != section_of.end()) current = std::max(current, found->second);
                members[current].push_back(slide.id);
            }
            for (std::size_t s = 0; s < section_list.size(); ++s) {
                xml::Element& section = *section_list[s];
                xml::Element* ids = child_local(section, "sldIdLst");
                if (!ids) {
                    section.children.emplace_back(xml::Element(prefix_of(section.name) + "sldIdLst"));
                    ids = section.children.back().element();
                }
                std::string name = prefix_of(ids->name) + "sldId";
                auto& kids = ids->children;
                kids.erase(std::remove_if(kids.begin(), kids.end(),
                                          [](const xml::Node& n) { return n.element() && n.element()->local() == "sldId"; }),
                           kids.end());
                // Each section's id list is rebuilt from the computed members; a section left with
                // none keeps an empty list.
                for (std::uint32_t id : members[s]) kids.emplace_back(xml::Element(name).with_attr("id", std::to_string(id)));
            }
        }
    }
    // The presentation part is written only when the rebuilt tree differs from the held one.
    if (!(pres == *presentation_)) out.set_xml(presentation_part_, pres);

    return out.write();
}

// ---- summary ------------------------------------------------------------

std::string Deck::info() const {
    std::set<std::string> fonts;
    auto collect = [&](const Tree& tree) {
        if (!tree) return;
        walk(tree->root, 64, [&](const xml::Element& e) {
            if (e.local() != "latin") return;
            const std::string* face = e.attr("typeface");
            // Theme font references start with '+' and are left out, as are empty names and names
            // over 100 characters. Masters are not scanned.
            if (face && !face->empty() && face->front() != '+' && face->size() <= 100) fonts.insert(*face);
        });
    };
    for (const Slide& slide : slides_) collect(slide.tree);
    for (const auto& [name, layout] : layouts_) collect(layout.tree);

    nlohmann::json out = nlohmann::json::object();
    out["fonts"] = nlohmann::json::array();
    for (const std::string& f : fonts) out["fonts"].push_back(f);
    // Sizes are reported in points: 12192000 EMU gives 960.
    out["h"] = vaxo_core::json_float(static_cast<float>(static_cast<double>(height_) / 12700.0));
    out["layouts"] = nlohmann::json::array();
    for (const std::string& part : layout_order_) out["layouts"].push_back(layouts_.at(part).name);
    out["modified"] = modified_;
    out["redo"] = !redo_.empty();
    out["revs"] = nlohmann::json::array();
    for (const Slide& slide : slides_) out["revs"].push_back(slide.revision);
    out["slides"] = slides_.size();
    out["undo"] = !undo_.empty();
    out["w"] = vaxo_core::json_float(static_cast<float>(static_cast<double>(width_) / 12700.0));
    // The replace handler substitutes bytes that are not valid UTF-8 instead of throwing.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- slide calls ----------------------------------------------------------

Slide* Deck::slide_at(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= slides_.size()) return nullptr;
    return &slides_[static_cast<std::size_t>(index)];
}

std::uint32_t Deck::next_slide_id() const {
    // Starts at 255, so the first id handed out is at least 256. With ids 256 and 300 in use, the
    // result is 301.
    std::uint32_t top = 255;
    for (const Slide& slide : slides_) top = std::max(top, slide.id);
    // Ids of slides deleted since opening stay taken, so sections do not mistake a new slide for them.
    if (const xml::Element* list = child_local(presentation_->root, "sldIdLst"))
        for (const xml::Node& node : list->children)
            if (const xml::Element* e = node.element()) {
                std::int64_t id = 0;
                if (parse_int(e->attr("id"), id) && id > top && id < 0xFFFFFFFFll) top = static_cast<std::uint32_t>(id);
            }
    // Saturates: once the top reaches 0xFFFFFFFE, every call returns 0xFFFFFFFF.
    return top < 0xFFFFFFFEu ? top + 1 : 0xFFFFFFFFu;
}

Result<int> Deck::add_slide(int position, int layout_index) {
    // The layout is chosen by its place in layout_order_. Both checks come before the Edit, so a
    // refusal records nothing.
    if (layout_index < 0 || static_cast<std::size_t>(layout_index) >= layout_order_.size()) return fail(kNoSuchLayout);
    if (slides_.size() >= kMaxSlides) return fail(kTooManySlides);
    const Layout& layout = layouts_.at(layout_order_[static_cast<std::size_t>(layout_index)]);

    std::string text = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       "\n<p:sld xmlns:a=\"";
    text += kNsA;
    text += "\" xmlns:r=\"";
    text += kNsR;
    text += "\" xmlns:p=\"";
    text += kNsP;
    text += "\"><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
            "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
            "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";
    // Shape id 1 is the group root, so placeholder shapes are numbered from 2.
    int next_id = 2;
    if (const xml::Element* tree = shape_tree(*layout.tree)) {
        for (const xml::Node& node : tree->children) {
            const xml::Element* shape = node.element();
            // Only sp shapes directly under the layout's spTree are copied. Date, slide number,
            // footer and header placeholders are left out.
            if (!shape || shape->local() != "sp") continue;
            const xml::Element* ph = placeholder_of(*shape);
            if (!ph) continue;
            const std::string* type = ph->attr("type");
            if (type && (*type == "dt" || *type == "sldNum" || *type == "ftr" || *type == "hdr")) continue;
            const xml::Element* nv = child_local(*shape, "nvSpPr");
            const xml::Element* cnv = nv ? child_local(*nv, "cNvPr") : nullptr;
            const std::string* name = cnv ? cnv->attr("name") : nullptr;
            text += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(next_id++) + "\" name=\"";
            append_escaped(text, name && !name->empty() ? std::string_view(*name) : "Placeholder");
            text += "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph";
            // Only these four ph attributes carry over, escaped, so the slide's placeholders pair
            // with the layout's.
            for (const char* attr : {"type", "orient", "sz", "idx"}) {
                if (const std::string* value = ph->attr(attr)) {
                    text += ' ';
                    text += attr;
                    text += "=\"";
                    append_escaped(text, *value);
                    text += '"';
                }
            }
            text += "/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p>"
                    "<a:endParaRPr lang=\"en-US\"/></a:p></p:txBody></p:sp>";
        }
    }
    text += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
    // The built text is parsed for the tree and stored as the part's bytes, and stored_ points at
    // that tree, so build_bytes does not serialize it again.
    auto doc = xml::parse(std::string_view(text));
    if (!doc) return fail("Could not build the slide.");

    Edit edit(*this);
    Slide slide;
    slide.part = unused_name(package_, "ppt/slides", "slide", ".xml");
    slide.tree = std::make_shared<const xml::XmlDoc>(std::move(doc).value());
    slide.layout = layout.part;
    slide.id = next_slide_id();
    slide.revision = ++revision_;
    edit.set(slide.part, Bytes(text.begin(), text.end()));
    stored_[slide.part] = slide.tree;
    edit.add_relationship(slide.part, "slideLayout", layout.part);
    slide.rel_id = edit.add_relationship(presentation_part_, "slide", slide.part);
    edit.ensure_override(slide.part, kSlideType);
    // A negative position inserts first and one past the end appends; the index actually used is
    // returned.
    const std::size_t at = std::min<std::size_t>(position < 0 ? 0 : static_cast<std::size_t>(position), slides_.size());
    slides_.insert(slides_.begin() + static_cast<std::ptrdiff_t>(at), std::move(slide));
    edit.commit();
    return static_cast<int>(at);
}

Result<int> Deck::duplicate_slide(int index) {
    if (!slide_at(index)) return fail(kNoSuchSlide);
    if (slides_.size() >= kMaxSlides) return fail(kTooManySlides);
    Edit edit(*this);
    // Taken by value because the insert further down moves the elements of slides_.
    const Slide source = slides_[static_cast<std::size_t>(index)];
    Slide copy;
    // Same folder as the source, so the copied relationship targets stay valid.
    const std::string folder = source.part.substr(0, source.part.rfind('/') == std::string::npos ? 0 : source.part.rfind('/'));
    copy.part = unused_name(package_, folder, "slide", ".xml");
    // Writing the serialized shared tree and storing its pointer means build_bytes does not
    // rewrite the copy until it gets a tree of its own.
    copy.tree = source.tree;  // shared until one of them changes
    copy.layout = source.layout;
    copy.id = next_slide_id();
    copy.revision = ++revision_;
    edit.set(copy.part, xml::serialize(*copy.tree));
    stored_[copy.part] = copy.tree;

    // The copy's relationships: the source's without its notes; charts get
    // parts of their own so editing one slide's chart leaves the other alone.
    if (auto rels = package_.xml(Package::rels_name(source.part))) {
        auto& kids = rels->root.children;
        for (std::size_t i = 0; i < kids.size();) {
            xml::Element* rel = kids[i].element();
            const std::string* type = rel ? rel->attr("Type") : nullptr;
            const std::string* target = rel ? rel->attr("Target") : nullptr;
            const std::string* mode = rel ? rel->attr("TargetMode") : nullptr;
            const bool internal = !mode || *mode != "External";
            // The notes relationship is dropped; the copy gets a notes page of its own further
            // down, built from the source's notes text.
            if (type && ends_with(*type, "/notesSlide")) {
                kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // Each internal chart target is resolved against the slide folder and copied under an
            // unused name. Every internal part the chart's rels point at, such as an embedded
            // workbook, is copied too, and the copy's rels are rewritten to the new names. A chart
            // part that is missing leaves the relationship pointing at the original target.
            if (type && target && internal && ends_with(*type, "/chart")) {
                const std::string chart = vaxo_core::package::resolve_target(folder, *target);
                if (const Bytes* chart_bytes = package_.get(chart)) {
                    std::string new_chart = unused_copy_name(package_, chart);
                    edit.set(new_chart, *chart_bytes);
                    edit.ensure_override(new_chart, override_type(package_, chart));
                    if (auto chart_rels = package_.xml(Package::rels_name(chart))) {
                        const std::string chart_dir = chart.substr(0, chart.rfind('/'));
                        for (xml::Node& n : chart_rels->root.children) {
                            xml::Element* inner = n.element();
                            const std::string* inner_target = inner ? inner->attr("Target") : nullptr;
                            const std::string* inner_mode = inner ? inner->attr("TargetMode") : nullptr;
                            if (!inner_target || (inner_mode && *inner_mode == "External")) continue;
                            const std::string part = vaxo_core::package::resolve_target(chart_dir, *inner_target);
                            const Bytes* part_bytes = package_.get(part);
                            if (!part_bytes) continue;
                            std::string new_part = unused_copy_name(package_, part);
                            edit.set(new_part, *part_bytes);
                            edit.ensure_override(new_part, override_type(package_, part));
                            inner->set_attr("Target", relative_target(new_chart, new_part));
                        }
                        edit.set_xml(Package::rels_name(new_chart), *chart_rels);
                    }
                    rel->set_attr("Target", relative_target(copy.part, new_chart));
                }
            }
            ++i;
        }
        // Relationships other than notes and charts keep their targets, so the copy shares its
        // layout and pictures with the source.
        edit.set_xml(Package::rels_name(copy.part), *rels);
    }
    copy.rel_id = edit.add_relationship(presentation_part_, "slide", copy.part);
    edit.ensure_override(copy.part, kSlideType);

    const std::string text = source.notes ? notes_text(*source.notes) : std::string();
    // Only the text of the source's notes is carried over; empty or unreadable notes give the copy
    // no notes page. If building one fails, the Edit rolls back the whole duplicate.
    if (!text.empty()) {
        Status made = create_notes(edit, copy, text);
        if (!made) return made.error();
    }
    slides_.insert(slides_.begin() + index + 1, std::move(copy));
    edit.commit();
    // The copy sits right after the source.
    return index + 1;
}

void Deck::unlink_slide(Edit& edit, const std::string& part) {
    // The relationship ids by which `from` points at the deleted slide.
    auto links_from = [&](const std::string& from) {
        std::set<std::string> ids;
        for (const Relationship& rel : package_.relationships(from))
            if (!rel.external && ends_with(rel.type, "/slide") && rel.target == part) ids.insert(rel.id);
        return ids;
    };
    // The caller has already taken the deleted slide out of slides_, so only links from the other
    // slides are removed. A relationship is removed even when no hyperlink uses it, but the tree
    // and revision change only when strip_links removed something.
    for (Slide& slide : slides_) {
        if (std::set<std::string> ids = links_from(slide.part); !ids.empty()) {
            edit.remove_relationships(slide.part, ids);
            auto tree = std::make_shared<xml::XmlDoc>(*slide.tree);
            if (strip_links(tree->root, ids)) {
                slide.tree = std::move(tree);
                slide.revision = ++revision_;
            }
        }
        // Another slide's notes page may link to it too.
        if (slide.notes_part.empty() || !slide.notes) continue;
        if (std::set<std::string> ids = links_from(slide.notes_part); !ids.empty()) {
            edit.remove_relationships(slide.notes_part, ids);
            auto tree = std::make_shared<xml::XmlDoc>(*slide.notes);
            if (strip_links(tree->root, ids)) {
                slide.notes = std::move(tree);
                slide.revision = ++revision_;
            }
        }
    }
    // Layouts and masters are kept as package parts: their bytes are
    // rewritten (and kept for undo) and their trees read again.
    auto unlink_design = [&](const std::string& design, Tree& tree) {
        std::set<std::string> ids = links_from(design);
        if (ids.empty() || !tree) return;
        edit.remove_relationships(design, ids);
        auto copy = std::make_shared<xml::XmlDoc>(*tree);
        if (strip_links(copy->root, ids)) {
            edit.set_xml(design, *copy);
            tree = std::move(copy);
        }
    };
    for (auto& [name, layout] : layouts_) unlink_design(name, layout.tree);
    for (auto& [name, master] : masters_) unlink_design(name, master.tree);
}

// Reads again every layout or master whose part is in the step. A part that no longer parses keeps
// its current tree.
void Deck::reload_designs(const Step& step) {
    for (const auto& [name, bytes] : step.parts) {
        Tree* tree = nullptr;
        if (auto it = layouts_.find(name); it != layouts_.end()) tree = &it->second.tree;
        if (auto it = masters_.find(name); it != masters_.end()) tree = &it->second.tree;
        if (!tree) continue;
        if (Tree again = parse_tree(package_, name)) *tree = std::move(again);
    }
}

Status Deck::delete_slide(int index) {
    if (!slide_at(index)) return fail(kNoSuchSlide);
    // The last slide cannot be deleted. The slide's part stays in package_ and is dropped from the
    // file only by build_bytes.
    if (slides_.size() == 1) return fail(kNeedOneSlide);
    Edit edit(*this);
    const std::string part = slides_[static_cast<std::size_t>(index)].part;
    slides_.erase(slides_.begin() + index);
    unlink_slide(edit, part);
    edit.commit();
    return vaxo_core::ok();
}

Status Deck::move_slide(int from, int to) {
    // `to` is the index after the slide is taken out: moving 0 to 2 in A, B, C gives B, C, A.
    // Moving a slide onto itself records no step.
    if (!slide_at(from) || !slide_at(to)) return fail(kNoSuchSlide);
    if (from == to) return vaxo_core::ok();
    Edit edit(*this);
    Slide moving = std::move(slides_[static_cast<std::size_t>(from)]);
    slides_.erase(slides_.begin() + from);
    slides_.insert(slides_.begin() + to, std::move(moving));
    edit.commit();
    return vaxo_core::ok();
}

// ---- notes ----------------------------------------------------------------

Result<std::string> Deck::notes(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= slides_.size()) return fail(kNoSuchSlide);
    const Slide& slide = slides_[static_cast<std::size_t>(index)];
    // Slides without notes, or with notes that cannot be read, give an empty string.
    return slide.notes ? notes_text(*slide.notes) : std::string();
}

Status Deck::set_notes(int index, std::string_view text) {
    if (!slide_at(index)) return fail(kNoSuchSlide);
    Edit edit(*this);
    Slide& slide = slides_[static_cast<std::size_t>(index)];
    if (!slide.notes_part.empty()) {
        // Existing notes are changed on a copy of their tree; unreadable notes and notes without a
        // text box are refused.
        if (!slide.notes) return fail("This slide's notes page cannot be read.");
        auto tree = std::make_shared<xml::XmlDoc>(*slide.notes);
        if (!replace_notes_text(*tree, text)) return fail("This slide's notes page has no text box.");
        slide.notes = std::move(tree);
    } else {
        Status made = create_notes(edit, slide, text);
        if (!made) return made;
    }
    // A refusal above leaves the Edit uncommitted, so anything create_notes wrote is rolled back.
    slide.revision = ++revision_;
    edit.commit();
    return vaxo_core::ok();
}

Status Deck::create_notes(Edit& edit, Slide& slide, std::string_view text) {
    std::string master;
    const std::vector<Relationship> pres_rels = package_.relationships(presentation_part_);
    // An existing notes master is reused only when its part is present.
    if (const Relationship* rel = first_rel_of_kind(pres_rels, "/notesMaster"))
        if (package_.has(rel->target)) master = rel->target;
    // Without one, the first slide master's theme is copied into a new theme part and a built-in
    // notes master is added over it. With no theme at all, the call is refused.
    if (master.empty()) {
        const Bytes* theme = nullptr;
        if (!master_order_.empty()) {
            const std::string& theme_part = masters_.at(master_order_.front()).theme;
            if (!theme_part.empty()) theme = package_.get(theme_part);
        }
        if (!theme) return fail("This presentation has no theme to base notes on.");
        const std::string theme_name = unused_name(package_, "ppt/theme", "theme", ".xml");
        edit.set(theme_name, *theme);
        edit.ensure_override(theme_name, kThemeType);
        master = unused_name(package_, "ppt/notesMasters", "notesMaster", ".xml");
        const std::string master_xml = builtin_notes_master();
        edit.set(master, Bytes(master_xml.begin(), master_xml.end()));
        edit.ensure_override(master, kNotesMasterType);
        edit.add_relationship(master, "theme", theme_name);
        const std::string rid = edit.add_relationship(presentation_part_, "notesMaster", master);

        // The presentation lists its notes master right after the slide masters.
        auto pres = std::make_shared<xml::XmlDoc>(*presentation_);
        xml::Element& root = pres->root;
        const std::string p = prefix_of(root.name);
        const std::string r = declared_prefix(root, kNsR, "r:");
        // xmlns:r is declared only when no prefix was bound and the root does not declare it
        // already.
        if (r == "r:" && !root.attr("xmlns:r")) root.set_attr("xmlns:r", kNsR);
        xml::Element entry = xml::Element(p + "notesMasterId").with_attr(r + "id", rid);
        // An existing notesMasterIdLst is emptied and given the single new entry. Otherwise the
        // list goes after the last sldMasterIdLst, or first when there is none.
        if (xml::Element* list = child_local(root, "notesMasterIdLst")) {
            list->children.clear();
            list->children.emplace_back(std::move(entry));
        } else {
            std::size_t at = 0;
            for (std::size_t i = 0; i < root.children.size(); ++i)
                if (const xml::Element* e = root.children[i].element(); e && e->local() == "sldMasterIdLst") at = i + 1;
            root.children.insert(root.children.begin() + static_cast<std::ptrdiff_t>(at),
                                 xml::Element(p + "notesMasterIdLst").with_child(std::move(entry)));
        }
        edit.set_xml(presentation_part_, *pres);
        // The old presentation tree is already held in the Edit's step, so undo restores it.
        presentation_ = std::move(pres);
    }

    const std::string notes_xml = builtin_notes_slide(text);
    auto doc = xml::parse(std::string_view(notes_xml));
    if (!doc) return fail("Could not build the notes page.");
    slide.notes_part = unused_name(package_, "ppt/notesSlides", "notesSlide", ".xml");
    slide.notes = std::make_shared<const xml::XmlDoc>(std::move(doc).value());
    edit.set(slide.notes_part, Bytes(notes_xml.begin(), notes_xml.end()));
    // Stored as its own bytes, so build_bytes will not rewrite it until the notes change.
    stored_[slide.notes_part] = slide.notes;
    edit.add_relationship(slide.notes_part, "notesMaster", master);
    // Relationships go both ways: the notes page to its master and slide, and the slide to its
    // notes page.
    edit.add_relationship(slide.notes_part, "slide", slide.part);
    edit.add_relationship(slide.part, "notesSlide", slide.notes_part);
    edit.ensure_override(slide.notes_part, kNotesType);
    return vaxo_core::ok();
}

// ---- undo -----------------------------------------------------------------

void Deck::restore(Step& step, std::vector<Step>& opposite) {
    // Builds the opposite step from the current state before applying this one, so undo feeds redo
    // and redo feeds undo with the same parts.
    Step back;
    back.slides = std::move(slides_);
    back.presentation = presentation_;
    for (auto& [name, bytes] : step.parts) {
        const Bytes* current = package_.get(name);
        back.parts.emplace(name, current ? std::optional<Bytes>(*current) : std::nullopt);
        if (bytes)
            package_.set(name, std::move(*bytes));
        else
            package_.remove(name);
    }
    slides_ = std::move(step.slides);
    presentation_ = std::move(step.presentation);
    reload_designs(step);
    opposite.push_back(std::move(back));
    // Set even when the restored state matches the last save.
    modified_ = true;
}

bool Deck::undo() {
    if (undo_.empty()) return false;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    restore(step, redo_);
    return true;
}

bool Deck::redo() {
    if (redo_.empty()) return false;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    restore(step, undo_);
    return true;
}

// ---- other calls ------------------------------------------------------------

std::optional<Bytes> Deck::media(std::string_view name) const {
    // Only picture extensions, matched ignoring case, are handed out; any other part name gives
    // nothing, as does a missing part.
    std::string lowered(name);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    bool picture = false;
    for (std::string_view ext : {".png", ".jpg", ".jpeg", ".gif", ".bmp"}) picture = picture || ends_with(lowered, ext);
    if (!picture) return std::nullopt;
    const Bytes* bytes = package_.get(name);
    if (!bytes) return std::nullopt;
    return *bytes;
}

Result<int> Deck::change_slide(int index, const SlideChange& change) {
    // The slide must pass check first. The change runs on a copy of the tree, so a failing change
    // leaves the slide untouched and the uncommitted Edit records nothing.
    Status ready = check(index);
    if (!ready) return ready.error();
    Edit edit(*this);
    Slide& slide = slides_[static_cast<std::size_t>(index)];
    auto tree = std::make_shared<xml::XmlDoc>(*slide.tree);
    Result<int> answer = change(*tree);
    if (!answer) return answer;
    slide.tree = std::move(tree);
    slide.revision = ++revision_;
    edit.commit();
    return answer;
}

Status Deck::check(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= slides_.size()) return fail(kNoSuchSlide);
    const xml::Element& root = slides_[static_cast<std::size_t>(index)].tree->root;
    // The root must carry literal xmlns:a, xmlns:p and xmlns:r declarations, and p:cSld and
    // p:spTree are looked up by those exact names; a slide written with other prefixes is refused.
    if (!root.attr("xmlns:a") || !root.attr("xmlns:p") || !root.attr("xmlns:r"))
        return fail("This slide is written in a way Pendra Slides can show but not change yet.");
    const xml::Element* csld = root.child("p:cSld");
    if (!csld || !csld->child("p:spTree")) return fail("This slide has no content to change.");
    return vaxo_core::ok();
}

}  // namespace vaxo_slides
