// Pagination: the body's blocks, section by section, go into the columns
// of pages; keep, widow and break rules move content on; footnotes are
// reserved at the page bottom; every page gets its header and footer and
// the floating objects anchored on it.
#pragma once

#include <cstdint>
#include <map>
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

// Where a page began, when it began in the lines of a top-level body
// paragraph: enough of the pager's state to carry on from there, and to
// tell whether a later run reached the same place in the same state.
struct PageStart {
    std::size_t block = 0;  // top-level body index
    std::size_t line = 0;   // the paragraph's first line on the page
    layout::SharedLayout lay;
    model::Id para_id = 0;
    bool plain = false;  // laid out without exclusions or a numbering label
    float width = 0;
    std::size_t section = 0;
    int number = 0;
    bool left = false;  // a left-hand page
    float y = 0, body_top = 0, body_bottom = 0;
    styles::ListCounters counters;
    std::size_t reach = 0;  // the furthest top-level block looked at before the page began
    std::uint64_t endnotes = 0;  // of the endnotes shown at the section's end, if they are
};

// What a run leaves per page besides its display list.
struct PageMemo {
    std::optional<PageStart> start;
    std::optional<std::pair<std::string, const document::Blocks*>> header, footer;
    std::size_t body_items = 0, body_lines = 0;  // before the header and footer
    std::size_t body_text_boxes = 0;
    std::size_t front_items = 0;  // header and footer floats drawn behind the body, first on the page
    std::vector<std::size_t> body_tables;        // table parts of the body
};

// What a layout run remembers for the next one.
struct LayoutMemory {
    bool valid = false;
    bool show_marks = false;
    std::vector<std::uint64_t> blocks;  // a fingerprint per top-level body block
    std::uint64_t stories = 0;          // of headers, footers, notes and settings
    std::vector<std::pair<std::size_t, document::Section>> sections;
    std::vector<PageMemo> pages;
    // Cache entries after the last ended pass: incremental runs leave the
    // pass open, so paragraphs they did not visit stay cached, until the
    // cache has grown well past that.
    std::size_t cache_size = 0;
};

// Lays the document out again after an edit of the body. Pages before the
// first changed block come from `previous` unchanged; pagination starts
// again at the page holding the change and stops as soon as it reaches a
// page start in the same state as the previous run, whose later pages are
// then taken over. Gives the same pages as layout_document. An incremental
// run ends the cache's pass only once the cache has grown. `memory` holds
// the previous run's record on entry (an invalid one lays out everything)
// and this run's on return.
display::Layout layout_again(const LayoutInput& input, display::Layout&& previous, LayoutMemory& memory);

// The body's note references in document order: ('f' or 'e', w:id).
std::vector<std::pair<char, std::string>> collect_refs(const document::Blocks& body);

// The header (or footer) story of a page: its key ("hdr:" + relationship
// id) and blocks, searching the section and then each earlier one. Left
// pages take the even story when the document has even and odd ones.
std::optional<std::pair<std::string, const document::Blocks*>> story_for(
    const document::Document& doc, const std::vector<std::pair<std::size_t, document::Section>>& sections,
    std::size_t section, bool header, bool left_page, bool first_of_section);

}  // namespace engine::pages
