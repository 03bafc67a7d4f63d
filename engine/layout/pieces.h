// The content of one paragraph as layout sees it: pieces in model order,
// each covering a run of model offsets, and one character per offset for
// the line breaker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/layout/paragraph_layout.h"
#include "engine/model/model.h"
#include "engine/styles/properties.h"

namespace engine::layout {

enum class PieceKind : std::uint8_t { Text, Tab, Break, Object, Anchor, Math, Mark, Skip };

struct Piece {
    PieceKind kind = PieceKind::Skip;
    std::uint32_t props = 0;  // index into Pieces::props
    std::size_t offset = 0;   // model offset of the first character
    std::size_t count = 0;    // offsets covered
    bool inserted = false;
    bool deleted = false;
    std::optional<std::string> font;  // explicit font (w:sym)
    // Text: the characters to shape (case-mapped), one per offset.
    // Mark: the text shown for the single offset.
    std::u32string text;
    model::Break::Kind break_kind = model::Break::Kind::Line;
    // Object: picture part (empty for a placeholder), label and size.
    std::string part, label;
    float width = 0, height = 0;
    // Anchor: the floating element. Math: the equation element.
    std::shared_ptr<const model::Element> element;
    std::string doc_pr_id;
    const model::Element* math = nullptr;
    bool display = false;
    std::string mark_key;  // a note key, empty for a field value
};

struct Pieces {
    std::vector<Piece> pieces;
    std::vector<styles::CharProps> props;  // shared by the pieces of a run
    // One character per model offset: the text itself, U+0009 for tabs,
    // U+000A for breaks, U+FFFC for objects and everything else.
    std::u32string chars;
    bool has_page_fields = false;
};

// Collects a paragraph's pieces. `base` is the paragraph's base run
// properties; offsets follow the model's counting.
void walk(const LayoutContext& context, const model::Paragraph& paragraph, const styles::CharProps& base,
          const ParaCtx& para_ctx, Pieces& out);

// UTF-8 to code points; malformed bytes become U+FFFD, one per byte.
void append_utf32(std::string_view utf8, std::u32string& out);

// The first character of a character's upper-case mapping, for the scripts
// with case that documents use (Latin, Greek, Cyrillic, Armenian).
char32_t upper_char(char32_t ch);

}  // namespace engine::layout
