// Paragraph layout: one paragraph of the model becomes lines of display
// items for a given column width. Page layout places the lines; it reaches
// this through LayoutCache::para, which reuses a paragraph's lines as long
// as nothing that feeds them changed.
//
// Coordinates are points relative to the paragraph origin: x from the left
// edge of the column, y from the top of the first line, growing downwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/layout/display_items.h"
#include "engine/model/model.h"
#include "engine/styles/properties.h"
#include "engine/styles/resolve.h"
#include "vaxo_core/fonts/font_store.h"
#include "vaxo_core/package/package.h"

namespace engine::layout {

// Which sides of a floating object text may run on (wrapText).
enum class WrapSide : std::uint8_t {
    Both,     // left and right, wherever there is room
    Left,     // only left of it
    Right,    // only right of it
    Largest,  // only on the side with more room
};

// An area a floating object keeps free, in paragraph coordinates.
struct Exclusion {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool full_width = false;  // no text beside it, only above and below
    WrapSide side = WrapSide::Both;
    bool operator==(const Exclusion&) const = default;
};

// Everything besides the paragraph itself that its layout depends on.
struct ParaCtx {
    // Page fields (PAGE, NUMPAGES, SECTIONPAGES) show live values in
    // headers and footers; elsewhere the stored result shows.
    bool fields_live = false;
    std::int32_t page = 1;
    std::int32_t pages = 1;
    // Note key (footnote id, "e" + endnote id, "__current" for the note
    // being laid out) to the number shown.
    std::map<std::string, std::string> note_numbers;
    std::optional<styles::NumberingLabel> label;
    std::vector<Exclusion> exclusions;
    // Lines from this offset on only: the rest of a paragraph that goes on
    // in a column of another width, or away from the floats it met.
    std::size_t from = 0;
    bool show_marks = false;
    float default_tab = 36;  // the document's default tab stop
};

// An equation laid out by the math layout. Items are relative to the
// equation's left edge (x = 0) and its baseline (y = 0).
struct MathBox {
    float width = 0, ascent = 0, descent = 0;
    std::vector<Item> items;
    std::string jc;  // m:jc of a display equation: "left", "right", else centred
};

class MathLayouter {
public:
    virtual ~MathLayouter() = default;
    // `math` is an m:oMath or m:oMathPara; `run` the surrounding run's properties.
    virtual MathBox layout(const model::Element& math, const styles::CharProps& run, bool display) const = 0;
};

// What paragraphs of one story are laid out against.
struct LayoutContext {
    const styles::StyleSheet& sheet;
    const styles::Numbering& numbering;
    vaxo_core::fonts::FontStore& fonts;
    // Relationships of the part holding the story, for pictures; none
    // leaves pictures as placeholders.
    const std::vector<vaxo_core::package::Relationship>* rels = nullptr;
    // None draws equations as placeholders.
    const MathLayouter* math = nullptr;
};

// A floating object anchored in a line, for page layout to place.
struct AnchorRef {
    std::shared_ptr<const model::Element> element;  // the wp:anchor drawing, w:pict or w:object
    std::string doc_pr_id;                          // wp:docPr id, empty when none
    std::size_t offset = 0;                         // model offset in the paragraph
};

// How a line ended.
enum class LineEnd : std::uint8_t { Wrap, Paragraph, LineBreak, PageBreak, ColumnBreak };

struct LineBox {
    std::vector<Item> items;
    std::size_t first = 0;  // first model offset
    std::size_t end = 0;    // one past the last
    // Caret x of every offset of the line plus one for `end`
    // (end - first + 1 values).
    std::vector<float> xs;
    std::vector<AnchorRef> anchors;
    std::vector<std::string> note_keys;
    float top_gap = 0;   // space above the line that clears floats
    float baseline = 0;  // from the line top, gap included
    float height = 0;    // gap included
    float top = 0;       // of the line in the paragraph, gap included
    float start_x = 0;   // where the line's text starts
    LineEnd ending = LineEnd::Wrap;
    bool has_display_math = false;
};

struct ParagraphLayout {
    std::vector<LineBox> lines;  // at least one
    styles::ParaProps props;
    styles::CharProps mark;  // the paragraph mark's properties
    bool has_page_fields = false;
    float last_in_cell = 0;  // the last line's height where it ends a table cell

    float height() const { return lines.empty() ? 0 : lines.back().top + lines.back().height; }
};

using SharedLayout = std::shared_ptr<const ParagraphLayout>;

// Lays out one paragraph in a column `width` points wide. Never fails:
// odd widths and indents give narrow lines, and text the fonts cannot show
// is measured with whatever face is at hand. Families it lacks are
// requested from the font store.
ParagraphLayout layout_paragraph(const LayoutContext& context, const model::Paragraph& paragraph,
                                 float width, std::optional<std::string_view> table_style,
                                 const ParaCtx& para_ctx);

// Adds a paragraph block's shading and borders to `items` at `insert_at`,
// so the paragraph's own items (which follow) paint over them.
void para_decor(std::vector<Item>& items, const styles::ParaProps& props, float x, float width,
                float top, float bottom, std::size_t insert_at);

// Paragraph layouts of the current and the last layout pass. A paragraph
// whose key (id, width, table style, label, marks, live page numbers,
// exclusions, note numbers) was seen in the last pass, or earlier in this
// one, is not laid out again.
class LayoutCache {
public:
    SharedLayout para(const LayoutContext& context, const model::Paragraph& paragraph, float width,
                      std::optional<std::string_view> table_style, const ParaCtx& para_ctx);
    // Ends a layout pass: keeps this pass's layouts and drops the rest.
    void end_pass();
    // Drops everything (after fonts changed).
    void clear();

    std::size_t size() const { return kept_.size() + fresh_.size(); }
    // Paragraph layouts made since the cache was created.
    std::size_t layouts_made() const { return made_; }

private:
    // What a paragraph's own content adds to its key, learnt once per id.
    struct Facts {
        std::vector<std::string> note_keys;  // notes it refers to
        bool page_fields = false;            // shows live page numbers
        bool used = false;                   // seen in this pass
    };
    void build_key(const model::Paragraph& paragraph, float width, std::optional<std::string_view> table_style,
                   const ParaCtx& para_ctx, const Facts& facts);

    std::unordered_map<std::string, SharedLayout> kept_;   // last pass
    std::unordered_map<std::string, SharedLayout> fresh_;  // this pass
    std::unordered_map<model::Id, Facts> facts_;
    std::size_t made_ = 0;
    std::string key_;  // reused buffer
};

}  // namespace engine::layout
