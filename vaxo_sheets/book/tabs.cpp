// The sheet tabs: adding, duplicating, deleting, moving and hiding sheets.
// Every change of positions goes through one regrouping step that maps
// each old position to its new one (or to none): cell formulas follow the
// sheets they name, references to a deleted sheet become #REF!, and so do
// the names, rule formulas and link locations that held them.
#include <algorithm>
#include <map>

#include "vaxo_sheets/book/sheet_book.h"
#include "vaxo_sheets/formula/parser.h"
#include "vaxo_sheets/formula/rewrite.h"
#include "vaxo_sheets/xlsx/xlsx_read.h"

namespace vaxo_sheets::book {

namespace {

namespace xml = vaxo_core::xml;
using SheetMap = std::vector<std::optional<std::uint32_t>>;  // old index -> new index

// add_sheet and duplicate_sheet refuse once the own-sheet count is above this value.
constexpr std::uint32_t kMaxOwnSheets = 4095;

// Looks only at direct children and returns the first match, or null when there is none.
xml::Element* child_named(xml::Element& parent, std::string_view local) {
    for (auto& node : parent.children)
        if (auto* e = node.element(); e && e->local() == local) return e;
    return nullptr;
}

// The namespace prefix with its colon, e.g. "x:" for "x:sheets", or empty for an unprefixed name.
std::string prefix_of(const xml::Element& e) { return e.name.substr(0, e.name.size() - e.local().size()); }

// True when some old sheet has no new position, i.e. the plan deletes at least one sheet.
bool any_deleted(const SheetMap& map) {
    return std::any_of(map.begin(), map.end(), [](const auto& to) { return !to; });
}

// A formula text read against the old sheet list, its sheets mapped, and
// printed with the new names. Text that does not read stays as it is.
struct TextRemapper {
    // Texts are parsed against this book's sheet list, so the remapper must run before the book
    // takes its new shape.
    const model::Workbook& old_book;
    // Indexed by old sheet position; nullopt marks a sheet that is being deleted.
    const SheetMap& map;
    // Indexed by new position and filled by the caller before any text is remapped.
    std::vector<std::string> new_names;

    std::string operator()(const std::string& text) const {
        // A leading '=' is stripped for parsing and put back on printing; hyperlink locations
        // arrive without it.
        const bool eq = !text.empty() && text.front() == '=';
        auto parsed = formula::parse_formula(eq ? std::string_view(text).substr(1) : text, old_book.parse_context());
        if (!parsed) return text;
        const formula::ExprPtr moved = formula::remap_sheets(*parsed, [&](std::uint32_t i) {
            // Indexes past the end of the map pass through unchanged.
            return i < map.size() ? map[i] : std::optional<std::uint32_t>(i);
        });
        formula::TextOptions options;
        options.namer = [this](std::uint32_t i) {
            // A new index with no name listed prints as "SheetN", counting from 1.
            return i < new_names.size() ? new_names[i] : "Sheet" + std::to_string(i + 1);
        };
        return (eq ? "=" : "") + formula::to_text(*moved, options);
    }

