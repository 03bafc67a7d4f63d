// Walks over the model that whole-document scans share: every paragraph of
// a block list (inside tables and block content controls too) and every
// run of a paragraph (inside wrappers too), in document order.
#pragma once

#include "engine/model/model.h"

namespace engine::layout {

template <class Visit>
void for_each_paragraph(const std::vector<model::Block>& blocks, Visit&& visit) {
    for (const model::Block& block : blocks) {
        if (const model::Paragraph* p = block.paragraph()) {
            visit(*p);
        } else if (const model::Table* t = block.table()) {
            for (const model::Row& row : t->rows)
                for (const model::Cell& cell : row.cells) for_each_paragraph(cell.blocks, visit);
        } else if (const model::Container* c = block.container()) {
            for_each_paragraph(c->blocks, visit);
        }
    }
}

template <class Visit>
void for_each_run(const std::vector<model::Inline>& inlines, Visit&& visit) {
    for (const model::Inline& in : inlines) {
        if (const auto* run = std::get_if<model::Run>(&in.value)) {
            visit(*run);
        } else if (const auto* wrapper = std::get_if<model::Wrapper>(&in.value)) {
            for_each_run(wrapper->inlines, visit);
        }
    }
}

}  // namespace engine::layout
