// Floating objects: where a wp:anchor or a VML shape lands on the page,
// what it draws and what room it keeps free from text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/pages/flow.h"

namespace engine::pages {

// The page geometry an anchor is positioned against.
struct AnchorFrame {
    float page_w = 612, page_h = 792;
    float margin_left = 72, margin_right = 72, margin_top = 72, margin_bottom = 72;
    float column_x = 72, column_w = 468;  // absolute
    float para_top = 0;                   // absolute
};

// An exclusion in page coordinates.
struct PageExclusion {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool full_width = false;
    layout::WrapSide side = layout::WrapSide::Both;
};

struct PlacedAnchor {
    std::vector<Item> items;  // page coordinates
    display::AnchorRecord record;
    std::optional<PageExclusion> exclusion;
    std::optional<display::TextBoxFrame> frame;
    BoxLayout text;  // a text box's content, page coordinates
    bool behind = false;
};

// One axis of a position: the reference's start and extent for
// `relative_from`, then the offset or the alignment.
float anchor_box(const vaxo_core::xml::Element* position, float size, bool horizontal, const AnchorFrame& frame);

// The part a story lives in when it is not the main part ("hdr:" and note
// stories), else empty.
std::string story_part(const document::Document& doc, const std::string& story);

// Positions one anchored object, a wp:anchor drawing or an absolutely
// positioned VML shape; none when the element holds neither.
std::optional<PlacedAnchor> place_anchor(Flow& flow, const PendingAnchor& pending, const AnchorFrame& frame,
                                         const std::vector<vaxo_core::package::Relationship>* rels);

}  // namespace engine::pages
