/*
 * Turns the section list into page boxes: the first section and each section that is not
 * "continuous" opens a page sized by its page dimensions and margins. Each section records the
 * page it lands on. A body block is then mapped to its section and, through that table, to a page,
 * so paginate_sections must fill section_page first.
 */
#include "engine/layout/section_pages.h"

namespace engine::layout {

SectionPages paginate_sections(const Sections& sections) {
    SectionPages out;
    out.section_page.reserve(sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const document::Section& s = sections[i].second;
        // A continuous section goes on after the previous one on its page;
        // the first section always opens the first page.
        if (i == 0 || s.type != "continuous") {
            PageBox page;
            page.width = s.page_width;
            page.height = s.page_height;
            page.body_top = s.margin_top;
            page.body_bottom = s.page_height - s.margin_bottom;
            page.section = i;
            out.pages.push_back(page);
        }
        // The first section always pushes a page, so this never underflows; types next,
        // continuous, next give pages 0, 0, 1.
        out.section_page.push_back(out.pages.size() - 1);
    }
    return out;
}

std::size_t SectionPages::section_of_block(const Sections& sections, std::size_t block) {
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].first >= block) return i;
    }
    // A block past every section's end falls to the last section, and an empty list gives 0.
    return sections.empty() ? 0 : sections.size() - 1;
}

std::size_t SectionPages::page_of_block(const Sections& sections, std::size_t block) const {
    const std::size_t section = section_of_block(sections, block);
    // A section without an entry, as with an empty list, falls back to page 0.
    return section < section_page.size() ? section_page[section] : 0;
}

}  // namespace engine::layout
