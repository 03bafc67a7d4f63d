// Everything that belongs to one open document in a Write engine: the
// document, where the caret is, the session flags and the last layout.
// A new document gets a new Session; the Engine keeps what outlives it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/document/document.h"
#include "engine/display/geometry.h"
#include "engine/display/page.h"
#include "engine/layout/paragraph_layout.h"
#include "engine/pages/pager.h"
#include "vaxo_core/fonts/font_store.h"

namespace engine::document {

using Path = std::vector<std::size_t>;

using Sections = std::vector<std::pair<std::size_t, Section>>;

struct Caret {
    std::string story;  // story key; empty for the body
    Path path;          // the paragraph, from the story's block list down
    std::size_t offset = 0;
    // The caret sits at the end of a wrapped line rather than at the start
    // of the next one (both show the same offset).
    bool at_line_end = false;
};

class Session {
public:
    // The caret starts at the beginning of the body.
    explicit Session(Document document);

    Document document;
    Caret caret;
    Caret anchor;  // the selection's other end; equal to the caret when collapsed
    std::size_t story_page = 0;  // the page the current story was entered on
    std::optional<std::pair<Caret, Caret>> body_selection;  // kept while in another story
    std::optional<float> goal_x;  // kept across vertical caret moves
    bool modified = false;
    bool track = false;
    std::string author = "Author";
    std::string spelling_language = "en-US";

    // The last layout: the document's sections and the pages made of them,
    // and the paragraph layouts it can reuse.
    Sections sections;
    display::Layout layout;
    layout::LayoutCache cache;
    // What the last layout run remembers, so the next one can take over
    // the pages an edit did not change.
    pages::LayoutMemory layout_memory;

    // Lays the document out again and asks the font store for the families
    // it names.
    void lay_out(vaxo_core::fonts::FontStore& fonts, bool show_marks = false);

    // ----- pointing and caret movement -----
    display::StoryView story_view() const { return {caret.story, story_page}; }
    bool collapsed() const { return caret.story == anchor.story && caret.path == anchor.path && caret.offset == anchor.offset; }
    void click(std::size_t page, float x, float y, bool extend);
    void select_word(std::size_t page, float x, float y);
    void select_paragraph(std::size_t page, float x, float y);
    void select_range(const Path& path, std::size_t start, std::size_t end);
    void move_caret(std::string_view unit, bool extend, float view_height);
    void go_to(const Path& path);
    bool enter_story(std::string_view key, std::size_t page);
    void leave_story();
    std::string story_at(std::size_t page, float x, float y) const;
    nlohmann::json object_at(std::size_t page, float x, float y) const;
    // Length of a paragraph of the current story; 0 when the path leads nowhere.
    std::size_t paragraph_length(const Path& path) const;

    // The caret's paragraph, or none when the caret path leads nowhere.
    const model::Paragraph* caret_paragraph() const;
    // Index (into `sections`) of the section holding the caret.
    std::size_t caret_section() const;
    // The page index of the first line of a body paragraph, 0 when none.
    std::size_t page_of_paragraph(const Path& path) const;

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
