// Any bytes handed to Engine::open either become the open document or give
// an error sentence and leave the previous one; a document that opens
// answers its state and dump and saves as every member of the family.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/document/engine.h"
#include "engine/document/paragraph_dump.h"
#include "engine/document/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::document::Engine engine;
    auto opened = engine.open(std::span<const std::uint8_t>(data, size), "fuzz.docx");
    if (!opened.ok()) {
        if (opened.message().empty()) std::abort();
        if (!engine.save().ok()) std::abort();  // the blank document is still there
        return 0;
    }
    (void)engine.state();
    (void)engine.outline();
    (void)engine.styles();
    (void)engine::document::dump_paragraphs(engine.session().document).dump();
    if (!engine.save_as("dotx", "fuzz").ok()) std::abort();
    if (!engine.save_as("docx", "fuzz").ok()) std::abort();
    return 0;
}
