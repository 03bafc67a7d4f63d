/*
 * Turns an opened XLSX package into the workbook model. from_package reads the workbook part, the
 * shared strings and the styles, then creates one model sheet per entry, own sheets first and
 * external ones after them, and copies each definedName's extra attributes. Each worksheet part is
 * split into a kept XML tree and a cell stream; read_sheet_tree takes column styles and other
 * sheet facts from the tree, and scan_cells feeds the stream to a SheetReader that fills rows,
 * cells and formula entries. One cell budget is shared by all sheets, and a failing step returns
 * its error instead of a partial workbook.
 */
#include "vaxo_sheets/xlsx/xlsx_read.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "vaxo_sheets/xlsx/blank.h"
#include "vaxo_sheets/xlsx/cell_text.h"
#include "vaxo_sheets/xlsx/escape.h"
#include "vaxo_sheets/xlsx/fingerprint.h"
#include "vaxo_sheets/xlsx/shared_strings.h"
#include "vaxo_sheets/xlsx/sheet_scan.h"
#include "vaxo_sheets/xlsx/styles_part.h"
#include "vaxo_sheets/xlsx/workbook_part.h"

namespace vaxo_sheets::xlsx {

namespace xml = vaxo_core::xml;
using vaxo_core::package::Package;

namespace {

constexpr const char* kTooManySheets = "This workbook has more sheets than Pendra Sheets can open.";
constexpr const char* kTooManyCells = "This workbook has more cells than Pendra Sheets can open.";

// A view of a part's bytes as text, empty when the part is absent; it points into the package's
// storage, which from_package moves into the book only after the last view is used.
std::string_view part_text(const Package& package, const std::string& name) {
    const vaxo_core::Bytes* bytes = package.get(name);
    if (!bytes) return {};
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

const xml::Element* child_local(const xml::Element& parent, std::string_view local) {
    for (const xml::Node& node : parent.children)
        if (const xml::Element* e = node.element(); e && e->local() == local) return e;
    return nullptr;
}

// Theme and index numbers are masked to 31 bits so the cast to int32 stays non-negative, leaving
// -1 to mean not set; e.g. a theme of 0xFFFFFFFF becomes 0x7FFFFFFF.
model::Color to_color(const FileColor& c) {
    model::Color out;
    if (!c.present) return out;
    out.rgb = c.rgb;
    out.theme = c.theme ? static_cast<std::int32_t>(*c.theme & 0x7FFFFFFF) : -1;
    out.indexed = c.indexed ? static_cast<std::int32_t>(*c.indexed & 0x7FFFFFFF) : -1;
    out.tint = c.tint;
    out.automatic = c.automatic;
    return out;
}

model::BorderSide to_side(const FileBorderSide& s) { return {s.style, to_color(s.color)}; }

// Theme colors are read even without a style part. Fonts, fills, borders and cell formats are
// appended in file order, so the numbers a format or a cell holds still index the same entries.
void read_styles_into(const Package& package, const WorkbookPart& part, model::Styles& styles) {
    if (!part.theme_part.empty())
        if (auto theme = package.xml(part.theme_part)) styles.theme_colors = read_theme_colors(theme->root);
    if (part.styles_part.empty()) return;
    auto doc = package.xml(part.styles_part);
    if (!doc) return;  // an unreadable style part leaves every cell in the default look
    // The file styles are taken from doc->root before doc is moved into styles.xml below.
    FileStyles file = read_styles(doc->root);
    styles.part = part.styles_part;
    styles.xml = std::move(*doc);
    styles.num_fmts = std::move(file.num_fmts);
    for (const FileFont& f : file.fonts) {
        model::Font font;
        font.size = f.size;
        font.bold = f.bold;
        font.italic = f.italic;
        font.underline = f.underline;
        font.strike = f.strike;
        font.color = to_color(f.color);
        font.name = f.name;
        font.scheme = f.scheme;
        styles.fonts.push_back(std::move(font));
    }
    for (const FileFill& f : file.fills) styles.fills.push_back({f.pattern, to_color(f.fg), to_color(f.bg)});
    for (const FileBorder& b : file.borders)
        styles.borders.push_back({to_side(b.left), to_side(b.right), to_side(b.top), to_side(b.bottom)});
    for (const FileXf& f : file.cell_xfs) {
        model::Xf xf;
        xf.num_fmt_id = f.num_fmt;
        xf.font_id = f.font;
        xf.fill_id = f.fill;
        xf.border_id = f.border;
        xf.apply_number_format = f.apply_number_format;
        xf.apply_font = f.apply_font;
        xf.apply_fill = f.apply_fill;
        xf.apply_border = f.apply_border;
        xf.apply_alignment = f.apply_alignment;
        xf.horizontal = f.horizontal;
        xf.vertical = f.vertical;
        xf.wrap = f.wrap;
        xf.indent = f.indent;
        styles.xfs.push_back(std::move(xf));
    }
}

const std::string* find_attr(const std::vector<xml::Attribute>& attrs, std::string_view name) {
    for (const auto& [k, v] : attrs)
        if (k == name) return &v;
    return nullptr;
}

// "A1:C3" to its size; none when it is not a range on the sheet.
std::optional<std::pair<std::uint32_t, std::uint32_t>> range_size(const std::string* ref) {
    if (!ref) return std::nullopt;
    std::string_view text(*ref);
    // Without a colon the substr takes the whole text and the range is that one cell, size 1 × 1.
    std::size_t colon = text.find(':');
    auto a = parse_a1(text.substr(0, colon));
    auto b = colon == std::string_view::npos ? a : parse_a1(text.substr(colon + 1));
    // E.g. "D3:E4" gives 4 - 3 + 1 = 2 rows and 2 columns, while the reversed "B9:A1" gives none.
    if (!a || !b || b->row < a->row || b->col < a->col) return std::nullopt;
    return std::make_pair(b->row - a->row + 1, b->col - a->col + 1);
}

bool is_true_text(const std::string* v) { return v && (*v == "1" || *v == "true"); }

// Fills one worksheet's rows and cells while the scanner streams them.
class SheetReader : public SheetSink {
public:
    // The budget is a reference shared with the readers of the other sheets, so the limit covers
    // the whole workbook. The parse context is copied here, after every sheet name is already in
    // the book.
    SheetReader(model::Workbook& book, std::uint32_t sheet_index, const std::vector<std::string>& strings,
                std::uint64_t& cell_budget)
        : book_(book), index_(sheet_index), strings_(strings), budget_(cell_budget),
          context_(book.parse_context()) {}

    bool over_budget() const { return over_; }

    void row(const RawRow& raw) override {
        // An empty row element with nothing to keep adds nothing.
        if (raw.attrs.empty()) return;
        // row_at creates the row and any rows before it, which is why a lone row 4 gives four rows
        // in the read test; attributes the model does not hold go to file_attrs for writing back.
        model::Row& row = sheet().row_at(raw.row);
        std::vector<xml::Attribute> kept;
        bool custom_height = false;
        float height = 0;
        // Attributes come in any order, so height and customHeight are gathered first and judged
        // together after the loop.
        for (const auto& [k, v] : raw.attrs) {
            if (k == "ht") {
                height = static_cast<float>(std::strtod(v.c_str(), nullptr));
            } else if (k == "customHeight") {
                custom_height = is_true_text(&v);
            } else if (k == "hidden") {
                row.hidden = is_true_text(&v);
            } else if (k == "s") {
                row.style = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
            } else if (k == "customFormat") {
                row.has_style = is_true_text(&v);
            } else {
                kept.emplace_back(k, v);
            }
        }
        // Unreadable height text gives 0 from strtod and is dropped like any height outside 0 to
        // 4096.
        if (custom_height && height > 0 && height < 4096) row.height = height;
        if (!kept.empty()) row.file_attrs = std::make_shared<const std::vector<xml::Attribute>>(std::move(kept));
    }

    // The budget is spent before the empty check below, so records that are not kept still count;
    // once it runs out, every later cell of this sheet is ignored and from_package fails the read.
    void cell(const RawCell& raw) override {
        if (raw.bad_position || over_) return;  // a cell must not take another's place
        if (budget_ == 0) {
            over_ = true;
            return;
        }
        --budget_;
        model::Cell cell;
        cell.style = raw.style;
        cell.value = value_of(raw);
        // formula_of returns the entry number, index + 1, or 0 for none.
        if (raw.has_formula) cell.formula = formula_of(raw);
        // An empty record matters only where it differs from its row's or
        // column's format.
        if (cell.value.is_empty() && !cell.has_formula() &&
            cell.style == sheet().inherited_style(raw.row, raw.col))
            return;
        // at() replaces whatever holds that column, so of two cells at one position the later
        // wins.
        model::Row& row = sheet().row_at(raw.row);
        row.at(raw.col) = std::move(cell);
    }

private:
    model::Sheet& sheet() { return book_.sheets[index_]; }

    // For numbers, text that does not parse stays as text; the read test shows padded " 2e3 "
    // parsing to 2000.
    Value value_of(const RawCell& raw) {
        if (!raw.has_value) return Value();
        const std::string& t = raw.type;
        if (t.empty() || t == "n") {
            if (auto n = parse_number_text(raw.value)) return Value::number(*n);
            return raw.value.empty() ? Value() : Value::text(raw.value);
        }
        if (t == "s") {
            auto n = parse_number_text(raw.value);
            // A fractional index such as 1.5 is refused too; the range checks come first, so the
            // cast to uint64 only sees values in range.
            if (!n || *n < 0 || *n >= static_cast<double>(strings_.size()) || *n != static_cast<std::uint64_t>(*n))
                return Value();  // a number outside the table names no text
            return Value::text(strings_[static_cast<std::size_t>(*n)]);
        }
        // Inline and formula strings have their escapes decoded here, e.g. in_x000D_line gets a
        // carriage return between the words.
        if (t == "str" || t == "inlineStr") return Value::text(decode_escapes(raw.value));
        if (t == "b") {
            std::string_view v(raw.value);
            return Value::boolean(v == "1" || v == "true");
        }
        if (t == "e") {
            auto kind = parse_error(raw.value);
            return Value::error(kind ? *kind : ErrKind::Value);
        }
        if (t == "d") {
            // ISO text: the T becomes a space and a trailing Z is dropped before parse_date; the
            // serial follows the book's 1904 setting, and text that does not parse stays as text.
            std::string text = raw.value;
            for (char& c : text)
                if (c == 'T') c = ' ';
            if (text.size() > 1 && text.back() == 'Z') text.pop_back();
            if (auto serial = parse_date(text)) return Value::number(serial_to_system(*serial, book_.date1904));
            return Value::text(raw.value);
        }
        return raw.value.empty() ? Value() : Value::text(raw.value);
    }

    // The cell's formula entry (index + 1), or 0 when it has none.
    std::uint32_t formula_of(const RawCell& raw) {
        const std::string* type = find_attr(raw.formula_attrs, "t");
        const bool shared = type && *type == "shared";
        const std::string* si = shared ? find_attr(raw.formula_attrs, "si") : nullptr;
        model::FormulaEntry entry;
        entry.file_attrs = raw.formula_attrs;
        entry.cell_meta = raw.cell_meta;

        // A member is a shared formula with a group number and no text of its own.
        if (shared && si && raw.formula.empty()) {
            // A member: the master's expression, moved by the distance.
            auto master = masters_.find(*si);
            if (master == masters_.end()) return 0;  // no master before it: the cached value stays
            const Master& m = master->second;
            // The member takes the master's expression pointer itself, so both share one parsed
            // tree and differ only by shift.
            entry.text = m.text;
            entry.expr = m.expr;
            // Member position minus master position; e.g. master B1 at (0, 1) and member B3 at (2,
            // 1) give shifts of 2 and 0.
            entry.row_shift = static_cast<std::int32_t>(raw.row) - static_cast<std::int32_t>(m.row);
            entry.col_shift = static_cast<std::int32_t>(raw.col) - static_cast<std::int32_t>(m.col);
            return book_.add_formula(std::move(entry));
        }
        if (raw.formula.empty()) return 0;

        // On success the text is rebuilt from the tree with the book's sheet names; on failure the
        // raw text is kept and expr stays null.
        auto parsed = formula::parse_formula(raw.formula, context_);
        if (parsed.ok()) {
            entry.expr = std::move(*parsed);
            formula::TextOptions options;
            options.namer = book_.sheet_namer();
            entry.text = formula::to_text(*entry.expr, options);
        } else {
            entry.text = raw.formula;  // kept as written, never recalculated
        }
        if (type && *type == "array") {
            // A dynamic array (marked by cm) spills; a legacy one fills its
            // range. Either way the recorded range is where its results lie.
            if (!raw.cell_meta.empty())
                entry.spills = entry.expr != nullptr;
            else
                entry.legacy_array = true;
            // A ref that range_size rejects leaves the spill size at its default.
            if (auto size = range_size(find_attr(raw.formula_attrs, "ref"))) {
                entry.spill_rows = size->first;
                entry.spill_cols = size->second;
            }
        }
        // Masters are per sheet, since each sheet gets its own reader; a master that failed to
        // parse stores a null expression, so its members carry its text but no tree.
        if (shared && si) masters_.emplace(*si, Master{entry.text, entry.expr, raw.row, raw.col});  // the first wins
        return book_.add_formula(std::move(entry));
    }

    struct Master {
        std::string text;
        formula::ExprPtr expr;
        std::uint32_t row = 0, col = 0;
    };

    model::Workbook& book_;
    std::uint32_t index_;
    const std::vector<std::string>& strings_;
    std::uint64_t& budget_;
    formula::ParseContext context_;
    // Keyed by the si text as written, so "0" and "00" are different groups.
    std::unordered_map<std::string, Master> masters_;
    bool over_ = false;
};

// Everything of a worksheet's kept tree the model looks at.
void read_sheet_tree(model::Sheet& sheet) {
    // tabColor keeps the last six characters of rgb, e.g. "FF00FF00" gives "00FF00"; shorter
    // values are ignored.
    const xml::Element& root = sheet.xml.root;
    if (const xml::Element* pr = child_local(root, "sheetPr"))
        if (const xml::Element* tab = child_local(*pr, "tabColor"))
            if (const std::string* rgb = tab->attr("rgb"); rgb && rgb->size() >= 6)
                sheet.tab_color = rgb->substr(rgb->size() - 6);
    if (const xml::Element* protection = child_local(root, "sheetProtection"))
        sheet.is_protected = is_true_text(protection->attr("sheet"));
    if (const xml::Element* cols = child_local(root, "cols")) {
        for (const xml::Node& node : cols->children) {
            const xml::Element* col = node.element();
            if (!col || col->local() != "col") continue;
            const std::string* min = col->attr("min");
            const std::string* max = col->attr("max");
            const std::string* style = col->attr("style");
            if (!min || !max || !style) continue;
            // min and max are 1-based; text strtoul cannot read gives 0 and is refused by the
            // first < 1 check.
            unsigned long first = std::strtoul(min->c_str(), nullptr, 10);
            unsigned long last = std::strtoul(max->c_str(), nullptr, 10);
            if (first < 1 || last < first || last > kMaxCols) continue;
            // Runs come in column order; one that goes back is ignored so
            // the list stays sorted and without overlaps.
            if (!sheet.column_styles.empty() && first - 1 <= sheet.column_styles.back().last) continue;
            sheet.column_styles.push_back({static_cast<std::uint32_t>(first - 1), static_cast<std::uint32_t>(last - 1),
                                           static_cast<std::uint32_t>(std::strtoul(style->c_str(), nullptr, 10))});
        }
    }
}

}  // namespace

vaxo_core::Result<model::Workbook> read_xlsx(std::span<const std::uint8_t> bytes) {
    auto package = Package::read(bytes);
    if (!package) return package.error();
    return from_package(std::move(*package));
}

vaxo_core::Result<model::Workbook> from_package(Package package) {
    auto loaded = load_workbook_xml(package);
    if (!loaded) return loaded.error();
    auto part = read_workbook_part(package, loaded->second);
    if (!part) return part.error();
    // Own and external sheets count together against kMaxSheets.
    if (part->sheets.size() + part->externals.size() > kMaxSheets) return vaxo_core::fail(kTooManySheets);

    model::Workbook book;
    book.workbook_part = loaded->first;
    book.workbook_xml = std::move(loaded->second);
    book.date1904 = part->date1904;

    std::vector<std::string> strings;
    // A listed shared-string part that is absent leaves the table empty, so every t="s" cell reads
    // as empty; a present but broken one fails the whole read.
    if (!part->shared_strings_part.empty() && package.has(part->shared_strings_part)) {
        auto read = read_shared_strings(part_text(package, part->shared_strings_part));
        if (!read) return read.error();
        strings = std::move(*read);
    }
    read_styles_into(package, *part, book.styles);

    // Every sheet name first, so formulas can name any sheet, external ones too.
    for (const SheetEntry& entry : part->sheets) {
        model::Sheet sheet;
        sheet.name = entry.name;
        // An unknown state reads as visible; entries that are not worksheets become Other and are
        // not scanned below.
        sheet.state = model::parse_sheet_state(entry.state).value_or(model::SheetState::Visible);
        sheet.kind = entry.worksheet ? model::SheetKind::Sheet : model::SheetKind::Other;
        sheet.part = entry.part;
        book.sheets.push_back(std::move(sheet));
    }
    // External sheets go after all own sheets, so book.sheets[i] for i below part->sheets.size()
    // is the i-th own entry, as the cell loop relies on.
    for (ExternalSheet& external : part->externals) {
        model::Sheet sheet;
        sheet.name = external.name;
        sheet.kind = model::SheetKind::External;
        for (ExternalCell& cell : external.cells) {
            model::Cell& c = sheet.put(cell.row, cell.col);
            c.value = std::move(cell.value);
        }
        book.sheets.push_back(std::move(sheet));
    }
    for (NameEntry& name : part->names) {
        model::DefinedName defined;
        defined.name = std::move(name.name);
        defined.scope = name.local_sheet;
        defined.formula = std::move(name.formula);
        book.names.push_back(std::move(defined));
    }
    // Keep the attributes of each definedName besides those the model holds.
    {
        // Pairs by position: the i-th definedName element with a non-empty name gives its extra
        // attributes, e.g. hidden="1", to the i-th name entry; the break stops past the last
        // entry.
        std::size_t i = 0;
        for (const xml::Node& node : book.workbook_xml.root.children) {
            const xml::Element* names = node.element();
            if (!names || names->local() != "definedNames") continue;
            for (const xml::Node& n : names->children) {
                const xml::Element* e = n.element();
                if (!e || e->local() != "definedName" || !e->attr("name") || e->attr("name")->empty()) continue;
                if (i >= book.names.size()) break;
                for (const auto& [k, v] : e->attrs)
                    if (k != "name" && k != "localSheetId") book.names[i].file_attrs.emplace_back(k, v);
                ++i;
            }
        }
    }

    std::uint64_t budget = kMaxCells;
    for (std::uint32_t i = 0; i < part->sheets.size(); ++i) {
        model::Sheet& sheet = book.sheets[i];
        if (sheet.kind != model::SheetKind::Sheet) continue;
        auto split = split_sheet(part_text(package, sheet.part));
        if (!split) return split.error();
        sheet.xml = std::move(split->tree);
        // The tree is read before the scan so column styles exist when cell() compares an empty
        // record with its inherited style.
        read_sheet_tree(sheet);
        SheetReader reader(book, i, strings, budget);
        auto scanned = scan_cells(split->cells, reader);
        if (!scanned) return scanned.error();
        if (reader.over_budget()) return vaxo_core::fail(kTooManyCells);
        book.sheets[i].trim_rows();
    }
    const std::uint32_t own = book.own_sheet_count();
    // E.g. a stored tab of 9 with two own sheets becomes 1; a book without own sheets gets 0.
    book.active_tab = own == 0 ? 0 : std::min(part->active_tab, own - 1);
    book.package = std::move(package);
    for (model::Sheet& sheet : book.sheets)
        if (sheet.kind == model::SheetKind::Sheet) sheet.file_fingerprint = sheet_fingerprint(book, sheet);
    return book;
}

model::Workbook blank_workbook() {
    auto book = from_package(blank_package());
    // The blank package is ours and always reads.
    return std::move(*book);
}

}  // namespace vaxo_sheets::xlsx
