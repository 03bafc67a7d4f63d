/*
 * Holds an office package in memory as a map from part name to bytes, plus a list keeping the
 * order in which names first arrived. read unpacks a ZIP under a size budget, and write packs it
 * again with the content types part first. Part names are stored without leading slashes, and
 * every lookup strips them the same way. Relationship and content-type parts are read as XML on
 * demand, edited, and written back as bytes through set_xml. A part that fails to parse reads as
 * absent.
 */
#include "vaxo_core/package/package.h"

#include "vaxo_core/base/ascii.h"

#include <algorithm>
#include <set>

#include "vaxo_core/package/unpack_budget.h"
#include "vaxo_core/package/zip.h"

namespace vaxo_core::package {

namespace {

constexpr std::string_view kContentTypesPart = "[Content_Types].xml";
constexpr std::string_view kRelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kOfficeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr std::string_view kStrictOfficeDocumentType =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
constexpr const char* kDuplicateNameMessage = "This file has two parts with the same name and was not opened.";

// Removes every leading slash, so "//word/a.xml" and "word/a.xml" name the same part.
std::string_view strip_slashes(std::string_view name) {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    return name;
}

// Everything before the last slash: "word/document.xml" gives "word", and a name with no slash
// gives an empty directory.
std::string_view directory_of(std::string_view part) {
    std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash);
}

// Pictures, media and archives are compressed already; deflating them again
// only costs time.
bool is_stored_uncompressed(std::string_view name) {
    static constexpr std::string_view kStored[] = {".png", ".jpg", ".jpeg", ".gif", ".zip", ".mp4", ".mp3"};
    // Only the last five characters are lowercased and compared, which is enough for the longest
    // extension: "image1.PNG" becomes "1.png" and matches ".png".
    std::string lower(name.size() >= 5 ? name.substr(name.size() - 5) : name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view ext : kStored)
        if (lower.size() >= ext.size() && std::string_view(lower).substr(lower.size() - ext.size()) == ext)
            return true;
    return false;
}

// Part names and extensions in the content types are compared without
// regard to ASCII case, as consumers of the package compare them: adding
// "PNG" next to "png" would make the package invalid.
using vaxo_core::equal_ignoring_ascii_case;

// The prefix of a qualified name with its colon ("r:" for "r:Relationships").
std::string prefix_of(std::string_view qualified_name) {
    // Uses the last colon; a name without one yields an empty prefix.
    std::size_t colon = qualified_name.rfind(':');
    return colon == std::string_view::npos ? std::string() : std::string(qualified_name.substr(0, colon + 1));
}

}  // namespace

Result<Package> Package::read(std::span<const std::uint8_t> bytes) {
    auto reader = zip::Reader::open(bytes);
    if (!reader) return reader.error();

    // Both passes below draw on the same budget, which is derived from the size of the compressed
    // file.
    const std::uint64_t budget = unpack_budget(bytes.size());
    // Refuse early what the directory itself admits is too large; what it
    // understates is caught while unpacking, since no entry may unpack past
    // the size it declares.
    std::uint64_t declared = 0;
    for (const zip::Entry& entry : reader->entries()) {
        if (entry.is_folder()) continue;
        // Clamping each entry to budget + 1 keeps the sum from wrapping. For example, with a 256
        // MiB budget, the 30 entries of 10,000,000 bytes in a ZIP bomb pass 268,435,456 at the
        // 27th entry and are refused before anything is inflated.
        declared += std::min(entry.size, budget + 1);
        if (declared > budget) return fail(kTooLargeMessage);
    }

    Package package;
    std::uint64_t remaining = budget;
    for (const zip::Entry& entry : reader->entries()) {
        if (entry.is_folder()) continue;
        std::string name(strip_slashes(entry.name));
        // Duplicates are checked after stripping slashes, so "/word/document.xml" collides with
        // "word/document.xml".
        if (package.parts_.count(name)) return fail(kDuplicateNameMessage);
        // Each read is given only what is left of the budget, so the whole package is held to it
        // across entries.
        auto data = reader->read(entry, remaining, kTooLargeMessage);
        if (!data) return data.error();
        remaining -= data->size();
        package.order_.push_back(name);
        package.parts_.emplace(std::move(name), std::move(data).value());
    }
    return package;
}

Result<Bytes> Package::write() const {
    std::vector<zip::WriteEntry> entries;
    entries.reserve(order_.size());
    // Content types always go first and are compressed. The loop below skips that part so it is
    // written only once, and keeps every other part in its recorded order.
    if (const Bytes* types = get(kContentTypesPart)) entries.push_back({kContentTypesPart, *types, true});
    for (const std::string& name : order_) {
        if (name == kContentTypesPart) continue;
        entries.push_back({name, parts_.find(name)->second, !is_stored_uncompressed(name)});
    }
    return zip::write(entries);
}

const Bytes* Package::get(std::string_view name) const {
    auto it = parts_.find(strip_slashes(name));
    return it == parts_.end() ? nullptr : &it->second;
}

