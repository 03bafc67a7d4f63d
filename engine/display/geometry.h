// Geometry questions asked of a laid-out document while the user points
// and clicks: which line and offset lies under a point, where the caret and
// the selection are drawn, which story or object is under a point.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/display/page.h"

namespace engine::display {

// The story being edited and the page it was entered on; lines of header,
// footer and text-box stories count only on that page.
struct StoryView {
    std::string key;
    std::size_t page = 0;
};

struct Hit {
    Path path;
    std::size_t offset = 0;
    bool at_line_end = false;
};

struct LineRef {
    std::size_t page = 0;
    std::size_t line = 0;  // index into the page's line records
};

struct CaretRect {
    std::size_t page = 0;
    float x = 0, top = 0, height = 0;
};

struct SelRect {
    std::size_t page = 0;
    float x = 0, y = 0, w = 0, h = 0;
};

// Whether a line belongs to the story being edited (its page aside for the
// body and notes, which span pages).
bool is_candidate(const StoryView& story, const LineRecord& line, std::size_t page);

// The nearest candidate line on `page` to (x, y); vertical distance counts
// four times as much as horizontal. None when the page has no candidate.
std::optional<Hit> hit(const Layout& layout, const StoryView& story, std::size_t page, float x, float y);
// The offset of a line nearest to x.
Hit hit_line(const LineRecord& line, float x, bool line_ends_in_break);

// The line showing a position; `at_line_end` picks the earlier of two lines
// that meet at the offset.
std::optional<LineRef> line_of(const Layout& layout, const StoryView& story, const Path& path,
                               std::size_t offset, bool at_line_end);

std::optional<CaretRect> caret_rect(const Layout& layout, const StoryView& story, const Path& path,
                                    std::size_t offset, bool at_line_end);

// Rectangles covering the selection from `a` to `b` (in document order).
std::vector<SelRect> selection_rects(const Layout& layout, const StoryView& story, const Path& a_path,
                                     std::size_t a_offset, const Path& b_path, std::size_t b_offset);

// The candidate line nearest above (or below) a goal y, comparing lines on
// one continuous axis across pages; none when there is no such line.
std::optional<LineRef> nearest_line_y(const Layout& layout, const StoryView& story, std::size_t page, float y,
                                      bool downwards);

// The story key under a point (see the page zones), "" for the body.
std::string story_at(const Layout& layout, std::size_t page, float x, float y);

// Candidate lines in document order (page, then line index).
std::vector<LineRef> candidate_lines(const Layout& layout, const StoryView& story);

}  // namespace engine::display
