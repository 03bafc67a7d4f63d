// Renaming a sheet. Cell formulas refer to sheets by index and print the
// present name by themselves; everything that holds a sheet name as text
// is rewritten here: defined names, formulas kept unread, the workbook
// part, and inside every sheet's tree the link locations and the formulas
// of validation and highlight rules.
#include "vaxo_sheets/book/sheet_book.h"
#include "vaxo_sheets/formula/parser.h"

namespace vaxo_sheets::book {

namespace {

namespace xml = vaxo_core::xml;

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The element's text as one text child.
void set_text(xml::Element& e, std::string text) {
    e.children.clear();
    e.children.emplace_back(xml::Text{std::move(text)});
}

struct Renamer {
    std::string_view old_name;
    std::string_view new_name;

    std::string formula(std::string_view text) const {
        return formula::rename_sheet_in_formula(text, old_name, new_name);
    }

    // Link locations and rule formulas anywhere in a sheet's tree.
    void sheet_tree(xml::Element& e) const {
        const std::string_view local = e.local();
        if (local == "hyperlink") {
            if (const std::string* loc = e.attr("location")) {
                const std::string changed = formula(*loc);
                if (changed != *loc) e.set_attr("location", changed);
            }
        } else if (local == "formula1" || local == "formula2" || local == "formula") {
            const std::string text = e.text();
            const std::string changed = formula(text);
            if (changed != text) set_text(e, changed);
            return;
        }
        for (auto& node : e.children)
            if (auto* child = node.element()) sheet_tree(*child);
    }
};

xml::Element* child_named(xml::Element& parent, std::string_view local) {
    for (auto& node : parent.children)
        if (auto* e = node.element(); e && e->local() == local) return e;
    return nullptr;
}

}  // namespace

Status check_sheet_name(const model::Workbook& book, std::string_view name, std::uint32_t except) {
    if (name.empty()) return vaxo_core::fail("A sheet needs a name.");
    if (name.find_first_of(":\\/?*[]") != std::string_view::npos)
        return vaxo_core::fail("A sheet name can't hold any of these: : \\ / ? * [ ]");
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        if (i == except || book.sheets[i].kind == model::SheetKind::External) continue;
        if (cmp_text(book.sheets[i].name, name) == 0) return vaxo_core::fail("Another sheet already has that name.");
    }
    if (cmp_text(name, "History") == 0) return vaxo_core::fail("Excel keeps the name History for itself.");
    if (name.front() == '\'' || name.back() == '\'')
        return vaxo_core::fail("A sheet name can't start or end with an apostrophe.");
    if (char_count(name) > 31) return vaxo_core::fail("A sheet name can be 31 characters at most.");
    return vaxo_core::ok();
}

Status SheetBook::rename_sheet(std::uint32_t sheet, std::string_view name) {
    if (sheet >= book_.sheets.size() || book_.sheets[sheet].kind == model::SheetKind::External)
        return vaxo_core::fail("This sheet can't be edited.");
    if (auto ok = check_sheet_name(book_, name, sheet); !ok) return ok;
    const std::string old_name = book_.sheets[sheet].name;
    if (old_name == name) return vaxo_core::ok();

    model::Step step;
    step.push_back(model::capture_sheet_props(book_));
    step.push_back(model::WorkbookPartSnap{book_.workbook_xml});

    const Renamer renamer{old_name, name};
    book_.sheets[sheet].name = std::string(name);
    for (model::DefinedName& n : book_.names) n.formula = renamer.formula(n.formula);
    for (model::Sheet& s : book_.sheets)
        if (s.kind != model::SheetKind::External) renamer.sheet_tree(s.xml.root);

    // The workbook part: the sheet's own entry and the defined names.
    if (xml::Element* sheets = child_named(book_.workbook_xml.root, "sheets")) {
        std::uint32_t i = 0;
        for (auto& node : sheets->children) {
            xml::Element* e = node.element();
            if (!e || e->local() != "sheet") continue;
            if (i++ == sheet) e->set_attr("name", name);
        }
    }
    if (xml::Element* names = child_named(book_.workbook_xml.root, "definedNames")) {
        for (auto& node : names->children) {
            xml::Element* e = node.element();
            if (!e || e->local() != "definedName") continue;
            const std::string text = e->text();
            const std::string changed = renamer.formula(text);
            if (changed != text) set_text(*e, changed);
        }
    }

    // Stored formula texts: unread ones by text, read ones printed afresh.
    for (model::FormulaEntry& f : book_.formulas)
        if (!f.expr) f.text = renamer.formula(f.text);
    book_.refresh_formula_texts();

    read_clock();
    commit(std::move(step), false);
    return vaxo_core::ok();
}

}  // namespace vaxo_sheets::book
