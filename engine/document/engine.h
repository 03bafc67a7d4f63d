// The Write engine's one object: a session over one open document. The
// interface creates one per Write window and calls it synchronously; every
// call answers text (mostly JSON), bytes, a number or a flag, and calls that
// can fail return the user's sentence in a Result.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vaxo_core/base/result.h"
#include "vaxo_core/fonts/font_store.h"

namespace engine::document {

class Session;  // the per-document state: model, caret, flags

using vaxo_core::Bytes;
using vaxo_core::Result;
using vaxo_core::Status;

class Engine {
public:
    Engine();  // the blank document, laid out
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Session and document.
    Status open(std::span<const std::uint8_t> bytes, std::string_view file_name);
    void new_document();
    Result<Bytes> save();
    Result<Bytes> save_as(std::string_view format, std::string_view base_name);
    Result<Bytes> snapshot();
    bool is_modified() const;
    void set_modified(bool modified);
    void relayout();
    int page_count() const;
    std::string state() const;
    void end_typing();
    void set_author(std::string_view name);
    const std::string& author() const;
    Bytes image(std::string_view part_name) const;

    // Pages and pointing. Page indices are 0-based; x and y are points
    // from the page's top-left corner.
    std::string page(int index) const;  // "null" past the last page
    std::string table_boxes(int page) const;
    void click(int page, float x, float y, bool extend);
    void select_word(int page, float x, float y);
    void select_paragraph(int page, float x, float y);
    void select_range(std::string_view path_json, int start, int end);
    void move_caret(std::string_view unit, bool extend, float view_height);
    void go_to(std::string_view path_json);
    std::string story_at(int page, float x, float y) const;
    bool enter_story(std::string_view key, int page);
    void leave_story();
    std::string object_at(int page, float x, float y) const;

    // Fonts.
    int add_font(std::span<const std::uint8_t> bytes);
    void font_unavailable(std::string_view family);
    std::string wanted_fonts();
    bool has_font(std::string_view family) const;
    std::string font_families() const;
    double units_per_em(int face) const;
    std::string glyph_path(int face, int glyph) const;

    // Document information.
    std::string page_setup() const;
    std::string page_sizes() const;
    std::string styles() const;
    std::string outline() const;
    std::string compat_notes() const;
    std::string reading() const;

    vaxo_core::fonts::FontStore& fonts() { return fonts_; }
    Session& session() { return *session_; }
    const Session& session() const { return *session_; }

private:
    void replace_session(std::unique_ptr<Session> next);

    vaxo_core::fonts::FontStore fonts_;
    std::unique_ptr<Session> session_;
    bool show_marks_ = false;
};

}  // namespace engine::document
