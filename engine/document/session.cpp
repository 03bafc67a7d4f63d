// The session's own answers: the editing state, page setup, outline and
// reading text. Formatting is resolved through the style sheet and the
// numbering definitions; pages come from the pager.
#include "engine/document/session.h"

#include <algorithm>
#include <set>

#include "engine/document/paragraph_dump.h"
#include "engine/layout/document_fonts.h"
#include "engine/layout/model_walk.h"
#include "engine/pages/pager.h"
#include "engine/props/props.h"
#include "engine/styles/resolve.h"
#include "vaxo_core/base/json_number.h"

namespace engine::document {

namespace {

using nlohmann::json;
using vaxo_core::json_float;
// ----- small readers ------------------------------------------------------

// Decodes one UTF-8 sequence at `i`, moving past it; malformed bytes count
// as one character each.
char32_t next_char(std::string_view text, std::size_t& i) {
    // Needs i < text.size(). The lead byte's high bits give the length: 0xxxxxxx one, 110xxxxx
    // two, 1110xxxx three, 11110xxx four; any other lead, or a sequence cut off by the end, gives
    // U+FFFD and one byte of progress.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // Example: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        // A byte that is not 10xxxxxx ends the sequence; moving on by one byte lets the next call
        // read it as a new lead.
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = c << 6 | (byte(i + k) & 0x3F);
    }
    i += length;
    return c;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Whether a character makes a piece of text a word: an ASCII letter or
// digit, or a letter or number beyond Latin-1's symbols. Without a Unicode
// database here, the punctuation, symbol and dingbat blocks stand for
// "not a letter" (so a lone dash, bullet or arrow is no word).
bool is_word_char(char32_t c) {
    // OR-ing 0x20 folds ASCII capitals onto lower case, so one range test covers both.
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    if (c < 0xAA) return false;
    if (c == 0xAB || c == 0xAD || c == 0xAF || c == 0xB0 || c == 0xB1 || c == 0xB4 || c == 0xB6 ||
        c == 0xB7 || c == 0xB8 || c == 0xBB || c == 0xBF || c == 0xD7 || c == 0xF7) {
        return false;
    }
    if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows, shapes, dingbats
    if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
    if (c >= 0xE000 && c <= 0xF8FF) return false;  // private use (symbol-font bullets)
    if (c >= 0xFE00 && c <= 0xFE0F) return false;  // variation selectors
    if (c == 0xFEFF || c == 0xFFFC || c == 0xFFFD) return false;
    return true;
}

struct Counts {
    std::size_t chars = 0;
    std::size_t words = 0;
};

// Characters (control characters and object placeholders left out) and
// words of every body paragraph's live text.
Counts count_body(const Blocks& body) {
    // Text splits into pieces at white space; a piece is a word when any of its characters passes
    // is_word_char. Example: "Hello — 42" has three pieces, two words and ten characters, since
    // spaces count and only controls and U+FFFC are left out.
    Counts counts;
    layout::for_each_paragraph(body, [&](const model::Paragraph& paragraph) {
        const std::string text = paragraph.live_text();
        bool in_piece = false;
        bool piece_is_word = false;
        for (std::size_t i = 0; i < text.size();) {
            const char32_t c = next_char(text, i);
            // C0 and C1 controls, tab and line feed included, are not counted as characters, yet a
            // tab still separates words.
            const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
            if (!control && c != 0xFFFC) ++counts.chars;
            if (is_white_space(c)) {
                if (in_piece && piece_is_word) ++counts.words;
                in_piece = piece_is_word = false;
            } else {
                in_piece = true;
                piece_is_word = piece_is_word || is_word_char(c);
            }
        }
        // Closes the piece that runs to the paragraph's end with no white space after it.
        if (in_piece && piece_is_word) ++counts.words;
    });
    return counts;
}

// Removes U+FFFC and the white space around the text.
std::string outline_text(const std::string& plain) {
    // The first pass copies every character but U+FFFC as its bytes; the second finds the first
    // non-white character's start and the last one's end, so " \tTitle " gives "Title" and all
    // white space gives "".
    std::string text;
    for (std::size_t i = 0; i < plain.size();) {
        const std::size_t start = i;
        if (next_char(plain, i) != 0xFFFC) text.append(plain, start, i - start);
    }
    std::size_t first = std::string::npos, last = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        if (!is_white_space(next_char(text, i))) {
            if (first == std::string::npos) first = start;
            last = i;
        }
    }
    return first == std::string::npos ? std::string() : text.substr(first, last - first);
}

// ----- formatting at the caret ---------------------------------------------

namespace st = engine::styles;

st::Definitions definitions(const Document& doc) { return st::Definitions{doc.styles.sheet, doc.styles.lists}; }

// The style of the innermost table the path passes through, if any.
std::optional<std::string_view> table_style_on(const Blocks& blocks, const Path& path) {
    std::optional<std::string_view> style;
    const Blocks* list = &blocks;
    // The last index names the paragraph, so only those before it are walked. A table uses three
    // indices (table, row, cell) and resets the style, so a nested table without w:tblStyle gives
    // none rather than its parent's. An index out of range stops with what was found. Example: [1,
    // 0, 1, 0] enters table 1, row 0, cell 1, then stops.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if (path[i] >= list->size()) break;
        const model::Block& block = (*list)[path[i]];
        if (const model::Table* table = block.table()) {
            if (i + 2 >= path.size() || path[i + 1] >= table->rows.size() ||
                path[i + 2] >= table->rows[path[i + 1]].cells.size())
                break;
            style.reset();
            if (table->tblpr)
                if (const std::string* s = table->tblpr->child_val("w:tblStyle")) style = *s;
            list = &table->rows[path[i + 1]].cells[path[i + 2]].blocks;
            i += 2;
        } else if (const model::Container* container = block.container()) {
            list = &container->blocks;
        } else {
            break;
        }
    }
    return style;
}

