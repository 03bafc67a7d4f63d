#include "engine/layout/document_fonts.h"

#include <set>
#include <string>

#include "engine/layout/model_walk.h"
#include "engine/styles/resolve.h"

namespace engine::layout {

namespace {

namespace st = engine::styles;

// Collects the Latin family of every paragraph and run of a story as
// resolved through its styles (and through the theme).
void collect_story(const st::StyleSheet& sheet, const document::Blocks& blocks, std::set<std::string>& families) {
    for_each_paragraph(blocks, [&](const model::Paragraph& paragraph) {
        const st::CharProps base = sheet.para_base(st::paragraph_style(paragraph), std::nullopt).chars;
        families.insert(base.latin_font);
        for_each_run(paragraph.inlines, [&](const model::Run& run) {
            if (run.rpr) families.insert(st::run_props(sheet, base, &*run.rpr).latin_font);
        });
    });
}

}  // namespace

void request_document_fonts(const document::Document& doc, vaxo_core::fonts::FontStore& fonts) {
    const st::StyleSheet& sheet = doc.styles.sheet;
    std::set<std::string> families;
    // The defaults apply to every run that names no font of its own.
    families.insert(sheet.para_base(std::nullopt, std::nullopt).chars.latin_font);
    collect_story(sheet, doc.body, families);
    for (const auto* stories : {&doc.headers, &doc.footnotes, &doc.endnotes, &doc.text_boxes})
        for (const auto& [key, blocks] : *stories) collect_story(sheet, blocks, families);
    for (const std::string& family : families)
        if (!family.empty()) fonts.request(family);
}

}  // namespace engine::layout
