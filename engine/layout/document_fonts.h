// The font families a document names, for font resolution and for the
// interface's font supply loop.
#pragma once

#include "engine/document/document.h"
#include "vaxo_core/fonts/font_store.h"

namespace engine::layout {

// Asks the store for the Latin family of the run defaults and of every
// paragraph and run of every story, resolved through the styles and the
// theme, so fonts that only styles name are asked for too. Substitutes and
// fallbacks are left to the real font resolution, which requests as it
// lays out.
void request_document_fonts(const document::Document& doc, vaxo_core::fonts::FontStore& fonts);

}  // namespace engine::layout