// The run properties that apply at the start of a paragraph: its first
// run's, or for a paragraph without runs, those of its mark.
std::optional<Element> first_run_properties(const model::Paragraph& paragraph) {
    std::optional<Element> found;
    bool seen_run = false;
    layout::for_each_run(paragraph.inlines, [&](const model::Run& run) {
        // for_each_run visits every run; the flag keeps the first run's properties, even when it
        // has none.
        if (seen_run) return;
        seen_run = true;
        found = run.rpr;
    });
    // Without runs, the mark's properties stand for what typing would use.
    if (!seen_run) found = props::typing_rpr_from_mark(paragraph.ppr);
    return found;
}

// The name the user knows a paragraph style by; the id when it has none.
std::string style_name(const st::StyleSheet& sheet, const std::string& style_id) {
    // An empty id is the default style; an id missing from the sheet, or a style without a name,
    // shows as the id.
    if (style_id.empty()) return "Normal";
    const st::StyleDef* def = sheet.find(style_id);
    return def && !def->name.empty() ? def->name : style_id;
}

// "bullet" or "number" for a paragraph in a list, empty otherwise.
std::string list_kind(const Document& doc, const st::ParaProps& props) {
    if (!props.num_id) return {};
    // The level is clamped to kMaxLevel; a missing level gives no kind, and any format other than
    // "bullet" counts as a number.
    const st::Level* level =
        doc.styles.lists.level(*props.num_id, std::min(props.ilvl, st::kMaxLevel), doc.styles.sheet);
    if (!level) return {};
    return level->num_fmt == "bullet" ? "bullet" : "number";
}

const char* alignment(st::Align align) {
    switch (align) {
        case st::Align::Center: return "center";
        case st::Align::Right: return "right";
        case st::Align::Justify:
        // Distribute shows as justify; Left and any other value give "left".
        case st::Align::Distribute: return "justify";
        case st::Align::Left: break;
    }
    return "left";
}

json path_json(const Path& path) {
    json out = json::array();
    for (std::size_t i : path) out.push_back(i);
    return out;
}

}  // namespace

// ----- paths ---------------------------------------------------------------

const model::Paragraph* paragraph_at(const Blocks& blocks, const Path& path) {
    // A table is followed by row and cell indices plus at least one inside the cell, a container
    // by one index inside it. The last index must land on a paragraph; an empty path, an index out
    // of range, or a path ending on a table or container gives null.
    const Blocks* list = &blocks;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] >= list->size()) return nullptr;
        const model::Block& block = (*list)[path[i]];
        if (i + 1 == path.size()) return block.paragraph();
        if (const model::Table* table = block.table()) {
            if (i + 3 >= path.size() || path[i + 1] >= table->rows.size() ||
                path[i + 2] >= table->rows[path[i + 1]].cells.size()) {
                return nullptr;
            }
            list = &table->rows[path[i + 1]].cells[path[i + 2]].blocks;
            i += 2;
        } else if (const model::Container* container = block.container()) {
            list = &container->blocks;
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

// Depth first: the first block that is or holds a paragraph wins, tables row by row and cell by
// cell. The path is built inside out: a paragraph first in row 2, cell 0 of table 3 gives [3, 2,
// 0, 0]. Empty when there is no paragraph.
Path first_paragraph_path(const Blocks& blocks) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const model::Block& block = blocks[i];
        if (block.paragraph()) return {i};
        Path inner;
        if (const model::Table* table = block.table()) {
            for (std::size_t r = 0; r < table->rows.size() && inner.empty(); ++r) {
                for (std::size_t c = 0; c < table->rows[r].cells.size(); ++c) {
                    inner = first_paragraph_path(table->rows[r].cells[c].blocks);
                    if (!inner.empty()) {
                        inner.insert(inner.begin(), {r, c});
                        break;
                    }
                }
            }
        } else if (const model::Container* container = block.container()) {
            inner = first_paragraph_path(container->blocks);
        }
        if (!inner.empty()) {
            inner.insert(inner.begin(), i);
            return inner;
        }
    }
    return {};
}