void Package::set(std::string_view name, Bytes bytes) {
    name = strip_slashes(name);
    auto it = parts_.find(name);
    // Replacing a part keeps its place in the order; only new names are appended.
    if (it != parts_.end()) {
        it->second = std::move(bytes);
        return;
    }
    order_.emplace_back(name);
    parts_.emplace(std::string(name), std::move(bytes));
}

void Package::remove(std::string_view name) {
    name = strip_slashes(name);
    auto it = parts_.find(name);
    if (it == parts_.end()) return;
    parts_.erase(it);
    // order_ and parts_ hold the same names, so once the map has the name, find locates it in the
    // list.
    order_.erase(std::find(order_.begin(), order_.end(), name));
}

std::optional<xml::XmlDoc> Package::xml(std::string_view name) const {
    const Bytes* bytes = get(name);
    if (!bytes) return std::nullopt;
    auto doc = xml::parse(*bytes);
    if (!doc) return std::nullopt;
    return std::move(doc).value();
}

void Package::set_xml(std::string_view name, const xml::XmlDoc& doc) { set(name, xml::serialize(doc)); }

std::string Package::rels_name(std::string_view part) {
    part = strip_slashes(part);
    // An empty name stands for the package itself, whose relationships live at the root.
    if (part.empty()) return "_rels/.rels";
    std::size_t slash = part.rfind('/');
    if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
    return std::string(part.substr(0, slash)) + "/_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

std::vector<Relationship> Package::relationships(std::string_view part) const {
    std::vector<Relationship> out;
    auto doc = xml(rels_name(part));
    if (!doc) return out;
    // Internal targets are resolved against the directory of the source part, not against the
    // relationships part.
    const std::string_view base = directory_of(strip_slashes(part));
    for (const xml::Node& node : doc->root.children) {
        const xml::Element* e = node.element();
        if (!e || e->local() != "Relationship") continue;
        auto value = [&](std::string_view name) {
            const std::string* v = e->attr(name);
            return v ? *v : std::string();
        };
        Relationship rel;
        rel.id = value("Id");
        rel.type = value("Type");
        rel.external = value("TargetMode") == "External";
        rel.target = rel.external ? value("Target") : resolve_target(base, value("Target"));
        out.push_back(std::move(rel));
    }
    return out;
}

std::string Package::add_relationship(std::string_view part, std::string_view type, std::string_view target) {
    const std::string rels = rels_name(part);
    auto doc = xml(rels);
    if (!doc) {
        // A missing or unparsable relationships part is replaced with a fresh, empty Relationships
        // root in the package namespace.
        doc.emplace();
        doc->root = xml::Element("Relationships");
        doc->root.set_attr("xmlns", kRelationshipsNamespace);
    }
    std::set<std::string, std::less<>> used;
    for (const xml::Node& node : doc->root.children)
        if (const xml::Element* e = node.element())
            if (const std::string* id = e->attr("Id")) used.insert(*id);
    std::string id;
    // Takes the smallest unused rIdN: with rId1, rId2 and rId4 present, this yields rId3.
    for (std::size_t n = 1;; ++n) {
        id = "rId" + std::to_string(n);
        if (!used.count(id)) break;
    }
    // Same prefix as the root, so the new element lands in its namespace.
    xml::Element rel(prefix_of(doc->root.name) + "Relationship");
    rel.set_attr("Id", id);
    rel.set_attr("Type", type);
    rel.set_attr("Target", target);
    doc->root.children.emplace_back(std::move(rel));
    set_xml(rels, *doc);
    return id;
}

std::optional<std::string> Package::main_document_part() const {
    // The first internal officeDocument relationship in document order wins, in either the
    // transitional or the strict namespace. Without one, the part conventionally used for word
    // processing is tried by name.
    for (const Relationship& rel : relationships("")) {
        if (!rel.external && (rel.type == kOfficeDocumentType || rel.type == kStrictOfficeDocumentType))
            return rel.target;
    }
    if (has("word/document.xml")) return std::string("word/document.xml");
    return std::nullopt;
}

namespace {

// Adds a Default or Override entry to the content types unless one with the
// same key exists. Returns false when the document was left as it was.
bool add_content_type(xml::XmlDoc& doc, std::string_view kind, std::string_view key_attr, std::string_view key,
                      std::string_view content_type, std::string_view (*normalise)(std::string_view, std::string&)) {
    std::string scratch;
    for (const xml::Node& node : doc.root.children) {
        const xml::Element* e = node.element();
        if (!e || e->local() != kind) continue;
        const std::string* existing = e->attr(key_attr);
        // Existing keys are normalised the same way as the new key before a case-insensitive
        // comparison, so "PNG" blocks "png" and "word/a.xml" blocks "/Word/A.xml".
        if (existing && equal_ignoring_ascii_case(normalise(*existing, scratch), key)) return false;
    }
    xml::Element entry(prefix_of(doc.root.name) + std::string(kind));
    entry.set_attr(key_attr, key);
    entry.set_attr("ContentType", content_type);
    doc.root.children.emplace_back(std::move(entry));
    return true;
}

// Drops leading dots, so ".jpeg" and "jpeg" are one key. The scratch string is unused here; it is
// there to match the part-name normaliser's signature.
std::string_view normalise_extension(std::string_view extension, std::string&) {
    while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    return extension;
}

// Part names in the content types carry exactly one leading "/".
std::string_view normalise_part_name(std::string_view name, std::string& scratch) {
    // The result views scratch, so it stays valid only until scratch is reused.
    scratch.assign(1, '/');
    scratch += strip_slashes(name);
    return scratch;
}

}  // namespace

void Package::ensure_default_content_type(std::string_view extension, std::string_view content_type) {
    auto doc = xml(kContentTypesPart);
    if (!doc) return;
    std::string scratch;
    // The key is copied out of scratch because add_content_type reuses its own scratch string
    // while comparing.
    std::string key(normalise_extension(extension, scratch));
    // The content types part is rewritten only when an entry was added; a missing or broken part
    // is left untouched.
    if (add_content_type(*doc, "Default", "Extension", key, content_type, normalise_extension))
        set_xml(kContentTypesPart, *doc);
}

void Package::ensure_override(std::string_view part_name, std::string_view content_type) {
    auto doc = xml(kContentTypesPart);
    if (!doc) return;
    std::string scratch;
    std::string key(normalise_part_name(part_name, scratch));
    if (add_content_type(*doc, "Override", "PartName", key, content_type, normalise_part_name))
        set_xml(kContentTypesPart, *doc);
}

std::optional<std::string> Package::content_type(std::string_view part) const {
    auto types = xml(kContentTypesPart);
    if (!types) return std::nullopt;
    const std::string_view name = strip_slashes(part);
    for (const xml::Node& node : types->root.children) {
        const xml::Element* e = node.element();
        if (!e || e->local() != "Override") continue;
        const std::string* pn = e->attr("PartName");
        const std::string* ct = e->attr("ContentType");
        if (pn && ct && equal_ignoring_ascii_case(strip_slashes(*pn), name)) return *ct;
    }
    // The extension counts only when the last dot comes after the last slash: in "word.d/file" the
    // dot is at 4 and the slash at 6, so there is no extension.
    const std::size_t dot = name.find_last_of('.');
    const std::size_t slash = name.find_last_of('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    for (const xml::Node& node : types->root.children) {
        const xml::Element* e = node.element();
        if (!e || e->local() != "Default") continue;
        const std::string* ex = e->attr("Extension");
        const std::string* ct = e->attr("ContentType");
        if (ex && ct && equal_ignoring_ascii_case(*ex, extension)) return *ct;
    }
    return std::nullopt;
}

bool Package::remove_relationships(std::string_view part, const std::set<std::string>& ids) {
    const std::string rels_part = rels_name(part);
    auto rels = xml(rels_part);
    if (!rels) return false;
    const std::size_t before = rels->root.children.size();
    std::erase_if(rels->root.children, [&](const xml::Node& n) {
        const xml::Element* e = n.element();
        const std::string* id = e && e->local() == "Relationship" ? e->attr("Id") : nullptr;
        return id && ids.contains(*id);
    });
    // An unchanged child count means nothing matched, so the stored bytes stay exactly as they
    // were.
    if (rels->root.children.size() == before) return false;
    set_xml(rels_part, *rels);
    return true;
}

std::string resolve_target(std::string_view base, std::string_view target) {
    // A leading slash makes the target absolute within the package: one slash is dropped, and the
    // rest is taken as written.
    if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
    std::vector<std::string_view> segments;
    // Empty segments are skipped. When dots is set, "." is ignored and ".." pops the last segment;
    // a ".." at the root is simply dropped.
    auto walk = [&](std::string_view path, bool dots) {
        std::size_t start = 0;
        // Uses <= so the segment after the last slash is visited. An empty path makes one pass
        // with an empty segment.
        while (start <= path.size()) {
            std::size_t slash = path.find('/', start);
            if (slash == std::string_view::npos) slash = path.size();
            std::string_view segment = path.substr(start, slash - start);
            start = slash + 1;
            if (segment.empty() || (dots && segment == ".")) continue;
            if (dots && segment == "..") {
                if (!segments.empty()) segments.pop_back();
                continue;
            }
            segments.push_back(segment);
        }
    };
    // Segments in the base are taken literally; only the target's "." and ".." are interpreted.
    // For example, "word/glossary" plus "../media/a.png" gives word, glossary, then pops glossary,
    // ending with "word/media/a.png".
    walk(base, false);
    walk(target, true);
    std::string out;
    for (std::string_view segment : segments) {
        if (!out.empty()) out += '/';
        out += segment;
    }
    return out;
}

}  // namespace vaxo_core::package
