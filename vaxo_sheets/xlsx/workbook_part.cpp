/*
 * Reads the workbook part into a WorkbookPart. load_workbook_xml finds and parses the package's
 * main part, and read_workbook_part then takes that tree with the package. It pulls the date
 * system, active tab, sheet list, defined names and the shared-strings, styles and theme targets,
 * then follows each external reference into its part for cached values. Children are matched by
 * local name whatever their prefix; plain attributes come through attr_local and relationship ids
 * through relationship_id. Entries that are malformed or cannot be resolved are skipped or left at
 * defaults.
 */
#include "vaxo_sheets/xlsx/workbook_part.h"

#include "vaxo_sheets/xlsx/cell_text.h"
#include "vaxo_sheets/xlsx/escape.h"

namespace vaxo_sheets::xlsx {

namespace xml = vaxo_core::xml;
using vaxo_core::package::Package;

namespace {

constexpr const char* kNoWorkbook = "This file has no workbook in it.";
constexpr const char* kBadWorkbook = "The workbook part of this file could not be read.";

// Only "1" and "true" count; a missing value or any other text is false.
bool is_true(const std::string* value) { return value && (*value == "1" || *value == "true"); }

// Allows at most nine digits, so the largest value, 999999999, fits in 32 bits without overflow;
// an empty value, a sign or a space gives nullopt.
std::optional<std::uint32_t> parse_index(const std::string* text) {
    if (!text || text->empty() || text->size() > 9) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

// Children with a local name, whatever their prefix.
template <class F>
void each_child(const xml::Element& parent, std::string_view local, F&& f) {
    // Unlike the style reader, this has no cap on matches.
    for (const xml::Node& node : parent.children)
        if (const xml::Element* e = node.element(); e && e->local() == local) f(*e);
}

const xml::Element* first_child(const xml::Element& parent, std::string_view local) {
    for (const xml::Node& node : parent.children)
        if (const xml::Element* e = node.element(); e && e->local() == local) return e;
    return nullptr;
}

// Only unprefixed attributes match, so "r:id" never matches "id".
const std::string* attr_local(const xml::Element& e, std::string_view local) {
    for (const auto& [name, value] : e.attrs)
        if (xml::local_name(name) == local && name.find(':') == std::string::npos) return &value;
    return nullptr;
}

// t="str" gives text with escapes decoded, and "e" gives the parsed error or #N/A when unknown.
// "b" is true only for "1" or "true". Any other or missing type gives a number when the text
// parses, so "12.5" becomes a number and "abc" becomes text.
Value external_value(const std::string* type, const std::string& text) {
    std::string_view t = type ? std::string_view(*type) : std::string_view();
    if (t == "str") return Value::text(decode_escapes(text));
    if (t == "e") {
        auto kind = parse_error(text);
        return kind ? Value::error(*kind) : Value::error(ErrKind::NA);
    }
    if (t == "b") return Value::boolean(text == "1" || text == "true");
    if (auto n = parse_number_text(text)) return Value::number(*n);
    return Value::text(decode_escapes(text));
}

// One external-link part: its sheets named "[n]Name" with their cached values.
void read_external(const Package& package, const std::string& part, std::size_t number,
                   std::vector<ExternalSheet>& out) {
    auto doc = package.xml(part);
    // An unreadable part adds nothing.
    if (!doc) return;
    const xml::Element* book = first_child(doc->root, "externalBook");
    if (!book) return;
    // out accumulates over every external part, so sheetId counts from this book's first sheet
    // name, not from zero in out.
    std::size_t first = out.size();
    if (const xml::Element* names = first_child(*book, "sheetNames")) {
        each_child(*names, "sheetName", [&](const xml::Element& e) {
            const std::string* val = attr_local(e, "val");
            // The name is like "[2]Prices", where 2 is the 1-based position of the external
            // reference; a missing val gives just "[2]".
            out.push_back({"[" + std::to_string(number) + "]" + (val ? *val : std::string()), {}});
        });
    }
    const xml::Element* data_set = first_child(*book, "sheetDataSet");
    if (!data_set) return;
    each_child(*data_set, "sheetData", [&](const xml::Element& data) {
        // With first = 4 and two sheet names, sheetId "1" goes to out[5], and sheetId "2" fails
        // the bound check below.
        auto id = parse_index(attr_local(data, "sheetId"));
        if (!id || first + *id >= out.size()) return;  // an unknown position is skipped
        ExternalSheet& sheet = out[first + *id];
        each_child(data, "row", [&](const xml::Element& row) {
            each_child(row, "cell", [&](const xml::Element& cell) {
                const std::string* r = attr_local(cell, "r");
                auto pos = r ? parse_a1(*r) : std::nullopt;
                const xml::Element* v = first_child(cell, "v");
                // A cell needs both a parseable r and a <v>; otherwise it is dropped.
                if (!pos || !v) return;
                sheet.cells.push_back({pos->row, pos->col, external_value(attr_local(cell, "t"), v->text())});
            });
        });
    });
}

}  // namespace

// There must be a '/' right before the word and something before that. So "…/styles" matches
// "styles", but "…/worksheet" does not match "sheet", and a type equal to the word alone is false.
bool type_ends_with(std::string_view type, std::string_view word) {
    return type.size() > word.size() && type.substr(type.size() - word.size()) == word &&
           type[type.size() - word.size() - 1] == '/';
}

// Takes the first prefixed attribute whose local name is id; a plain id is ignored.
const std::string* relationship_id(const xml::Element& element) {
    for (const auto& [name, value] : element.attrs)
        if (name.find(':') != std::string::npos && xml::local_name(name) == "id") return &value;
    return nullptr;
}

vaxo_core::Result<std::pair<std::string, xml::XmlDoc>> load_workbook_xml(const Package& package) {
    auto main = package.main_document_part();
    // Fails when the package names no main part or that part is absent.
    if (!main || !package.has(*main)) return vaxo_core::fail(kNoWorkbook);
    const vaxo_core::Bytes* bytes = package.get(*main);
    auto doc = xml::parse(std::span<const std::uint8_t>(*bytes));
    // Also fails when the bytes do not parse or the root's local name is not workbook.
    if (!doc || doc->root.local() != "workbook") return vaxo_core::fail(kBadWorkbook);
    return std::make_pair(*main, std::move(*doc));
}

// doc is the tree from load_workbook_xml; the main part name is looked up again for path.
vaxo_core::Result<WorkbookPart> read_workbook_part(const Package& package, const xml::XmlDoc& doc) {
    WorkbookPart wb;
    auto main = package.main_document_part();
    if (!main) return vaxo_core::fail(kNoWorkbook);
    wb.path = *main;
    const xml::Element& root = doc.root;

    if (const xml::Element* pr = first_child(root, "workbookPr")) wb.date1904 = is_true(attr_local(*pr, "date1904"));
    // Only the first workbookView is read; an unparsable activeTab gives 0.
    if (const xml::Element* views = first_child(root, "bookViews"))
        if (const xml::Element* view = first_child(*views, "workbookView"))
            wb.active_tab = parse_index(attr_local(*view, "activeTab")).value_or(0);

    auto rels = package.relationships(wb.path);
    // Resolves internal relationships only; an external or unknown id gives null.
    auto target_of = [&](const std::string* id) -> const vaxo_core::package::Relationship* {
        if (!id) return nullptr;
        for (const auto& rel : rels)
            if (rel.id == *id && !rel.external) return &rel;
        return nullptr;
    };
    // The first internal relationship of each type wins, and later ones are ignored.
    for (const auto& rel : rels) {
        if (rel.external) continue;
        if (type_ends_with(rel.type, "sharedStrings") && wb.shared_strings_part.empty())
            wb.shared_strings_part = rel.target;
        else if (type_ends_with(rel.type, "styles") && wb.styles_part.empty())
            wb.styles_part = rel.target;
        else if (type_ends_with(rel.type, "theme") && wb.theme_part.empty())
            wb.theme_part = rel.target;
    }

    if (const xml::Element* sheets = first_child(root, "sheets")) {
        each_child(*sheets, "sheet", [&](const xml::Element& e) {
            SheetEntry entry;
            if (const std::string* name = attr_local(e, "name")) entry.name = *name;
            // Any state other than hidden or veryHidden leaves "visible".
            if (const std::string* state = attr_local(e, "state"))
                if (*state == "hidden" || *state == "veryHidden") entry.state = *state;
            // Without a resolvable relationship, part stays empty and worksheet stays false.
            if (const auto* rel = target_of(relationship_id(e))) {
                entry.part = rel->target;
                // Requires both a worksheet relationship type and a target that exists in the
                // package.
                entry.worksheet = type_ends_with(rel->type, "worksheet") && package.has(rel->target);
            }
            // Every <sheet> gives an entry, even an unnamed or unresolved one, so the list keeps
            // the written order.
            wb.sheets.push_back(std::move(entry));
        });
    }
    if (const xml::Element* names = first_child(root, "definedNames")) {
        each_child(*names, "definedName", [&](const xml::Element& e) {
            NameEntry entry;
            if (const std::string* name = attr_local(e, "name")) entry.name = *name;
            entry.local_sheet = parse_index(attr_local(e, "localSheetId"));
            entry.formula = e.text();
            // A definedName without a name attribute is dropped.
            if (!entry.name.empty()) wb.names.push_back(std::move(entry));
        });
    }
    if (const xml::Element* refs = first_child(root, "externalReferences")) {
        std::size_t number = 0;
        each_child(*refs, "externalReference", [&](const xml::Element& e) {
            // Counts every reference, including unresolvable ones, so the third one is "[3]" even
            // when the second fails.
            ++number;
            if (const auto* rel = target_of(relationship_id(e))) read_external(package, rel->target, number, wb.externals);
        });
    }
    return wb;
}

}  // namespace vaxo_sheets::xlsx
