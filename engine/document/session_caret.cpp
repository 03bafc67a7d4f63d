// Pointing and caret movement: clicks and selections mapped through the
// last layout's line records, arrow-key movement, and entering and leaving
// the stories other than the body.
#include <algorithm>

#include "engine/document/session.h"

namespace engine::document {

namespace {

using nlohmann::json;

// The code points of a paragraph's text, one per offset.
std::vector<char32_t> chars_of(const model::Paragraph& paragraph) {
    // Decodes the UTF-8 from plain_text so that index k of the result lines up with caret offset
    // k; word selection and word movement index this vector with caret offsets.
    const std::string text = paragraph.plain_text();
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx
        // three, 11110xxx four; any other lead byte is taken as a single unit. Example: 0xC3 >> 5
        // is 6, so n is 2.
        std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
        // A sequence that would run past the end of the text falls back to one byte, so the loop
        // never reads beyond text.size().
        if (i + n > text.size()) n = 1;
        // 0x7F >> n keeps the payload bits of the lead byte: the mask is 0x1F for n = 2, 0x0F for
        // n = 3 and 0x07 for n = 4; a single byte keeps its whole value.
        char32_t c = n == 1 ? lead : lead & (0x7F >> n);
        // Each continuation byte adds its low six bits. Example: 0xC3 0xA9 gives (0x03 << 6) |
        // 0x29 = 0xE9.
        for (std::size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

// The space class used by word selection and word movement: the ASCII range 0x09 to 0x0D, the
// space character and a fixed set of further code points.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// 0 space, 1 word, 2 punctuation. Letters beyond ASCII count as word
// characters except the punctuation and symbol blocks.
int char_class(char32_t c) {
    if (is_space(c)) return 0;
    // ASCII digits, letters, underscore and apostrophe are word characters, and every other ASCII
    // character is punctuation; OR-ing 0x20 folds upper-case letters onto lower-case, so one range
    // test covers both. Because the apostrophe is in the word class, a contraction selects as one
    // word.
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' || c == '\'' ? 1 : 2;
    if (c == 0x2019) return 1;
    // Code points from 0x80 through 0xA9 that the space test did not take count as punctuation.
    if (c <= 0xA9) return 2;
    // These fixed ranges and single code points are punctuation. Anything left falls through to
    // the word class, so scripts outside them join into words.
    if ((c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xE000 && c <= 0xF8FF) ||
        c == 0xFFFC || c == 0xFFFD || c == 0xD7 || c == 0xF7)
        return 2;
    return 1;
}

// Lists every paragraph path of a block list in document order, depth first. A table cell adds row
// and column after the table's own index: the first paragraph of row 1, column 0 in a table at
// index 2 is {2, 1, 0, 0}. A container adds only the child index, and other blocks add nothing.
void collect_paths(const Blocks& blocks, const Path& prefix, std::vector<Path>& out) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Path path = prefix;
        path.push_back(i);
        const model::Block& block = blocks[i];
        if (block.paragraph()) {
            out.push_back(path);
        } else if (const model::Table* table = block.table()) {
            for (std::size_t r = 0; r < table->rows.size(); ++r)
                for (std::size_t c = 0; c < table->rows[r].cells.size(); ++c) {
                    Path cell = path;
                    cell.push_back(r);
                    cell.push_back(c);
                    collect_paths(table->rows[r].cells[c].blocks, cell, out);
                }
        } else if (const model::Container* container = block.container()) {
            collect_paths(container->blocks, path, out);
        }
    }
}

// The run item (or kept math element) at an offset: whether it is a
// drawing or an equation.
bool object_at_offset(const std::vector<model::Inline>& inlines, std::size_t& offset, bool& found) {
    // Subtracts each item's width from offset until the offset falls inside an item, then returns
    // true. found is set only when that item is a listed object or a math element. Wrappers are
    // searched recursively with the same running offset. Example: with items of widths 3 and 1 and
    // offset 3, the first item leaves offset 0, which falls inside the second.
    for (const model::Inline& in : inlines) {
        if (const auto* run = std::get_if<model::Run>(&in.value)) {
            for (const model::RunItem& item : run->items) {
                const std::size_t w = model::item_width(item);
                if (offset < w) {
                    if (const auto* object = std::get_if<model::Object>(&item)) {
                        const std::string& name = object->element.name;
                        // Only these element names count; any other object at the offset still
                        // stops the search but leaves found false.
                        found = name == "w:drawing" || name == "w:pict" || name == "w:object" ||
                                name == "mc:AlternateContent";
                    }
                    return true;
                }
                offset -= w;
            }
        } else if (const auto* wrapper = std::get_if<model::Wrapper>(&in.value)) {
            // The search stops at the first hit inside the wrapper; otherwise offset has already
            // been reduced by the wrapper's whole contents.
            if (object_at_offset(wrapper->inlines, offset, found)) return true;
        } else {
            // Any other inline is taken whole as one unit of its width, and only the two math
            // element names count as objects.
            const std::size_t w = model::inline_width(in);
            if (offset < w) {
                const auto& other = std::get<model::Other>(in.value);
                found = other.element.name == "m:oMath" || other.element.name == "m:oMathPara";
                return true;
            }
            offset -= w;
        }
    }
    return false;
}

// A null paragraph or an offset past the paragraph's end answers false.
bool holds_object(const model::Paragraph* paragraph, std::size_t offset) {
    if (!paragraph) return false;
    bool found = false;
    object_at_offset(paragraph->inlines, offset, found);
    return found;
}

json path_json(const Path& path) {
    json out = json::array();
    for (std::size_t i : path) out.push_back(i);
    return out;
}

}  // namespace

// The path is looked up in the caret's current story, not always the body.
std::size_t Session::paragraph_length(const Path& path) const {
    const Blocks* blocks = document.story(caret.story);
    const model::Paragraph* paragraph = blocks ? paragraph_at(*blocks, path) : nullptr;
    return paragraph ? model::inlines_len(paragraph->inlines) : 0;
}

// A miss leaves caret and anchor untouched. With extend the anchor stays, so the selection grows
// to the clicked point. goal_x is dropped so that the next vertical move measures from the new
// position.
void Session::click(std::size_t page, float x, float y, bool extend) {
    const auto hit = display::hit(layout, story_view(), page, x, y);
    if (!hit) return;
    caret.path = hit->path;
    caret.offset = hit->offset;
    caret.at_line_end = hit->at_line_end;
    if (!extend) anchor = caret;
    goal_x.reset();
}

void Session::select_word(std::size_t page, float x, float y) {
    const auto hit = display::hit(layout, story_view(), page, x, y);
    if (!hit) return;
    const Blocks* blocks = document.story(caret.story);
    const model::Paragraph* paragraph = blocks ? paragraph_at(*blocks, hit->path) : nullptr;
    if (!paragraph) return;
    // Offsets count code points, so the hit offset indexes the decoded text.
    const std::vector<char32_t> text = chars_of(*paragraph);
    caret = {caret.story, hit->path, hit->offset, false};
    goal_x.reset();
    // In an empty paragraph nothing is selected: caret and anchor collapse at offset 0.
    if (text.empty()) {
        caret.offset = 0;
        anchor = caret;
        return;
    }
    // A hit at the paragraph end is clamped to the last character, so a point past the text
    // selects the final run. Example: for "ab cd", hit offset 5 gives k 4.
    const std::size_t k = std::min(hit->offset, text.size() - 1);
    const int cls = char_class(text[k]);
    // Grows [start, end) both ways over characters of the same class. Example: for "ab cd" with k
    // 0, start is 0 and end is 2.
    std::size_t start = k, end = k + 1;
    while (start > 0 && char_class(text[start - 1]) == cls) --start;
    while (end < text.size() && char_class(text[end]) == cls) ++end;
    // A word or punctuation run also takes the spaces after it, so "ab cd" at k 0 ends at 3. A hit
    // on a space selects only the run of spaces.
    if (cls != 0)
        while (end < text.size() && char_class(text[end]) == 0) ++end;
    // The anchor takes the start and the caret the end, so the caret sits after the selection.
    anchor = caret;
    anchor.offset = start;
    caret.offset = end;
}

// A miss changes nothing. Otherwise the selection runs from 0 to the paragraph's length, which is
// measured in the caret's story, the same story the hit was taken in.
void Session::select_paragraph(std::size_t page, float x, float y) {
    const auto hit = display::hit(layout, story_view(), page, x, y);
    if (!hit) return;
    anchor = {caret.story, hit->path, 0, false};
    caret = {caret.story, hit->path, paragraph_length(hit->path), false};
    goal_x.reset();
}

// A path with no paragraph in the current story is ignored. start and end are clamped to the
// paragraph length but not ordered, so the caret may lie before the anchor.
void Session::select_range(const Path& path, std::size_t start, std::size_t end) {
    const Blocks* blocks = document.story(caret.story);
    if (!blocks || !paragraph_at(*blocks, path)) return;
    const std::size_t length = paragraph_length(path);
    anchor = {caret.story, path, std::min(start, length), false};
    caret = {caret.story, path, std::min(end, length), false};
    goal_x.reset();
}

// Only a path in the current story is accepted; the caret then collapses at that paragraph's
// start.
void Session::go_to(const Path& path) {
    const Blocks* blocks = document.story(caret.story);
    if (!blocks || !paragraph_at(*blocks, path)) return;
    caret = {caret.story, path, 0, false};
    anchor = caret;
    goal_x.reset();
}

void Session::move_caret(std::string_view unit, bool extend, float view_height) {
    const Blocks* blocks = document.story(caret.story);
    if (!blocks) return;
    std::vector<Path> paths;
    // The flat path list defines the previous and next paragraph across tables and containers.
    collect_paths(*blocks, {}, paths);
    // In a story with no paragraphs, every unit leaves caret, anchor and goal_x as they are.
    if (paths.empty()) return;
    const bool vertical = unit == "up" || unit == "down" || unit == "pageUp" || unit == "pageDown";
    // Only vertical moves keep goal_x, so repeated up and down moves hold the column of the first
    // one.
    if (!vertical) goal_x.reset();
    // Left or right without extend on a non-empty selection does not move. It collapses to
    // whichever end lies in that direction: the earlier end for left, the later end for right.
    if (!extend && !collapsed() && (unit == "left" || unit == "right")) {
        const bool anchor_first =
            anchor.path < caret.path || (anchor.path == caret.path && anchor.offset <= caret.offset);
        const bool to_start = unit == "left";
        if (anchor_first == to_start) caret = anchor;
        anchor = caret;
        return;
    }
    const auto index = std::find(paths.begin(), paths.end(), caret.path) - paths.begin();
    // A caret path that is not in the list starts the move from the first paragraph.
    const std::size_t here = static_cast<std::size_t>(index) < paths.size() ? static_cast<std::size_t>(index) : 0;
    const std::size_t length = paragraph_length(paths[here]);
    Caret next = caret;
    next.path = paths[here];
    next.at_line_end = false;
    // The offset is clamped, so a caret past its paragraph's end is brought inside before it
    // moves.
    next.offset = std::min(caret.offset, length);
    const display::StoryView view = story_view();
    // delta_or_zero is 0 for a one-line step, or plus or minus the view height for a page step.
    // goal_x comes from the caret rectangle only when no earlier vertical move set it.
    const auto vertical_move = [&](float delta_or_zero, bool down) {
        // This uses the caret's own at_line_end because next's was cleared above. A caret at the
        // end of a wrapped line is therefore measured on that line.
        const auto rect = display::caret_rect(layout, view, next.path, next.offset, caret.at_line_end);
        if (!rect) return;
        if (!goal_x) goal_x = rect->x;
        // One line up or down: the goal lies inside the caret's line (just
        // above its top going up, at its middle going down), so the next
        // line's top, which usually equals this line's bottom exactly, is
        // strictly beyond it and is not skipped.
        float y = rect->top + delta_or_zero;
        // Example: for a line with top 100 and height 14, a step down looks at y 107 and a step up
        // at y 99.99.
        if (delta_or_zero == 0) y = down ? rect->top + rect->height / 2 : rect->top - 0.01f;
        const auto line = display::nearest_line_y(layout, view, rect->page, y, down);
        if (!line) {
            // Beyond the first or last line: the story's start or end.
            next.path = down ? paths.back() : paths.front();
            next.offset = down ? paragraph_length(next.path) : 0;
            return;
        }
        // hit_line turns the remembered goal x into an offset on the found line.
        const display::LineRecord& record = layout.pages[line->page].lines[line->line];
        const display::Hit hit = display::hit_line(record, *goal_x, false);
        next.path = hit.path;
        next.offset = hit.offset;
        next.at_line_end = hit.at_line_end;
    };
    if (unit == "left") {
        // At a paragraph's start, left goes to the end of the previous paragraph. At the first
        // paragraph's start nothing changes.
        if (next.offset > 0) --next.offset;
        else if (here > 0) next.path = paths[here - 1], next.offset = paragraph_length(next.path);
    } else if (unit == "right") {
        // At a paragraph's end, right goes to the start of the next paragraph. At the last
        // paragraph's end nothing changes.
        if (next.offset < length) ++next.offset;
        else if (here + 1 < paths.size()) next.path = paths[here + 1], next.offset = 0;
    } else if (unit == "wordLeft" || unit == "wordRight") {
        const model::Paragraph* paragraph = paragraph_at(*blocks, next.path);
        const std::vector<char32_t> text = paragraph ? chars_of(*paragraph) : std::vector<char32_t>();
        std::size_t k = std::min(next.offset, text.size());
        if (unit == "wordLeft") {
            // Word left first skips spaces, then one run of the class before them. Example: in "ab
            // cd", a move from 6 stops at 4, and a move from 4 skips the spaces and "ab" to reach
            // 0.
            if (k == 0) {
                if (here > 0) next.path = paths[here - 1], next.offset = paragraph_length(next.path);
            } else {
                while (k > 0 && char_class(text[k - 1]) == 0) --k;
                if (k > 0) {
                    const int cls = char_class(text[k - 1]);
                    while (k > 0 && char_class(text[k - 1]) == cls) --k;
                }
                next.offset = k;
            }
        } else {
            if (k >= text.size()) {
                if (here + 1 < paths.size()) next.path = paths[here + 1], next.offset = 0;
            } else {
                // Word right skips the run of the current class, then the spaces after it, so it
                // lands at the next run's start. Example: in "ab  cd", a move from 0 lands at 4.
                const int cls = char_class(text[k]);
                while (k < text.size() && char_class(text[k]) == cls) ++k;
                while (k < text.size() && char_class(text[k]) == 0) ++k;
                next.offset = std::max(k, next.offset + 1);
            }
        }
    } else if (unit == "home" || unit == "end") {
        // Home and end take the bounds of the laid-out line holding the caret; when no line is
        // found the offset stays. End sets at_line_end only on a line that does not end its
        // paragraph.
        if (const auto line = display::line_of(layout, view, next.path, next.offset, caret.at_line_end)) {
            const display::LineRecord& record = layout.pages[line->page].lines[line->line];
            next.offset = unit == "home" ? record.first : record.end;
            next.at_line_end = unit == "end" && !record.paragraph_end;
        }
    } else if (unit == "docStart") {
        next.path = paths.front();
        next.offset = 0;
    } else if (unit == "docEnd") {
        next.path = paths.back();
        next.offset = paragraph_length(next.path);
    } else if (unit == "paraUp") {
        // At a paragraph start, this goes to the previous paragraph's start; from anywhere else,
        // to this paragraph's start.
        if (next.offset == 0 && here > 0) next.path = paths[here - 1];
        next.offset = 0;
    } else if (unit == "paraDown") {
        // At a paragraph end, this goes to the next paragraph's end; from anywhere else, to this
        // paragraph's end.
        if (next.offset == length && here + 1 < paths.size()) next.path = paths[here + 1];
        next.offset = paragraph_length(next.path);
    } else if (unit == "up" || unit == "down") {
        vertical_move(0, unit == "down");
    } else if (unit == "pageUp" || unit == "pageDown") {
        // A view height below 1 is raised to 1, so a page move always travels.
        const float h = std::max(view_height, 1.0f);
        vertical_move(unit == "pageDown" ? h : -h, unit == "pageDown");
    } else {
        return;  // an unknown unit changes nothing
    }
    // Every known unit replaces the caret; extend keeps the anchor.
    caret = next;
    if (!extend) anchor = caret;
}

bool Session::enter_story(std::string_view key, std::size_t page) {
    // Creating a header or footer is an edit; it arrives with the editor.
    if (key.rfind("new:", 0) == 0) return false;
    const Blocks* blocks = document.story(key);
    if (!blocks) return false;
    // The selection is saved only when leaving the body. Going from one story to another keeps the
    // body selection saved earlier.
    if (caret.story.empty()) body_selection = std::make_pair(anchor, caret);
    // The caret collapses at the start of the story's first paragraph; the path is empty when the
    // story has none.
    caret = {std::string(key), first_paragraph_path(*blocks), 0, false};
    anchor = caret;
    // story_page feeds story_view and tells leave_story which page to return to.
    story_page = page;
    goal_x.reset();
    return true;
}

void Session::leave_story() {
    if (caret.story.empty()) return;
    // The page is read before it is reset, because it decides where the caret lands when no
    // selection was saved.
    const std::size_t page = story_page;
    caret = {};
    story_page = 0;
    goal_x.reset();
    if (body_selection) {
        anchor = body_selection->first;
        caret = body_selection->second;
        body_selection.reset();
        // caret is already the saved body caret at this point, so paragraph_length measures in the
        // body. A saved end whose paragraph no longer exists moves to the body's first paragraph,
        // and each offset is clamped to its paragraph's length.
        for (Caret* c : {&anchor, &caret}) {
            if (!paragraph_at(document.body, c->path)) *c = {"", first_paragraph_path(document.body), 0, false};
            c->offset = std::min(c->offset, paragraph_length(c->path));
        }
        return;
    }
    // Without a saved selection, the caret goes to the first body line on the entry page. It falls
    // back to the body's first paragraph when that page is gone or shows no body line.
    caret.path = first_paragraph_path(document.body);
    if (page < layout.pages.size())
        for (const display::LineRecord& line : layout.pages[page].lines)
            if (line.story.empty()) {
                caret.path = line.path;
                caret.offset = line.first;
                break;
            }
    anchor = caret;
}

std::string Session::story_at(std::size_t page, float x, float y) const { return display::story_at(layout, page, x, y); }

json Session::object_at(std::size_t page, float x, float y) const {
    // This answers only while in the body; it returns null in other stories and for a page past
    // the layout.
    if (!caret.story.empty() || page >= layout.pages.size()) return nullptr;
    const display::PageInfo& info = layout.pages[page];
    // Anchored objects are tried from last to first, so where boxes overlap the one listed last
    // wins.
    for (auto it = info.anchors.rbegin(); it != info.anchors.rend(); ++it) {
        if (x < it->x || x > it->x + it->w || y < it->y || y > it->y + it->h) continue;
        if (holds_object(paragraph_at(document.body, it->path), it->offset))
            return json{{"off", it->offset}, {"path", path_json(it->path)}};
    }
    // Next come inline objects: each body line whose vertical band holds y, then each character
    // cell between consecutive xs. min and max find the cell even when the xs decrease.
    for (const display::LineRecord& line : info.lines) {
        if (!line.story.empty() || y < line.top || y > line.top + line.height) continue;
        const model::Paragraph* paragraph = paragraph_at(document.body, line.path);
        for (std::size_t k = 0; k + 1 < line.xs.size(); ++k) {
            const float a = std::min(line.xs[k], line.xs[k + 1]), b = std::max(line.xs[k], line.xs[k + 1]);
            if (x < a || x > b) continue;
            // line.first + k is the offset of the line's k-th character.
            if (holds_object(paragraph, line.first + k))
                return json{{"off", line.first + k}, {"path", path_json(line.path)}};
        }
    }
    return nullptr;
}

}  // namespace engine::document