    // Rewrites hyperlink location attributes and the text of formula1, formula2 and formula
    // elements anywhere in the tree, and does not descend into a formula element.
    void sheet_tree(xml::Element& e) const {
        const std::string_view local = e.local();
        if (local == "hyperlink") {
            if (const std::string* loc = e.attr("location")) {
                const std::string changed = (*this)(*loc);
                // The attribute is written only on a change, so untouched links keep their text
                // exactly as read.
                if (changed != *loc) e.set_attr("location", changed);
            }
        } else if (local == "formula1" || local == "formula2" || local == "formula") {
            const std::string text = e.text();
            const std::string changed = (*this)(text);
            if (changed != text) {
                // All children of the formula element are replaced by a single text node holding
                // the new text.
                e.children.clear();
                e.children.emplace_back(xml::Text{changed});
            }
            return;
        }
        for (auto& node : e.children)
            if (auto* child = node.element()) sheet_tree(*child);
    }
};

// The relationship id of the workbook that points at `part`.
std::optional<std::string> relationship_to(const model::Workbook& book, const std::string& part) {
    // External relationships are skipped; the first internal one aimed at the part wins.
    for (const auto& rel : book.package.relationships(book.workbook_part))
        if (!rel.external && rel.target == part) return rel.id;
    return std::nullopt;
}

// Drops the content-type override of a part.
void drop_override(vaxo_core::package::Package& package, const std::string& part) {
    // Without a content-types part there is nothing to drop.
    auto types = package.xml("[Content_Types].xml");
    if (!types) return;
    auto& kids = types->root.children;
    const auto before = kids.size();
    kids.erase(std::remove_if(kids.begin(), kids.end(),
                              [&](const xml::Node& n) {
                                  const xml::Element* e = n.element();
                                  const std::string* name = e ? e->attr("PartName") : nullptr;
                                  // PartName values carry a leading slash, while part names here
                                  // do not.
                                  return e && e->local() == "Override" && name && *name == "/" + part;
                              }),
               kids.end());
    // The part is written back only when an override was actually removed.
    if (kids.size() != before) package.set_xml("[Content_Types].xml", *types);
}

// The worksheet tree of a new, empty sheet.
xml::XmlDoc blank_sheet_tree() {
    // Built once from the blank workbook and copied on every call; tabSelected is removed so
    // regroup alone decides which sheet is selected.
    static const xml::XmlDoc tree = [] {
        model::Workbook blank = xlsx::blank_workbook();
        // If the blank workbook has no sheet, an empty document is used instead.
        xml::XmlDoc doc = blank.sheets.empty() ? xml::XmlDoc{} : blank.sheets.front().xml;
        if (xml::Element* view = doc.root.find("sheetView")) view->remove_attr("tabSelected");
        return doc;
    }();
    return tree;
}

// Links in the copy's tree that point into the original sheet's own
// relationships (drawings, notes, tables...) cannot come along.
void drop_related_items(xml::Element& root) {
    // These elements refer to the source sheet part's relationships by id.
    static const char* const kDropped[] = {"drawing", "legacyDrawing", "legacyDrawingHF", "tableParts",
                                           "picture", "oleObjects",    "controls"};
    auto& kids = root.children;
    kids.erase(std::remove_if(kids.begin(), kids.end(),
                              [](const xml::Node& n) {
                                  const xml::Element* e = n.element();
                                  if (!e) return false;
                                  for (const char* name : kDropped)
                                      if (e->local() == name) return true;
                                  return false;
                              }),
               kids.end());
    // An iterative depth-first walk strips every prefixed attribute whose local name is "id", such
    // as r:id, from every element of the copy.
    std::vector<xml::Element*> stack{&root};
    while (!stack.empty()) {
        xml::Element* e = stack.back();
        stack.pop_back();
        e->attrs.erase(std::remove_if(e->attrs.begin(), e->attrs.end(),
                                      [](const xml::Attribute& a) {
                                          return a.first.find(':') != std::string::npos &&
                                                 xml::local_name(a.first) == "id";
                                      }),
                       e->attrs.end());
        for (auto& node : e->children)
            if (auto* child = node.element()) stack.push_back(child);
    }
    // A hyperlink without its target relationship and without a location
    // goes altogether.
    if (xml::Element* links = child_named(root, "hyperlinks")) {
        // Once their r:id is stripped, only hyperlinks with an in-book location still go anywhere;
        // the rest are removed.
        auto& items = links->children;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const xml::Node& n) {
                                       const xml::Element* e = n.element();
                                       return e && e->local() == "hyperlink" && !e->attr("location");
                                   }),
                    items.end());
    }
}

}  // namespace

// ---- The one regrouping step ----

struct SheetBook::Regroup {
    // For each new position, the old index the sheet comes from; nullopt
    // for a new sheet, taken in order from `fresh`.
    std::vector<std::optional<std::uint32_t>> from;
    // Consumed front to back, one sheet for each nullopt in `from`.
    std::vector<model::Sheet> fresh;
    // The new position of the tab that becomes active.
    std::uint32_t active = 0;
};

