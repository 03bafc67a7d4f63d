/*
 * Maps between page points and text positions in a laid-out document: a point becomes a paragraph
 * path and offset, and an offset or range becomes a caret rectangle or selection rectangles. Each
 * query first narrows the layout's lines to one story with is_candidate and candidate_lines, in
 * page and line order. line_of decides which line owns an offset, and caret_rect and
 * selection_rects build on it. nearest_line_y finds the next line up or down across pages, and
 * story_at picks the story (text box, note, header or footer) that a point falls in.
 */
#include "engine/display/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::display {

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// rfind from position 0 matches only a prefix, so a key counts as a note only if it begins with
// "fn:" or "en:".
bool is_note(const std::string& key) { return starts_with(key, "fn:") || starts_with(key, "en:"); }

// x of an offset inside a line, clamped to the line's offsets.
float offset_x(const LineRecord& line, std::size_t offset) {
    // xs holds one x per offset counted from line.first, and offsets outside that range clamp to
    // its ends; for example, with first 10 and four xs, offset 12 gives xs[2] and offset 20 gives
    // xs.back(); a line without xs uses x0.
    if (line.xs.empty()) return line.x0;
    if (offset <= line.first) return line.xs.front();
    const std::size_t k = offset - line.first;
    return k < line.xs.size() ? line.xs[k] : line.xs.back();
}

// Offsets are compared paragraph first (paths in document order), then by offset.
bool before(const Path& a, std::size_t ao, const Path& b, std::size_t bo) {
    if (a != b) return a < b;
    return ao < bo;
}

}  // namespace

bool is_candidate(const StoryView& story, const LineRecord& line, std::size_t page) {
    if (line.story != story.key) return false;
    // Lines of the story with an empty key and of note stories match on every page; any other
    // story matches only on the story's own page.
    if (story.key.empty() || is_note(story.key)) return true;
    return page == story.page;
}

std::vector<LineRef> candidate_lines(const Layout& layout, const StoryView& story) {
    std::vector<LineRef> out;
    for (std::size_t p = 0; p < layout.pages.size(); ++p) {
        const PageInfo& page = layout.pages[p];
        for (std::size_t i = 0; i < page.lines.size(); ++i)
            if (is_candidate(story, page.lines[i], p)) out.push_back({p, i});
    }
    return out;
}

Hit hit_line(const LineRecord& line, float x, bool line_ends_in_break) {
    // The strict < keeps the earlier offset when two xs are equally near the point.
    std::size_t best = 0;
    float best_d = std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < line.xs.size(); ++k) {
        const float d = std::fabs(line.xs[k] - x);
        if (d < best_d) {
            best_d = d;
            best = k;
        }
    }
    Hit out{line.path, line.first + best, false};
    // An offset at or past end on a line that does not end its paragraph is flagged at_line_end,
    // so that line_of places it at the end of this line rather than at the start of the next.
    if (out.offset >= line.end && !line.paragraph_end) out.at_line_end = true;
    // After a line break character the caret belongs before it.
    if (line_ends_in_break && out.offset == line.end && line.end > line.first) {
        // For example, with first 0 and end 5 and a break character at 4, a hit at 5 becomes
        // offset 4.
        out.offset = line.end - 1;
        out.at_line_end = false;
    }
    return out;
}

std::optional<Hit> hit(const Layout& layout, const StoryView& story, std::size_t page, float x, float y) {
    if (page >= layout.pages.size()) return std::nullopt;
    const PageInfo& info = layout.pages[page];
    const LineRecord* best = nullptr;
    float best_score = std::numeric_limits<float>::infinity();
    for (const LineRecord& line : info.lines) {
        if (!is_candidate(story, line, page)) continue;
        const float first_x = line.xs.empty() ? line.x0 : line.xs.front();
        const float last_x = line.xs.empty() ? line.x1 : line.xs.back();
        // Each line's box is widened by 2 on both sides, and vertical distance weighs four times
        // horizontal: a point 10 above one line scores 40, and it loses to a line whose band holds
        // it but lies 30 to the side, which scores 30.
        const float left = std::min(line.x0, first_x) - 2;
        const float right = std::max(last_x, line.x1) + 2;
        const float dx = x < left ? left - x : x > right ? x - right : 0;
        const float dy = y < line.top ? line.top - y : y > line.top + line.height ? y - line.top - line.height : 0;
        const float score = dy * 4 + dx;
        if (score < best_score) {
            best_score = score;
            best = &line;
        }
    }
    if (!best) return std::nullopt;
    // The line-break adjustment of hit_line is not applied to hits made here.
    return hit_line(*best, x, false);
}

std::optional<LineRef> line_of(const Layout& layout, const StoryView& story, const Path& path,
                               std::size_t offset, bool at_line_end) {
    std::optional<LineRef> last;
    const std::vector<LineRef> lines = candidate_lines(layout, story);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineRecord& line = layout.pages[lines[i].page].lines[lines[i].line];
        if (line.path != path) continue;
        last = lines[i];
        if (offset < line.first || offset > line.end) continue;
        // An offset equal to end may also be the first offset of the next line. For example, with
        // lines [0,8] and [8,15], offset 8 goes to the second line unless at_line_end is set or
        // the first line ends its paragraph.
        if (offset == line.end && !line.paragraph_end && !at_line_end) {
            // The next line of the paragraph starts here: it owns the offset.
            bool next_starts_here = false;
            for (std::size_t j = i + 1; j < lines.size(); ++j) {
                const LineRecord& next = layout.pages[lines[j].page].lines[lines[j].line];
                if (next.path != path) continue;
                next_starts_here = next.first == offset;
                break;
            }
            if (next_starts_here) continue;
        }
        return lines[i];
    }
    // Returns nullopt when the path has no candidate line at all.
    return last;  // past all lines: the paragraph's last line
}