std::string json_text(const nlohmann::json& value) {
    // Invalid UTF-8 in strings becomes U+FFFD instead of making dump throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ----- Session -----------------------------------------------------------------

Session::Session(Document doc) : document(std::move(doc)) {
    // The caret starts at the body's first paragraph with the anchor on it, so the selection is
    // collapsed; a body without paragraphs leaves an empty path.
    caret.path = first_paragraph_path(document.body);
    anchor = caret;
    spelling_language = document.styles.default_language;
}

void Session::lay_out(vaxo_core::fonts::FontStore& fonts, bool show_marks) {
    // Sections and fonts are refreshed before layout_again, which also receives the previous
    // layout and layout_memory.
    sections = document.sections();
    layout::request_document_fonts(document, fonts);
    layout = pages::layout_again({document, fonts, cache, nullptr, show_marks}, std::move(layout), layout_memory);
}

std::size_t Session::page_of_paragraph(const Path& path) const {
    // Only body lines count (empty story key); the first page with a line of the paragraph wins,
    // and 0 also means none did.
    for (std::size_t p = 0; p < layout.pages.size(); ++p)
        for (const display::LineRecord& line : layout.pages[p].lines)
            if (line.story.empty() && line.path == path) return p;
    return 0;
}

const model::Paragraph* Session::caret_paragraph() const {
    // Null when the story key is unknown or the path does not end on a paragraph.
    const Blocks* story = document.story(caret.story);
    return story ? paragraph_at(*story, caret.path) : nullptr;
}

std::size_t Session::caret_section() const {
    // Carets outside the body, an empty path or no sections give 0. Otherwise the first section
    // whose index is at or after the caret's top-level block wins, else the last: with indices 3
    // and 9, blocks 5 and 12 both give section 1.
    if (!caret.story.empty() || caret.path.empty() || sections.empty()) return 0;
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].first >= caret.path.front()) return i;
    return sections.size() - 1;
}

json Session::state() const {
    const model::Paragraph* paragraph = caret_paragraph();
    const Blocks* story = document.story(caret.story);
    const st::Definitions defs = definitions(document);
    const std::optional<std::string_view> table_style =
        story ? table_style_on(*story, caret.path) : std::nullopt;
    // Paragraph properties include the innermost table's style; with no paragraph at the caret the
    // sheet's base is used.
    const st::ParaProps para = paragraph ? st::resolve_para_props(defs, *paragraph, table_style)
                                         : document.styles.sheet.para_base(std::nullopt, std::nullopt).para;
    // Character properties are the paragraph style's base with the first run (or mark) on top, so
    // they describe the paragraph's start, not the caret's offset.
    const st::CharProps base =
        document.styles.sheet.para_base(paragraph ? st::paragraph_style(*paragraph) : std::nullopt, table_style)
            .chars;
    const std::optional<Element> rpr = paragraph ? first_run_properties(*paragraph) : std::nullopt;
    const st::CharProps chars = st::run_props(document.styles.sheet, base, rpr ? &*rpr : nullptr);

    const Counts counts = count_body(document.body);
    // Paths compare index by index, then offsets, so selStart precedes selEnd whichever way the
    // selection was made; equal positions put the anchor first.
    const bool anchor_first = anchor.path < caret.path || (anchor.path == caret.path && anchor.offset <= caret.offset);
    const Caret& first = anchor_first ? anchor : caret;
    const Caret& last = anchor_first ? caret : anchor;
    const json start = json::array({path_json(first.path), first.offset});
    const json end = json::array({path_json(last.path), last.offset});
    const display::StoryView view = story_view();
    const auto rect = display::caret_rect(layout, view, caret.path, caret.offset, caret.at_line_end);
    json sel = json::array();
    // Rectangles, each [page, x, y, w, h], are computed only for a non-empty selection.
    if (!collapsed())
        for (const display::SelRect& r : display::selection_rects(layout, view, anchor.path, anchor.offset, caret.path,
                                                                   caret.offset))
            sel.push_back(json::array({r.page, json_float(r.x), json_float(r.y), json_float(r.w), json_float(r.h)}));
    const std::string& key = caret.story;
    // The key's prefix gives the kind: empty for the body, "fn:" or "en:" a note, "tbx:" a box,
    // anything else a header or footer.
    const char* story_kind = key.empty() ? ""
                             : key.rfind("fn:", 0) == 0 || key.rfind("en:", 0) == 0 ? "note"
                             : key.rfind("tbx:", 0) == 0                           ? "box"
                                                                                   : "header";
    std::string story_name = story_kind;
    if (story_name == "header") {
        // A header or footer: the section reference that names it tells which.
        const std::string rel = key.substr(key.find(':') + 1);
        // Any section listing the id among its footer references makes it a footer.
        for (const auto& [index, section] : sections)
            for (const HeaderRef& ref : section.footer_refs)
                if (ref.rel_id == rel) story_name = "footer";
    }

    json out = json::object();
    out["after"] = json_float(para.space_after);
    out["align"] = alignment(para.align);
    out["before"] = json_float(para.space_before);
    out["bold"] = chars.bold;
    out["caret"] = rect ? json::array({rect->page, json_float(rect->x), json_float(rect->top), json_float(rect->height)})
                        : json(nullptr);
    out["chars"] = counts.chars;
    out["collapsed"] = collapsed();
    out["color"] = chars.color ? json(hex_rgb(*chars.color)) : json(nullptr);
    // equation, object, table, redo and undo are always null or false in this answer.
    out["equation"] = nullptr;
    out["font"] = chars.latin_font;
    out["highlight"] = chars.highlight ? json(hex_rgb(*chars.highlight)) : json(nullptr);
    out["italic"] = chars.italic;
    // Only the auto rule reports its value; other line rules show as 1.
    out["line"] = json_float(para.line_rule == st::LineRule::Auto ? para.line : 1.0f);
    out["list"] = list_kind(document, para);
    out["modified"] = modified;
    out["object"] = nullptr;
    out["page"] = rect ? rect->page : 0;
    out["pages"] = layout.pages.size();
    out["redo"] = false;
    out["sel"] = sel;
    out["selEnd"] = end;
    out["selStart"] = start;
    out["size"] = json_float(chars.size);
    out["story"] = story_name;
    out["storyKey"] = caret.story;
    out["storyPage"] = story_page;
    out["strike"] = chars.strike;
    out["style"] = style_name(document.styles.sheet, para.style_id);
    out["sub"] = chars.vert_align == st::CharProps::VertAlign::Subscript;
    out["sup"] = chars.vert_align == st::CharProps::VertAlign::Superscript;
    out["table"] = nullptr;
    out["track"] = track;
    // Any underline value reports true.
    out["underline"] = chars.underline.has_value();
    out["undo"] = false;
    out["words"] = counts.words;
    return out;
}

