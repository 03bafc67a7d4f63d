// What layout leaves for each page: its display items, where every line of
// text went (for drawing the caret and mapping clicks back to the model),
// and the boxes of floating objects, text boxes and table parts.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "engine/layout/display_items.h"

namespace engine::display {

using layout::Item;
using Path = std::vector<std::size_t>;

// One placed line of text.
struct LineRecord {
    std::string story;  // "" for the body, "hdr:", "fn:", "en:", "tbx:" + id
    Path path;          // the paragraph, from the story's block list down
    std::size_t first = 0;  // offsets [first, end) of the paragraph on this line
    std::size_t end = 0;
    bool paragraph_end = false;  // the paragraph's last line
    std::vector<float> xs;       // x of offsets first..end (end - first + 1 values)
    float x0 = 0, x1 = 0;        // the line box's left and right
    float top = 0, height = 0, baseline = 0;
    std::size_t item_begin = 0, item_end = 0;  // the line's items in the page list
};

// A floating object placed on a page.
struct AnchorRecord {
    Path path;  // the anchoring paragraph in the body
    std::size_t offset = 0;
    float x = 0, y = 0, w = 0, h = 0;
};

struct TextBoxFrame {
    std::string story;  // "tbx:" + id
    float x = 0, y = 0, w = 0, h = 0;
};

// One table part placed on a page.
struct TableBox {
    Path path;
    std::vector<float> xs;  // column boundaries, left edge first
    float y0 = 0, y1 = 0;
};

struct PageInfo {
    float width = 612, height = 792;
    float margin_top = 72, margin_bottom = 72;  // of the page's section
    float body_top = 72, body_bottom = 720;     // after header and footer room
    int number = 1;                             // the number page fields show
    std::size_t section = 0;
    std::vector<Item> items;
    std::vector<LineRecord> lines;
    std::vector<AnchorRecord> anchors;
    std::vector<TextBoxFrame> text_boxes;
    std::vector<TableBox> tables;
};

// The result of laying out a whole document.
struct Layout {
    std::vector<PageInfo> pages;
    std::map<std::string, std::string> note_numbers;  // note key ("2", "e3") -> mark text
};

// ----- serialised forms --------------------------------------------------

// The page's display list as JSON: {"w","h","items"} with each item's keys
// in painting-protocol order (not sorted).
std::string page_json(const PageInfo& page);
// The table parts of a page, keys sorted: [{"path","xs","y0","y1"}, ...].
std::string table_boxes_json(const PageInfo& page);

}  // namespace engine::display
