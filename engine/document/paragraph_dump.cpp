/*
 * Flattens a document into a JSON array holding one object per paragraph. Each object carries the
 * paragraph's resolved paragraph and character properties, list label, plain text, story key and
 * index path. Walker walks each story's blocks depth first, going into table cells and containers,
 * and appends entries to its shared output array. List counters carry over within a story and are
 * cleared before each header, footnote, endnote and text-box story. Stories run in a fixed order:
 * the body, then headers in relationship order, then footnotes, endnotes and text boxes found in
 * the body.
 */
#include "engine/document/paragraph_dump.h"

#include <cstdio>

#include "engine/styles/resolve.h"
#include "vaxo_core/base/json_number.h"

namespace engine::document {

namespace {

using nlohmann::json;
using vaxo_core::json_float;
namespace st = engine::styles;

// An absent colour becomes JSON null rather than a default value, so readers can tell "unset"
// apart from black.
json rgb_or_null(const std::optional<st::Rgb>& rgb) { return rgb ? json(hex_rgb(*rgb)) : json(nullptr); }

json border_json(const std::optional<st::Border>& border) {
    // A missing border yields null; para_props_json only calls this for sides that are present.
    if (!border) return nullptr;
    return json{{"color", rgb_or_null(border->color)},
                {"space", json_float(border->space)},
                {"style", border->style},
                {"width", json_float(border->width)}};
}

// Left, and any value not listed in the switch, falls through to "left".
const char* align_name(st::Align a) {
    switch (a) {
        case st::Align::Center: return "center";
        case st::Align::Right: return "right";
        case st::Align::Justify: return "justify";
        case st::Align::Distribute: return "distribute";
        case st::Align::Left: break;
    }
    return "left";
}

const char* tab_kind_name(st::TabStop::Kind k) {
    switch (k) {
        case st::TabStop::Kind::Center: return "center";
        case st::TabStop::Kind::Right: return "right";
        case st::TabStop::Kind::Decimal: return "decimal";
        case st::TabStop::Kind::Bar: return "bar";
        case st::TabStop::Kind::Left: break;
    }
    return "left";
}

// Encodes a code point as UTF-8 in one, two or three bytes, chosen by range. Example: 0xB7 gives
// 0xC0|(0xB7>>6)=0xC2, then 0x80|(0xB7&0x3F)=0xB7.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// A run's share of the paragraph's plain text.
std::string run_text(const model::Run& run) {
    // Deleted text counts toward the text. Tabs and breaks become control characters, and hyphen
    // and object items become fixed UTF-8 sequences. Other item kinds add nothing.
    std::string out;
    for (const model::RunItem& item : run.items) {
        if (const auto* t = std::get_if<model::Text>(&item)) out += t->text;
        else if (const auto* d = std::get_if<model::DelText>(&item)) out += d->text;
        else if (std::holds_alternative<model::Tab>(item)) out += '\t';
        else if (std::holds_alternative<model::Break>(item)) out += '\n';
        else if (std::holds_alternative<model::NoBreakHyphen>(item)) out += "\xE2\x80\x91";
        else if (std::holds_alternative<model::SoftHyphen>(item)) out += "\xC2\xAD";
        else if (std::holds_alternative<model::Object>(item)) out += "\xEF\xBF\xBC";
    }
    return out;
}

// Flattens runs into one array in document order, recursing through wrappers. Inline kinds other
// than runs and wrappers are skipped. Each run's properties are resolved on top of the paragraph
// base, passing null when the run has no rpr.
void add_runs(const st::StyleSheet& sheet, const st::CharProps& base, const std::vector<model::Inline>& inlines,
              json& runs) {
    for (const model::Inline& in : inlines) {
        if (const auto* run = std::get_if<model::Run>(&in.value)) {
            const st::CharProps props = st::run_props(sheet, base, run->rpr ? &*run->rpr : nullptr);
            runs.push_back(json{{"props", char_props_json(props)}, {"text", run_text(*run)}});
        } else if (const auto* wrapper = std::get_if<model::Wrapper>(&in.value)) {
            add_runs(sheet, base, wrapper->inlines, runs);
        }
    }
}

// Holds the state shared across all stories: the output array, and list counters that carry
// numbering from one paragraph to the next.
struct Walker {
    const Document& doc;
    st::Definitions defs;
    st::ListCounters counters;
    json out = json::array();