// Builds the old-to-new map, records undo snapshots, rewrites names and sheet trees, drops deleted
// parts, installs the new sheet list and tab selection, then gives changed cell formulas new
// entries.
Status SheetBook::regroup(Regroup plan) {
    // `old` is a reference to book_, not a copy: everything read through it must happen before the
    // assignments that install the new shape.
    const model::Workbook& old = book_;
    const std::uint32_t old_count = static_cast<std::uint32_t>(old.sheets.size());
    // Every entry starts as nullopt, so any old index that `from` does not name counts as deleted.
    SheetMap map(old_count);
    for (std::uint32_t to = 0; to < plan.from.size(); ++to)
        if (plan.from[to]) map[*plan.from[to]] = to;
    const bool deleting = any_deleted(map);

    model::Step step;
    // The snapshots are taken before anything changes, so undo can restore the sheet list, names,
    // active tab and workbook XML.
    step.push_back(model::SheetListSnap{old.sheets, old.names, old.active_tab});
    step.push_back(model::WorkbookPartSnap{old.workbook_xml});

    // The new list of sheets and of the workbook's <sheet> entries.
    std::vector<xml::Node> old_entries;
    // Without a <sheets> element the entries are still built but nowhere stored.
    xml::Element* sheets_list = child_named(book_.workbook_xml.root, "sheets");
    if (sheets_list)
        for (auto& node : sheets_list->children)
            if (const auto* e = node.element(); e && e->local() == "sheet") old_entries.push_back(node);
    // New sheet ids continue past the highest one in use, starting at 1: existing ids 1 and 3 give
    // the next new sheet id 4, so ids are never reused.
    std::uint32_t next_id = 1;
    for (const auto& node : old_entries)
        if (const std::string* id = node.element()->attr("sheetId"))
            next_id = std::max<std::uint32_t>(next_id, static_cast<std::uint32_t>(std::strtoul(id->c_str(), nullptr, 10)) + 1);

    std::vector<model::Sheet> sheets;
    std::vector<xml::Node> entries;
    std::size_t fresh_at = 0;
    for (const auto& from : plan.from) {
        if (from) {
            sheets.push_back(old.sheets[*from]);
            // An old sheet that has no <sheet> entry keeps no entry in the new list.
            if (*from < old_entries.size()) entries.push_back(old_entries[*from]);
            continue;
        }
        model::Sheet sheet = std::move(plan.fresh[fresh_at++]);
        // The new entry takes the same namespace prefix as its <sheets> parent.
        xml::Element entry(sheets_list ? prefix_of(*sheets_list) + "sheet" : "sheet");
        entry.set_attr("name", sheet.name);
        entry.set_attr("sheetId", std::to_string(next_id++));
        entry.set_attr("r:id", "");  // the writer gives the new part its relationship
        entries.emplace_back(std::move(entry));
        sheets.push_back(std::move(sheet));
    }

    // Texts are read with the old sheet names and positions, then printed with the names in their
    // new order.
    TextRemapper remap{old, map, {}};
    for (const model::Sheet& s : sheets) remap.new_names.push_back(s.name);

    // Defined names: scopes follow their sheets, names of a deleted sheet go.
    std::vector<model::DefinedName> names;
    for (const model::DefinedName& n : old.names) {
        model::DefinedName moved = n;
        if (n.scope) {
            // A name scoped to a deleted sheet, or to an index outside the old list, is dropped.
            if (*n.scope >= map.size() || !map[*n.scope]) continue;
            moved.scope = map[*n.scope];
        }
        // Every kept name has its formula rewritten, since even a global name may point at sheets
        // that moved.
        moved.formula = remap(n.formula);
        names.push_back(std::move(moved));
    }
    // Only deletions change sheet names in these texts; a move or insertion keeps every sheet's
    // name, so they would print the same.
    if (deleting)
        for (model::Sheet& s : sheets)
            if (s.kind != model::SheetKind::External) remap.sheet_tree(s.xml.root);

    // The parts of deleted sheets leave the package (undo puts them back).
    for (std::uint32_t i = 0; i < old_count; ++i) {
        // Kept sheets, and sheets with no package part, have nothing to remove.
        if (map[i] || old.sheets[i].part.empty()) continue;
        const std::string& part = old.sheets[i].part;
        // Four parts are captured for each deleted sheet: the sheet part, its rels, the workbook
        // rels and the content types.
        for (const std::string& name : {part, vaxo_core::package::Package::rels_name(part),
                                        vaxo_core::package::Package::rels_name(old.workbook_part),
                                        std::string("[Content_Types].xml")}) {
            model::PackagePartSnap snap{name, std::nullopt};
            // A part missing from the package is recorded without bytes.
            if (const auto* bytes = old.package.get(name)) snap.bytes = *bytes;
            step.push_back(std::move(snap));
        }
    }
    std::vector<std::string> gone_parts;
    for (std::uint32_t i = 0; i < old_count; ++i)
        if (!map[i] && !old.sheets[i].part.empty()) gone_parts.push_back(old.sheets[i].part);
    for (const std::string& part : gone_parts) {
        // The workbook's relationship to the part goes first, then the part, its rels and its
        // content-type override.
        if (auto id = relationship_to(book_, part)) book_.package.remove_relationships(book_.workbook_part, {*id});
        book_.package.remove(part);
        book_.package.remove(vaxo_core::package::Package::rels_name(part));
        drop_override(book_.package, part);
    }

    // From here on the workbook has its new shape.
    book_.sheets = std::move(sheets);
    book_.names = std::move(names);
    book_.active_tab = plan.active;
    // The <sheets> element ends up holding only the rebuilt entries, in the new order.
    if (sheets_list) sheets_list->children = std::move(entries);
    if (xml::Element* views = child_named(book_.workbook_xml.root, "bookViews"))
        if (xml::Element* view = child_named(*views, "workbookView")) {
            view->set_attr("activeTab", std::to_string(plan.active));
            // firstSheet held an old tab position, so it is removed rather than remapped.
            view->remove_attr("firstSheet");
        }
    for (std::uint32_t i = 0; i < book_.sheets.size(); ++i) {
        model::Sheet& s = book_.sheets[i];
        // Only ordinary sheets get their sheetView tab selection adjusted.
        if (s.kind != model::SheetKind::Sheet) continue;
        if (xml::Element* view = s.xml.root.find("sheetView")) {
            const std::string* selected = view->attr("tabSelected");
            const bool is_on = selected && (*selected == "1" || *selected == "true");
            // The active sheet is marked, and every other sheet loses its mark, leaving one
            // selected tab.
            if (i == plan.active && !is_on) view->set_attr("tabSelected", "1");
            if (i != plan.active && selected) view->remove_attr("tabSelected");
        }
    }

    // Cell formulas name sheets by index: each one that changes gets a new
    // entry (the old ones stay for undo); shared trees stay shared.
    std::map<const formula::Expr*, formula::ExprPtr> moved_trees;
    // The same rule as the remapper's: indexes past the old list pass through unchanged.
    const auto index_map = [&](std::uint32_t i) {
        return i < map.size() ? map[i] : std::optional<std::uint32_t>(i);
    };
    // The namer is taken after the new sheet list is installed, so formulas print the new names.
    const formula::SheetNamer namer = book_.sheet_namer();
    for (model::Sheet& s : book_.sheets) {
        for (model::Row& row : s.rows) {
            for (auto& [col, cell] : row.cells) {
                const model::FormulaEntry* f = book_.formula_of(cell);
                if (!f || !f->expr) continue;
                // Each tree is remapped once; cells sharing that tree then share the remapped
                // result.
                auto [it, added] = moved_trees.try_emplace(f->expr.get());
                if (added) it->second = formula::remap_sheets(f->expr, index_map);
                // An unchanged result comes back as the same pointer, and that cell keeps its
                // entry.
                if (it->second == f->expr) continue;
                model::FormulaEntry entry = *f;
                entry.expr = it->second;
                formula::TextOptions options;
                options.namer = namer;
                entry.text = formula::to_text(*entry.expr, options);
                cell.formula = book_.add_formula(std::move(entry));
                // The cell's cached value is marked stale so it is computed again against the
                // moved sheets.
                cell.calc = model::CalcState::Stale;
            }
        }
    }

    read_clock();
    commit(std::move(step), false);
    return vaxo_core::ok();
}

