#include "engine/pages/pager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "engine/layout/model_walk.h"
#include "engine/pages/anchors.h"
#include "engine/pages/box_layout.h"
#include "engine/pages/box_split.h"
#include "engine/pages/math_layout.h"
#include "engine/pages/table_rows.h"
#include "engine/pages/note_settings.h"
#include "engine/styles/numbering.h"
#include "engine/styles/values.h"

namespace engine::pages {

namespace {

using document::Blocks;
using document::Section;
using Sections = std::vector<std::pair<std::size_t, Section>>;

constexpr float kSlack = 0.01f;
// Between the body and the endnotes on their page.
constexpr float kNoteGap = 12;
// Between the body and the footnotes: a 0.5 pt rule with 0.1 cm of space
// above and below it, whatever the document's separator paragraph holds,
// so that pages break where the files' other readers break them.
constexpr float kRuleSpace = 72 / 25.4f;
constexpr float kRuleWidth = 0.5f;
constexpr float kFootnoteGap = 2 * kRuleSpace + kRuleWidth;
// Footnotes, their separator included, fill at most this share of the
// body area; the text keeps the rest, and longer notes go on on the next
// page, as word processors lay out long notes.
constexpr float kNotesShare = 0.8f;
// A keep-with-next chain is followed this far at most, so a document of
// chained paragraphs stays linear.
constexpr int kMaxKeepChain = 64;

// The room a line-spacing multiple adds below a line's text, which may hang
// into the bottom margin: only the text itself has to fit.
float hang_of(const styles::ParaProps& props, const layout::LineBox& line) {
    if (props.line_rule != styles::LineRule::Auto || !(props.line > 1) || !std::isfinite(props.line)) return 0;
    return (line.height - line.top_gap) * (1 - 1 / props.line);
}

// The space under a box's last line: the space after its last paragraph.
float trailing_space(const BoxLayout& box) {
    if (box.lines.empty()) return 0;
    float bottom = 0;
    for (const display::LineRecord& line : box.lines) bottom = std::max(bottom, line.top + line.height);
    const float tail = box.height - bottom;
    return std::isfinite(tail) ? std::clamp(tail, 0.0f, std::max(box.height, 0.0f)) : 0.0f;
}

float content_width(const Section& s) {
    return std::max(s.page_width - s.margin_left - s.margin_right - s.gutter, 36.0f);
}

// The frame properties that take a paragraph out of the flow; drop caps
// stay in it.
const vaxo_core::xml::Element* frame_of(const model::Paragraph& paragraph) {
    if (!paragraph.ppr) return nullptr;
    const vaxo_core::xml::Element* frame = paragraph.ppr->child("w:framePr");
    if (!frame) return nullptr;
    const std::string* drop = frame->attr("w:dropCap");
    if (drop && *drop != "none") return nullptr;
    return frame;
}

bool same_frame(const vaxo_core::xml::Element& a, const vaxo_core::xml::Element& b) {
    if (a.attrs.size() != b.attrs.size()) return false;
    for (const auto& [name, value] : a.attrs) {
        const std::string* other = b.attr(name);
        if (!other || *other != value) return false;
    }
    return true;
}

// A frame measure in twips, within reason.
float frame_twips(const vaxo_core::xml::Element& frame, const char* name) {
    const std::string* v = frame.attr(name);
    if (!v) return 0;
    const auto n = styles::parse_measure(*v, 20);
    return n && std::isfinite(*n) ? std::clamp(*n, -20000.0f, 20000.0f) : 0;
}

// The endnotes to show: their ids by the section whose text refers to them
// first, and whether each section's are shown at its end (else all at the
// end of the document).
struct Endnotes {
    std::vector<std::vector<std::string>> by_section;
    bool at_section_end = false;
    // Per section: a fingerprint of the endnotes shown at its end (0 when
    // they wait for the end of the document). A page start in the section
    // is the same state only with the same notes still to come.
    std::vector<std::uint64_t> prints;
};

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
    Pager(Flow& flow, const Sections& sections, const Endnotes& endnotes)
        : flow_(flow), sections_(sections), endnotes_(endnotes) {}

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
    // `extra_tail`: the space after the last of the `extra` notes.
    float notes_reserve(float extra, float extra_tail = 0) const {
        const float h = notes_height_ + extra;
        if (!(h > 0 || !notes_.empty())) return 0;
        return h - (extra > 0 ? extra_tail : notes_tail()) + kFootnoteGap;
    }
    // The space after the last note's last paragraph: at the foot of the
    // page it takes no room, as the space after a page's last line.
    float notes_tail() const { return notes_.empty() ? 0 : trailing_space(notes_.back()); }
    // The bottom of the current column: the body's, less the notes; a
    // column height being tried for balanced columns may be lower.
    float column_bottom() const { return column_limit_ ? std::min(body_bottom_, *column_limit_) : body_bottom_; }
    float room_bottom(float extra = 0, float extra_tail = 0) const {
        const float bottom = body_bottom_ - notes_reserve(extra, extra_tail);
        return column_limit_ ? std::min(bottom, *column_limit_) : bottom;
    }
    float notes_cap() const { return kNotesShare * (body_bottom_ - body_top_); }
    // The room for more notes under text ending at `bottom`.
    float note_room(float bottom) const {
        return std::min(body_bottom_ - bottom, notes_cap()) - notes_height_ - kFootnoteGap;
    }

    // ----- pages and sections -----
    void begin_section(std::size_t index, bool first);
    // Whether the page a resumed run begins with was begun by a page break.
    bool begun_by_page_break(const PageStart& st) const;
    void new_page();
    void finish_page();
    void next_column();
    void add_header_footer(std::size_t page_index);
    // Lays out endnotes after the text that refers to them.
    void place_endnotes(const std::vector<std::string>& ids);

    // ----- balanced columns -----
    // Everything placing blocks may change while the page stays the same,
    // or that a new page changes: enough to try a section's blocks again.
    struct Checkpoint {
        std::size_t pages = 0;
        display::PageInfo page;
        PageMemo memo;
        std::size_t sec_index = 0;
        int number = 0;
        bool left = false, first_of_section = false, page_open = false, column_empty = false, bare_break_page = false;
        std::optional<bool> want_left;
        std::optional<int> pending_start;
        std::size_t column = 0, reach = 0;
        float y = 0, column_top = 0, body_top = 0, body_bottom = 0, deepest = 0, notes_height = 0, prev_after = 0;
        std::vector<BoxLayout> notes;
        std::vector<PageExclusion> exclusions, story_exclusions;
        std::optional<styles::ParaProps> prev;
        std::map<const model::Table*, TableLayout> table_ahead;
        styles::ListCounters counters;
    };
    Checkpoint checkpoint() const;
    void restore(const Checkpoint& c);
    // A section with columns that ends in a continuous break on the page it
    // began on gets columns of even height: the lowest that holds it.
    bool balanced(std::size_t section) const;
    void start_balance(std::size_t section, std::size_t first_block);
    void finish_balance(std::size_t end_block);
    void place_top(std::size_t index);

