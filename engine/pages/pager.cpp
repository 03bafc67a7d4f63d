#include "engine/pages/pager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

#include "engine/layout/model_walk.h"
#include "engine/pages/anchors.h"
#include "engine/pages/box_layout.h"
#include "engine/pages/math_layout.h"
#include "engine/styles/numbering.h"

namespace engine::pages {

namespace {

using document::Blocks;
using document::Section;
using Sections = std::vector<std::pair<std::size_t, Section>>;

constexpr float kSlack = 0.01f;
constexpr float kNoteGap = 12;  // between the body and the notes block
// A keep-with-next chain is followed this far at most, so a document of
// chained paragraphs stays linear.
constexpr int kMaxKeepChain = 64;

// The room a line-spacing multiple adds below a line's text, which may hang
// into the bottom margin: only the text itself has to fit.
float hang_of(const styles::ParaProps& props, const layout::LineBox& line) {
    if (props.line_rule != styles::LineRule::Auto || !(props.line > 1) || !std::isfinite(props.line)) return 0;
    return (line.height - line.top_gap) * (1 - 1 / props.line);
}

float content_width(const Section& s) {
    return std::max(s.page_width - s.margin_left - s.margin_right - s.gutter, 36.0f);
}

// Where an incremental run starts and what it may take over at its end.
struct Resume {
    std::vector<display::PageInfo> old_pages;
    std::vector<PageMemo> old_memo;
    std::size_t start_page = 0;      // old pages before it are kept; it is paginated again
    bool from_top = false;           // no page is kept: pagination starts with the document
    std::size_t first_changed = 0;   // first top-level block that differs
    std::size_t suffix_from = 0;     // new blocks from here on equal old ones
    std::ptrdiff_t delta = 0;        // new block count minus old
    bool renumber_ok = false;        // later pages may take a different number
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> starts;  // (old block, line) -> old page
};

class Pager {
public:
    Pager(Flow& flow, const Sections& sections) : flow_(flow), sections_(sections) {}

    display::Layout run(Resume* resume = nullptr);
    std::vector<PageMemo> take_memo() { return std::move(memo_); }

private:
    // ----- geometry -----
    display::PageInfo& page() { return out_.pages.back(); }
    float column_x() const {
        const float base = sec_.margin_left + sec_.gutter;
        return columns_.empty() || column_ >= columns_.size() ? base : base + columns_[column_].x;
    }
    float column_w() const {
        if (columns_.empty() || column_ >= columns_.size()) return content_width(sec_);
        return std::max(columns_[column_].width, 4.0f);
    }
    float notes_reserve(float extra) const {
        const float h = notes_height_ + extra;
        return h > 0 || !notes_.empty() ? h + kNoteGap : 0;
    }
    float room_bottom(float extra = 0) const { return body_bottom_ - notes_reserve(extra); }

    // ----- pages and sections -----
    void begin_section(std::size_t index, bool first);
    void new_page();
    void finish_page();
    void next_column();
    void add_header_footer(std::size_t page_index);

    // ----- blocks -----
    void place_blocks(const Blocks& blocks, const Path& prefix, std::size_t top_index);
    void place_paragraph(const model::Paragraph& paragraph, const Path& path, const Blocks& siblings,
                         std::size_t index);
    void place_lines(const Path& path, const layout::SharedLayout& lay, float width, bool plain, std::size_t from);
    // At a page just begun in a paragraph's lines: remembers the state, and
    // in an incremental run answers whether the previous run was here in
    // the same state (pagination then stops).
    bool page_start(const Path& path, const layout::SharedLayout& lay, float width, bool plain, std::size_t line);
    void set_section(std::size_t index);
    void place_table(const model::Table& table, const Path& path);
    // `chained` gets the part of that height in whole chained paragraphs.
    float keep_chain_height(const Blocks& siblings, std::size_t index, float* chained);
    // Whether a section other than the last ends with top-level block `index`.
    bool section_ends_at(std::size_t index) const;
    float note_heights(const std::vector<std::string>& keys, std::vector<BoxLayout>* made);
    std::vector<layout::Exclusion> exclusions_for(float para_top) const;
    void place_anchors(const std::vector<PendingAnchor>& anchors);
    // Moves a box's items and lines onto the current page.
    void put(BoxLayout&& box);

    Flow& flow_;
    const Sections& sections_;
    display::Layout out_;
    std::vector<PageMemo> memo_;
    std::size_t reach_ = 0;
    Resume* resume_ = nullptr;
    std::optional<std::size_t> converged_;  // the old page the run met again
    std::size_t new_from_ = 0;              // pages from here on were made by this run

    std::size_t sec_index_ = 0;
    Section sec_;
    std::vector<document::ColumnBox> columns_;
    bool first_of_section_ = true;
    bool page_open_ = false;
    int number_ = 0;
    std::optional<int> pending_start_;

    std::size_t column_ = 0;
    float y_ = 0, column_top_ = 0, body_top_ = 0, body_bottom_ = 0;
    bool column_empty_ = true;
    // The column was begun by a break the document asks for (or is the
    // document's first): a paragraph at its top keeps its space before,
    // which a column reached by running out of room drops.
    bool break_top_ = true;

    std::vector<BoxLayout> notes_;
    float notes_height_ = 0;
    std::vector<PageExclusion> exclusions_;