json Session::page_setup() const {
    const Section blank;
    // The caret's section, or a default Section when there are none; the min keeps the index in
    // range.
    const Section& s = sections.empty() ? blank : sections[std::min(caret_section(), sections.size() - 1)].second;
    json out = json::object();
    out["bottom"] = json_float(s.margin_bottom);
    out["cols"] = s.column_count;
    out["footer"] = json_float(s.footer_distance);
    out["h"] = json_float(s.page_height);
    out["header"] = json_float(s.header_distance);
    out["left"] = json_float(s.margin_left);
    out["right"] = json_float(s.margin_right);
    out["start"] = s.page_number_start ? json(*s.page_number_start) : json(nullptr);
    out["titlePg"] = s.title_page;
    out["top"] = json_float(s.margin_top);
    out["w"] = json_float(s.page_width);
    return out;
}

json Session::page_sizes() const {
    json out = json::array();
    for (const display::PageInfo& page : layout.pages) {
        // Each page as [width, height, top margin, bottom of the text area], the last being the
        // height less the bottom margin.
        out.push_back(json::array({json_float(page.width), json_float(page.height), json_float(page.margin_top),
                                   json_float(page.height - page.margin_bottom)}));
    }
    return out;
}

json Session::outline() const {
    const st::Definitions defs = definitions(document);
    json out = json::array();
    // Only top-level body paragraphs with outline levels 0 to 8 are listed, so headings in tables
    // or containers are skipped; each entry is [level, cleaned text, page, path].
    for (std::size_t i = 0; i < document.body.size(); ++i) {
        const model::Paragraph* paragraph = document.body[i].paragraph();
        if (!paragraph) continue;
        const st::ParaProps props = st::resolve_para_props(defs, *paragraph, std::nullopt);
        if (!props.outline_level || *props.outline_level > 8) continue;
        const int level = *props.outline_level;
        out.push_back(json::array({level, outline_text(paragraph->plain_text()), page_of_paragraph({i}),
                                   json::array({i})}));
    }
    return out;
}

json Session::reading() const {
    const model::Paragraph* paragraph = caret_paragraph();
    json out = json::object();
    // True whenever the path has more than one index, as a paragraph inside a table or container
    // has.
    out["cell"] = caret.path.size() > 1;
    out["collapsed"] = collapsed();
    out["off"] = caret.offset;
    out["path"] = path_json(caret.path);
    out["text"] = paragraph ? paragraph->plain_text() : std::string();
    return out;
}

}  // namespace engine::document
