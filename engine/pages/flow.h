// What every part of page layout works against during one layout pass:
// the document, the paragraph layout context and cache, the note numbers
// and the list counters that advance in document order.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display/page.h"
#include "engine/document/document.h"
#include "engine/layout/paragraph_layout.h"
#include "engine/styles/resolve.h"

namespace engine::pages {

using display::Path;
using layout::Item;

struct Flow {
    const document::Document& doc;
    layout::LayoutContext context;
    layout::LayoutCache& cache;
    std::map<std::string, std::string> note_numbers;  // "2" -> "1", "e3" -> "i"
    styles::ListCounters counters;
    bool show_marks = false;
    // Page fields show these while headers and footers are laid out.
    bool fields_live = false;
    int page = 1;
    int pages = 1;
    // Relationships of the parts stories other than the body live in, read
    // once per pass; pictures in those stories resolve against them.
    std::map<std::string, std::vector<vaxo_core::package::Relationship>> part_rels;
    // Text boxes of headers and footers, which the document does not keep
    // as stories of their own: parsed once per pass, keyed by story and
    // drawing id, so every page showing the header reuses their layout.
    std::map<std::string, document::Blocks> story_text_boxes;
    // Where the box headers and footers are laid out in starts on the
    // page, and the page's width: their frames are placed against them.
    float story_left = 0;
    float page_width = 0;

    styles::Definitions defs() const { return {doc.styles.sheet, doc.styles.lists}; }
    // The paragraph context for a paragraph about to be laid out; advances
    // the list counters when `count` is set (once per placed paragraph).
    layout::ParaCtx para_ctx(const model::Paragraph& paragraph, std::optional<std::string_view> table_style,
                             bool count);
};

// A floating object met in a line, waiting to be positioned.
struct PendingAnchor {
    layout::AnchorRef ref;
    std::string story;
    Path path;        // the anchoring paragraph
    float para_top = 0;  // the anchoring paragraph's top in box or page coordinates
};

// Blocks laid out top to bottom in one box, coordinates relative to the
// box's top-left corner.
struct BoxLayout {
    std::vector<Item> items;
    std::vector<display::LineRecord> lines;
    std::vector<display::TableBox> tables;
    std::vector<PendingAnchor> anchors;
    std::vector<std::string> note_keys;  // notes referenced inside, in order
    std::vector<float> note_tops;        // the top of the line referring to each
    std::vector<float> kept;             // line bottoms a page may not cut at (keep-lines rule)
    float height = 0;

    void translate(float dx, float dy);
    // Appends `other` (already in this box's coordinates).
    void append(BoxLayout&& other);
};

// Space before and after a paragraph with autospacing applied.
float space_before_of(const styles::ParaProps& props);
float space_after_of(const styles::ParaProps& props);
// Whether two paragraphs in a row are items of one list at one level: autospacing
// then adds nothing between them, as between the items of an HTML list.
bool same_list(const styles::ParaProps& previous, const styles::ParaProps& next);

}  // namespace engine::pages
