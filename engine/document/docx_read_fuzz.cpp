// Any bytes either open as a document or give an error sentence; a document
// that opens also saves.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/document/document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = engine::document::Document::open(std::span<const std::uint8_t>(data, size));
    if (!doc.ok()) {
        if (doc.message().empty()) std::abort();
        return 0;
    }
    for (const auto& [key, blocks] : doc->headers) doc->story_mut("hdr:" + key);
    for (const auto& [key, blocks] : doc->footnotes) doc->story_mut("fn:" + key);
    for (const auto& [key, blocks] : doc->text_boxes) doc->story_mut("tbx:" + key);
    auto saved = doc->save();
    if (!saved.ok()) std::abort();
    return 0;
}
