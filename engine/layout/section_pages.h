// Pages from sections alone, standing in for the pager until it exists:
// every section that does not continue on the page before starts a page,
// and each section's content is taken to fit on that one page.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/document/section.h"

namespace engine::layout {

using Sections = std::vector<std::pair<std::size_t, document::Section>>;

struct PageBox {
    float width = 612;
    float height = 792;
    float body_top = 72;      // the top margin
    float body_bottom = 720;  // page height minus the bottom margin
    std::size_t section = 0;  // the section that started the page
};

struct SectionPages {
    std::vector<PageBox> pages;
    // Per section (as Document::sections lists them), the page its content
    // starts on.
    std::vector<std::size_t> section_page;

    // The section holding top-level body block `block`: the first whose
    // ending paragraph is at or after it.
    static std::size_t section_of_block(const Sections& sections, std::size_t block);
    // The page of top-level body block `block`.
    std::size_t page_of_block(const Sections& sections, std::size_t block) const;
};

SectionPages paginate_sections(const Sections& sections);

}  // namespace engine::layout