    float prev_after_ = 0;
    std::optional<styles::ParaProps> prev_;
    // The paragraph being placed only carries a section break: it may run
    // past the bottom rather than begin a page of its own.
    bool mark_only_ = false;
    std::map<const model::Table*, TableLayout> table_ahead_;
};

// ----- pages -----------------------------------------------------------------

void Pager::add_header_footer(std::size_t index) {
    display::PageInfo& info = out_.pages[index];
    const Section& s = sections_.empty() ? sec_ : sections_[std::min(info.section, sections_.size() - 1)].second;
    const float width = content_width(s);
    const float x = s.margin_left + s.gutter;
    flow_.fields_live = true;
    flow_.page = info.number;
    flow_.pages = static_cast<int>(out_.pages.size());
    PageMemo& st = memo_[index];
    st.body_items = info.items.size();
    st.body_lines = info.lines.size();
    for (int which = 0; which < 2; ++which) {
        const auto& story = which == 0 ? st.header : st.footer;
        if (!story) continue;
        styles::ListCounters saved = std::move(flow_.counters);
        flow_.counters.clear();
        BoxLayout box = free_layout(flow_, *story->second, width, story->first, {});
        flow_.counters = std::move(saved);
        const float y = which == 0 ? s.header_distance : info.height - s.footer_distance - box.height;
        box.translate(x, y);
        const std::size_t base = info.items.size();
        for (auto& line : box.lines) {
            line.item_begin += base;
            line.item_end += base;
            info.lines.push_back(std::move(line));
        }
        std::move(box.items.begin(), box.items.end(), std::back_inserter(info.items));
    }
    flow_.fields_live = false;
}

void Pager::finish_page() {
    if (!page_open_) return;
    page_open_ = false;
    if (notes_.empty()) return;
    display::PageInfo& info = page();
    const float x = sec_.margin_left + sec_.gutter;
    const float top = body_bottom_ - notes_height_ - kNoteGap;
    info.items.push_back(layout::LineItem{layout::LineStyle::Solid, x, top + 6, x + 144, top + 6, 0.5f, 0});
    float y = top + kNoteGap;
    for (BoxLayout& note : notes_) {
        const float h = note.height;
        note.translate(x, y);
        put(std::move(note));
        y += h;
    }
    notes_.clear();
    notes_height_ = 0;
}

void Pager::new_page() {
    finish_page();
    number_ = pending_start_ ? *pending_start_ : number_ + 1;
    pending_start_.reset();
    display::PageInfo info;
    info.width = sec_.page_width;
    info.height = sec_.page_height;
    info.margin_top = sec_.margin_top;
    info.margin_bottom = sec_.margin_bottom;
    info.number = number_;
    info.section = sec_index_;
    PageMemo st;
    st.header = story_for(flow_.doc, sections_, sec_index_, true, number_, first_of_section_);
    st.footer = story_for(flow_.doc, sections_, sec_index_, false, number_, first_of_section_);
    first_of_section_ = false;
    // Header and footer heights decide the body area; they are drawn once
    // the page count is known.
    float header_h = 0, footer_h = 0;
    flow_.fields_live = true;
    flow_.page = number_;
    for (int which = 0; which < 2; ++which) {
        const auto& story = which == 0 ? st.header : st.footer;
        if (!story) continue;
        styles::ListCounters saved = std::move(flow_.counters);
        flow_.counters.clear();
        const BoxLayout box = free_layout(flow_, *story->second, content_width(sec_), story->first, {});
        flow_.counters = std::move(saved);
        (which == 0 ? header_h : footer_h) = box.height;
    }
    flow_.fields_live = false;
    body_top_ = std::max(sec_.margin_top, sec_.header_distance + header_h);
    body_bottom_ = std::min(sec_.page_height - sec_.margin_bottom, sec_.page_height - sec_.footer_distance - footer_h);
    // A page whose header and footer leave no room still takes one line.
    if (body_bottom_ < body_top_ + 1) body_bottom_ = body_top_ + 1;
    info.body_top = body_top_;
    info.body_bottom = body_bottom_;
    out_.pages.push_back(std::move(info));
    memo_.push_back(std::move(st));
    page_open_ = true;
    column_ = 0;
    y_ = column_top_ = body_top_;
    column_empty_ = true;
    break_top_ = false;
    exclusions_.clear();
    prev_after_ = 0;
    prev_.reset();
}

void Pager::next_column() {
    if (column_ + 1 < columns_.size()) {
        ++column_;
        y_ = column_top_;
        column_empty_ = true;
        break_top_ = false;
        prev_after_ = 0;
        prev_.reset();
    } else {
        new_page();
    }
}

void Pager::set_section(std::size_t index) {
    sec_index_ = index;
    sec_ = sections_.empty() ? Section{} : sections_[index].second;
    // Hostile page sizes are kept within reason so layout terminates.
    sec_.page_width = std::clamp(std::isfinite(sec_.page_width) ? sec_.page_width : 612.0f, 36.0f, 20000.0f);
    sec_.page_height = std::clamp(std::isfinite(sec_.page_height) ? sec_.page_height : 792.0f, 36.0f, 20000.0f);
    columns_ = sec_.columns();
}

void Pager::begin_section(std::size_t index, bool first) {
    const Section previous = sec_;
    set_section(index);
    first_of_section_ = true;
    if (sec_.page_number_start) pending_start_ = *sec_.page_number_start;
    if (first) {
        new_page();
        break_top_ = true;
        return;
    }
    const std::string& type = sec_.type;
    if (type == "continuous" && page_open_ && previous.page_width == sec_.page_width &&
        previous.page_height == sec_.page_height) {
        // Same page, new column setup from the current y.
        column_ = 0;
        column_top_ = y_;
        column_empty_ = false;
        pending_start_.reset();
        first_of_section_ = false;
        return;
    }
    new_page();
    if (type == "oddPage" || type == "evenPage") {
        const bool want_odd = type == "oddPage";
        if ((number_ % 2 != 0) != want_odd) {
            // A blank page (with its header and footer) keeps the parity.
            new_page();
        }
    }
    break_top_ = true;
}

// ----- notes and anchors ---------------------------------------------------

float Pager::note_heights(const std::vector<std::string>& keys, std::vector<BoxLayout>* made) {
    float total = 0;
    for (const std::string& key : keys) {
        if (!key.empty() && key[0] == 'e') continue;  // endnotes are not placed on pages
        const auto found = flow_.doc.footnotes.find(key);
        if (found == flow_.doc.footnotes.end()) continue;
        const auto number = flow_.note_numbers.find(key);
        flow_.note_numbers["__current"] = number != flow_.note_numbers.end() ? number->second : std::string();
        BoxLayout box = free_layout(flow_, found->second, content_width(sec_), "fn:" + key, {});
        flow_.note_numbers.erase("__current");
        total += box.height;
        if (made) made->push_back(std::move(box));
    }
    return total;
}

std::vector<layout::Exclusion> Pager::exclusions_for(float para_top) const {
    std::vector<layout::Exclusion> out;
    const float cx = column_x();
    for (const PageExclusion& e : exclusions_) {
        if (e.bottom <= para_top) continue;
        out.push_back({e.left - cx, e.top - para_top, e.right - cx, e.bottom - para_top, e.full_width});
    }
    return out;
}

void Pager::place_anchors(const std::vector<PendingAnchor>& anchors) {
    for (const PendingAnchor& pending : anchors) {
        AnchorFrame frame;
        frame.page_w = sec_.page_width;
        frame.page_h = sec_.page_height;
        frame.margin_left = sec_.margin_left + sec_.gutter;
        frame.margin_right = sec_.margin_right;
        frame.margin_top = sec_.margin_top;
        frame.margin_bottom = sec_.margin_bottom;
        frame.column_x = column_x();
        frame.column_w = column_w();
        frame.para_top = pending.para_top;
        auto placed = place_anchor(flow_, pending, frame, &flow_.doc.rels);
        if (!placed) continue;
        display::PageInfo& info = page();
        if (placed->behind) {
            info.items.insert(info.items.begin(), placed->items.begin(), placed->items.end());
            for (auto& line : info.lines) {
                line.item_begin += placed->items.size();
                line.item_end += placed->items.size();
            }
        } else {
            std::move(placed->items.begin(), placed->items.end(), std::back_inserter(info.items));
        }
        if (pending.story.empty()) info.anchors.push_back(placed->record);
        if (placed->exclusion) exclusions_.push_back(*placed->exclusion);
        if (placed->frame) info.text_boxes.push_back(*placed->frame);
        put(std::move(placed->text));
    }
}

void Pager::put(BoxLayout&& box) {
    display::PageInfo& info = page();
    const std::size_t base = info.items.size();
    for (auto& line : box.lines) {
        line.item_begin += base;
        line.item_end += base;
        info.lines.push_back(std::move(line));
    }
    std::move(box.items.begin(), box.items.end(), std::back_inserter(info.items));
    std::move(box.tables.begin(), box.tables.end(), std::back_inserter(info.tables));
}

// ----- paragraphs ------------------------------------------------------------

bool Pager::section_ends_at(std::size_t index) const {
    if (sections_.size() < 2) return false;
    const auto end = sections_.end() - 1;
    const auto found = std::lower_bound(sections_.begin(), end, index,
                                        [](const auto& s, std::size_t i) { return s.first < i; });
    return found != end && found->first == index;
}

float Pager::keep_chain_height(const Blocks& siblings, std::size_t index, float* chained) {
    // Height of what must follow on the same page: the next block's start,
    // and whole paragraphs while they keep with the next too. A chain ends
    // with its section: what follows a section break is laid out anew.
    float total = 0;
    *chained = 0;
    const float limit = body_bottom_ - column_top_;
    const bool top = &siblings == &flow_.doc.body;
    for (int step = 0; step < kMaxKeepChain && index + 1 < siblings.size() && total <= limit &&
                       !(top && section_ends_at(index));
         ++step) {
        const model::Block& next = siblings[++index];
        if (top) reach_ = std::max(reach_, index);
        if (const model::Paragraph* p = next.paragraph()) {
            const layout::ParaCtx ctx = flow_.para_ctx(*p, std::nullopt, false);
            const auto lay = flow_.cache.para(flow_.context, *p, column_w(), std::nullopt, ctx);
            total += space_before_of(lay->props);
            if (!lay->props.keep_next) {
                const std::size_t n = lay->lines.size() > 1 ? 2 : 1;
                for (std::size_t k = 0; k < n && k < lay->lines.size(); ++k) total += lay->lines[k].height;
                return total;
            }
            total += lay->height() + space_after_of(lay->props);
            *chained = total;
        } else if (const model::Table* t = next.table()) {
            auto found = table_ahead_.find(t);
            if (found == table_ahead_.end()) {
                Path path{index};
                found = table_ahead_.emplace(t, layout_table(flow_, *t, column_w(), "", path)).first;
            }
            if (!found->second.rows.empty()) total += found->second.rows.front().height;
            return total;
        } else {
            return total;
        }
    }
    return total;
}

void Pager::place_paragraph(const model::Paragraph& paragraph, const Path& path, const Blocks& siblings,
                            std::size_t index) {
    const float width = column_w();
    const std::size_t pages_at_entry = out_.pages.size();
    layout::ParaCtx ctx = flow_.para_ctx(paragraph, std::nullopt, true);
    layout::SharedLayout lay = flow_.cache.para(flow_.context, paragraph, width, std::nullopt, ctx);
    const styles::ParaProps props = lay->props;

    if (props.page_break_before) {
        if (!(column_ == 0 && column_empty_)) new_page();
        break_top_ = true;
    }

    float before = space_before_of(props);
    const bool same_style = prev_ && prev_->style_id == props.style_id;
    if (same_style && props.contextual_spacing) before = 0;
    if (same_style && prev_->contextual_spacing && !column_empty_) {
        y_ -= prev_after_;
        prev_after_ = 0;
    }
    // Automatic spacing is HTML's: none between the items of one list.
    if (same_list_level(prev_, props)) {
        if (props.before_autospacing) before = 0;
        if (prev_->after_autospacing && !column_empty_) {
            y_ -= prev_after_;
            prev_after_ = 0;
        }
    }
    auto gap = [&] {
        if (column_empty_) return break_top_ ? before : 0.0f;
        return std::max(0.0f, before - prev_after_);
    };

    const bool mark_only = &siblings == &flow_.doc.body && section_ends_at(index) && lay->lines.size() == 1 &&
                           lay->lines[0].first >= lay->lines[0].end && lay->lines[0].items.empty();
    // Keep test: what must fit in this column for the paragraph to start here.
    if (!mark_only) {
        const std::size_t n = lay->lines.size();
        const float column_height = body_bottom_ - column_top_;
        float needed = gap();
        std::size_t lines_needed = props.keep_lines ? n : (props.widow_control && n > 1 ? 2 : 1);
        // A keep-with-next chain is judged once, at its first paragraph in
        // the column: the later ones went along with it, or stay because
        // it began the column.
        const bool chained_here = !column_empty_ && prev_ && prev_->keep_next &&
                                  !(&siblings == &flow_.doc.body && index > 0 && section_ends_at(index - 1));
        // A chain whose paragraphs alone overfill a column still starts on
        // a fresh one, and breaks where that runs out.
        bool overlong = false;
        if (props.keep_next && !chained_here) lines_needed = n;
        for (std::size_t k = 0; k < lines_needed && k < n; ++k) needed += lay->lines[k].height;
        // As in placing lines, the last line's spacing may hang below.
        if (!(props.keep_next && !chained_here) && lines_needed > 0)
            needed -= hang_of(props, lay->lines[std::min(lines_needed, n) - 1]);
        if (props.keep_next && !chained_here) {
            float chained = 0;
            needed += space_after_of(props) + keep_chain_height(siblings, index, &chained);
            overlong = gap() + lay->height() + space_after_of(props) + chained > column_height + kSlack;
        }
        if (!column_empty_ && needed > room_bottom() - y_ + kSlack &&
            (needed <= column_height + kSlack || overlong)) {
            next_column();
        }
    }

    y_ += gap();
    float para_top = y_;

    // Floats anchored here, and floats placed earlier on the page, shape the lines.
    {
        std::vector<PendingAnchor> anchors;
        for (const layout::LineBox& line : lay->lines)
            for (const layout::AnchorRef& ref : line.anchors) anchors.push_back({ref, "", path, para_top});
        if (!anchors.empty()) place_anchors(anchors);
        if (!exclusions_.empty()) {
            ctx.exclusions = exclusions_for(para_top);
            if (!ctx.exclusions.empty()) lay = flow_.cache.para(flow_.context, paragraph, width, std::nullopt, ctx);
        }
    }
    const bool plain = ctx.exclusions.empty() && !ctx.label;
    if (out_.pages.size() > pages_at_entry && page_start(path, lay, width, plain, 0)) return;
    mark_only_ = mark_only;
    place_lines(path, lay, width, plain, 0);
    mark_only_ = false;
}

bool Pager::page_start(const Path& path, const layout::SharedLayout& lay, float width, bool plain,
                       std::size_t line) {
    // Only a clean page start in a top-level paragraph can be resumed.
    if (path.size() != 1 || column_ != 0 || !page().items.empty() || !exclusions_.empty() || !notes_.empty() ||
        !table_ahead_.empty() || pending_start_) {
        return false;
    }
    PageStart st;
    st.block = path[0];
    st.line = line;
    st.lay = lay;
    st.para_id = 0;
    if (const model::Paragraph* p = st.block < flow_.doc.body.size() ? flow_.doc.body[st.block].paragraph() : nullptr)
        st.para_id = p->id;
    st.plain = plain;
    st.width = width;
    st.section = sec_index_;
    st.number = number_;
    st.y = y_;
    st.body_top = body_top_;
    st.body_bottom = body_bottom_;
    st.counters = flow_.counters;
    st.reach = reach_;
    memo_.back().start = st;
    if (!resume_ || converged_ || st.block < resume_->suffix_from) return false;
    // Where the previous run was at the same block and line.
    const auto old_block = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(st.block) - resume_->delta);
    const auto found = resume_->starts.find({old_block, line});
    if (found == resume_->starts.end() || found->second < resume_->start_page) return false;
    const PageStart& old = *resume_->old_memo[found->second].start;
    const bool same_lines = old.lay == lay || (old.plain && plain && old.para_id == st.para_id && old.width == width);
    if (!same_lines || old.section != st.section || old.y != st.y || old.body_top != st.body_top ||
        old.body_bottom != st.body_bottom || old.counters.counters != st.counters.counters ||
        old.counters.started != st.counters.started ||
        old.counters.applied_overrides != st.counters.applied_overrides) {
        return false;
    }
    if (old.number != st.number && !resume_->renumber_ok) return false;
    converged_ = found->second;
    return true;
}

void Pager::place_lines(const Path& path, const layout::SharedLayout& lay, float width, bool plain,
                        std::size_t from) {
    const styles::ParaProps& props = lay->props;
    const std::size_t n = lay->lines.size();
    std::size_t decor_at = page().items.size();
    std::size_t page_at_start = out_.pages.size();
    float segment_top = y_;
    std::size_t placed_here = 0;  // lines of this paragraph in the current column
    // Whether this part of the paragraph began an empty column: taking its
    // first line back would then move it on page after page.
    bool began_empty = column_empty_;
    auto close_segment = [&] {
        if (placed_here == 0 && out_.pages.size() == page_at_start) return;
        display::PageInfo& info = page();
        const std::size_t before_count = info.items.size();
        layout::para_decor(info.items, props, column_x(), width, segment_top, y_, decor_at);
        const std::size_t added = info.items.size() - before_count;
        if (added)
            for (auto& line : info.lines)
                if (line.item_begin >= decor_at) line.item_begin += added, line.item_end += added;
    };
    // Moves on to the next column or page, whose first line is `next`, for
    // a break in the text (`asked`) or for want of room; true when the run
    // met the previous one there and stops.
    auto move_on = [&](bool page_break, std::size_t next, bool asked) {
        close_segment();
        const std::size_t pages_before = out_.pages.size();
        if (page_break) new_page();
        else next_column();
        break_top_ = asked;
        decor_at = page().items.size();
        page_at_start = out_.pages.size();
        segment_top = y_;
        placed_here = 0;
        began_empty = true;
        return out_.pages.size() > pages_before && page_start(path, lay, width, plain, next);
    };
    // Takes back the last placed line of this paragraph (widow control).
    auto retract = [&](std::size_t& k) {
        display::PageInfo& info = page();
        const display::LineRecord& last = info.lines.back();
        info.items.resize(last.item_begin);
        y_ = last.top;
        info.lines.pop_back();
        --placed_here;
        --k;
    };

    // Resumed after a break that ended the paragraph: nothing is left.
    bool ended_by_break = from >= n;
    // Set for the paragraph mark's line after such a break: page or column.
    std::optional<bool> break_after_mark;

    for (std::size_t k = from; k < n; ++k) {
        const layout::LineBox& line = lay->lines[k];
        std::vector<BoxLayout> new_notes;
        const float note_h = note_heights(line.note_keys, &new_notes);
        const float hang = hang_of(props, line);
        const bool fits = mark_only_ || break_after_mark || y_ + line.height - hang <= room_bottom(note_h) + kSlack;
        if (!fits && !column_empty_) {
            if (props.widow_control && n > 1 && placed_here > 0) {
                if (placed_here == 1 && k == 1 && !began_empty) {
                    retract(k);  // an orphan: the first line goes along
                } else if (k + 1 == n && placed_here >= 2) {
                    retract(k);  // a widow: the line before the last goes along
                }
            }
            // k now indexes the first line to move; re-run it on the next column.
            if (move_on(false, k, false)) return;
            --k;
            continue;
        }
        // Place the line.
        display::PageInfo& info = page();
        const float dx = column_x();
        const float dy = y_ - line.top;
        const std::size_t begin = info.items.size();
        for (Item item : line.items) {
            layout::translate(item, dx, dy);
            info.items.push_back(std::move(item));
        }
        display::LineRecord record;
        record.story = "";
        record.path = path;
        record.first = line.first;
        record.end = line.end;
        record.paragraph_end = k + 1 == n;
        record.xs.reserve(line.xs.size());
        for (float x : line.xs) record.xs.push_back(x + dx);
        record.x0 = line.start_x + dx;
        record.x1 = record.xs.empty() ? record.x0 : *std::max_element(record.xs.begin(), record.xs.end());
        record.top = y_ + line.top_gap;
        record.height = line.height - line.top_gap;
        record.baseline = y_ + line.baseline;
        record.item_begin = begin;
        record.item_end = info.items.size();
        info.lines.push_back(std::move(record));
        for (BoxLayout& note : new_notes) {
            notes_height_ += note.height;
            notes_.push_back(std::move(note));
        }
        if (!break_after_mark) y_ += line.height;
        column_empty_ = false;
        ++placed_here;
        if (break_after_mark) {
            ended_by_break = true;
            if (move_on(*break_after_mark, k + 1, true)) return;
        } else if (line.ending == layout::LineEnd::PageBreak || line.ending == layout::LineEnd::ColumnBreak) {
            const bool page_break = line.ending == layout::LineEnd::PageBreak;
            // A break that ends the paragraph keeps the paragraph mark on
            // this page: its empty line takes no room here or on the next,
            // and the paragraph's space after is not carried over either.
            if (k + 2 == n && lay->lines[k + 1].first >= lay->lines[k + 1].end) {
                break_after_mark = page_break;
                continue;
            }
            if (move_on(page_break, k + 1, true)) return;
        }
    }
    close_segment();
    if (ended_by_break) return;  // the page or column just begun keeps its top
    prev_after_ = space_after_of(props);
    y_ += prev_after_;
    prev_ = props;
}

// ----- tables ----------------------------------------------------------------

void Pager::place_table(const model::Table& table, const Path& path) {
    TableLayout t;
    if (auto found = table_ahead_.find(&table); found != table_ahead_.end()) {
        t = std::move(found->second);
        table_ahead_.erase(found);
    } else {
        t = layout_table(flow_, table, column_w(), "", path);
    }
    std::size_t header_rows = 0;
    while (header_rows < t.rows.size() && t.rows[header_rows].header) ++header_rows;

    float part_top = y_;
    auto close_part = [&] {
        if (y_ > part_top) {
            display::TableBox box{path, t.xs, part_top, y_};
            for (float& x : box.xs) x += column_x();
            memo_.back().body_tables.push_back(page().tables.size());
            page().tables.push_back(std::move(box));
        }
    };
    auto place_row = [&](const RowBox& row, bool copy_notes) {
        BoxLayout content = row.content;
        content.translate(column_x(), y_);
        if (copy_notes) {
            std::vector<BoxLayout> notes;
            note_heights(content.note_keys, &notes);
            for (BoxLayout& note : notes) {
                notes_height_ += note.height;
                notes_.push_back(std::move(note));
            }
        }
        std::vector<PendingAnchor> anchors = std::move(content.anchors);
        put(std::move(content));
        if (!anchors.empty()) place_anchors(anchors);
        y_ += row.height;
        column_empty_ = false;
    };
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const RowBox& row = t.rows[r];
        if (y_ + row.height > room_bottom() + kSlack && !column_empty_) {
            close_part();
            next_column();
            part_top = y_;
            // The header rows again above the continuing rows. A row still
            // too tall after them is placed anyway and runs past the bottom,
            // rather than moving on page after page.
            if (r >= header_rows)
                for (std::size_t h = 0; h < header_rows; ++h) place_row(t.rows[h], false);
        }
        place_row(row, true);
    }
    close_part();
    prev_after_ = 0;
    prev_.reset();
}

