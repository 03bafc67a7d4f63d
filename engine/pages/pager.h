// Pagination: the body's blocks, section by section, go into the columns
// of pages; keep, widow and break rules move content on; footnotes are
// reserved at the page bottom; every page gets its header and footer and
// the floating objects anchored on it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/display/page.h"
#include "engine/document/document.h"
#include "engine/layout/paragraph_layout.h"
#include "vaxo_core/fonts/font_store.h"

namespace engine::pages {

struct LayoutInput {
    const document::Document& doc;
    vaxo_core::fonts::FontStore& fonts;
    layout::LayoutCache& cache;
    const layout::MathLayouter* math = nullptr;  // none: the built-in equation layout
    bool show_marks = false;
};

// Lays out the whole document; never fails. Ends a pass of the cache.
display::Layout layout_document(const LayoutInput& input);

// The body's note references in document order: ('f' or 'e', w:id).
std::vector<std::pair<char, std::string>> collect_refs(const document::Blocks& body);

// The header (or footer) story of a page: its key ("hdr:" + relationship
// id) and blocks, searching the section and then each earlier one.
std::optional<std::pair<std::string, const document::Blocks*>> story_for(
    const document::Document& doc, const std::vector<std::pair<std::size_t, document::Section>>& sections,
    std::size_t section, bool header, int page_number, bool first_of_section);

}  // namespace engine::pages
