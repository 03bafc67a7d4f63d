// The Engine's session calls: opening, saving, flags, fonts and the
// document information the interface reads after every change.
#include "engine/document/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/document/session.h"

namespace engine::document {

namespace {

using nlohmann::json;

using vaxo_core::lower_ascii;

// Format names as both directions use them: no leading dots, lower case,
// and one name for each format ("htm" is "html", "docm" is "docx").
std::string normalise_format(std::string_view format) {
    while (!format.empty() && format.front() == '.') format.remove_prefix(1);
    std::string f = lower_ascii(format);
    if (f == "htm") return "html";
    if (f == "markdown") return "md";
    if (f == "docm" || f == "dotx") return "docx";
    return f;
}

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

constexpr std::string_view kOdtMime = "application/vnd.oasis.opendocument.text";

// Whether a ZIP is an OpenDocument text: its first entry is the stored
// "mimetype" naming an OpenDocument text (as the format requires), or,
// once read, it has such a mimetype part and content.xml but no main
// WordprocessingML part.
bool zip_starts_with_odt_mimetype(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kHeader = 30;  // local file header before the name
    if (bytes.size() < kHeader + 8 || std::memcmp(bytes.data() + kHeader, "mimetype", 8) != 0) return false;
    const std::size_t name_length = bytes[26] | bytes[27] << 8;
    const std::size_t extra_length = bytes[28] | bytes[29] << 8;
    if (name_length != 8) return false;
    const std::size_t data = kHeader + name_length + extra_length;
    return starts_with(bytes.subspan(std::min(data, bytes.size())), kOdtMime);
}

bool package_is_odt(const vaxo_core::package::Package& package) {
    const Bytes* mime = package.get("mimetype");
    return mime && package.has("content.xml") && !package.has("word/document.xml") &&
           starts_with(*mime, kOdtMime);
}

const char* const kOdtNotYet = "Pendra cannot open OpenDocument text files yet.";

Result<Document> read_document(std::span<const std::uint8_t> bytes, std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    const std::string format = dot == std::string_view::npos ? "docx" : normalise_format(file_name.substr(dot + 1));

    // The content decides before the name does.
    if (starts_with(bytes, "PK")) {
        if (zip_starts_with_odt_mimetype(bytes)) return vaxo_core::fail(kOdtNotYet);
        auto package = vaxo_core::package::Package::read(bytes);
        if (!package) return package.error();
        if (package_is_odt(*package)) return vaxo_core::fail(kOdtNotYet);
        return Document::from_package(std::move(*package));
    }
    if (starts_with(bytes, "{\\rtf")) return vaxo_core::fail("Pendra cannot open .rtf files yet.");
    if (format == "docx") return Document::open(bytes);
    if (format == "odt") return vaxo_core::fail("This file is not a valid OpenDocument text file.");
    // Plain text, Markdown, HTML and RTF arrive with their readers.
    return vaxo_core::fail("Pendra cannot open ." + format + " files yet.");
}

}  // namespace

// ----- session and document ---------------------------------------------------

Engine::Engine() { replace_session(std::make_unique<Session>(Document::blank())); }

Engine::~Engine() = default;

void Engine::replace_session(std::unique_ptr<Session> next) {
    // The author is the user's name, not the document's: it stays.
    if (session_) next->author = session_->author;
    session_ = std::move(next);
    session_->lay_out(fonts_, show_marks_);
}

Status Engine::open(std::span<const std::uint8_t> bytes, std::string_view file_name) {
    Result<Document> document = read_document(bytes, file_name);
    if (!document) return document.error();
    replace_session(std::make_unique<Session>(std::move(*document)));
    return vaxo_core::ok();
}

void Engine::new_document() { replace_session(std::make_unique<Session>(Document::blank())); }

Result<Bytes> Engine::save() {
    end_typing();
    Result<Bytes> bytes = session_->document.save();
    if (bytes) session_->modified = false;
    return bytes;
}

Result<Bytes> Engine::save_as(std::string_view format, std::string_view base_name) {
    const std::string f = normalise_format(format);
    if (f == "docx") {
        // One writer serves the family; the target still decides the main
        // part's content type and whether the macro project stays.
        std::string_view target = format;
        while (!target.empty() && target.front() == '.') target.remove_prefix(1);
        const std::string member = lower_ascii(target);
        const DocxKind kind = member == "docm"   ? DocxKind::MacroDocument
                              : member == "dotx" ? DocxKind::Template
                                                 : DocxKind::Document;
        end_typing();
        Result<Bytes> bytes = session_->document.save_as(kind);
        if (bytes) session_->modified = false;
        return bytes;
    }
    if (f == "txt" || f == "md" || f == "html" || f == "rtf" || f == "odt") {
        return vaxo_core::fail("Saving as ." + f + " is not supported yet.");
    }
    return vaxo_core::fail("Saving as ." + f + " is not supported.");
}

Result<Bytes> Engine::snapshot() {
    end_typing();
    return session_->document.save();
}

bool Engine::is_modified() const { return session_->modified; }

void Engine::set_modified(bool modified) { session_->modified = modified; }

void Engine::relayout() {
    fonts_.resolve_cache().clear();
    session_->document.styles.sheet.invalidate();
    session_->cache.clear();
    session_->lay_out(fonts_, show_marks_);
}

int Engine::page_count() const { return static_cast<int>(session_->layout.pages.size()); }

// ----- pages and pointing -------------------------------------------------------------

namespace {

// A path given as a JSON array of integers; none when it does not parse.
std::optional<Path> parse_path(std::string_view text) {
    const json value = json::parse(text, nullptr, false);
    if (!value.is_array() || value.empty() || value.size() > 64) return std::nullopt;
    Path path;
    for (const json& v : value) {
        if (!v.is_number_integer() || v.get<long long>() < 0) return std::nullopt;
        path.push_back(static_cast<std::size_t>(v.get<long long>()));
    }
    return path;
}

// A page index from the interface; negative indices name no page.
std::size_t page_index(int page) { return page < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(page); }

}  // namespace

std::string Engine::page(int index) const {
    const auto& pages = session_->layout.pages;
    if (index < 0 || static_cast<std::size_t>(index) >= pages.size()) return "null";
    return display::page_json(pages[static_cast<std::size_t>(index)]);
}

std::string Engine::table_boxes(int page) const {
    const auto& pages = session_->layout.pages;
    if (page < 0 || static_cast<std::size_t>(page) >= pages.size()) return "[]";
    return display::table_boxes_json(pages[static_cast<std::size_t>(page)]);
}

void Engine::click(int page, float x, float y, bool extend) {
    end_typing();
    session_->click(page_index(page), x, y, extend);
}

void Engine::select_word(int page, float x, float y) {
    end_typing();
    session_->select_word(page_index(page), x, y);
}

void Engine::select_paragraph(int page, float x, float y) {
    end_typing();
    session_->select_paragraph(page_index(page), x, y);
}

void Engine::select_range(std::string_view path_json, int start, int end) {
    const auto path = parse_path(path_json);
    if (!path) return;
    end_typing();
    session_->select_range(*path, static_cast<std::size_t>(std::max(start, 0)), static_cast<std::size_t>(std::max(end, 0)));
}

void Engine::move_caret(std::string_view unit, bool extend, float view_height) {
    end_typing();
    session_->move_caret(unit, extend, std::isfinite(view_height) ? view_height : 0.0f);
}

void Engine::go_to(std::string_view path_json) {
    const auto path = parse_path(path_json);
    if (!path) return;
    end_typing();
    session_->go_to(*path);
}

std::string Engine::story_at(int page, float x, float y) const { return session_->story_at(page_index(page), x, y); }

bool Engine::enter_story(std::string_view key, int page) {
    end_typing();
    return session_->enter_story(key, page_index(page) == static_cast<std::size_t>(-1) ? 0 : page_index(page));
}

void Engine::leave_story() {
    end_typing();
    session_->leave_story();
}

std::string Engine::object_at(int page, float x, float y) const {
    return json_text(session_->object_at(page_index(page), x, y));
}

std::string Engine::state() const { return json_text(session_->state()); }

void Engine::end_typing() {
    // Typing groups arrive with the editor; there is nothing to close yet.
}

void Engine::set_author(std::string_view name) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const std::size_t first = name.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return;
    const std::size_t last = name.find_last_not_of(kSpace);
    session_->author = std::string(name.substr(first, last - first + 1));
}

