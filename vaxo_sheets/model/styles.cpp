// The cell-format table: which code a record shows numbers with, and the
// record that differs from another only in its number format.
#include <algorithm>

#include "vaxo_sheets/format/number_format.h"
#include "vaxo_sheets/model/workbook.h"

namespace vaxo_sheets::model {

namespace {

// Custom number format ids start here.
constexpr std::uint32_t kFirstCustomId = 164;

// An id present in the table wins over the built-in code of the same id.
std::string code_of_id(const Styles& styles, std::uint32_t id) {
    const auto it = styles.num_fmts.find(id);
    if (it != styles.num_fmts.end()) return it->second;
    return std::string(format::builtin_code(static_cast<int>(id)));
}

// The id showing `code`: a built-in one, a custom one already in the
// table, else a new custom id.
std::uint32_t id_for_code(Styles& styles, std::string_view code, bool& added) {
    added = false;
    // Built-in ids 0 to 49 are reused when the table does not override them, and "General" is only
    // ever matched to id 0.
    for (int id = 0; id <= 49; ++id)
        if (!styles.num_fmts.count(static_cast<std::uint32_t>(id)) && format::builtin_code(id) == code &&
            (id == 0 || code != "General"))
            return static_cast<std::uint32_t>(id);
    // Next comes a custom id already holding exactly this code.
    for (const auto& [id, text] : styles.num_fmts)
        if (text == code) return id;
    // Otherwise the new id is one above the highest in the table, never below kFirstCustomId: with
    // 164 and 170 present, it is 171. `added` tells the caller the table grew.
    std::uint32_t id = kFirstCustomId;
    if (!styles.num_fmts.empty()) id = std::max(id, styles.num_fmts.rbegin()->first + 1);
    styles.num_fmts.emplace(id, std::string(code));
    added = true;
    return id;
}

xml::Element* child_element(xml::Element& parent, std::string_view local) {
    for (auto& node : parent.children)
        if (auto* e = node.element(); e && e->local() == local) return e;
    return nullptr;
}

// Counts only element children, so text and other nodes in the list are not counted.
void set_count(xml::Element& list) {
    std::size_t n = 0;
    for (const auto& node : list.children)
        if (node.is_element()) ++n;
    list.set_attr("count", std::to_string(n));
}

// The qualified name for a child of the styles root, in the root's prefix.
std::string in_root_ns(const xml::Element& root, std::string_view local) {
    // A root named "x:styleSheet" gives "x:numFmt" for "numFmt"; an unprefixed root gives the bare
    // name.
    const std::size_t colon = root.name.find(':');
    return colon == std::string::npos ? std::string(local) : root.name.substr(0, colon + 1) + std::string(local);
}

void add_numfmt_to_tree(Styles& styles, std::uint32_t id, std::string_view code) {
    xml::Element& root = styles.xml.root;
    xml::Element* list = child_element(root, "numFmts");
    if (!list) {
        // numFmts comes first in a styleSheet.
        root.children.insert(root.children.begin(), xml::Node(xml::Element(in_root_ns(root, "numFmts"))));
        list = root.children.front().element();
    }
    list->children.emplace_back(xml::Element(in_root_ns(root, "numFmt"))
                                    .with_attr("numFmtId", std::to_string(id))
                                    .with_attr("formatCode", code));
    set_count(*list);
}

// Appends to cellXfs a copy of the xf at element position `from`, carrying the new format id. If
// `from` is past the list, the xf is bare apart from these attributes. Without a cellXfs list,
// nothing is added.
void add_xf_to_tree(Styles& styles, std::uint32_t from, std::uint32_t id) {
    xml::Element& root = styles.xml.root;
    xml::Element* list = child_element(root, "cellXfs");
    if (!list) return;
    xml::Element copy(in_root_ns(root, "xf"));
    std::uint32_t i = 0;
    for (const auto& node : list->children) {
        const xml::Element* e = node.element();
        if (!e) continue;
        if (i++ == from) {
            copy = *e;
            break;
        }
    }
    copy.set_attr("numFmtId", std::to_string(id));
    copy.set_attr("applyNumberFormat", "1");
    list->children.emplace_back(std::move(copy));
    set_count(*list);
}

}  // namespace

// An index past the table reads as "General".
std::string Styles::format_code(std::uint32_t xf) const {
    if (xf >= xfs.size()) return "General";
    return code_of_id(*this, xfs[xf].num_fmt_id);
}

// Returns the index of a record equal to xf in everything but its number format, which shows code;
// xf itself is returned when it already does. An existing equal record is reused only when no new
// format id was made.
std::uint32_t Styles::with_numfmt(std::uint32_t xf, std::string_view code) {
    if (format_code(xf) == code) return xf;
    bool added = false;
    const std::uint32_t id = id_for_code(*this, code, added);
    Xf wanted = xf < xfs.size() ? xfs[xf] : Xf{};
    wanted.num_fmt_id = id;
    wanted.apply_number_format = true;
    for (std::size_t i = 0; i < xfs.size(); ++i)
        if (xfs[i] == wanted && !added) return static_cast<std::uint32_t>(i);
    // The tree is touched only when one exists, meaning its root has a name; xml_changed records
    // that it was changed.
    const bool has_tree = !xml.root.name.empty();
    if (has_tree) {
        if (added) add_numfmt_to_tree(*this, id, code);
        add_xf_to_tree(*this, xf, id);
        xml_changed = true;
    }
    // A new record never takes index 0: from an empty table, the first record added gets index 1.
    if (xfs.empty()) xfs.push_back(Xf{});  // record 0 always exists
    xfs.push_back(wanted);
    return static_cast<std::uint32_t>(xfs.size() - 1);
}

}  // namespace vaxo_sheets::model
