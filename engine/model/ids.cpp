// The one id counter of the engine module: ids only need to be unique
// among the objects alive in one engine instance, so a running number will do.
#include <atomic>
#include <utility>

#include "engine/model/model.h"

namespace engine::model {

namespace {
std::atomic<Id> g_next{1};
}

Id next_id() { return g_next.fetch_add(1, std::memory_order_relaxed); }

}  // namespace engine::model

// Fresh copies: the same content under new ids, so an inserted copy never
// shares layout cache entries with the block it was copied from.
namespace engine::model {

namespace {
void renew_ids(std::vector<Block>& blocks);

void renew_ids(Table& t) {
    t.id = next_id();
    for (Row& row : t.rows)
        for (Cell& cell : row.cells) renew_ids(cell.blocks);
}

void renew_ids(Container& c) {
    c.id = next_id();
    renew_ids(c.blocks);
}

void renew_ids(std::vector<Block>& blocks) {
    for (Block& b : blocks) {
        if (Paragraph* p = b.paragraph()) p->id = next_id();
        else if (Table* t = b.table()) renew_ids(*t);
        else if (Container* c = b.container()) renew_ids(*c);
    }
}
}  // namespace

Paragraph Paragraph::fresh_copy() const {
    Paragraph copy = *this;
    copy.id = next_id();
    return copy;
}

Table Table::fresh_copy() const {
    Table copy = *this;
    renew_ids(copy);
    return copy;
}

Container Container::fresh_copy() const {
    Container copy = *this;
    renew_ids(copy);
    return copy;
}

Block Block::fresh_copy() const {
    std::vector<Block> one{*this};
    renew_ids(one);
    return std::move(one.front());
}

}  // namespace engine::model