    void paragraph(const std::string& story, const std::vector<std::size_t>& path, const model::Paragraph& p,
                   std::optional<std::string_view> table_style) {
        // The enclosing table's style takes part in resolution, so paragraphs in table cells can
        // differ from identical ones outside.
        const st::ParaProps props = st::resolve_para_props(defs, p, table_style);
        // The shared counters are passed in, so a label can depend on the paragraphs visited
        // earlier in the same story.
        const auto label = st::label_for(counters, defs, p, table_style);
        // This is the character base from the paragraph style plus the table style. Each run's own
        // properties are layered on it.
        const st::CharProps base = defs.sheet.para_base(st::paragraph_style(p), table_style).chars;
        json runs = json::array();
        add_runs(defs.sheet, base, p.inlines, runs);
        json path_json = json::array();
        for (std::size_t i : path) path_json.push_back(i);
        // The label is null when there is none, and the style is null when the id is empty. "text"
        // comes from plain_text, not from joining run_text.
        out.push_back(json{{"label", label ? json(label->text) : json(nullptr)},
                           {"para", para_props_json(props)},
                           {"path", std::move(path_json)},
                           {"runs", std::move(runs)},
                           {"story", story},
                           {"style", props.style_id.empty() ? json(nullptr) : json(props.style_id)},
                           {"text", p.plain_text()}});
    }

    // path is one shared vector. Every push here is undone before returning, so callers see it
    // unchanged. Example: the first paragraph in row 1, column 2 of the body's third block gets
    // the path [2,1,2,0].
    void blocks(const std::string& story, const Blocks& list, std::vector<std::size_t>& path,
                std::optional<std::string_view> table_style) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            path.push_back(i);
            const model::Block& b = list[i];
            if (const model::Paragraph* p = b.paragraph()) {
                paragraph(story, path, *p, table_style);
            } else if (const model::Table* t = b.table()) {
                // The style comes only from this table's own w:tblStyle. A nested table without
                // one gets no style rather than inheriting the outer table's.
                std::optional<std::string_view> style;
                if (t->tblpr)
                    if (const std::string* s = t->tblpr->child_val("w:tblStyle")) style = *s;
                for (std::size_t r = 0; r < t->rows.size(); ++r) {
                    for (std::size_t c = 0; c < t->rows[r].cells.size(); ++c) {
                        path.push_back(r);
                        path.push_back(c);
                        blocks(story, t->rows[r].cells[c].blocks, path, style);
                        // Drops the row and column indices so the next cell starts again from the
                        // table's own index.
                        path.resize(path.size() - 2);
                    }
                }
            } else if (const model::Container* c = b.container()) {
                // Containers add only their own index to the path and keep the surrounding table
                // style.
                blocks(story, c->blocks, path, table_style);
            }
            path.pop_back();
        }
    }

    void story(const std::string& key, const Blocks& list, bool fresh_counters) {
        // The counters start empty on construction, so the body keeps numbering without clearing.
        // Every other story restarts list numbering.
        if (fresh_counters) counters.clear();
        std::vector<std::size_t> path;
        blocks(key, list, path, std::nullopt);
    }
};

}  // namespace

