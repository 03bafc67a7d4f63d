// Splitting a laid-out box between two pages at a line boundary: a note
// too long for the room left on a page goes on below the next page's body.
#pragma once

#include <optional>

#include "engine/pages/flow.h"

namespace engine::pages {

// The deepest cut at most `limit` below the box's top where no line of
// the box straddles it, and that leaves a line below it; none when there
// is no such cut.
std::optional<float> box_cut(const BoxLayout& box, float limit);

// The nearest such cut, whatever its depth (a first line taller than the
// room still has to go somewhere); none when the box is one line.
std::optional<float> first_box_cut(const BoxLayout& box);

// Takes what lies below `cut` out of `box`, moved up to start at 0. Items,
// line records and table boxes go with the part their top lies in.
BoxLayout split_box(BoxLayout& box, float cut);

}  // namespace engine::pages