const std::string& Engine::author() const { return session_->author; }

Bytes Engine::image(std::string_view part_name) const {
    while (!part_name.empty() && part_name.front() == '/') part_name.remove_prefix(1);
    // Only pictures: a stray relationship id must never hand out the
    // document's own XML. Some producers declare pictures loosely, so a part
    // in a media folder counts as well.
    const auto type = session_->document.package.content_type(part_name);
    const bool picture = (type && type->rfind("image/", 0) == 0) || part_name.find("media/") != std::string_view::npos;
    const Bytes* bytes = picture ? session_->document.package.get(part_name) : nullptr;
    return bytes ? *bytes : Bytes();
}

// ----- fonts -------------------------------------------------------------------------

int Engine::add_font(std::span<const std::uint8_t> bytes) { return fonts_.add(bytes); }

void Engine::font_unavailable(std::string_view family) { fonts_.mark_unavailable(family); }

std::string Engine::wanted_fonts() { return json_text(json(fonts_.take_wanted())); }

bool Engine::has_font(std::string_view family) const { return fonts_.has_family(family); }

std::string Engine::font_families() const { return json_text(json(fonts_.family_names())); }

double Engine::units_per_em(int face) const {
    return face < 0 ? 1000.0 : fonts_.units_per_em(static_cast<std::size_t>(face));
}

std::string Engine::glyph_path(int face, int glyph) const {
    if (face < 0 || glyph < 0) return {};
    return fonts_.glyph_path(static_cast<std::size_t>(face), static_cast<std::uint32_t>(glyph));
}

// ----- document information ---------------------------------------------------------

std::string Engine::page_setup() const { return json_text(session_->page_setup()); }

std::string Engine::page_sizes() const { return json_text(session_->page_sizes()); }

std::string Engine::styles() const {
    json out = json::array();
    for (const auto& [id, name] : session_->document.styles.sheet.quick_styles()) out.push_back(json::array({id, name}));
    return json_text(out);
}

std::string Engine::outline() const { return json_text(session_->outline()); }

std::string Engine::compat_notes() const { return json_text(json(session_->document.compat_notes)); }

std::string Engine::reading() const { return json_text(session_->reading()); }

}  // namespace engine::document