// ----- blocks ----------------------------------------------------------------

void Pager::place_blocks(const Blocks& blocks, const Path& prefix, std::size_t top_index) {
    (void)top_index;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Path path = prefix;
        path.push_back(i);
        const model::Block& block = blocks[i];
        if (const model::Paragraph* p = block.paragraph()) place_paragraph(*p, path, blocks, i);
        else if (const model::Table* t = block.table()) place_table(*t, path);
        else if (const model::Container* c = block.container()) place_blocks(c->blocks, path, top_index);
    }
}

display::Layout Pager::run(Resume* resume) {
    resume_ = resume;
    const Blocks& body = flow_.doc.body;
    std::size_t section = 0;
    std::size_t first_block = 0;
    if (resume && !resume->from_top) {
        // The pages before the start are kept; the start page is begun
        // again in the state it began in, in the lines of its paragraph.
        const PageStart st = *resume->old_memo[resume->start_page].start;
        for (std::size_t p = 0; p < resume->start_page; ++p) {
            out_.pages.push_back(std::move(resume->old_pages[p]));
            memo_.push_back(std::move(resume->old_memo[p]));
        }
        new_from_ = out_.pages.size();
        section = st.section;
        set_section(section);
        first_of_section_ = false;
        number_ = st.number - 1;
        reach_ = st.reach;
        flow_.counters = st.counters;
        new_page();
        y_ = st.y;
        // A page begun after the last line of its paragraph was begun by a
        // break in the text.
        break_top_ = st.line >= st.lay->lines.size();
        memo_.back().start = st;
        place_lines(Path{st.block}, st.lay, st.width, st.plain, st.line);
        first_block = st.block + 1;
    } else {
        begin_section(0, true);
    }
    for (std::size_t i = first_block; i < body.size() && !converged_; ++i) {
        // The section of block i is the first whose last block is at or after it.
        while (section + 1 < sections_.size() && sections_[section].first < i) {
            ++section;
            begin_section(section, false);
        }
        reach_ = std::max(reach_, i);
        Path path{i};
        const model::Block& block = body[i];
        if (const model::Paragraph* p = block.paragraph()) place_paragraph(*p, path, body, i);
        else if (const model::Table* t = block.table()) place_table(*t, path);
        else if (const model::Container* c = block.container()) place_blocks(c->blocks, path, i);
    }
    std::size_t reused_from = std::numeric_limits<std::size_t>::max();
    int renumber = 0;
    if (converged_) {
        // The page just begun is the old page met again: it and every later
        // old page are taken over, renumbered and with body paths moved.
        const std::size_t q = *converged_;
        renumber = number_ - resume->old_pages[q].number;
        out_.pages.pop_back();
        memo_.pop_back();
        page_open_ = false;
        reused_from = out_.pages.size();
        const std::ptrdiff_t delta = resume->delta;
        auto shift = [&](Path& path) {
            if (!path.empty()) path[0] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(path[0]) + delta);
        };
        for (std::size_t p = q; p < resume->old_pages.size(); ++p) {
            display::PageInfo& info = resume->old_pages[p];
            PageMemo& memo = resume->old_memo[p];
            info.number += renumber;
            if (delta != 0) {
                for (display::LineRecord& line : info.lines)
                    if (line.story.empty()) shift(line.path);
                for (display::AnchorRecord& anchor : info.anchors) shift(anchor.path);
                for (std::size_t t : memo.body_tables)
                    if (t < info.tables.size()) shift(info.tables[t].path);
                if (memo.start) memo.start->block = static_cast<std::size_t>(
                                    static_cast<std::ptrdiff_t>(memo.start->block) + delta);
            }
            out_.pages.push_back(std::move(info));
            memo_.push_back(std::move(memo));
        }
    } else {
        finish_page();
    }
    const std::size_t old_total = resume ? resume->old_pages.size() : 0;
    for (std::size_t p = 0; p < out_.pages.size(); ++p) {
        const bool made = p >= new_from_ && p < reused_from;
        if (!made) {
            // A kept page shows the page count and its number in its header
            // and footer: those are laid out again when either changed.
            PageMemo& memo = memo_[p];
            // The story pointers of a kept page are looked up again: the
            // header map may have been rebuilt since.
            for (auto* story : {&memo.header, &memo.footer}) {
                if (!*story) continue;
                const auto found = flow_.doc.headers.find((*story)->first.substr(4));
                if (found == flow_.doc.headers.end()) story->reset();
                else (*story)->second = &found->second;
            }
            if (!memo.header && !memo.footer) continue;
            if (out_.pages.size() == old_total && (p < reused_from || renumber == 0)) continue;
            display::PageInfo& info = out_.pages[p];
            info.items.resize(std::min(info.items.size(), memo.body_items));
            info.lines.resize(std::min(info.lines.size(), memo.body_lines));
        }
        add_header_footer(p);
    }
    out_.note_numbers = flow_.note_numbers;
    return std::move(out_);
}

}  // namespace