    // ----- blocks -----
    void place_blocks(const Blocks& blocks, const Path& prefix, std::size_t top_index);
    void place_paragraph(const model::Paragraph& paragraph, const Path& path, const Blocks& siblings,
                         std::size_t index);
    // Lays the rest of a paragraph out again, from an offset on, for the
    // column it goes on in.
    using Relayout = std::function<layout::SharedLayout(std::size_t from)>;
    void place_lines(const Path& path, const layout::SharedLayout& first_lay, float width, bool plain, std::size_t from,
                     const Relayout& relayout = {});
    // A text frame: the paragraph and the following ones with the same
    // frame properties, out of the flow at their own position.
    void place_frame(const vaxo_core::xml::Element& frame, const Path& path, const Blocks& siblings, std::size_t index);
    // At a page just begun in a paragraph's lines: remembers the state, and
    // in an incremental run answers whether the previous run was here in
    // the same state (pagination then stops).
    bool page_start(const Path& path, const layout::SharedLayout& lay, float width, bool plain, std::size_t line);
    bool resume_point(const Path& path, const layout::SharedLayout& lay, float width, bool plain, std::size_t line);
    void set_section(std::size_t index);
    void place_table(const model::Table& table, const Path& path);
    // `chained` gets the part of that height in whole chained paragraphs.
    float keep_chain_height(const Blocks& siblings, std::size_t index, float* chained);
    // Whether a section other than the last ends with top-level block `index`.
    bool section_ends_at(std::size_t index) const;
    float note_heights(const std::vector<std::string>& keys, std::vector<BoxLayout>* made);
    // How much of `notes` goes in `room` points: whole notes while they
    // fit, then the next one down to the deepest line boundary that fits.
    struct NotePlan {
        std::size_t whole = 0;
        std::optional<float> cut;
    };
    NotePlan plan_notes(const std::vector<BoxLayout>& notes, float room) const;
    // Adds the planned notes to the page; the rest waits for the next page.
    void commit_notes(std::vector<BoxLayout>&& notes, const NotePlan& plan);
    std::vector<layout::Exclusion> exclusions_for(float para_top) const;
    void place_anchors(const std::vector<PendingAnchor>& anchors);
    // Positions the floating objects of a header or footer box already
    // moved into place on a page of section `s`.
    std::vector<PlacedAnchor> place_story_anchors(const BoxLayout& box, const Section& s);
    // Moves a box's items and lines onto the current page.
    void put(BoxLayout&& box);

    Flow& flow_;
    const Sections& sections_;
    const Endnotes& endnotes_;
    // The story being paginated: empty for the body, "en:" + id in endnotes.
    std::string story_;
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
    // Pages alternate right and left, the first being a right page; a
    // section can ask for a side (odd or even page start, or a restarted
    // number's parity). Even headers go on left pages.
    bool left_ = true;
    std::optional<bool> want_left_;

    std::size_t column_ = 0;
    float y_ = 0, column_top_ = 0, body_top_ = 0, body_bottom_ = 0;
    bool column_empty_ = true;
    float deepest_ = 0;  // the lowest y reached in earlier columns of this column setup
    std::optional<float> column_limit_;
    // A page begun in the lines of a top-level paragraph: where the last
    // page of a section can be laid out again from.
    struct Restart {
        Checkpoint at;
        std::size_t block = 0, line = 0;
        layout::SharedLayout lay;
        float width = 0;
        bool plain = false;
    };
    struct Balance {
        std::size_t first_block = 0;
        std::optional<Checkpoint> start;  // none when the section began before this run
        std::optional<Restart> restart;   // of the section's latest page
    };
    std::optional<Balance> balance_;
    bool trial_ = false;  // placing blocks only to measure: no page starts are recorded
    // The column was begun by a break the document asks for (or is the
    // document's first): a paragraph at its top keeps its space before,
    // which a column reached by running out of room drops.
    bool break_top_ = true;

    std::vector<BoxLayout> notes_;
    float notes_height_ = 0;
    bool notes_continued_ = false;  // the page's notes begin with a continued note
    std::vector<BoxLayout> carry_;  // notes, or their ends, waiting for the next page
    std::vector<PageExclusion> exclusions_;
    // Of the page's header and footer floats: they wrap the body too, and
    // follow from the page's section and side alone.
    std::vector<PageExclusion> story_exclusions_;

