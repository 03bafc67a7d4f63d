/*
 * Converts between members of the PPTX family by opening the input as a Deck, saving it, and
 * reading the saved bytes back as a package. The macro project is dropped unless the target is
 * PPTM, and the presentation part's content type is set for the target before the package is
 * written. dump_pptx and new_pptx are thin wrappers over the slide JSON and the blank package.
 */
#include "vaxo_slides/cli_support.h"

#include <set>

#include "vaxo_core/package/package.h"
#include "vaxo_slides/blank.h"
#include "vaxo_slides/deck.h"
#include "vaxo_slides/parts.h"
#include "vaxo_slides/render.h"

namespace vaxo_slides {

namespace xml = vaxo_core::xml;
using vaxo_core::fail;
using vaxo_core::package::Package;

namespace {

// Target extension to the content type the presentation part must carry; an extension not in this
// table is refused.
constexpr std::string_view kMainTypes[][2] = {
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"},
    {"ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml"},
    {"pptm", "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml"},
};

}  // namespace

vaxo_core::Result<vaxo_core::Bytes> convert_pptx(std::span<const std::uint8_t> bytes, std::string_view target_ext) {
    while (!target_ext.empty() && target_ext.front() == '.') target_ext.remove_prefix(1);
    std::string ext(target_ext);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::string_view main_type;
    for (const auto& [name, type] : kMainTypes)
        if (ext == name) main_type = type;
    if (main_type.empty()) return fail("Presentations can be saved as PPTX, PPTM or PPSX.");

    auto deck = Deck::open(bytes);
    if (!deck) return deck.error();
    // The deck's own save is the starting point, so the slide list and content types are as the
    // deck writes them.
    auto saved = deck->save();
    if (!saved) return saved.error();
    auto package = Package::read(*saved);
    if (!package) return package.error();
    const std::string main = deck->presentation_part();

    // Only a macro-enabled presentation keeps its macro project.
    if (ext != "pptm") {
        std::set<std::string> ids;
        // Only internal relationships of the presentation part whose type ends in /vbaProject
        // count. Each target and its rels part are removed, then all their ids in a single call.
        for (const auto& rel : package->relationships(main))
            if (!rel.external && parts::ends_with(rel.type, "/vbaProject")) {
                ids.insert(rel.id);
                package->remove(rel.target);
                package->remove(Package::rels_name(rel.target));
            }
        if (!ids.empty()) package->remove_relationships(main, ids);
    }
    // When the content types part cannot be read as XML, the content type stays as saved. PartName
    // is compared with "/" plus the part name, ignoring ASCII case.
    if (auto types = package->xml(parts::kTypesPart)) {
        for (xml::Node& node : types->root.children) {
            xml::Element* e = node.element();
            const std::string* name = e && e->local() == "Override" ? e->attr("PartName") : nullptr;
            if (name && vaxo_core::equal_ignoring_ascii_case(*name, "/" + main)) e->set_attr("ContentType", main_type);
        }
        package->set_xml(parts::kTypesPart, *types);
    }
    return package->write();
}

vaxo_core::Result<std::string> dump_pptx(std::span<const std::uint8_t> bytes) {
    auto deck = Deck::open(bytes);
    if (!deck) return deck.error();
    std::string out = "[";
    for (std::size_t i = 0; i < deck->slides().size(); ++i) {
        // Slide objects joined by commas into one array; a deck that fails to open returns its
        // error instead.
        if (i) out += ',';
        out += slide_json(*deck, static_cast<int>(i), false);
    }
    out += ']';
    return out;
}

vaxo_core::Bytes new_pptx() { return blank_package("clean"); }

}  // namespace vaxo_slides