std::vector<std::pair<char, std::string>> collect_refs(const Blocks& body) {
    std::vector<std::pair<char, std::string>> out;
    layout::for_each_paragraph(body, [&](const model::Paragraph& paragraph) {
        model::visit_items(paragraph.inlines, [&](const model::RunItem& item) {
            const auto* object = std::get_if<model::Object>(&item);
            if (!object) return;
            const std::string& name = object->element.name;
            const bool foot = name == "w:footnoteReference";
            if (!foot && name != "w:endnoteReference") return;
            const std::string* id = object->element.attr("w:id");
            if (id) out.emplace_back(foot ? 'f' : 'e', *id);
        });
    });
    return out;
}

std::optional<std::pair<std::string, const Blocks*>> story_for(const document::Document& doc,
                                                               const Sections& sections, std::size_t section,
                                                               bool header, int page_number,
                                                               bool first_of_section) {
    if (sections.empty()) return std::nullopt;
    section = std::min(section, sections.size() - 1);
    const Section& s = sections[section].second;
    std::string kind = "default";
    if (first_of_section && s.title_page) kind = "first";
    else if (page_number % 2 == 0 && doc.even_and_odd_headers) kind = "even";
    for (std::size_t k = section + 1; k-- > 0;) {
        const auto& refs = header ? sections[k].second.header_refs : sections[k].second.footer_refs;
        for (const document::HeaderRef& ref : refs) {
            if (ref.type != kind) continue;
            const auto found = doc.headers.find(ref.rel_id);
            if (found == doc.headers.end()) return std::nullopt;
            return std::make_pair("hdr:" + ref.rel_id, &found->second);
        }
    }
    return std::nullopt;
}