// Keeps only the low 24 bits and prints six uppercase hex digits; the 8-byte buffer leaves room
// for the terminator. Example: 0x1F00FF becomes "1F00FF".
std::string hex_rgb(st::Rgb rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

json para_props_json(const st::ParaProps& p) {
    json borders = json::object();
    // Pairing names with pointers lets one loop handle every side. Absent sides are left out of
    // the object instead of being written as null.
    const std::pair<const char*, const std::optional<st::Border>*> sides[] = {
        {"top", &p.borders.top},         {"bottom", &p.borders.bottom},     {"left", &p.borders.left},
        {"right", &p.borders.right},     {"between", &p.borders.between},   {"inside_h", &p.borders.inside_h},
        {"inside_v", &p.borders.inside_v}};
    for (const auto& [name, side] : sides)
        if (*side) borders[name] = border_json(*side);
    json tabs = json::array();
    // A zero leader means there is no leader character and is written as null.
    for (const st::TabStop& t : p.tabs)
        tabs.push_back(json{{"kind", tab_kind_name(t.kind)},
                            {"leader", t.leader ? json(utf8(t.leader)) : json(nullptr)},
                            {"position", json_float(t.position)}});
    // Any rule other than Exact or AtLeast is reported as "auto".
    const char* rule = p.line_rule == st::LineRule::Exact     ? "exact"
                       : p.line_rule == st::LineRule::AtLeast ? "at_least"
                                                              : "auto";
    // Optional fields such as list_id and outline_level are written as null when unset.
    return json{{"after", json_float(p.space_after)},
                {"after_auto", p.after_autospacing},
                {"align", align_name(p.align)},
                {"before", json_float(p.space_before)},
                {"before_auto", p.before_autospacing},
                {"borders", std::move(borders)},
                {"contextual_spacing", p.contextual_spacing},
                {"indent_first", json_float(p.ind_first)},
                {"indent_left", json_float(p.ind_left)},
                {"indent_right", json_float(p.ind_right)},
                {"keep_lines", p.keep_lines},
                {"keep_next", p.keep_next},
                {"line", json_float(p.line)},
                {"line_rule", rule},
                {"list_level", p.ilvl},
                {"list_id", p.num_id ? json(*p.num_id) : json(nullptr)},
                {"outline_level", p.outline_level ? json(int{*p.outline_level}) : json(nullptr)},
                {"page_break_before", p.page_break_before},
                {"shading", rgb_or_null(p.shading)},
                {"suppress_line_numbers", p.suppress_line_numbers},
                {"tabs", std::move(tabs)},
                {"widow_control", p.widow_control}};
}

json char_props_json(const st::CharProps& c) {
    // Any value other than Superscript or Subscript is reported as "baseline".
    const char* vert = c.vert_align == st::CharProps::VertAlign::Superscript ? "superscript"
                       : c.vert_align == st::CharProps::VertAlign::Subscript ? "subscript"
                                                                             : "baseline";
    return json{{"bold", c.bold},
                {"caps", c.caps},
                {"color", rgb_or_null(c.color)},
                {"double_strike", c.double_strike},
                {"font", c.latin_font},
                {"font_complex", c.complex_font},
                {"font_east_asian", c.east_asian_font},
                {"hidden", c.hidden},
                {"highlight", rgb_or_null(c.highlight)},
                {"italic", c.italic},
                {"kerning", c.kerning_threshold ? json(json_float(*c.kerning_threshold)) : json(nullptr)},
                {"ligatures", c.ligatures ? json(*c.ligatures) : json(nullptr)},
                {"position", json_float(c.vertical_position)},
                {"scale", json_float(c.scale)},
                {"shading", rgb_or_null(c.shading)},
                {"size", json_float(c.size)},
                {"small_caps", c.small_caps},
                {"spacing", json_float(c.spacing)},
                {"strike", c.strike},
                {"underline", c.underline ? json(*c.underline) : json(nullptr)},
                {"underline_color", rgb_or_null(c.underline_color)},
                {"vert_align", vert}};
}

// Body paragraphs get an empty story key, and other stories get a prefix plus their id. Only
// headers reached through a relationship id are dumped, and ids with no matching header are
// skipped.
json dump_paragraphs(const Document& doc) {
    Walker w{doc, st::Definitions{doc.styles.sheet, doc.styles.lists}, {}};
    w.story("", doc.body, false);
    for (const Relationship& r : doc.rels)
        if (auto it = doc.headers.find(r.id); it != doc.headers.end()) w.story("hdr:" + r.id, it->second, true);
    for (const auto& [id, blocks] : doc.footnotes) w.story("fn:" + id, blocks, true);
    for (const auto& [id, blocks] : doc.endnotes) w.story("en:" + id, blocks, true);
    // Text boxes are found by scanning the body. A box id with no stored content is skipped, and a
    // box referenced twice is dumped twice.
    visit_text_boxes(doc.body, [&](const Element&, const std::string& id, const Element&) {
        if (auto it = doc.text_boxes.find(id); it != doc.text_boxes.end()) w.story("tbx:" + id, it->second, true);
    });
    // Moves the accumulated array out of the walker, which is discarded afterwards.
    return std::move(w.out);
}

}  // namespace engine::document
