// Reading any XML as blocks never fails, writing is stable (what was written
// reads and writes back the same), and every paragraph's plain text has one
// character per offset.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/model/model.h"

namespace {

using namespace engine::model;

void check_paragraphs(const std::vector<Block>& blocks) {
    for (const Block& b : blocks) {
        if (const Paragraph* p = b.paragraph()) {
            if (utf8_length(p->plain_text()) != inlines_len(p->inlines)) std::abort();
        } else if (const Table* t = b.table()) {
            for (const Row& r : t->rows)
                for (const Cell& c : r.cells) check_paragraphs(c.blocks);
        } else if (const Container* c = b.container()) {
            check_paragraphs(c->blocks);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = vaxo_core::xml::parse(std::span<const std::uint8_t>(data, size));
    if (!doc.ok()) return 0;
    std::vector<Block> blocks = parse_blocks(doc->root);
    check_paragraphs(blocks);
    for (const Block& b : blocks) {
        Element once = block_to_element(b);
        Element twice = block_to_element(parse_block(once));
        if (!(once == twice)) std::abort();
    }
    return 0;
}