namespace {

// FNV-1a over 64-bit words.
void mix(std::uint64_t& h, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (i * 8)) & 0xFF;
        h *= 0x100000001b3ULL;
    }
}

// A block's fingerprint: the ids of everything in it. An edited paragraph,
// table or container gets a fresh id, so equal fingerprints mean the
// block's layout inputs did not change.
void mix_blocks(std::uint64_t& h, const Blocks& blocks);
void mix_block(std::uint64_t& h, const model::Block& block) {
    mix(h, block.value.index());
    if (const model::Paragraph* p = block.paragraph()) {
        mix(h, p->id);
    } else if (const model::Table* t = block.table()) {
        mix(h, t->id);
        for (const model::Row& row : t->rows) {
            mix(h, row.cells.size());
            for (const model::Cell& cell : row.cells) {
                mix(h, cell.blocks.size());
                mix_blocks(h, cell.blocks);
            }
        }
    } else if (const model::Container* c = block.container()) {
        mix(h, c->id);
        mix_blocks(h, c->blocks);
    }
}
void mix_blocks(std::uint64_t& h, const Blocks& blocks) {
    for (const model::Block& block : blocks) mix_block(h, block);
}

std::uint64_t stories_print(const document::Document& doc) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const document::StoryMap* map : {&doc.headers, &doc.footnotes, &doc.endnotes}) {
        mix(h, map->size());
        for (const auto& [key, blocks] : *map) {
            mix(h, std::hash<std::string>{}(key));
            mix(h, blocks.size());
            mix_blocks(h, blocks);
        }
    }
    std::uint32_t tab = 0;
    static_assert(sizeof tab == sizeof doc.default_tab_stop);
    std::memcpy(&tab, &doc.default_tab_stop, sizeof tab);
    mix(h, tab);
    mix(h, doc.even_and_odd_headers);
    return h;
}