// ---- The tab operations ----

namespace {

// Counts visible sheets of this workbook only; hidden sheets and external sheets are left out.
std::uint32_t visible_count(const model::Workbook& book) {
    std::uint32_t n = 0;
    for (const model::Sheet& s : book.sheets)
        if (s.kind != model::SheetKind::External && s.state == model::SheetState::Visible) ++n;
    return n;
}

// The first name of the form base + number that passes the rules.
std::string free_name(const model::Workbook& book, const std::string& base, std::uint32_t first) {
    // Tries base + first, base + first + 1 and so on until a name passes check_sheet_name.
    for (std::uint32_t n = first;; ++n) {
        std::string name = base + std::to_string(n);
        if (check_sheet_name(book, name, UINT32_MAX).ok()) return name;
    }
}

}  // namespace

Status SheetBook::set_sheet_hidden(std::uint32_t sheet, bool hidden) {
    // Positions at or past own_sheet_count() are not this workbook's own sheets.
    if (sheet >= book_.own_sheet_count()) return vaxo_core::fail("That sheet is gone.");
    model::Sheet& s = book_.sheets[sheet];
    const auto wanted = hidden ? model::SheetState::Hidden : model::SheetState::Visible;
    if (s.state == wanted) return vaxo_core::ok();
    // Hiding the last visible sheet is refused; showing a sheet is always allowed.
    if (hidden && s.state == model::SheetState::Visible && visible_count(book_) <= 1)
        return vaxo_core::fail("A workbook needs at least one sheet showing.");
    model::Step step;
    // The sheet properties are captured before the state changes, so undo can restore them.
    step.push_back(model::capture_sheet_props(book_));
    s.state = wanted;
    read_clock();
    commit(std::move(step), false);
    return vaxo_core::ok();
}

