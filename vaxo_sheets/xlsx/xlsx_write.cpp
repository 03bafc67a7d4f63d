/*
 * Writes a workbook model back into the package it was read from and returns the package bytes.
 * write_package works on a copy of the read package. It removes the program's "vaxo/" parts and
 * the calculation chain, and also the macro project unless the target is "xlsm". It then brings
 * sheet names, sheet states and defined names in the workbook XML up to date. Only worksheets that
 * are new or whose fingerprint changed are regenerated, through write_sheet and SheetWriter, after
 * which the shared strings part is appended to or created. Content-type changes are gathered in
 * one TypeEdits during the save and applied once, just before Package::write.
 */
#include "vaxo_sheets/xlsx/xlsx_write.h"

#include <set>
#include <string>
#include <unordered_set>

#include "vaxo_core/base/ascii.h"
#include "vaxo_core/xml/text_codec.h"
#include "vaxo_sheets/xlsx/cell_text.h"
#include "vaxo_sheets/xlsx/escape.h"
#include "vaxo_sheets/xlsx/fingerprint.h"
#include "vaxo_sheets/xlsx/shared_strings.h"
#include "vaxo_sheets/xlsx/workbook_part.h"

namespace vaxo_sheets::xlsx {

namespace xml = vaxo_core::xml;
using vaxo_core::package::Package;

namespace {

// The content-types part sits at the package root; its Override entries use part names with a
// leading slash.
constexpr std::string_view kTypesPart = "[Content_Types].xml";
constexpr std::string_view kSharedStringsType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
constexpr std::string_view kWorksheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
// Relationship types given to relationships that this file adds for new worksheets and a new
// shared strings table.
constexpr std::string_view kSharedStringsRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
constexpr std::string_view kWorksheetRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";

// Pairs a lower-case format name with the content type of the main workbook part; write_package
// and write_xlsx_as both search kMainTypes linearly by name.
struct MainType {
    const char* format;
    const char* type;
};
constexpr MainType kMainTypes[] = {
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
    {"xlsm", "application/vnd.ms-excel.sheet.macroEnabled.main+xml"},
    {"xltx", "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml"},
};

// Everything before the last slash, e.g. "xl/workbook.xml" gives "xl"; a name with no slash gives
// an empty view, meaning the package root. The view points into `part`.
std::string_view folder_of(std::string_view part) {
    std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash);
}

// An empty view when the part is absent; otherwise the view aliases the part's stored bytes, so it
// is usable only while that part is left as it is.
std::string_view part_text(const Package& package, std::string_view name) {
    const vaxo_core::Bytes* bytes = package.get(name);
    if (!bytes) return {};
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

vaxo_core::Bytes to_bytes(const std::string& text) { return vaxo_core::Bytes(text.begin(), text.end()); }

// Content-type edits gathered during a save and applied in one pass.
struct TypeEdits {
    // Names in `remove` are matched case-insensitively against PartName after its leading slashes
    // are stripped; names in `add` get a slash prepended.
    std::set<std::string> remove;                          // part names without "/"
    std::vector<std::pair<std::string, std::string>> add;  // overrides to add
    std::string main_part, main_type;                      // a main type to set, when not empty

    // Applies the edits in three passes: drop listed overrides, retype the main part's override,
    // then append overrides that are still missing. The types part is rewritten only when a pass
    // changed something, so an untouched part keeps its bytes. The prefix is the root's namespace
    // prefix: a root "ct:Types" with local name "Types" gives "ct:", so new Override elements use
    // the same prefix.
    void apply(Package& package) const {
        if (remove.empty() && main_type.empty() && add.empty()) return;
        auto doc = package.xml(kTypesPart);
        if (!doc) return;
        bool changed = false;
        std::string prefix = doc->root.name.substr(0, doc->root.name.size() - doc->root.local().size());
        // The assignment inside the return both flags the change and tells erase_if to drop the
        // element.
        std::erase_if(doc->root.children, [&](const xml::Node& n) {
            const xml::Element* e = n.element();
            const std::string* name = e && e->local() == "Override" ? e->attr("PartName") : nullptr;
            if (!name) return false;
            std::string_view bare(*name);
            while (!bare.empty() && bare.front() == '/') bare.remove_prefix(1);
            for (const std::string& r : remove)
                if (vaxo_core::equal_ignoring_ascii_case(bare, r)) return changed = true;
            return false;
        });
        for (xml::Node& node : doc->root.children) {
            xml::Element* e = node.element();
            const std::string* name = e && e->local() == "Override" ? e->attr("PartName") : nullptr;
            if (!name || main_type.empty()) continue;
            if (vaxo_core::equal_ignoring_ascii_case(*name, "/" + main_part) && *e->attr("ContentType") != main_type) {
                e->set_attr("ContentType", main_type);
                changed = true;
            }
        }
        // An addition is skipped when any override for that part name is already there, whatever
        // its content type.
        for (const auto& [part, type] : add) {
            bool present = false;
            for (const xml::Node& node : doc->root.children) {
                const xml::Element* e = node.element();
                const std::string* name = e && e->local() == "Override" ? e->attr("PartName") : nullptr;
                if (name && vaxo_core::equal_ignoring_ascii_case(*name, "/" + part)) present = true;
            }
            if (present) continue;
            xml::Element e(prefix + "Override");
            e.set_attr("PartName", "/" + part);
            e.set_attr("ContentType", type);
            doc->root.children.emplace_back(std::move(e));
            changed = true;
        }
        if (changed) package.set_xml(kTypesPart, *doc);
    }
};

// Drops every relationship of `part` whose type ends in `/word`, with the
// parts they point at (and those parts' own relationships).
void drop_related(Package& package, const std::string& part, std::string_view word, TypeEdits& types) {
    // Only internal relationships count. Each target is removed together with its .rels part and
    // recorded for content-type removal, and the matched relationship ids are then removed from
    // `part` in one call.
    std::set<std::string> ids;
    for (const auto& rel : package.relationships(part)) {
        if (rel.external || !type_ends_with(rel.type, word)) continue;
        ids.insert(rel.id);
        package.remove(rel.target);
        package.remove(Package::rels_name(rel.target));
        types.remove.insert(rel.target);
    }
    if (!ids.empty()) package.remove_relationships(part, ids);
}

// ---- Cell data ----

const std::string* find_attr(const std::vector<xml::Attribute>& attrs, std::string_view name) {
    for (const auto& [k, v] : attrs)
        if (k == name) return &v;
    return nullptr;
}

// Builds the text of one sheet's <sheetData> element, row by row and cell by cell. Texts of
// formula-less text cells are looked up in the shared table, which assigns their indices in the
// order the cells are written. One writer serves one sheet; write runs find_unread_masters first
// because write_formula consults unread_masters_ while the cells are being written.
class SheetWriter {
public:
    SheetWriter(const model::Workbook& book, const model::Sheet& sheet, SharedStringTable& strings, std::string prefix)
        : book_(book), sheet_(sheet), strings_(strings), p_(std::move(prefix)) {
        // The namer is handed to formula::to_text so that sheet references in formula text are
        // spelled as the workbook names them.
        namer_ = book.sheet_namer();
    }

    // The <sheetData> element with every row and cell.
    std::string write(const std::string& element_name, const std::vector<xml::Attribute>& attrs) {
        // Must precede the row loop, since a shared-formula member is written only when its master
        // was collected here.
        find_unread_masters();
        std::string out;
        std::size_t cells = 0;
        for (const model::Row& row : sheet_.rows) cells += row.cells.size();
        // Only a capacity guess. For example, 10 rows holding 100 cells reserve 64 + 160 + 3200 =
        // 3424 bytes.
        out.reserve(64 + sheet_.rows.size() * 16 + cells * 32);
        out += '<';
        out += element_name;
        append_attrs(out, attrs);
        out += '>';
        // Row indices are zero-based, so index r is written as row number r + 1.
        for (std::size_t r = 0; r < sheet_.rows.size(); ++r) write_row(out, static_cast<std::uint32_t>(r));
        out += "</";
        out += element_name;
        out += '>';
        return out;
    }

private:
    // Attribute names are written as given and values are XML-escaped in attribute mode; each pair
    // gets a leading space.
    static void append_attrs(std::string& out, const std::vector<xml::Attribute>& attrs) {
        for (const auto& [k, v] : attrs) {
            out += ' ';
            out += k;
            out += "=\"";
            xml::escape_append(v, out, true);
            out += '"';
        }
    }

    // Leaves the start tag open so callers can add attributes; callers pass "v>" to close the tag
    // at once.
    void tag(std::string& out, std::string_view local) {
        out += '<';
        out += p_;
        out += local;
    }
    void end_tag(std::string& out, std::string_view local) {
        out += "</";
        out += p_;
        out += local;
        out += '>';
    }

    // Shared formulas whose master text could not be read are written back
    // as the file had them; their members only while the master is there.
    void find_unread_masters() {
        // Collects the group id ("si") of every shared-formula master that has no parsed
        // expression, across the whole sheet.
        for (const model::Row& row : sheet_.rows)
            for (const auto& [col, cell] : row.cells)
                if (const model::FormulaEntry* f = book_.formula_of(cell); f && !f->expr && is_unread_master(*f))
                    if (const std::string* si = find_attr(f->file_attrs, "si")) unread_masters_.insert(*si);
    }
    static bool is_shared(const model::FormulaEntry& f) {
        const std::string* t = find_attr(f.file_attrs, "t");
        return t && *t == "shared";
    }
    // The master of a shared group is the entry that carries a "ref" range besides t="shared";
    // members carry only "si".
    static bool is_unread_master(const model::FormulaEntry& f) {
        return is_shared(f) && find_attr(f.file_attrs, "ref") != nullptr;
    }

    // Attributes follow in a fixed order: r, the attributes kept from the file, then style, height
    // and hidden. A row that has attributes but no cells is written as a self-closing element.
    void write_row(std::string& out, std::uint32_t r) {
        const model::Row& row = sheet_.rows[r];
        if (row.empty()) return;
        tag(out, "row");
        out += " r=\"";
        out += std::to_string(r + 1);
        out += '"';
        if (row.file_attrs) append_attrs(out, *row.file_attrs);
        if (row.has_style) {
            out += " s=\"" + std::to_string(row.style) + "\" customFormat=\"1\"";
        }
        // A height of zero or less means the default height, so no ht or customHeight is written.
        if (row.height > 0) {
            out += " ht=\"";
            append_number(out, static_cast<double>(row.height));
            out += "\" customHeight=\"1\"";
        }
        if (row.hidden) out += " hidden=\"1\"";
        if (row.cells.empty()) {
            out += "/>";
            return;
        }
        out += '>';
        for (const auto& [col, cell] : row.cells) write_cell(out, r, col, cell);
        end_tag(out, "row");
    }

    // The t attribute follows the value: "b" for booleans, "e" for errors, "str" for text computed
    // by a formula (written inline), and "s" for plain text, whose shared-string index is taken
    // here. Numbers and empty values carry no t.
    void write_cell(std::string& out, std::uint32_t r, std::uint32_t c, const model::Cell& cell) {
        const model::FormulaEntry* f = book_.formula_of(cell);
        const Value& v = cell.value;
        tag(out, "c");
        out += " r=\"";
        append_a1(out, r, c);
        out += '"';
        if (cell.style != 0) {
            out += " s=\"";
            out += std::to_string(cell.style);
            out += '"';
        }
        std::uint32_t string_index = 0;
        switch (v.kind()) {
            case Value::Kind::Bool: out += " t=\"b\""; break;
            case Value::Kind::Error: out += " t=\"e\""; break;
            case Value::Kind::Text:
                if (f) {
                    out += " t=\"str\"";
                } else {
                    out += " t=\"s\"";
                    string_index = strings_.index_of(v.txt());
                }
                break;
            default: break;
        }
        if (f && !f->cell_meta.empty()) {
            out += " cm=\"";
            xml::escape_append(f->cell_meta, out, true);
            out += '"';
        }
        // A cell with a formula but an empty value still gets its <f> element; only a formula-less
        // empty cell becomes self-closing.
        if (!f && v.is_empty()) {
            out += "/>";
            return;
        }
        out += '>';
        if (f) write_formula(out, r, c, *f);
        switch (v.kind()) {
            case Value::Kind::Empty: break;
            case Value::Kind::Number:
                tag(out, "v>");
                append_number(out, v.num());
                end_tag(out, "v");
                break;
            case Value::Kind::Bool:
                tag(out, "v>");
                out += v.logical() ? '1' : '0';
                end_tag(out, "v");
                break;
            case Value::Kind::Error: {
                // Older readers know neither #SPILL! nor #CALC!.
                ErrKind kind = v.err();
                if (kind == ErrKind::Spill || kind == ErrKind::Calc) kind = ErrKind::Value;
                tag(out, "v>");
                out += error_text(kind);
                end_tag(out, "v");
                break;
            }
            case Value::Kind::Text:
                if (f) {
                    const std::string& text = v.txt();
                    // Leading or trailing spaces or newlines need xml:space="preserve", e.g. "
                    // total" or "a\n"; the text goes through encode_escapes before XML escaping.
                    bool keep_space = !text.empty() && (text.front() == ' ' || text.back() == ' ' ||
                                                        text.front() == '\n' || text.back() == '\n');
                    tag(out, keep_space ? "v xml:space=\"preserve\">" : "v>");
                    xml::escape_append(encode_escapes(text), out, false);
                    end_tag(out, "v");
                } else {
                    tag(out, "v>");
                    out += std::to_string(string_index);
                    end_tag(out, "v");
                }
                break;
        }
        end_tag(out, "c");
    }

    // With no parsed expression, the formula is written back with the attributes and text it had
    // in the file. A shared member is dropped when its group's id is not in unread_masters_, and
    // is otherwise written as a self-closing <f/> that relies on its master. A parsed formula is
    // instead written from its expression tree through formula::to_text.
    void write_formula(std::string& out, std::uint32_t r, std::uint32_t c, const model::FormulaEntry& f) {
        if (!f.expr) {
            // Kept as the file had it.
            const bool shared = is_shared(f);
            const bool master = is_unread_master(f);
            if (shared && !master) {
                const std::string* si = find_attr(f.file_attrs, "si");
                if (!si || !unread_masters_.count(*si)) return;  // its master is gone
            }
            tag(out, "f");
            append_attrs(out, f.file_attrs);
            if (shared && !master) {
                out += "/>";
                return;
            }
            out += '>';
            xml::escape_append(f.text, out, false);
            end_tag(out, "f");
            return;
        }
        // Each cell of a shared formula is written as an ordinary formula of
        // its own: the group's attributes would be stale.
        const bool shared = is_shared(f);
        std::vector<xml::Attribute> attrs;
        attrs.reserve(f.file_attrs.size());
        for (const auto& [k, v] : f.file_attrs) {
            // Dropping t, si and ref turns a shared member into a standalone formula carrying its
            // own text.
            if (shared && (k == "t" || k == "si" || k == "ref")) continue;
            // A spilling formula's range is rebuilt from its anchor and size, clamped to the sheet
            // limits. For example, anchor (0,0) with 3 rows and 2 columns gives "A1:B3". Any other
            // ref is copied unchanged.
            if (k == "ref" && f.spills && f.spill_rows > 0 && f.spill_cols > 0) {
                std::string ref;
                append_a1(ref, r, c);
                ref += ':';
                append_a1(ref, std::min<std::uint32_t>(r + f.spill_rows - 1, kMaxRows - 1),
                          std::min<std::uint32_t>(c + f.spill_cols - 1, kMaxCols - 1));
                attrs.emplace_back(k, std::move(ref));
                continue;
            }
            attrs.emplace_back(k, v);
        }
        formula::TextOptions options;
        options.row_shift = f.row_shift;
        options.col_shift = f.col_shift;
        options.namer = namer_;
        options.file_form = true;
        std::string text = formula::to_text(*f.expr, options);
        tag(out, "f");
        append_attrs(out, attrs);
        out += '>';
        xml::escape_append(text, out, false);
        end_tag(out, "f");
    }

    const model::Workbook& book_;
    const model::Sheet& sheet_;
    SharedStringTable& strings_;
    // Derived from the worksheet root's name, so the cells use the same prefix as the rest of the
    // part.
    std::string p_;  // the prefix of SpreadsheetML elements in this part, "" mostly
    formula::SheetNamer namer_;
    // The si values of shared-formula masters kept in their file form.
    std::unordered_set<std::string> unread_masters_;
};

// The worksheet part: the kept tree with fresh cell data and dimension.
vaxo_core::Bytes write_sheet(const model::Workbook& book, const model::Sheet& sheet, SharedStringTable& strings) {
    xml::XmlDoc doc = sheet.xml;
    if (doc.root.name.empty()) {
        // A sheet made in the program without a tree of its own.
        doc.root = xml::Element("worksheet");
        doc.root.set_attr("xmlns", "http://schemas.openxmlformats.org/spreadsheetml/2006/main");
        doc.root.set_attr("xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
        doc.root.children.emplace_back(xml::Element("sheetData"));
    }
    xml::Element& root = doc.root;
    std::string prefix = root.name.substr(0, root.name.size() - root.local().size());
    // If several <sheetData> elements exist, the last one is used.
    std::size_t data_at = root.children.size();
    for (std::size_t i = 0; i < root.children.size(); ++i)
        if (const xml::Element* e = root.children[i].element(); e && e->local() == "sheetData") data_at = i;
    // With no <sheetData>, one is inserted just after the last of these elements, or first when
    // none is present.
    if (data_at == root.children.size()) {
        // A worksheet must have its cells after these elements.
        static constexpr std::string_view kBefore[] = {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols"};
        data_at = 0;
        for (std::size_t i = 0; i < root.children.size(); ++i)
            if (const xml::Element* e = root.children[i].element())
                for (std::string_view name : kBefore)
                    if (e->local() == name) data_at = i + 1;
        root.children.insert(root.children.begin() + static_cast<std::ptrdiff_t>(data_at),
                             xml::Node(xml::Element(prefix + "sheetData")));
    }
    for (xml::Node& node : root.children) {
        xml::Element* e = node.element();
        if (!e || e->local() != "dimension") continue;
        std::string ref = "A1";
        const std::uint32_t rows = sheet.used_rows(), cols = sheet.used_cols();
        // A used area of at most one cell stays "A1"; for example, 5 used rows and 3 used columns
        // give "A1:C5".
        if (rows > 0 && cols > 0 && (rows > 1 || cols > 1)) {
            ref += ':';
            append_a1(ref, rows - 1, cols - 1);
        }
        e->set_attr("ref", ref);
    }
    // The kept element's name and attributes are reused, so the regenerated <sheetData> keeps its
    // prefix and attributes. The node is overwritten only after write has read them.
    const xml::Element& data = *root.children[data_at].element();
    SheetWriter writer(book, sheet, strings, prefix);
    std::string cells = writer.write(data.name, data.attrs);
    root.children[data_at] = xml::Node(xml::Raw{std::move(cells)});
    return xml::serialize(doc);
}

// Counts text cells whose formula field is 0 on regular sheets; the count is passed to the shared
// strings writer as its total reference count.
std::size_t count_string_cells(const model::Workbook& book) {
    std::size_t count = 0;
    for (const model::Sheet& sheet : book.sheets) {
        if (sheet.kind != model::SheetKind::Sheet) continue;
        for (const model::Row& row : sheet.rows)
            for (const auto& [col, cell] : row.cells)
                if (cell.value.is_text() && cell.formula == 0) ++count;
    }
    return count;
}

// A part name beside the workbook part that no part has yet.
std::string free_part_name(const Package& package, std::string_view folder, std::string_view stem) {
    for (int n = 1;; ++n) {
        std::string name = std::string(folder) + (folder.empty() ? "" : "/") + std::string(stem) + std::to_string(n) + ".xml";
        if (!package.has(name)) return name;
    }
}

// A relationship target for a part. With folder "xl", "xl/worksheets/sheet3.xml" becomes
// "worksheets/sheet3.xml"; a part outside the folder, or any part when the folder is empty,
// becomes an absolute name with a leading slash.
std::string relative_to(std::string_view folder, const std::string& part) {
    if (!folder.empty() && part.size() > folder.size() + 1 && part.compare(0, folder.size(), folder) == 0 &&
        part[folder.size()] == '/')
        return part.substr(folder.size() + 1);
    return "/" + part;
}

// The workbook part's <definedNames> rebuilt from the model's names when
// they differ from what the part says (a renamed sheet, a new name).
void sync_defined_names(const model::Workbook& book, xml::XmlDoc& workbook) {
    xml::Element& root = workbook.root;
    std::string prefix = root.name.substr(0, root.name.size() - root.local().size());
    std::size_t at = root.children.size();
    for (std::size_t i = 0; i < root.children.size(); ++i)
        if (const xml::Element* e = root.children[i].element(); e && e->local() == "definedNames") at = i;

    xml::Element fresh(prefix + "definedNames");
    // When several <definedNames> exist, `at` is the last of them.
    if (at < root.children.size()) fresh.attrs = root.children[at].element()->attrs;
    for (const model::DefinedName& name : book.names) {
        xml::Element e(prefix + "definedName");
        e.set_attr("name", name.name);
        if (name.scope) e.set_attr("localSheetId", std::to_string(*name.scope));
        for (const auto& [k, v] : name.file_attrs) e.set_attr(k, v);
        e.children.emplace_back(xml::Text{name.formula});
        fresh.children.emplace_back(std::move(e));
    }
    // Only old entries with a non-empty name are compared, position by position, on name, formula
    // text and localSheetId. The model's file_attrs are not part of the comparison. When the model
    // has no names left, the old element is removed outright.
    if (at < root.children.size()) {
        // Compared by content, so the part keeps its bytes when nothing changed.
        const xml::Element& old = *root.children[at].element();
        std::vector<const xml::Element*> kept;
        for (const xml::Node& n : old.children)
            if (const xml::Element* e = n.element(); e && e->local() == "definedName" && e->attr("name") &&
                                                     !e->attr("name")->empty())
                kept.push_back(e);
        bool same = kept.size() == book.names.size();
        for (std::size_t i = 0; same && i < kept.size(); ++i) {
            const model::DefinedName& name = book.names[i];
            const std::string* scope = kept[i]->attr("localSheetId");
            same = *kept[i]->attr("name") == name.name && kept[i]->text() == name.formula &&
                   (scope ? name.scope && *scope == std::to_string(*name.scope) : !name.scope);
        }
        if (same) return;
        if (book.names.empty()) {
            root.children.erase(root.children.begin() + static_cast<std::ptrdiff_t>(at));
            return;
        }
        root.children[at] = xml::Node(std::move(fresh));
        return;
    }
    if (book.names.empty()) return;
    // A new list goes after the sheets (and the external references).
    std::size_t after = 0;
    // The insertion point is just after the last sheets, functionGroups or externalReferences
    // element, or the very start when none is present.
    for (std::size_t i = 0; i < root.children.size(); ++i)
        if (const xml::Element* e = root.children[i].element();
            e && (e->local() == "sheets" || e->local() == "functionGroups" || e->local() == "externalReferences"))
            after = i + 1;
    root.children.insert(root.children.begin() + static_cast<std::ptrdiff_t>(after), xml::Node(std::move(fresh)));
}

vaxo_core::Result<vaxo_core::Bytes> write_package(const model::Workbook& book, std::string_view format) {
    // A copy, so the model's own package is left unchanged by the save.
    Package package = book.package;
    TypeEdits types;
    const std::string& main = book.workbook_part;
    const std::string_view folder = folder_of(main);

    // The program's own parts never go into the file.
    std::vector<std::string> ours;
    // Names are gathered first and removed in a second loop, so nothing is removed from the
    // package while its order is being walked.
    for (const std::string& name : package.order())
        if (name.rfind("vaxo/", 0) == 0) ours.push_back(name);
    for (const std::string& name : ours) {
        package.remove(name);
        types.remove.insert(name);
    }

    // Everything is recalculated on opening; a stale chain would only mislead.
    drop_related(package, main, "calcChain", types);

    // An empty format is used by write_xlsx: the main content type stays as it is and the macro
    // project is kept.
    if (!format.empty()) {
        for (const MainType& t : kMainTypes)
            if (format == t.format) types.main_type = t.type;
        types.main_part = main;
        // Only a macro-enabled workbook keeps its macro project.
        if (format != "xlsm") drop_related(package, main, "vbaProject", types);
    }

    // The workbook part: sheet states from the model, parts for new sheets.
    xml::XmlDoc workbook = book.workbook_xml;
    {
        // The index counts every <sheet> entry, across all <sheets> elements, and pairs it with
        // book.sheets by position. External sheets are passed over but still advance the index.
        std::uint32_t index = 0;
        for (xml::Node& node : workbook.root.children) {
            xml::Element* sheets = node.element();
            if (!sheets || sheets->local() != "sheets") continue;
            for (xml::Node& n : sheets->children) {
                xml::Element* e = n.element();
                if (!e || e->local() != "sheet") continue;
                if (index < book.sheets.size() && book.sheets[index].kind != model::SheetKind::External) {
                    // Touched only when the state changed, so an explicit
                    // "visible" stays as the file wrote it.
                    const model::Sheet& sheet = book.sheets[index];
                    if (const std::string* name = e->attr("name"); !name || *name != sheet.name)
                        e->set_attr("name", sheet.name);
                    const std::string* written = e->attr("state");
                    // A missing state attribute reads as Visible; a sheet turned back to Visible
                    // loses the attribute rather than getting "visible" written.
                    auto was = written ? model::parse_sheet_state(*written) : model::SheetState::Visible;
                    if (was != sheet.state) {
                        if (sheet.state == model::SheetState::Visible)
                            e->remove_attr("state");
                        else
                            e->set_attr("state", model::sheet_state_text(sheet.state));
                    }
                }
                ++index;
            }
        }
    }

    sync_defined_names(book, workbook);

    // Worksheets: untouched ones keep their bytes.
    std::vector<std::string> strings;
    std::string sst_part;
    // The first internal sharedStrings relationship whose target part exists is the table to
    // extend.
    for (const auto& rel : package.relationships(main))
        if (!rel.external && type_ends_with(rel.type, "sharedStrings") && package.has(rel.target)) {
            sst_part = rel.target;
            break;
        }
    if (!sst_part.empty()) {
        auto read = read_shared_strings(part_text(package, sst_part));
        if (read) strings = std::move(*read);
        else sst_part.clear();  // unreadable: replaced by a fresh table
    }
    // The table is seeded with the texts read from the file, or with none when there was no
    // readable part.
    SharedStringTable table(strings);
    // A table the file names but that is missing or unreadable cannot be
    // appended to: every sheet is written against a fresh one.
    bool fresh_table = false;
    // The relationships of the original package are checked here, as they were before this save
    // removed anything.
    if (sst_part.empty())
        for (const auto& rel : book.package.relationships(main))
            if (type_ends_with(rel.type, "sharedStrings")) fresh_table = true;
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        const model::Sheet& sheet = book.sheets[i];
        if (sheet.kind != model::SheetKind::Sheet) continue;
        std::string part = sheet.part;
        // An unchanged sheet is skipped only while it still refers to the existing table. When the
        // table is being replaced, every sheet is rewritten so that its string indices match the
        // new table.
        if (!part.empty() && package.has(part) && !fresh_table && sheet_fingerprint(book, sheet) == sheet.file_fingerprint)
            continue;
        // A new sheet is given a free part name and a relationship, and the i-th <sheet> entry, in
        // the same positional order as above, is pointed at it.
        if (part.empty()) {
            // A sheet added since the file was read: a part and a relationship
            // the workbook's <sheet> entry points at.
            part = free_part_name(package, std::string(folder) + "/worksheets", "sheet");
            std::string id = package.add_relationship(main, kWorksheetRel, relative_to(folder, part));
            std::uint32_t index = 0;
            for (xml::Node& node : workbook.root.children) {
                xml::Element* sheets = node.element();
                if (!sheets || sheets->local() != "sheets") continue;
                for (xml::Node& n : sheets->children) {
                    xml::Element* e = n.element();
                    if (!e || e->local() != "sheet") continue;
                    if (index++ != i) continue;
                    bool set = false;
                    for (auto& [k, v] : e->attrs)
                        if (k.find(':') != std::string::npos && xml::local_name(k) == "id") {
                            v = id;
                            set = true;
                        }
                    if (!set) e->set_attr("r:id", id);
                }
            }
            types.add.emplace_back(part, kWorksheetType);
        }
        package.set(part, write_sheet(book, sheet, table));
    }

    // Shared strings: appended to when new texts came, created when missing.
    if (table.grew() || (fresh_table && table.size() > 0)) {
        const std::size_t count = count_string_cells(book);
        std::optional<std::string> text;
        if (!sst_part.empty()) text = table.append_to(part_text(package, sst_part), count);
        if (!text) text = table.write_whole(count);
        // Stale sharedStrings relationships and their parts are dropped first. That lets
        // "sharedStrings.xml" become free again, and a numbered name is used only when it is still
        // taken.
        if (sst_part.empty()) {
            // Whatever stale relationship there was goes; one fresh part comes.
            drop_related(package, main, "sharedStrings", types);
            sst_part = std::string(folder) + (folder.empty() ? "" : "/") + "sharedStrings.xml";
            if (package.has(sst_part)) sst_part = free_part_name(package, folder, "sharedStrings");
            package.add_relationship(main, kSharedStringsRel, relative_to(folder, sst_part));
            // The name may have just been listed for removal by drop_related; it is taken off that
            // list because the part is being added back.
            types.remove.erase(sst_part);
            types.add.emplace_back(sst_part, kSharedStringsType);
        }
        package.set(sst_part, to_bytes(*text));
    }

    // The workbook part is written only when it says something new.
    if (auto original = book.package.xml(main); !original || !(*original == workbook)) package.set_xml(main, workbook);
    if (book.styles.xml_changed && !book.styles.part.empty()) package.set_xml(book.styles.part, book.styles.xml);

    // Runs last, once every part addition and removal of this save has been recorded.
    types.apply(package);
    return package.write();
}

}  // namespace

// An empty format keeps the main content type and the macro project as they are.
vaxo_core::Result<vaxo_core::Bytes> write_xlsx(const model::Workbook& book) { return write_package(book, ""); }

// Leading dots are stripped and ASCII letters lower-cased, so ".XLSM" selects "xlsm". The table's
// own format string is passed on; any other name fails with the message below.
vaxo_core::Result<vaxo_core::Bytes> write_xlsx_as(const model::Workbook& book, std::string_view format) {
    std::string lower(format);
    while (!lower.empty() && lower.front() == '.') lower.erase(lower.begin());
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const MainType& t : kMainTypes)
        if (lower == t.format) return write_package(book, t.format);
    return vaxo_core::fail("Workbooks can be saved as XLSX, XLSM or XLTX.");
}

}  // namespace vaxo_sheets::xlsx