bool same_section(const Section& a, const Section& b) {
    return a.page_number_start == b.page_number_start && a.custom_columns == b.custom_columns && a.type == b.type &&
           a.header_refs == b.header_refs && a.footer_refs == b.footer_refs &&
           a.page_number_format == b.page_number_format && a.vertical_align == b.vertical_align &&
           a.page_width == b.page_width && a.page_height == b.page_height && a.margin_top == b.margin_top &&
           a.margin_bottom == b.margin_bottom && a.margin_left == b.margin_left &&
           a.margin_right == b.margin_right && a.header_distance == b.header_distance &&
           a.footer_distance == b.footer_distance && a.gutter == b.gutter && a.column_count == b.column_count &&
           a.column_space == b.column_space && a.title_page == b.title_page;
}

void number_notes(Flow& flow) {
    int foot = 0, end = 0;
    for (const auto& [kind, id] : collect_refs(flow.doc.body)) {
        if (kind == 'f') {
            if (!flow.note_numbers.count(id)) flow.note_numbers[id] = std::to_string(++foot);
        } else if (!flow.note_numbers.count("e" + id)) {
            flow.note_numbers["e" + id] = styles::format_number(++end, "lowerRoman");
        }
    }
}

// Where an incremental run can start, or none when everything must be
// laid out again.
std::optional<Resume> plan_resume(const LayoutInput& input, display::Layout& previous, LayoutMemory& memory,
                                  const std::vector<std::uint64_t>& blocks, std::uint64_t stories,
                                  const Sections& sections, const std::map<std::string, std::string>& notes) {
    // An emptied cache means fonts or styles changed: nothing can be kept.
    if (!memory.valid || input.cache.size() == 0 || memory.show_marks != input.show_marks ||
        memory.stories != stories || memory.pages.size() != previous.pages.size() || previous.note_numbers != notes ||
        memory.sections.size() != sections.size()) {
        return std::nullopt;
    }
    const std::vector<std::uint64_t>& old = memory.blocks;
    std::size_t a = 0;
    while (a < old.size() && a < blocks.size() && old[a] == blocks[a]) ++a;
    std::size_t b = 0;
    while (b < old.size() - a && b < blocks.size() - a && old[old.size() - 1 - b] == blocks[blocks.size() - 1 - b]) ++b;
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(blocks.size()) - static_cast<std::ptrdiff_t>(old.size());
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const auto& [old_last, old_section] = memory.sections[s];
        const std::ptrdiff_t want = static_cast<std::ptrdiff_t>(old_last) + (old_last < a ? 0 : delta);
        if (static_cast<std::ptrdiff_t>(sections[s].first) != want || !same_section(old_section, sections[s].second))
            return std::nullopt;
    }
    // The last page that began before anything changed was looked at.
    std::optional<std::size_t> start;
    for (std::size_t p = memory.pages.size(); p-- > 0;) {
        const auto& st = memory.pages[p].start;
        if (st && st->reach < a && st->block < a && st->lay) {
            start = p;
            break;
        }
    }
    Resume resume;
    resume.from_top = !start;
    resume.start_page = start.value_or(0);
    resume.first_changed = a;
    resume.suffix_from = blocks.size() - b;
    resume.delta = delta;
    // Other page numbers change only what headers, footers and odd or even
    // section starts show; without those, later pages are merely renumbered.
    resume.renumber_ok = input.doc.headers.empty();
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const Section& section = sections[s].second;
        if (section.type == "oddPage" || section.type == "evenPage" || (s > 0 && section.page_number_start))
            resume.renumber_ok = false;
    }
    for (std::size_t p = start ? *start + 1 : 0; p < memory.pages.size(); ++p)
        if (const auto& st = memory.pages[p].start; st && st->block >= old.size() - b)
            resume.starts.emplace(std::make_pair(st->block, st->line), p);
    resume.old_pages = std::move(previous.pages);
    resume.old_memo = std::move(memory.pages);
    return resume;
}