std::optional<CaretRect> caret_rect(const Layout& layout, const StoryView& story, const Path& path,
                                    std::size_t offset, bool at_line_end) {
    const auto ref = line_of(layout, story, path, offset, at_line_end);
    if (!ref) return std::nullopt;
    const LineRecord& line = layout.pages[ref->page].lines[ref->line];
    return CaretRect{ref->page, offset_x(line, offset), line.top, line.height};
}

std::vector<SelRect> selection_rects(const Layout& layout, const StoryView& story, const Path& a_path,
                                     std::size_t a_offset, const Path& b_path, std::size_t b_offset) {
    const Path* sp = &a_path;
    const Path* ep = &b_path;
    std::size_t so = a_offset, eo = b_offset;
    if (before(b_path, b_offset, a_path, a_offset)) {
        std::swap(sp, ep);
        std::swap(so, eo);
    }
    std::vector<SelRect> out;
    // The start is resolved with at_line_end false and the end with true, so a range that begins
    // at a wrap point starts on the later line and one that ends there stops on the earlier line.
    const auto first = line_of(layout, story, *sp, so, false);
    const auto last = line_of(layout, story, *ep, eo, true);
    if (!first || !last) return out;
    const std::vector<LineRef> lines = candidate_lines(layout, story);
    bool inside = false;
    for (const LineRef& ref : lines) {
        const bool is_first = ref.page == first->page && ref.line == first->line;
        const bool is_last = ref.page == last->page && ref.line == last->line;
        if (is_first) inside = true;
        if (!inside) continue;
        const LineRecord& line = layout.pages[ref.page].lines[ref.line];
        const float x0 = is_first ? offset_x(line, so) : (line.xs.empty() ? line.x0 : line.xs.front());
        const float x1 = is_last ? offset_x(line, eo) : (line.xs.empty() ? line.x1 : line.xs.back());
        // In right-to-left text the end of a selection lies left of its start.
        if (x1 != x0) out.push_back({ref.page, std::min(x0, x1), line.top, std::fabs(x1 - x0), line.height});
        if (is_last) break;
    }
    return out;
}

std::optional<LineRef> nearest_line_y(const Layout& layout, const StoryView& story, std::size_t page, float y,
                                      bool downwards) {
    const auto continuous = [&](std::size_t p, float v) {
        // Pages are stacked with a gap of 16, using each page's own height, or 800 for an index
        // past the pages: y 50 on page 2 of height 1000 gives 50 + 1016 × 2 = 2082.
        const float h = p < layout.pages.size() ? layout.pages[p].height : 800.0f;
        return v + (h + 16) * static_cast<float>(p);
    };
    const float goal = continuous(page, y);
    std::optional<LineRef> best;
    float best_d = std::numeric_limits<float>::infinity();
    for (const LineRef& ref : candidate_lines(layout, story)) {
        const float top = continuous(ref.page, layout.pages[ref.page].lines[ref.line].top);
        const float d = downwards ? top - goal : goal - top;
        // Only lines strictly below (or above) the goal count, so a line whose top equals the goal
        // is never chosen.
        if (d > 0 && d < best_d) {
            best_d = d;
            best = ref;
        }
    }
    return best;
}

std::string story_at(const Layout& layout, std::size_t page, float x, float y) {
    if (page >= layout.pages.size()) return {};
    const PageInfo& info = layout.pages[page];
    for (auto it = info.text_boxes.rbegin(); it != info.text_boxes.rend(); ++it) {
        // Boxes are tested from last to first, so the last listed box containing the point wins; a
        // 4-unit inset on each side keeps points near a box's border from selecting it.
        if (x >= it->x + 4 && x <= it->x + it->w - 4 && y >= it->y + 4 && y <= it->y + it->h - 4) return it->story;
    }
    for (const LineRecord& line : info.lines) {
        if (is_note(line.story) && y >= line.top - 2 && y <= line.top + line.height + 2) return line.story;
    }
    const bool header_zone = y < info.margin_top;
    const bool footer_zone = y > info.height - info.margin_bottom;
    // A point outside the text boxes, note lines and both margin zones gives the empty key.
    if (!header_zone && !footer_zone) return {};
    const float middle = info.height / 2;
    const LineRecord* best = nullptr;
    float best_d = std::numeric_limits<float>::infinity();
    for (const LineRecord& line : info.lines) {
        if (!starts_with(line.story, "hdr:")) continue;
        const float centre = line.top + line.height / 2;
        // Header zones consider only "hdr:" lines centred above the page middle and footer zones
        // only those below it; among these, the line whose centre is nearest the point wins.
        if (header_zone ? centre >= middle : centre < middle) continue;
        const float d = std::fabs(centre - y);
        if (d < best_d) {
            best_d = d;
            best = &line;
        }
    }
    if (best) return best->story;
    // With no such line on the page, a marker key for a header or footer yet to be created is
    // returned.
    return header_zone ? "new:header" : "new:footer";
}

}  // namespace engine::display