    float prev_after_ = 0;
    std::optional<styles::ParaProps> prev_;
    // The paragraph being placed only carries a section break: it may run
    // past the bottom rather than begin a page of its own.
    bool mark_only_ = false;
    // The page was begun by a page break in the text and holds nothing
    // since but paragraphs that only carry a section break: a section
    // starting a new page takes this page instead of leaving it blank.
    bool bare_break_page_ = false;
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
    st.body_text_boxes = info.text_boxes.size();
    st.front_items = 0;
    for (int which = 0; which < 2; ++which) {
        const auto& story = which == 0 ? st.header : st.footer;
        if (!story) continue;
        styles::ListCounters saved = std::move(flow_.counters);
        flow_.counters.clear();
        flow_.story_left = x, flow_.page_width = s.page_width;
        BoxLayout box = free_layout(flow_, *story->second, width, story->first, {});
        flow_.counters = std::move(saved);
        const float y = which == 0 ? s.header_distance : info.height - s.footer_distance - box.height;
        box.translate(x, y);
        std::vector<PlacedAnchor> floats = place_story_anchors(box, s);
        // Objects behind the text are drawn first of all; the others, and
        // text box contents, after the header's own text.
        std::vector<Item> behind;
        for (PlacedAnchor& placed : floats) {
            auto& to = placed.behind ? behind : box.items;
            std::move(placed.items.begin(), placed.items.end(), std::back_inserter(to));
            if (placed.frame) info.text_boxes.push_back(*placed.frame);
            box.append(std::move(placed.text));
        }
        if (!behind.empty()) {
            info.items.insert(info.items.begin(), std::make_move_iterator(behind.begin()),
                              std::make_move_iterator(behind.end()));
            for (auto& line : info.lines) {
                line.item_begin += behind.size();
                line.item_end += behind.size();
            }
            st.front_items += behind.size();
        }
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
    const float top = body_bottom_ - notes_height_ - kFootnoteGap + notes_tail();
    // A note continued from the page before sits under a full-width line.
    const float length = notes_continued_ ? content_width(sec_) : 144;
    const float rule_y = top + kRuleSpace + kRuleWidth / 2;
    info.items.push_back(layout::LineItem{layout::LineStyle::Solid, x, rule_y, x + length, rule_y, kRuleWidth, 0});
    float y = top + kFootnoteGap;
    for (BoxLayout& note : notes_) {
        const float h = note.height;
        note.translate(x, y);
        put(std::move(note));
        y += h;
    }
    notes_.clear();
    notes_height_ = 0;
    notes_continued_ = false;
}

void Pager::place_endnotes(const std::vector<std::string>& ids) {
    // A reference whose note is missing shows its mark and nothing more.
    std::vector<std::pair<const std::string*, const Blocks*>> notes;
    for (const std::string& id : ids) {
        const auto found = flow_.doc.endnotes.find(id);
        if (found != flow_.doc.endnotes.end() && !found->second.empty()) notes.emplace_back(&id, &found->second);
    }
    if (notes.empty()) return;
    // Endnotes begin a page of their own after the text they close, under
    // a separator like the footnotes'.
    if (!(column_ == 0 && column_empty_)) new_page();
    const float x = column_x();
    page().items.push_back(layout::LineItem{layout::LineStyle::Solid, x, y_ + 6, x + 144, y_ + 6, 0.5f, 0});
    y_ += kNoteGap;
    // The notes' pictures name ids of the endnotes part; their lists count
    // apart from the body's.
    const auto* saved_rels = flow_.context.rels;
    if (const std::string part = story_part(flow_.doc, "en:"); !part.empty()) {
        auto found = flow_.part_rels.find(part);
        if (found == flow_.part_rels.end())
            found = flow_.part_rels.emplace(part, flow_.doc.package.relationships(part)).first;
        flow_.context.rels = &found->second;
    }
    styles::ListCounters saved_counters = std::move(flow_.counters);
    flow_.counters.clear();
    prev_.reset();
    prev_after_ = 0;
    for (const auto& [id, blocks] : notes) {
        story_ = "en:" + *id;
        const auto number = flow_.note_numbers.find("e" + *id);
        flow_.note_numbers["__current"] = number != flow_.note_numbers.end() ? number->second : std::string();
        place_blocks(*blocks, Path{}, 0);
        flow_.note_numbers.erase("__current");
    }
    story_.clear();
    flow_.counters = std::move(saved_counters);
    flow_.context.rels = saved_rels;
    prev_.reset();
    prev_after_ = 0;
}

void Pager::new_page() {
    finish_page();
    if (balance_) balance_->restart.reset();
    number_ = pending_start_ ? *pending_start_ : number_ + 1;
    pending_start_.reset();
    left_ = want_left_ ? *want_left_ : !left_;
    want_left_.reset();
    display::PageInfo info;
    info.width = sec_.page_width;
    info.height = sec_.page_height;
    info.margin_top = std::abs(sec_.margin_top);
    info.margin_bottom = std::abs(sec_.margin_bottom);
    info.number = number_;
    info.section = sec_index_;
    PageMemo st;
    st.header = story_for(flow_.doc, sections_, sec_index_, true, left_, first_of_section_);
    st.footer = story_for(flow_.doc, sections_, sec_index_, false, left_, first_of_section_);
    first_of_section_ = false;
    // Header and footer heights decide the body area; they are drawn once
    // the page count is known.
    float header_h = 0, footer_h = 0;
    flow_.fields_live = true;
    flow_.page = number_;
    story_exclusions_.clear();
    for (int which = 0; which < 2; ++which) {
        const auto& story = which == 0 ? st.header : st.footer;
        if (!story) continue;
        styles::ListCounters saved = std::move(flow_.counters);
        flow_.counters.clear();
        flow_.story_left = sec_.margin_left + sec_.gutter, flow_.page_width = sec_.page_width;
        BoxLayout box = free_layout(flow_, *story->second, content_width(sec_), story->first, {});
        flow_.counters = std::move(saved);
        (which == 0 ? header_h : footer_h) = box.height;
        if (box.anchors.empty()) continue;
        const float y = which == 0 ? sec_.header_distance : sec_.page_height - sec_.footer_distance - box.height;
        box.translate(sec_.margin_left + sec_.gutter, y);
        for (const PlacedAnchor& placed : place_story_anchors(box, sec_))
            if (placed.exclusion) story_exclusions_.push_back(*placed.exclusion);
    }
    flow_.fields_live = false;
    // A negative margin puts the body edge there whatever the header or
    // footer holds; a positive one gives way to them.
    const float top = std::abs(sec_.margin_top), bottom = sec_.page_height - std::abs(sec_.margin_bottom);
    // A page without a header (or footer) keeps its margin whatever the
    // header (or footer) distance says.
    body_top_ = sec_.margin_top < 0 || !st.header ? top : std::max(top, sec_.header_distance + header_h);
    body_bottom_ = sec_.margin_bottom < 0 || !st.footer
                       ? bottom
                       : std::min(bottom, sec_.page_height - sec_.footer_distance - footer_h);
    // A page whose header and footer leave no room still takes one line.
    if (body_bottom_ < body_top_ + 1) body_bottom_ = body_top_ + 1;
    info.body_top = body_top_;
    info.body_bottom = body_bottom_;
    out_.pages.push_back(std::move(info));
    memo_.push_back(std::move(st));
    page_open_ = true;
    bare_break_page_ = false;
    column_ = 0;
    y_ = column_top_ = body_top_;
    deepest_ = 0;
    column_empty_ = true;
    break_top_ = false;
    exclusions_.clear();
    prev_after_ = 0;
    prev_.reset();
    if (!carry_.empty()) {
        // Notes going on from the page before take the bottom first, up to
        // their share of the page; at least their next line goes here.
        std::vector<BoxLayout> carried = std::move(carry_);
        carry_.clear();
        NotePlan plan = plan_notes(carried, note_room(body_top_));
        if (plan.whole == 0 && !plan.cut) {
            plan.cut = first_box_cut(carried.front());
            if (!plan.cut) plan.whole = 1;
        }
        commit_notes(std::move(carried), plan);
        notes_continued_ = true;
    }
}

void Pager::next_column() {
    if (column_ + 1 < columns_.size()) {
        deepest_ = std::max(deepest_, y_);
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
        // Same page, new column setup below the lowest column so far.
        y_ = std::max(y_, deepest_);
        deepest_ = 0;
        column_ = 0;
        column_top_ = y_;
        column_empty_ = false;
        pending_start_.reset();
        first_of_section_ = false;
        return;
    }
    // A page break followed only by the section's own break asks for one
    // new page, not two: the page the break began is given back and the
    // section begins in its place. The section marks' empty lines go along.
    std::vector<display::LineRecord> carried_lines;
    float carried_top = 0;
    if (bare_break_page_ && page_open_ && column_ == 0 && page().items.empty() && page().tables.empty() &&
        page().text_boxes.empty() && page().anchors.empty() && notes_.empty() && carry_.empty() &&
        exclusions_.empty()) {
        carried_lines = std::move(page().lines);
        carried_top = page().body_top;
        out_.pages.pop_back();
        memo_.pop_back();
        page_open_ = false;
        bare_break_page_ = false;
        // The page was numbered on from the one before and took the other side.
        --number_;
        left_ = !left_;
    }
    if (type == "oddPage" || type == "evenPage") {
        // The section starts on an odd or even number: a blank page (with
        // its header and footer, numbered on from the previous page) comes
        // first when the next number has the other parity. Its first page
        // is a right or left page whatever number it shows.
        const bool want_even = type == "evenPage";
        const int next = pending_start_.value_or(number_ + 1);
        if ((next % 2 == 0) != want_even) {
            const std::optional<int> start = std::exchange(pending_start_, std::nullopt);
            const bool first = std::exchange(first_of_section_, false);
            new_page();
            pending_start_ = start;
            first_of_section_ = first;
        }
        want_left_ = want_even;
    } else if (pending_start_) {
        // A restarted number puts the page on its side: odd numbers on the
        // right. No blank page is shown for the side skipped.
        want_left_ = *pending_start_ % 2 == 0;
    }
    new_page();
    break_top_ = true;
    for (display::LineRecord& line : carried_lines) {
        const float dy = body_top_ - carried_top;
        line.top += dy;
        line.baseline += dy;
        line.item_begin = line.item_end = page().items.size();
        page().lines.push_back(std::move(line));
    }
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

Pager::NotePlan Pager::plan_notes(const std::vector<BoxLayout>& notes, float room) const {
    NotePlan plan;
    float used = 0;
    while (plan.whole < notes.size() && used + notes[plan.whole].height <= room + kSlack)
        used += notes[plan.whole++].height;
    if (plan.whole < notes.size()) plan.cut = box_cut(notes[plan.whole], room - used);
    return plan;
}

void Pager::commit_notes(std::vector<BoxLayout>&& notes, const NotePlan& plan) {
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i < plan.whole) {
            notes_height_ += notes[i].height;
            notes_.push_back(std::move(notes[i]));
        } else if (i == plan.whole && plan.cut) {
            BoxLayout rest = split_box(notes[i], *plan.cut);
            notes_height_ += notes[i].height;
            notes_.push_back(std::move(notes[i]));
            carry_.push_back(std::move(rest));
        } else {
            carry_.push_back(std::move(notes[i]));
        }
    }
}

std::vector<layout::Exclusion> Pager::exclusions_for(float para_top) const {
    std::vector<layout::Exclusion> out;
    const float cx = column_x();
    for (const auto* list : {&story_exclusions_, &exclusions_}) {
        for (const PageExclusion& e : *list) {
            if (e.bottom <= para_top) continue;
            out.push_back({e.left - cx, e.top - para_top, e.right - cx, e.bottom - para_top, e.full_width, e.side});
        }
    }
    return out;
}

// The page, margins and text area of section `s` that anchors are placed
// against; the column is the whole text area until a caller narrows it.
static AnchorFrame anchor_frame(const Section& s) {
    AnchorFrame frame;
    frame.page_w = s.page_width;
    frame.page_h = s.page_height;
    frame.margin_left = s.margin_left + s.gutter;
    frame.margin_right = s.margin_right;
    frame.margin_top = std::abs(s.margin_top);
    frame.margin_bottom = std::abs(s.margin_bottom);
    frame.column_x = s.margin_left + s.gutter;
    frame.column_w = content_width(s);
    return frame;
}

void Pager::place_anchors(const std::vector<PendingAnchor>& anchors) {
    for (const PendingAnchor& pending : anchors) {
        AnchorFrame frame = anchor_frame(sec_);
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

std::vector<PlacedAnchor> Pager::place_story_anchors(const BoxLayout& box, const Section& s) {
    std::vector<PlacedAnchor> out;
    AnchorFrame frame = anchor_frame(s);
    for (const PendingAnchor& pending : box.anchors) {
        frame.para_top = pending.para_top;
        if (auto placed = place_anchor(flow_, pending, frame, &flow_.doc.rels)) out.push_back(std::move(*placed));
    }
    return out;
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
                found = table_ahead_.emplace(t, layout_table(flow_, *t, column_w(), story_, path)).first;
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
    if (const vaxo_core::xml::Element* frame = frame_of(paragraph)) {
        // The first paragraph of a frame places all of it.
        const model::Paragraph* before = index > 0 ? siblings[index - 1].paragraph() : nullptr;
        const vaxo_core::xml::Element* previous = before ? frame_of(*before) : nullptr;
        if (!previous || !same_frame(*previous, *frame)) place_frame(*frame, path, siblings, index);
        return;
    }
    const float width = column_w();
    const std::size_t pages_at_entry = out_.pages.size();
    layout::ParaCtx ctx = flow_.para_ctx(paragraph, std::nullopt, true);
    layout::SharedLayout lay = flow_.cache.para(flow_.context, paragraph, width, std::nullopt, ctx);
    const styles::ParaProps props = lay->props;
    const bool mark_only = &siblings == &flow_.doc.body && section_ends_at(index) && lay->lines.size() == 1 &&
                           lay->lines[0].first >= lay->lines[0].end && lay->lines[0].items.empty();
    if (!mark_only) bare_break_page_ = false;

    if (props.page_break_before) {
        if (!(column_ == 0 && column_empty_)) new_page();
        break_top_ = true;
        if (mark_only && column_ == 0 && column_empty_) bare_break_page_ = true;
    }

    float before = space_before_of(props);
    const bool same_style = prev_ && prev_->style_id == props.style_id;
    if (same_style && props.contextual_spacing) before = 0;
    if (same_style && prev_->contextual_spacing && !column_empty_) {
        y_ -= prev_after_;
        prev_after_ = 0;
    }
    const bool list = prev_ && same_list(*prev_, props);
    // Autospacing opens no gap above the document's first paragraph either.
    const bool document_top = out_.pages.size() == 1 && column_ == 0 && column_empty_ && page().lines.empty();
    if ((list || document_top) && props.before_autospacing) before = 0;
    if (list && prev_->after_autospacing && !column_empty_) {
        y_ -= prev_after_;
        prev_after_ = 0;
    }
    auto gap = [&] {
        if (column_empty_) return break_top_ ? before : 0.0f;
        return std::max(0.0f, before - prev_after_);
    };

    // Keep test: what must fit in this column for the paragraph to start here.
    if (!mark_only) {
        const std::size_t n = lay->lines.size();
        const float column_height = column_bottom() - column_top_;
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

    // A paragraph that holds nothing but the section's end takes no room:
    // what follows a continuous break starts where the text above ended.
    const float y_before = y_, after_before = prev_after_;
    const std::optional<styles::ParaProps> prev_before = prev_;
    y_ += gap();
    float para_top = y_;

    // Floats anchored here, and floats placed earlier on the page, shape the lines.
    {
        std::vector<PendingAnchor> anchors;
        for (const layout::LineBox& line : lay->lines)
            for (const layout::AnchorRef& ref : line.anchors) anchors.push_back({ref, story_, path, para_top});
        if (!anchors.empty()) place_anchors(anchors);
        if (!exclusions_.empty() || !story_exclusions_.empty()) {
            ctx.exclusions = exclusions_for(para_top);
            if (!ctx.exclusions.empty()) lay = flow_.cache.para(flow_.context, paragraph, width, std::nullopt, ctx);
        }
    }
    const bool plain = ctx.exclusions.empty() && !ctx.label;
    // Lines that go on in another column, after a break or for want of
    // room, take its width and its floats, and leave the earlier ones'.
    const bool had_floats = !ctx.exclusions.empty();
    const Relayout relayout = [&](std::size_t from) -> layout::SharedLayout {
        const std::vector<layout::Exclusion> here = exclusions_for(y_);
        if (!had_floats && here.empty() && column_w() == width) return nullptr;
        layout::ParaCtx rest = ctx;
        rest.exclusions = here;
        rest.from = from;
        return flow_.cache.para(flow_.context, paragraph, column_w(), std::nullopt, rest);
    };
    if (out_.pages.size() > pages_at_entry && page_start(path, lay, width, plain, 0)) return;
    mark_only_ = mark_only;
    place_lines(path, lay, width, plain, 0, relayout);
    mark_only_ = false;
    if (mark_only && out_.pages.size() == pages_at_entry && lay->lines[0].ending == layout::LineEnd::Paragraph) {
        y_ = y_before;
        prev_after_ = after_before;
        prev_ = prev_before;
    }
}

void Pager::place_frame(const vaxo_core::xml::Element& frame, const Path& path, const Blocks& siblings,
                        std::size_t index) {
    bare_break_page_ = false;
    std::size_t end = index + 1;
    while (end < siblings.size()) {
        const model::Paragraph* next = siblings[end].paragraph();
        const vaxo_core::xml::Element* other = next ? frame_of(*next) : nullptr;
        if (!other || !same_frame(*other, frame)) break;
        ++end;
    }
    const Blocks blocks(siblings.begin() + static_cast<std::ptrdiff_t>(index),
                        siblings.begin() + static_cast<std::ptrdiff_t>(end));
    const float given_w = frame_twips(frame, "w:w");
    const Path parent(path.begin(), path.end() - 1);
    BoxLayout box = free_layout(flow_, blocks, given_w > 0 ? given_w : column_w(), "", parent);
    for (display::LineRecord& line : box.lines)
        if (line.path.size() > parent.size()) line.path[parent.size()] += index;
    // Without a width the frame is as wide as its widest line.
    float w = given_w;
    if (w <= 0)
        for (const display::LineRecord& line : box.lines) w = std::max(w, line.x1);
    float h = box.height;
    const float given_h = frame_twips(frame, "w:h");
    const std::string* rule = frame.attr("w:hRule");
    if (given_h > 0) h = rule && *rule == "exact" ? given_h : std::max(h, given_h);

    auto attr = [&](const char* name, const char* fallback) {
        const std::string* v = frame.attr(name);
        return v ? *v : std::string(fallback);
    };
    // Horizontal: against the page, the margins or the column.
    const std::string h_anchor = attr("w:hAnchor", "page");
    float x0 = column_x(), x_extent = column_w();
    if (h_anchor == "page") x0 = 0, x_extent = sec_.page_width;
    else if (h_anchor == "margin") x0 = sec_.margin_left + sec_.gutter, x_extent = content_width(sec_);
    const std::string x_align = attr("w:xAlign", "");
    float x = x0 + frame_twips(frame, "w:x");
    if (x_align == "left" || x_align == "inside") x = x0;
    else if (x_align == "center") x = x0 + (x_extent - w) / 2;
    else if (x_align == "right" || x_align == "outside") x = x0 + x_extent - w;
    // Vertical: against the page, the margins or where the text is; an
    // alignment has no room to align in at the text and takes the margins.
    const std::string v_anchor = attr("w:vAnchor", "text");
    const std::string y_align = attr("w:yAlign", "");
    const float top = std::abs(sec_.margin_top);
    float y0 = top, y_extent = sec_.page_height - top - std::abs(sec_.margin_bottom);
    if (v_anchor == "page") y0 = 0, y_extent = sec_.page_height;
    else if (v_anchor == "text" && (y_align.empty() || y_align == "inline")) y0 = y_, y_extent = 0;
    float y = y0 + frame_twips(frame, "w:y");
    if (y_align == "top" || y_align == "inline") y = y0;
    else if (y_align == "center") y = y0 + (y_extent - h) / 2;
    else if (y_align == "bottom") y = y0 + y_extent - h;

    // The body keeps clear of it unless it asks for nothing.
    const std::string wrap = attr("w:wrap", "auto");
    const float hs = std::max(frame_twips(frame, "w:hSpace"), 0.0f), vs = std::max(frame_twips(frame, "w:vSpace"), 0.0f);
    if (wrap == "notBeside") exclusions_.push_back({0, y - vs, sec_.page_width, y + h + vs, true});
    else if (wrap != "none")
        exclusions_.push_back({x - hs, y - vs, x + w + hs, y + h + vs, false, layout::WrapSide::Both});

    box.translate(x, y);
    std::vector<PendingAnchor> anchors = std::move(box.anchors);
    put(std::move(box));
    if (!anchors.empty()) place_anchors(anchors);
}

bool Pager::page_start(const Path& path, const layout::SharedLayout& lay, float width, bool plain,
                       std::size_t line) {
    if (resume_point(path, lay, width, plain, line)) return true;
    if (balance_ && !trial_ && path.size() == 1) balance_->restart = Restart{checkpoint(), path[0], line, lay, width, plain};
    return false;
}

bool Pager::resume_point(const Path& path, const layout::SharedLayout& lay, float width, bool plain,
                         std::size_t line) {
    // Only a clean page start in a top-level paragraph can be resumed.
    if (trial_ || !story_.empty() || path.size() != 1 || column_ != 0 || !page().items.empty() ||
        !exclusions_.empty() || !notes_.empty() || !carry_.empty() || !table_ahead_.empty() || pending_start_) {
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
    st.left = left_;
    st.y = y_;
    st.body_top = body_top_;
    st.body_bottom = body_bottom_;
    st.counters = flow_.counters;
    st.reach = reach_;
    st.endnotes = sec_index_ < endnotes_.prints.size() ? endnotes_.prints[sec_index_] : 0;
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
        old.counters.applied_overrides != st.counters.applied_overrides || old.endnotes != st.endnotes) {
        return false;
    }
    if ((old.number != st.number || old.left != st.left) && !resume_->renumber_ok) return false;
    converged_ = found->second;
    return true;
}

void Pager::place_lines(const Path& path, const layout::SharedLayout& first_lay, float first_width, bool first_plain,
                        std::size_t from, const Relayout& relayout) {
    const styles::ParaProps& props = first_lay->props;
    layout::SharedLayout lay = first_lay;
    float width = first_width;
    bool plain = first_plain;
    std::size_t n = lay->lines.size();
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
    // Sets `next` to the first line's index in the layout it goes on with.
    auto move_on = [&](bool page_break, std::size_t& next, bool asked) {
        close_segment();
        const std::size_t pages_before = out_.pages.size();
        if (page_break) {
            new_page();
            bare_break_page_ = true;
        } else {
            next_column();
        }
        if (relayout && next < n) {
            if (layout::SharedLayout rest = relayout(lay->lines[next].first); rest && !rest->lines.empty()) {
                lay = std::move(rest);
                n = lay->lines.size();
                next = 0;
                width = column_w();
                plain = false;
            }
        }
        break_top_ = asked;
        decor_at = page().items.size();
        page_at_start = out_.pages.size();
        segment_top = y_;
        placed_here = 0;
        began_empty = true;
        return out_.pages.size() > pages_before && page_start(path, lay, width, plain, next);
    };
    // The page's notes before the last placed line added its own: a line
    // taken back takes its notes along, or they would be shown twice.
    std::size_t notes_before = notes_.size(), carry_before = carry_.size();
    float notes_height_before = notes_height_;
    // Takes back the last placed line of this paragraph (widow control).
    auto retract = [&](std::size_t& k) {
        display::PageInfo& info = page();
        const display::LineRecord& last = info.lines.back();
        info.items.resize(last.item_begin);
        notes_.resize(std::min(notes_.size(), notes_before));
        carry_.resize(std::min(carry_.size(), carry_before));
        notes_height_ = notes_height_before;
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
        const float line_bottom = y_ + line.height - hang;
        bool fits = mark_only_ || break_after_mark ||
                    (line_bottom <= room_bottom(note_h, new_notes.empty() ? 0 : trailing_space(new_notes.back())) + kSlack &&
                     (note_h == 0 || notes_height_ + note_h + kFootnoteGap <= notes_cap() + kSlack));
        // Notes too long for the room left are split: the line keeps the
        // start of its notes on its page, the rest goes on on the next one.
        // Notes wait behind a note still going on from an earlier page.
        std::optional<NotePlan> split;
        if (!fits && !new_notes.empty() && carry_.empty() && line_bottom <= room_bottom() + kSlack) {
            NotePlan plan = plan_notes(new_notes, note_room(line_bottom));
            if (plan.whole > 0 || plan.cut) {
                split = plan;
                fits = true;
            }
        }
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
            --k;  // may wrap round: the loop's step brings it back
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
        record.story = story_;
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
        notes_before = notes_.size();
        carry_before = carry_.size();
        notes_height_before = notes_height_;
        if (split) {
            commit_notes(std::move(new_notes), *split);
        } else if (!fits || !carry_.empty()) {
            // Placed in an empty column without room for its notes, or
            // behind a continued note: they follow on the next pages.
            NotePlan plan;
            if (carry_.empty())
                plan = plan_notes(new_notes, note_room(y_ + line.height));
            commit_notes(std::move(new_notes), plan);
        } else {
            for (BoxLayout& note : new_notes) {
                notes_height_ += note.height;
                notes_.push_back(std::move(note));
            }
        }
        if (!break_after_mark) y_ += line.height;
        column_empty_ = false;
        if (line.first < line.end || !line.items.empty()) bare_break_page_ = false;
        ++placed_here;
        if (break_after_mark) {
            ended_by_break = true;
            std::size_t next = k + 1;
            if (move_on(*break_after_mark, next, true)) return;
            k = next - 1;
        } else if (line.ending == layout::LineEnd::PageBreak || line.ending == layout::LineEnd::ColumnBreak) {
            const bool page_break = line.ending == layout::LineEnd::PageBreak;
            // A break that ends the paragraph keeps the paragraph mark on
            // this page: its empty line takes no room here or on the next,
            // and the paragraph's space after is not carried over either.
            if (k + 2 == n && lay->lines[k + 1].first >= lay->lines[k + 1].end) {
                break_after_mark = page_break;
                continue;
            }
            std::size_t next = k + 1;
            if (move_on(page_break, next, true)) return;
            k = next - 1;  // may wrap round: the loop's step brings it back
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
    bare_break_page_ = false;
    TableLayout t;
    if (auto found = table_ahead_.find(&table); found != table_ahead_.end()) {
        t = std::move(found->second);
        table_ahead_.erase(found);
    } else {
        t = layout_table(flow_, table, column_w(), story_, path);
    }
    std::size_t header_rows = 0;
    float header_height = 0;
    while (header_rows < t.rows.size() && t.rows[header_rows].header) header_height += t.rows[header_rows++].height;

    float part_top = y_;
    auto close_part = [&] {
        if (y_ > part_top) {
            display::TableBox box{path, t.xs, part_top, y_};
            for (float& x : box.xs) x += column_x();
            if (story_.empty()) memo_.back().body_tables.push_back(page().tables.size());
            page().tables.push_back(std::move(box));
        }
    };
    auto place = [&](BoxLayout&& content, float height, bool copy_notes) {
        content.translate(column_x(), y_);
        if (copy_notes) {
            // Notes that do not fit below the row go on on the next page.
            std::vector<BoxLayout> notes;
            note_heights(content.note_keys, &notes);
            NotePlan plan;
            if (carry_.empty()) plan = plan_notes(notes, note_room(y_ + height));
            commit_notes(std::move(notes), plan);
        }
        std::vector<PendingAnchor> anchors = std::move(content.anchors);
        put(std::move(content));
        if (!anchors.empty()) place_anchors(anchors);
        y_ += height;
        column_empty_ = false;
    };
    // On to the next column or page, with the header rows again on top.
    // The row left above closes the part with its bottom line.
    const RowBox* above = nullptr;
    auto move_on = [&](std::size_t r) {
        if (above) {
            for (Item line : row_closing_lines(*above)) {
                layout::translate(line, column_x(), y_ + above->cut_line / 2);
                page().items.push_back(std::move(line));
            }
        }
        above = nullptr;
        close_part();
        next_column();
        part_top = y_;
        // Header rows that would fill the column leave no room to repeat.
        if (r >= header_rows && header_height < room_bottom() - y_)
            for (std::size_t h = 0; h < header_rows; ++h) {
                place(row_content(t.rows[h]), t.rows[h].height, false);
                above = &t.rows[h];
            }
    };
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const RowBox& row = t.rows[r];
        // A column that holds nothing yet but the repeated header rows: a
        // row that does not fit here would not fit further on either.
        bool fresh = column_empty_;
        // A row the page ends after closes with its bottom line, which
        // needs room of its own there; a row that fits with it leaves
        // the line to the row below.
        const float closing = r + 1 < t.rows.size() ? row.cut_line : 0;
        // Away from the row above, a merged cell's line that began there
        // begins at this row's top.
        const bool lift = r > 0 && above != &t.rows[r - 1];
        if (y_ + row.height + closing <= room_bottom() + kSlack || (fresh && row.cant_split)) {
            place(row_content(row, lift), row.height, true);
            above = &row;
            continue;
        }
        if (row.cant_split) {
            // Placed whole on the next page, running past its bottom when
            // still too tall after the header rows.
            move_on(r);
            place(row_content(row, r > 0), row.height, true);
            above = &row;
            continue;
        }
        // The row is cut at the lines of its cells: each part takes what
        // fits of every cell, and the row continues in the next column.
        RowCut cut;
        cut.from.assign(row.cells.size(), 0);
        float rest_min = row.min_height;
        bool first_part = true;
        for (;;) {
            const float room = room_bottom() - y_;
            std::optional<RowCut> part = cut_row(row, cut.from, room, fresh, fresh ? 0 : closing);
            if (!part && !fresh) {
                move_on(r);
                fresh = true;
                continue;
            }
            if (!part) {
                // Nothing left to cut at (an empty row held open by its
                // height): the rest goes whole and runs past the bottom.
                part = RowCut{cut.from, std::vector<float>(row.cells.size(), kRowEnd)};
            }
            const bool last = std::all_of(part->to.begin(), part->to.end(), [](float to) { return to >= kRowEnd; });
            const float height = row_part_height(row, *part, last ? rest_min : 0);
            if (last && !fresh && y_ + height + closing > room_bottom() + kSlack) {
                // The content fits but not the height the row asks for: the
                // row is not cut for that, it moves on whole.
                move_on(r);
                fresh = true;
                continue;
            }
            // A cell's notes come with its first part holding any of it.
            place(row_part(row, *part, height, !first_part, !last, first_part && r > 0 && above != &t.rows[r - 1]),
                  height, true);
            above = last ? &row : nullptr;
            if (last) break;
            rest_min = std::max(rest_min - height, 0.0f);
            first_part = false;
            cut.from = part->to;
            move_on(r);
            fresh = true;
        }
    }
    close_part();
    prev_after_ = 0;
    prev_.reset();
}

// ----- balanced columns ------------------------------------------------------

Pager::Checkpoint Pager::checkpoint() const {
    Checkpoint c;
    c.pages = out_.pages.size();
    c.page = out_.pages.back();
    c.memo = memo_.back();
    c.sec_index = sec_index_;
    c.number = number_;
    c.left = left_;
    c.first_of_section = first_of_section_;
    c.page_open = page_open_;
    c.column_empty = column_empty_;
    c.bare_break_page = bare_break_page_;
    c.want_left = want_left_;
    c.pending_start = pending_start_;
    c.column = column_;
    c.reach = reach_;
    c.y = y_;
    c.column_top = column_top_;
    c.body_top = body_top_;
    c.body_bottom = body_bottom_;
    c.deepest = deepest_;
    c.notes_height = notes_height_;
    c.prev_after = prev_after_;
    c.notes = notes_;
    c.exclusions = exclusions_;
    c.story_exclusions = story_exclusions_;
    c.prev = prev_;
    c.table_ahead = table_ahead_;
    c.counters = flow_.counters;
    return c;
}

void Pager::restore(const Checkpoint& c) {
    out_.pages.resize(c.pages);
    memo_.resize(c.pages);
    out_.pages.back() = c.page;
    memo_.back() = c.memo;
    if (sec_index_ != c.sec_index) set_section(c.sec_index);
    number_ = c.number;
    left_ = c.left;
    first_of_section_ = c.first_of_section;
    page_open_ = c.page_open;
    column_empty_ = c.column_empty;
    bare_break_page_ = c.bare_break_page;
    want_left_ = c.want_left;
    pending_start_ = c.pending_start;
    column_ = c.column;
    reach_ = c.reach;
    y_ = c.y;
    column_top_ = c.column_top;
    body_top_ = c.body_top;
    body_bottom_ = c.body_bottom;
    deepest_ = c.deepest;
    notes_height_ = c.notes_height;
    prev_after_ = c.prev_after;
    notes_ = c.notes;
    exclusions_ = c.exclusions;
    story_exclusions_ = c.story_exclusions;
    prev_ = c.prev;
    table_ahead_ = c.table_ahead;
    flow_.counters = c.counters;
}

bool Pager::balanced(std::size_t section) const {
    if (columns_.size() < 2 || section + 1 >= sections_.size()) return false;
    const Section& next = sections_[section + 1].second;
    return next.type == "continuous" && next.page_width == sec_.page_width && next.page_height == sec_.page_height;
}

void Pager::start_balance(std::size_t section, std::size_t first_block) {
    balance_.reset();
    if (balanced(section)) balance_ = Balance{first_block, checkpoint(), std::nullopt};
}

void Pager::finish_balance(std::size_t end_block) {
    if (!balance_) return;
    const Balance b = std::move(*balance_);
    balance_.reset();
    // Only the section's last page is balanced: from the section's start
    // when it is on that page, else from the page's start in a paragraph.
    const Checkpoint* from = nullptr;
    const bool whole = b.start && b.start->pages == out_.pages.size();
    if (whole) from = &*b.start;
    else if (b.restart && b.restart->at.pages == out_.pages.size()) from = &b.restart->at;
    if (!from) return;
    const std::size_t pages = from->pages;
    // Lays the section's part out again in columns `height` high (none:
    // as high as the page allows); true when it stays on the page.
    auto replay = [&](std::optional<float> height) {
        restore(*from);
        if (height) column_limit_ = from->y + *height;
        std::size_t i = b.first_block;
        if (!whole) {
            const Restart& r = *b.restart;
            place_lines(Path{r.block}, r.lay, r.width, r.plain, r.line);
            i = r.block + 1;
        }
        for (; i < end_block && out_.pages.size() == pages; ++i) place_top(i);
        column_limit_.reset();
        return out_.pages.size() == pages;
    };
    // The height the section takes now holds it; halve the range down to a
    // tenth of a point for the lowest that does.
    const float full = std::max(y_, deepest_) - from->y;
    float low = 0, high = full;
    trial_ = true;
    for (int step = 0; step < 24 && high - low > 0.1f; ++step) {
        const float mid = (low + high) / 2;
        (replay(mid) ? high : low) = mid;
    }
    const bool held = replay(high);
    trial_ = false;
    // Rules that look at the room left may still move more at that height
    // than at the full one: then it is laid out as it was.
    if (!held) replay(std::nullopt);
}

void Pager::place_top(std::size_t i) {
    const Blocks& body = flow_.doc.body;
    reach_ = std::max(reach_, i);
    Path path{i};
    const model::Block& block = body[i];
    if (const model::Paragraph* p = block.paragraph()) place_paragraph(*p, path, body, i);
    else if (const model::Table* t = block.table()) place_table(*t, path);
    else if (const model::Container* c = block.container()) place_blocks(c->blocks, path, i);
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

bool Pager::begun_by_page_break(const PageStart& st) const {
    const auto& lines = st.lay->lines;
    const std::size_t n = lines.size();
    if (st.line == 0) {
        // A paragraph that only ends its section, with a break before it.
        return st.lay->props.page_break_before && section_ends_at(st.block) && n == 1 &&
               lines[0].first >= lines[0].end && lines[0].items.empty();
    }
    if (st.line > n) return false;
    // After a break that ended the paragraph, its mark stayed on the page before.
    std::size_t before = st.line - 1;
    if (st.line == n && n >= 2 && lines[n - 1].ending != layout::LineEnd::PageBreak) before = n - 2;
    return lines[before].ending == layout::LineEnd::PageBreak;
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
        left_ = !st.left;
        reach_ = st.reach;
        flow_.counters = st.counters;
        new_page();
        y_ = st.y;
        // A page begun after the last line of its paragraph was begun by a
        // break in the text.
        break_top_ = st.line >= st.lay->lines.size();
        bare_break_page_ = begun_by_page_break(st);
        memo_.back().start = st;
        // A section whose last page is balanced may have begun before.
        if (balanced(section))
            balance_ = Balance{0, std::nullopt, Restart{checkpoint(), st.block, st.line, st.lay, st.width, st.plain}};
        place_lines(Path{st.block}, st.lay, st.width, st.plain, st.line);
        first_block = st.block + 1;
    } else {
        begin_section(0, true);
        start_balance(0, 0);
    }
    for (std::size_t i = first_block; i < body.size() && !converged_; ++i) {
        // The section of block i is the first whose last block is at or after it.
        while (section + 1 < sections_.size() && sections_[section].first < i) {
            finish_balance(i);
            if (endnotes_.at_section_end && section < endnotes_.by_section.size())
                place_endnotes(endnotes_.by_section[section]);
            ++section;
            begin_section(section, false);
            start_balance(section, i);
        }
        place_top(i);
    }
    balance_.reset();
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
            // Without restarts, numbers and sides move together; the start
            // recorded for a later resume takes the new number too.
            if (memo.start) memo.start->number += renumber;
            if (memo.start && renumber % 2 != 0) memo.start->left = !memo.start->left;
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
        if (endnotes_.at_section_end) {
            for (std::size_t s = section; s < endnotes_.by_section.size(); ++s)
                place_endnotes(endnotes_.by_section[s]);
        } else {
            std::vector<std::string> all;
            for (const auto& ids : endnotes_.by_section) all.insert(all.end(), ids.begin(), ids.end());
            place_endnotes(all);
        }
        finish_page();
        // Notes still going on get pages of their own.
        for (int guard = 0; !carry_.empty() && guard < 100000; ++guard) {
            new_page();
            finish_page();
        }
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
            // Take the header and footer off again, floats behind the text first.
            const std::size_t front = std::min(memo.front_items, info.items.size());
            info.items.erase(info.items.begin(), info.items.begin() + static_cast<std::ptrdiff_t>(front));
            info.lines.resize(std::min(info.lines.size(), memo.body_lines));
            for (auto& line : info.lines) {
                line.item_begin -= std::min(line.item_begin, front);
                line.item_end -= std::min(line.item_end, front);
            }
            info.items.resize(std::min(info.items.size(), memo.body_items));
            info.text_boxes.resize(std::min(info.text_boxes.size(), memo.body_text_boxes));
        }
        add_header_footer(p);
    }
    out_.note_numbers = flow_.note_numbers;
    return std::move(out_);
}

}  // namespace

namespace {

void paragraph_refs(const model::Paragraph& paragraph, std::vector<std::pair<char, std::string>>& out) {
    model::visit_items(paragraph.inlines, [&](const model::RunItem& item) {
        const auto* object = std::get_if<model::Object>(&item);
        if (!object) return;
        const std::string& name = object->element.name;
        const bool foot = name == "w:footnoteReference";
        if (!foot && name != "w:endnoteReference") return;
        const std::string* id = object->element.attr("w:id");
        if (id) out.emplace_back(foot ? 'f' : 'e', *id);
    });
}

// The note references of one body block, in order.
void block_refs(const model::Block& block, std::vector<std::pair<char, std::string>>& out) {
    auto visit = [&](const model::Paragraph& paragraph) { paragraph_refs(paragraph, out); };
    if (const model::Paragraph* p = block.paragraph()) {
        visit(*p);
    } else if (const model::Table* t = block.table()) {
        for (const model::Row& row : t->rows)
            for (const model::Cell& cell : row.cells) layout::for_each_paragraph(cell.blocks, visit);
    } else if (const model::Container* c = block.container()) {
        layout::for_each_paragraph(c->blocks, visit);
    }
}

}  // namespace

std::vector<std::pair<char, std::string>> collect_refs(const Blocks& body) {
    std::vector<std::pair<char, std::string>> out;
    for (const model::Block& block : body) block_refs(block, out);
    return out;
}

std::optional<std::pair<std::string, const Blocks*>> story_for(const document::Document& doc,
                                                               const Sections& sections, std::size_t section,
                                                               bool header, bool left_page,
                                                               bool first_of_section) {
    if (sections.empty()) return std::nullopt;
    section = std::min(section, sections.size() - 1);
    const Section& s = sections[section].second;
    std::string kind = "default";
    if (first_of_section && s.title_page) kind = "first";
    else if (left_page && doc.even_and_odd_headers) kind = "even";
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
    for (const bool end : {false, true}) {
        const NoteSettings notes = note_settings(doc, end);
        mix(h, std::hash<std::string>{}(notes.format));
        mix(h, static_cast<std::uint64_t>(notes.start));
        mix(h, notes.restart_each_section * 4 + notes.restart_each_page * 2 + notes.at_section_end);
    }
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

// Numbers the notes in the order the body refers to them, and lists each
// section's endnotes (those it refers to first).
Endnotes number_notes(Flow& flow, const Sections& sections) {
    const NoteSettings foot_settings = note_settings(flow.doc, false);
    const NoteSettings end_settings = note_settings(flow.doc, true);
    Endnotes endnotes;
    endnotes.at_section_end = end_settings.at_section_end;
    endnotes.by_section.resize(std::max<std::size_t>(sections.size(), 1));
    long long foot = 0, end = 0;
    std::size_t section = 0;
    const Blocks& body = flow.doc.body;
    std::vector<std::pair<char, std::string>> refs;
    for (std::size_t i = 0; i < body.size(); ++i) {
        while (section + 1 < sections.size() && sections[section].first < i) {
            ++section;
            if (foot_settings.restart_each_section) foot = 0;
            if (end_settings.restart_each_section) end = 0;
        }
        refs.clear();
        block_refs(body[i], refs);
        for (const auto& [kind, id] : refs) {
            if (kind == 'f') {
                if (!flow.note_numbers.count(id))
                    flow.note_numbers[id] = note_mark(foot_settings.start + foot++, foot_settings.format);
            } else if (!flow.note_numbers.count("e" + id)) {
                flow.note_numbers["e" + id] = note_mark(end_settings.start + end++, end_settings.format);
                endnotes.by_section[section].push_back(id);
            }
        }
    }
    endnotes.prints.assign(endnotes.by_section.size(), 0);
    if (endnotes.at_section_end) {
        for (std::size_t s = 0; s < endnotes.by_section.size(); ++s) {
            std::uint64_t h = 0xcbf29ce484222325ULL;
            for (const std::string& id : endnotes.by_section[s]) mix(h, std::hash<std::string>{}(id));
            endnotes.prints[s] = h;
        }
    }
    return endnotes;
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

// Footnote numbers that start again on every page: each note takes its
// place among the notes that begin on its page; a note continued from the
// page before keeps its number. Endnotes and notes not shown keep theirs.
std::map<std::string, std::string> page_note_numbers(const display::Layout& out,
                                                     const std::map<std::string, std::string>& running,
                                                     const NoteSettings& settings) {
    std::map<std::string, std::string> numbers = running;
    std::set<std::string> begun;
    for (const display::PageInfo& page : out.pages) {
        long long on_page = 0;
        for (const display::LineRecord& line : page.lines) {
            if (line.story.compare(0, 3, "fn:") != 0) continue;
            const std::string key = line.story.substr(3);
            const auto found = numbers.find(key);
            if (found == numbers.end() || !begun.insert(key).second) continue;
            found->second = note_mark(settings.start + on_page++, settings.format);
        }
    }
    return numbers;
}

// Passes at most for footnotes numbered by page: a number's width can move
// a note to another page and so change the numbers again.
constexpr int kMaxNumberingPasses = 3;

display::Layout run_layout(const LayoutInput& input, display::Layout* previous, LayoutMemory* memory) {
    const MathLayout own_math(input.fonts);
    const layout::LayoutContext context{input.doc.styles.sheet, input.doc.styles.lists, input.fonts, &input.doc.rels,
                                        input.math ? input.math : &own_math};
    Flow flow{input.doc, context, input.cache};
    flow.show_marks = input.show_marks;
    const Sections sections = input.doc.sections();
    const Endnotes endnotes = number_notes(flow, sections);
    const std::map<std::string, std::string> running_numbers = flow.note_numbers;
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
    auto pager = std::make_unique<Pager>(flow, sections, endnotes);
    display::Layout out = pager->run(resume ? &*resume : nullptr);
    const NoteSettings foot_settings = note_settings(input.doc, false);
    std::optional<Flow> again;
    for (int pass = 1; foot_settings.restart_each_page && pass < kMaxNumberingPasses; ++pass) {
        // The pages show which notes share a page: lay out again with
        // those numbers until they hold (a fresh pass, as list counters
        // and everything else advance again from the start).
        std::map<std::string, std::string> numbers = page_note_numbers(out, running_numbers, foot_settings);
        if (numbers == out.note_numbers) break;
        pager.reset();
        again.reset();
        again.emplace(Flow{input.doc, context, input.cache});
        again->show_marks = input.show_marks;
        again->note_numbers = std::move(numbers);
        pager = std::make_unique<Pager>(*again, sections, endnotes);
        out = pager->run(nullptr);
    }
    if (memory) {
        memory->valid = true;
        memory->show_marks = input.show_marks;
        memory->blocks = std::move(blocks);
        memory->stories = stories;
        memory->sections = sections;
        memory->pages = pager->take_memo();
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
