// One section's page setup, read from a w:sectPr. All lengths in points.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vaxo_core/xml/xml.h"

namespace engine::document {

struct HeaderRef {
    std::string type = "default";  // "default", "first" or "even"
    std::string rel_id;            // r:id
    bool operator==(const HeaderRef&) const = default;
};

struct CustomColumn {
    float width = 0;
    float space_after = 0;
    bool operator==(const CustomColumn&) const = default;
};

struct ColumnBox {
    float x = 0;  // from the left margin
    float width = 0;
    bool operator==(const ColumnBox&) const = default;
};

struct Section {
    std::optional<int> page_number_start;
    std::vector<CustomColumn> custom_columns;  // only when w:equalWidth is off
    std::string type = "nextPage";
    std::vector<HeaderRef> header_refs;
    std::vector<HeaderRef> footer_refs;
    std::string page_number_format = "decimal";
    std::string vertical_align = "top";
    float page_width = 612;
    float page_height = 792;
    float margin_top = 72;
    float margin_bottom = 72;
    float margin_left = 72;
    float margin_right = 72;
    float header_distance = 36;
    float footer_distance = 36;
    float gutter = 0;
    int column_count = 1;
    float column_space = 36;
    bool title_page = false;

    static constexpr int kMaxColumns = 45;

    // Reads a w:sectPr; none (or anything absent or unreadable) gives the
    // defaults: Letter with one-inch margins and one column.
    static Section parse(const vaxo_core::xml::Element* sect_pr);
    // The text columns, from the left margin.
    std::vector<ColumnBox> columns() const;
};

// The on/off rule of WordprocessingML: present means on unless w:val is
// "0", "false", "off" or "none".
bool on_off(const vaxo_core::xml::Element* element);

// A length attribute in twentieths of a point (or with a unit such as "2cm",
// as strict files write it), in points; none when it does not parse.
std::optional<float> twips_to_points(const std::string* value);

}  // namespace engine::document
