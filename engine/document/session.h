// Everything that belongs to one open document in a Write engine: the
// document, where the caret is, the session flags and the last layout.
// A new document gets a new Session; the Engine keeps what outlives it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/document/document.h"
#include "engine/layout/section_pages.h"
#include "vaxo_core/fonts/font_store.h"

namespace engine::document {

using Path = std::vector<std::size_t>;

struct Caret {
    std::string story;  // story key; empty for the body
    Path path;          // the paragraph, from the story's block list down
    std::size_t offset = 0;
};

class Session {
public:
    // The caret starts at the beginning of the body.
    explicit Session(Document document);

    Document document;
    Caret caret;
    bool modified = false;
    bool track = false;
    std::string author = "Author";
    std::string spelling_language = "en-US";

    // The last layout: the document's sections and the pages made of them.
    layout::Sections sections;
    layout::SectionPages pages;

    // Lays the document out again and asks the font store for the families
    // it names.
    void lay_out(vaxo_core::fonts::FontStore& fonts);

    // The caret's paragraph, or none when the caret path leads nowhere.
    const model::Paragraph* caret_paragraph() const;
    // Index (into `sections`) of the section holding the caret.
    std::size_t caret_section() const;

    // The JSON answers of the Engine calls of the same names.
    nlohmann::json state() const;
    nlohmann::json page_setup() const;
    nlohmann::json page_sizes() const;
    nlohmann::json outline() const;
    nlohmann::json reading() const;
};

// The paragraph a path leads to in a block list, or none.
const model::Paragraph* paragraph_at(const Blocks& blocks, const Path& path);
// The path of the first paragraph of a block list; empty when it has none.
Path first_paragraph_path(const Blocks& blocks);

// JSON text with object keys in byte order; text that is not valid UTF-8
// is written with replacement characters rather than failing.
std::string json_text(const nlohmann::json& value);

}  // namespace engine::document
