/*
 * Finds where a laid-out box can be cut between its lines and splits it there, so that a note too
 * long for one page can go on over the next. cuts_of turns the line records into vertical bands
 * and lists the depths where no band is crossed. box_cut picks the deepest of these within a limit
 * and first_box_cut the shallowest. The caller passes the chosen depth to split_box, which sorts
 * items, line records and table boxes by their tops, remaps each line's item range and shifts the
 * lower part up to start at 0.
 */
#include "engine/pages/box_split.h"

#include <algorithm>
#include <limits>

namespace engine::pages {

namespace {

// Tolerance for float rounding when tops, bottoms and cuts are compared, so a line starting
// exactly at a cut counts as below it.
constexpr float kEps = 0.01f;

// The top of what an item draws, to tell which part it belongs to.
float item_top(const Item& item) {
    return std::visit(
        [](const auto& it) -> float {
            using T = std::decay_t<decltype(it)>;
            if constexpr (std::is_same_v<T, layout::GlyphRunItem>) {
                // A glyph run has no top of its own, so half its size above the baseline is taken
                // as the top: a 10 pt run at baseline 21 counts from 16.
                return it.baseline - it.size * 0.5f;
            } else if constexpr (std::is_same_v<T, layout::LineItem>) {
                return std::min(it.y1, it.y2);
            } else if constexpr (std::is_same_v<T, layout::PolygonItem>) {
                float top = std::numeric_limits<float>::max();
                // Points alternate x and y, so the odd indices hold the y values; with fewer than
                // two values the top is 0.
                for (std::size_t i = 1; i < it.points.size(); i += 2) top = std::min(top, it.points[i]);
                return it.points.size() > 1 ? top : 0.0f;
            } else {
                return it.y;
            }
        },
        item);
}

// Cuts below each line where no other line straddles, ascending.
std::vector<float> cuts_of(const BoxLayout& box) {
    std::vector<std::pair<float, float>> bands;
    bands.reserve(box.lines.size());
    for (const display::LineRecord& line : box.lines) bands.emplace_back(line.top, line.top + line.height);
    std::sort(bands.begin(), bands.end());
    std::vector<float> cuts;
    float reach = -std::numeric_limits<float>::max();  // the lowest bottom so far
    // Sorting by top lets one pass track the lowest bottom so far. For bands 0–12, 0–24 and 24–36
    // the reach after the second band is 24 and the third starts there, so 24 is the only cut. No
    // cut follows the last band, and none is made at depth 0.
    for (std::size_t i = 0; i < bands.size(); ++i) {
        reach = std::max(reach, bands[i].second);
        // A cut at `reach` is clean when the next line starts at or below it.
        if (i + 1 < bands.size() && bands[i + 1].first >= reach - kEps && reach > kEps) cuts.push_back(reach);
    }
    return cuts;
}

}  // namespace

std::optional<float> box_cut(const BoxLayout& box, float limit) {
    std::optional<float> best;
    // The cuts come ascending, so the last one that fits is the deepest.
    for (float cut : cuts_of(box))
        if (cut <= limit + kEps) best = cut;
    return best;
}

std::optional<float> first_box_cut(const BoxLayout& box) {
    const std::vector<float> cuts = cuts_of(box);
    if (cuts.empty()) return std::nullopt;
    return cuts.front();
}

BoxLayout split_box(BoxLayout& box, float cut) {
    BoxLayout upper, lower;
    // Each item's index within its part, for the line records' ranges.
    const std::size_t n = box.items.size();
    std::vector<std::size_t> upper_before(n + 1, 0), lower_before(n + 1, 0);
    std::vector<bool> below(n);
    // Prefix counts map an old item index to its index within its part: for items above, above,
    // below, below, below, upper_before is 0,1,2,2,2,2 and lower_before is 0,0,0,1,2,3.
    for (std::size_t i = 0; i < n; ++i) {
        below[i] = item_top(box.items[i]) >= cut - kEps;
        upper_before[i + 1] = upper_before[i] + (below[i] ? 0 : 1);
        lower_before[i + 1] = lower_before[i] + (below[i] ? 1 : 0);
    }
    for (std::size_t i = 0; i < n; ++i) (below[i] ? lower : upper).items.push_back(std::move(box.items[i]));
    for (display::LineRecord& line : box.lines) {
        const bool low = line.top >= cut - kEps;
        const auto& before = low ? lower_before : upper_before;
        // Both ends of a line's range go through its own part's counts, so items of the range that
        // went to the other part drop out of it. Indices past n are clamped first.
        line.item_begin = before[std::min(line.item_begin, n)];
        line.item_end = before[std::min(line.item_end, n)];
        (low ? lower : upper).lines.push_back(std::move(line));
    }
    for (display::TableBox& table : box.tables)
        (table.y0 >= cut - kEps ? lower : upper).tables.push_back(std::move(table));
    // All anchors and note keys stay with the upper part; the lower part gets none.
    upper.anchors = std::move(box.anchors);
    upper.note_keys = std::move(box.note_keys);
    upper.height = cut;
    lower.height = std::max(box.height - cut, 0.0f);
    // The cut depth becomes the lower part's 0: an underline at y 34 cut at 12 lands at 22.
    lower.translate(0, -cut);
    // The moved-from box is replaced by the upper part, so the caller's box keeps the part that
    // stays on this page.
    box = std::move(upper);
    return lower;
}

}  // namespace engine::pages
