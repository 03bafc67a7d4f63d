/*
 * Helpers over package part names and XML element trees. Relative targets come from splitting both
 * paths into folder segments. Free part names are found by trying numbered candidates against the
 * package's part list, ignoring ASCII case. Content types come from the Override entries of the
 * content types part. Children and attributes are looked up by local name, so any namespace prefix
 * matches.
 */
#include "vaxo_slides/parts.h"

namespace vaxo_slides::parts {

std::string rel_type(std::string_view kind) { return std::string(kRelBase) + std::string(kind); }

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Empty segments are skipped, so leading, doubled and trailing slashes vanish:
// "ppt/slides/slide1.xml" gives ppt, slides, slide1.xml. The loop runs once past the last slash so
// the final segment is taken with `slash` set to the size.
static std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

// The shared folder prefix is climbed out of with "../" and the rest of `to` is appended. For
// "ppt/slides/slide1.xml" to "ppt/slideLayouts/slideLayout2.xml", the folders are ppt, slides and
// the common count is 1, giving "../slideLayouts/slideLayout2.xml". The `common + 1 < b.size()`
// bound keeps the file name of `to` out of the shared prefix.
std::string relative_target(std::string_view from, std::string_view to) {
    std::vector<std::string_view> a = split_path(from), b = split_path(to);
    if (!a.empty()) a.pop_back();  // the folder of `from`
    std::size_t common = 0;
    while (common < a.size() && common + 1 < b.size() && a[common] == b[common]) ++common;
    std::string out;
    for (std::size_t i = common; i < a.size(); ++i) out += "../";
    for (std::size_t i = common; i < b.size(); ++i) {
        out += b[i];
        if (i + 1 < b.size()) out += '/';
    }
    return out;
}

// Each candidate is checked against every part with a case-insensitive compare, trying N = 1, 2, 3
// and so on. The loop ends because the package holds a finite number of parts.
std::string unused_name(const Package& package, std::string_view dir, std::string_view stem, std::string_view ext) {
    for (std::size_t n = 1;; ++n) {
        std::string name = std::string(dir) + "/" + std::string(stem) + std::to_string(n) + std::string(ext);
        bool taken = false;
        for (const std::string& existing : package.order())
            if (equal_ignoring_ascii_case(existing, name)) taken = true;
        if (!taken) return name;
    }
}

// Splits the part into folder, stem and extension, then strips trailing digits from the stem.
// "ppt/slides/slide12.xml" becomes dir "ppt/slides", stem "slide" and ext ".xml", and the first
// free slideN.xml is chosen. A name with no dot gets an empty extension.
std::string unused_copy_name(const Package& package, std::string_view part) {
    std::size_t slash = part.rfind('/');
    std::string_view dir = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash);
    std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    std::size_t dot = file.rfind('.');
    std::string_view stem = dot == std::string_view::npos ? file : file.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : file.substr(dot);
    while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.remove_suffix(1);
    return unused_name(package, dir, stem, ext);
}

// Leading slashes are stripped from PartName before the case-insensitive compare, so `part` is
// matched in its slash-less form. The first matching Override wins. The result is empty when the
// types part is unreadable or no entry matches.
std::string override_type(const Package& package, std::string_view part) {
    auto doc = package.xml(kTypesPart);
    if (!doc) return {};
    for (const xml::Node& node : doc->root.children) {
        const xml::Element* e = node.element();
        if (!e || e->local() != "Override") continue;
        const std::string* name = e->attr("PartName");
        const std::string* type = e->attr("ContentType");
        if (!name || !type) continue;
        std::string_view n = *name;
        while (!n.empty() && n.front() == '/') n.remove_prefix(1);
        if (equal_ignoring_ascii_case(n, part)) return *type;
    }
    return {};
}

const xml::Element* child_local(const xml::Element& parent, std::string_view local) {
    for (const xml::Node& node : parent.children)
        if (const xml::Element* e = node.element(); e && e->local() == local) return e;
    return nullptr;
}

xml::Element* child_local(xml::Element& parent, std::string_view local) {
    for (xml::Node& node : parent.children)
        if (xml::Element* e = node.element(); e && e->local() == local) return e;
    return nullptr;
}

// Attributes with no prefix, an empty prefix or an "xmlns" prefix are passed over. For example,
// "r:id" matches `id`, while a bare "id" or "xmlns:id" does not.
const std::string* prefixed_attr(const xml::Element& e, std::string_view local) {
    for (const auto& [name, value] : e.attrs) {
        std::size_t colon = name.find(':');
        if (colon != std::string::npos && colon > 0 && std::string_view(name).substr(colon + 1) == local &&
            name.compare(0, colon, "xmlns") != 0)
            return &value;
    }
    return nullptr;
}

// Uses the last colon: "p:sp" gives "p:".
std::string prefix_of(std::string_view qualified_name) {
    std::size_t colon = qualified_name.rfind(':');
    return colon == std::string_view::npos ? std::string() : std::string(qualified_name.substr(0, colon + 1));
}

// Only the root's own attributes are searched, and only named xmlns declarations count. The size
// check rules out a bare "xmlns:" with no prefix; the default namespace never matches.
std::string declared_prefix(const xml::Element& root, std::string_view uri, std::string_view fallback) {
    for (const auto& [name, value] : root.attrs)
        if (value == uri && name.size() > 6 && name.compare(0, 6, "xmlns:") == 0) return name.substr(6) + ":";
    return std::string(fallback);
}

}  // namespace vaxo_slides::parts