Result<std::uint32_t> SheetBook::add_sheet(std::uint32_t after) {
    const std::uint32_t own = book_.own_sheet_count();
    if (own > kMaxOwnSheets) return vaxo_core::fail("That's as many sheets as one workbook can hold here.");
    // The new sheet goes just after `after`, clamped to the end of the own sheets: with 3 own
    // sheets and after = 10, at = 2 + 1 = 3, and with none, at = 0.
    const std::uint32_t at = std::min(after, own == 0 ? 0 : own - 1) + (own == 0 ? 0 : 1);
    model::Sheet sheet;
    // With three own sheets the name search starts at "Sheet4".
    sheet.name = free_name(book_, "Sheet", own + 1);
    sheet.xml = blank_sheet_tree();
    Regroup plan;
    // A nullopt is inserted before old index `at`, so that sheet and every later one, external
    // sheets included, move up by one.
    for (std::uint32_t i = 0; i < book_.sheets.size(); ++i) {
        if (i == at) plan.from.push_back(std::nullopt);
        plan.from.push_back(i);
    }
    // Inserting at the very end needs the nullopt appended after the loop.
    if (at == book_.sheets.size()) plan.from.push_back(std::nullopt);
    plan.fresh.push_back(std::move(sheet));
    plan.active = at;
    if (auto done = regroup(std::move(plan)); !done) return done.error();
    return at;
}