display::Layout run_layout(const LayoutInput& input, display::Layout* previous, LayoutMemory* memory) {
    const MathLayout own_math(input.fonts);
    Flow flow{input.doc,
              layout::LayoutContext{input.doc.styles.sheet, input.doc.styles.lists, input.fonts, &input.doc.rels,
                                    input.math ? input.math : &own_math},
              input.cache};
    flow.show_marks = input.show_marks;
    number_notes(flow);
    const Sections sections = input.doc.sections();
    std::vector<std::uint64_t> blocks;
    std::uint64_t stories = 0;
    std::optional<Resume> resume;
    if (memory) {
        blocks.reserve(input.doc.body.size());
        for (const model::Block& block : input.doc.body) {
            std::uint64_t h = 0xcbf29ce484222325ULL;
            mix_block(h, block);
            blocks.push_back(h);
        }
        stories = stories_print(input.doc);
        if (previous) resume = plan_resume(input, *previous, *memory, blocks, stories, sections, flow.note_numbers);
    }
    Pager pager(flow, sections);
    display::Layout out = pager.run(resume ? &*resume : nullptr);
    if (memory) {
        memory->valid = true;
        memory->show_marks = input.show_marks;
        memory->blocks = std::move(blocks);
        memory->stories = stories;
        memory->sections = sections;
        memory->pages = pager.take_memo();
    }
    if (!resume || input.cache.size() > 2 * (memory ? memory->cache_size : 0) + 256) {
        input.cache.end_pass();
        if (memory) memory->cache_size = input.cache.size();
    }
    return out;
}

}  // namespace

display::Layout layout_document(const LayoutInput& input) { return run_layout(input, nullptr, nullptr); }

display::Layout layout_again(const LayoutInput& input, display::Layout&& previous, LayoutMemory& memory) {
    display::Layout old = std::move(previous);
    return run_layout(input, &old, &memory);
}

}  // namespace engine::pages
