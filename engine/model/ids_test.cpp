// Ids key the layout caches: a plain copy (a move) keeps them, a fresh copy
// (an insertion) must renew every id inside it.
#include <gtest/gtest.h>

#include <set>

#include "engine/model/model.h"

namespace engine::model {
namespace {

// Declared first because the table and block overloads call each other.
void collect_ids(const std::vector<Block>& blocks, std::vector<Id>& out);

// The table's own id comes first, then every cell's blocks, row by row, depth first.
void collect_ids(const Table& t, std::vector<Id>& out) {
    out.push_back(t.id);
    for (const Row& r : t.rows)
        for (const Cell& c : r.cells) collect_ids(c.blocks, out);
}

// Other blocks carry no id and add nothing; a container's id is pushed before the ids of its
// contents.
void collect_ids(const std::vector<Block>& blocks, std::vector<Id>& out) {
    for (const Block& b : blocks) {
        if (const Paragraph* p = b.paragraph()) out.push_back(p->id);
        else if (const Table* t = b.table()) collect_ids(*t, out);
        else if (const Container* c = b.container()) {
            out.push_back(c->id);
            collect_ids(c->blocks, out);
        }
    }
}

Table nested_table() {
    // The first cell holds a paragraph, a nested table with two paragraphs, a content control with
    // one paragraph and a paragraph; the second cell holds one paragraph.
    auto doc = vaxo_core::xml::parse(
        R"(<w:tbl><w:tr><w:tc><w:p/><w:tbl><w:tr><w:tc><w:p/><w:p/></w:tc></w:tr></w:tbl><w:sdt><w:sdtContent><w:p/></w:sdtContent></w:sdt><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>)");
    EXPECT_TRUE(doc.ok());
    return parse_table(doc->root);
}

// Member initialisers call next_id in declaration order, so each new object gets a higher id than
// the one made before it.
TEST(Ids, NewObjectsGetDistinctIncreasingIds) {
    Paragraph a, b;
    Table t;
    Container c;
    EXPECT_GT(a.id, 0u);
    EXPECT_LT(a.id, b.id);
    EXPECT_LT(b.id, t.id);
    EXPECT_LT(t.id, c.id);
}

TEST(Ids, PlainCopyKeepsIds) {
    Table t = nested_table();
    Table copy = t;
    std::vector<Id> before, after;
    collect_ids(t, before);
    collect_ids(copy, after);
    EXPECT_EQ(before, after);
}

TEST(Ids, FreshCopyOfTableRenewsEveryNestedId) {
    Table t = nested_table();
    Table copy = t.fresh_copy();
    std::vector<Id> original, renewed;
    collect_ids(t, original);
    collect_ids(copy, renewed);
    // Two tables, one container and six paragraphs give nine ids.
    ASSERT_EQ(original.size(), 9u);  // 2 tables, 1 container, 6 paragraphs
    ASSERT_EQ(renewed.size(), original.size());
    std::set<Id> all(original.begin(), original.end());
    all.insert(renewed.begin(), renewed.end());
    // Twice the count in the union means no renewed id equals an original one and none repeats.
    EXPECT_EQ(all.size(), original.size() * 2) << "a fresh copy shares an id";
    // The written XML is unchanged, so only the ids differ.
    EXPECT_EQ(table_to_element(copy), table_to_element(t));
}

TEST(Ids, FreshCopyOfBlocks) {
    Paragraph p;
    Block para{p};
    EXPECT_NE(para.fresh_copy().paragraph()->id, p.id);

    Container box;
    box.blocks.push_back(Block{Paragraph{}});
    box.blocks.push_back(Block{nested_table()});
    Block b{box};
    Block copy = b.fresh_copy();
    std::vector<Id> original, renewed;
    collect_ids({b}, original);
    collect_ids({copy}, renewed);
    std::set<Id> all(original.begin(), original.end());
    all.insert(renewed.begin(), renewed.end());
    EXPECT_EQ(all.size(), original.size() * 2);
}

}  // namespace
}  // namespace engine::model
