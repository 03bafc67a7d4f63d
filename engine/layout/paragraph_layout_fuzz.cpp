// Any paragraph XML at any width lays out into lines that cover its
// offsets exactly once, in order, with finite caret positions. The first
// four bytes choose the width; fonts are Debian's, when present.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>

#include "engine/layout/paragraph_layout.h"
#include "engine/model/model.h"
#include "engine/styles/numbering.h"
#include "engine/styles/stylesheet.h"
#include "vaxo_core/xml/xml.h"

namespace {

using namespace engine;

// Builds the font store once, on the first call, and returns the same store to every later input.
// Each listed file that cannot be opened is skipped, so the store may hold two, one or no faces
// and layout must still work.
vaxo_core::fonts::FontStore& fonts() {
    static vaxo_core::fonts::FontStore* store = [] {
        auto* s = new vaxo_core::fonts::FontStore;
        for (const char* path : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
            // Opening at the end makes tellg() return the file size, which sizes the buffer before
            // seeking back to read it whole.
            std::ifstream in(path, std::ios::binary | std::ios::ate);
            if (!in) continue;
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
            in.seekg(0);
            in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            s->add(bytes);
        }
        return s;
    }();
    return *store;
}

}  // namespace

// Inputs under four bytes or with unparsable XML are accepted and ignored. Any other input must
// pass the coverage checks below, or the process aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    float width = 0;
    // The width is the raw bit pattern of the first four bytes, so it can be negative, zero,
    // infinite or NaN.
    std::memcpy(&width, data, 4);
    auto doc = vaxo_core::xml::parse(std::span<const std::uint8_t>(data + 4, size - 4));
    if (!doc.ok()) return 0;
    static const styles::StyleSheet sheet = styles::StyleSheet::parse(nullptr, nullptr);
    static const styles::Numbering numbering;
    const model::Paragraph paragraph = model::parse_paragraph(doc.value().root);
    layout::ParaCtx ctx;
    // The low three bits of the first byte also choose marks, live fields and a full-width
    // exclusion, so they are tied to the width's bytes.
    ctx.show_marks = (data[0] & 1) != 0;
    ctx.fields_live = (data[0] & 2) != 0;
    ctx.exclusions = {{0, 5, 100, 40, (data[0] & 4) != 0}};
    const layout::ParagraphLayout layout =
        layout::layout_paragraph(layout::LayoutContext{sheet, numbering, fonts()}, paragraph, width, std::nullopt, ctx);
    std::size_t next = 0;
    for (const layout::LineBox& line : layout.lines) {
        // Each line must start where the last one ended and carry one caret per offset plus one.
        if (line.first != next || line.xs.size() != line.end - line.first + 1) std::abort();
        for (float x : line.xs)
            if (std::isnan(x)) std::abort();
        next = line.end;
    }
    // An empty layout fails, as does a last line that stops short of the paragraph's inline
    // length.
    if (layout.lines.empty() || next != model::inlines_len(paragraph.inlines)) std::abort();
    return 0;
}