Result<std::uint32_t> SheetBook::duplicate_sheet(std::uint32_t sheet) {
    const std::uint32_t own = book_.own_sheet_count();
    if (sheet >= own) return vaxo_core::fail("That sheet is gone.");
    if (book_.sheets[sheet].kind != model::SheetKind::Sheet) return vaxo_core::fail("This sheet can't be edited.");
    if (own > kMaxOwnSheets) return vaxo_core::fail("That's as many sheets as one workbook can hold here.");
    // The copy drops its part name and file fingerprint, so it has no package part of its own yet.
    model::Sheet copy = book_.sheets[sheet];
    copy.part.clear();
    copy.file_fingerprint = 0;
    drop_related_items(copy.xml.root);
    // "Name (2)", kept within 31 characters.
    std::string base = copy.name;
    for (std::uint32_t n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        std::string stem = base;
        // The stem is trimmed until stem + suffix fits in 31 bytes, a whole UTF-8 character at a
        // time: trailing 10xxxxxx continuation bytes go along with their lead byte, so a 30-byte
        // name with " (2)" is cut to 27 bytes.
        while (!stem.empty() && stem.size() + suffix.size() > 31) {
            stem.pop_back();
            while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80) stem.pop_back();
        }
        // If "Name (2)" is taken, the loop tries " (3)", " (4)" and so on, trimming again for
        // longer suffixes.
        if (check_sheet_name(book_, stem + suffix, UINT32_MAX).ok()) {
            copy.name = stem + suffix;
            break;
        }
    }
    // Each formula cell of the copy gets its own entry: an entry also holds
    // the spill area of its one cell.
    for (model::Row& row : copy.rows)
        for (auto& [col, cell] : row.cells)
            if (const model::FormulaEntry* f = book_.formula_of(cell)) {
                model::FormulaEntry entry = *f;
                // The copy starts with no spill area, so it does not claim the original's spilled
                // cells.
                entry.spill_rows = entry.spill_cols = 0;
                cell.formula = book_.add_formula(std::move(entry));
                cell.calc = model::CalcState::Stale;
            }
    Regroup plan;
    // The copy's slot comes right after the original, and every later sheet moves up by one.
    for (std::uint32_t i = 0; i < book_.sheets.size(); ++i) {
        plan.from.push_back(i);
        if (i == sheet) plan.from.push_back(std::nullopt);
    }
    plan.fresh.push_back(std::move(copy));
    // The copy becomes the active tab.
    plan.active = sheet + 1;
    if (auto done = regroup(std::move(plan)); !done) return done.error();
    return sheet + 1;
}

Status SheetBook::delete_sheet(std::uint32_t sheet) {
    if (sheet >= book_.own_sheet_count()) return vaxo_core::fail("That sheet is gone.");
    const model::Sheet& s = book_.sheets[sheet];
    // Deleting the only own sheet is refused, and so is deleting the last visible one; a hidden
    // sheet can go while another is still visible.
    if (book_.own_sheet_count() <= 1 || (s.state == model::SheetState::Visible && visible_count(book_) <= 1))
        return vaxo_core::fail("A workbook needs at least one sheet showing, so this one can't be deleted.");
    Regroup plan;
    for (std::uint32_t i = 0; i < book_.sheets.size(); ++i)
        if (i != sheet) plan.from.push_back(i);
    // The active sheet keeps being active; when it goes, its neighbour is.
    std::uint32_t active = book_.active_tab;
    // Deleting sheet 1 with sheet 3 active makes it 2; deleting the active sheet 2 makes sheet 1
    // active; deleting the active sheet 0 leaves position 0, now its right neighbour.
    if (active > sheet || (active == sheet && active > 0)) --active;
    // The result is clamped to the last own position that remains after the deletion.
    plan.active = std::min<std::uint32_t>(active, book_.own_sheet_count() - 2);
    return regroup(std::move(plan));
}

Status SheetBook::move_sheet(std::uint32_t sheet, std::uint32_t to) {
    const std::uint32_t own = book_.own_sheet_count();
    if (sheet >= own) return vaxo_core::fail("That sheet is gone.");
    // A target past the end means the last own position.
    to = std::min(to, own - 1);
    if (to == sheet) return vaxo_core::ok();
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i < own; ++i)
        if (i != sheet) order.push_back(i);
    // The sheet is inserted into the list without it, so it ends up at position `to`: with 4 own
    // sheets, moving 0 to 2 gives the order [1, 2, 0, 3].
    order.insert(order.begin() + to, sheet);
    Regroup plan;
    for (std::uint32_t i : order) plan.from.push_back(i);
    // External sheets keep their positions after the own sheets.
    for (std::uint32_t i = own; i < book_.sheets.size(); ++i) plan.from.push_back(i);
    // The active sheet follows its move.
    const std::uint32_t active = std::min(book_.active_tab, own - 1);
    // The active sheet's new position is where its old index landed: in the example above, an
    // active sheet 0 becomes active at 2.
    plan.active = static_cast<std::uint32_t>(std::find(order.begin(), order.end(), active) - order.begin());
    return regroup(std::move(plan));
}

}  // namespace vaxo_sheets::book
