// Font faces parsed with HarfBuzz. Table fields HarfBuzz has no call for, or
// normalises in a way we must not (it forces the descender negative, which
// hides the case that needs the Windows ascent and descent), are read from
// the raw table bytes.
#include "vaxo_core/fonts/font_store.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "vaxo_core/base/json_number.h"

namespace vaxo_core::fonts {

namespace {

// A collection can name many faces; a file that claims more than this is
// not one we want to parse face by face.
constexpr std::uint32_t kMaxCollectionFaces = 256;

// ----- raw table access -------------------------------------------------

// A table's bytes, held for as long as the reader lives.
class Table {
public:
    Table(hb_face_t* face, const char* tag)
        : blob_(hb_face_reference_table(face, hb_tag_from_string(tag, 4))) {
        unsigned length = 0;
        data_ = reinterpret_cast<const std::uint8_t*>(hb_blob_get_data(blob_, &length));
        size_ = data_ ? length : 0;
    }
    ~Table() { hb_blob_destroy(blob_); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    std::size_t size() const { return size_; }
    bool has(std::size_t offset, std::size_t bytes) const { return offset + bytes <= size_; }
    std::uint16_t u16(std::size_t offset) const {
        if (!has(offset, 2)) return 0;
        return static_cast<std::uint16_t>(data_[offset] << 8 | data_[offset + 1]);
    }
    std::int16_t s16(std::size_t offset) const { return static_cast<std::int16_t>(u16(offset)); }

private:
    hb_blob_t* blob_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}

// How many faces the file holds. A collection's count is capped by what the
// file can hold (each face needs a 4-byte offset after the 12-byte header)
// and by kMaxCollectionFaces, so a lying header cannot make us loop for long.
std::uint32_t face_count_of(std::span<const std::uint8_t> bytes) {
    static const std::uint8_t kCollectionTag[4] = {'t', 't', 'c', 'f'};
    if (bytes.size() < 4 || !std::equal(kCollectionTag, kCollectionTag + 4, bytes.begin())) {
        return 1;
    }
    if (bytes.size() < 12) return 0;
    const std::uint32_t claimed = read_u32(bytes, 8);
    const std::size_t room = (bytes.size() - 12) / 4;
    return static_cast<std::uint32_t>(
        std::min<std::size_t>({claimed, room, std::size_t{kMaxCollectionFaces}}));
}

// ----- names ----------------------------------------------------------------

std::string name_in(hb_face_t* face, hb_ot_name_id_t id, hb_language_t language) {
    unsigned length = hb_ot_name_get_utf8(face, id, language, nullptr, nullptr);
    if (length == 0) return {};
    std::string text(length + 1, '\0');
    unsigned size = length + 1;
    hb_ot_name_get_utf8(face, id, language, &size, text.data());
    text.resize(size);
    return text;
}

// A name record's text. HarfBuzz keeps one record per (name id, language),
// drops records it cannot decode, and maps a Windows record's language 1033
// to "en-us"; no other platform gives that language, so asking for it picks
// the Windows US-English record when there is one. Otherwise the first
// record HarfBuzz lists for the id is taken (its list is ordered by name id
// and language, which is as close to file order as its interface allows).
std::string face_name(hb_face_t* face, hb_ot_name_id_t id) {
    static const hb_language_t kUsEnglish = hb_language_from_string("en-us", -1);
    std::string text = name_in(face, id, kUsEnglish);
    if (!text.empty()) return text;
    unsigned count = 0;
    const hb_ot_name_entry_t* entries = hb_ot_name_list_names(face, &count);
    for (unsigned i = 0; i < count; ++i) {
        if (entries[i].name_id != id) continue;
        text = name_in(face, id, entries[i].language);
        if (!text.empty()) return text;
    }
    return {};
}

// ----- metrics and flags ------------------------------------------------

FaceMetrics read_metrics(hb_face_t* face, unsigned upem) {
    FaceMetrics m;
    const float em = static_cast<float>(upem);
    Table hhea(face, "hhea");
    Table os2(face, "OS/2");
    Table post(face, "post");

    const bool has_hhea = hhea.has(0, 10);
    const bool has_os2 = os2.has(0, 78);
    const bool use_typo = has_os2 && (os2.u16(62) & 0x80) != 0;  // fsSelection USE_TYPO_METRICS

    bool vertical_known = true;
    float ascender = 0, descender = 0, line_gap = 0;
    if (use_typo || (!has_hhea && has_os2)) {
        ascender = os2.s16(68);
        descender = os2.s16(70);
        line_gap = os2.s16(72);
    } else if (has_hhea) {
        ascender = hhea.s16(4);
        descender = hhea.s16(6);
        line_gap = hhea.s16(8);
    } else {
        vertical_known = false;
    }
    // A descender that is not negative is a broken value; the Windows
    // ascent and descent are what such fonts are drawn with.
    if (vertical_known && descender >= 0 && has_os2) {
        ascender = os2.u16(74);
        descender = -static_cast<float>(os2.u16(76));
    }
    if (vertical_known && ascender - descender + line_gap > 0) {
        m.ascent = (ascender + line_gap) / em;
        m.descent = std::fabs(descender) / em;
        m.line_height = (ascender - descender + line_gap) / em;
    }

    if (post.has(0, 12)) {
        m.underline_position = -static_cast<float>(post.s16(8)) / em;
        m.underline_thickness = static_cast<float>(post.s16(10)) / em;
    }
    if (os2.has(0, 30)) {
        m.strike_thickness = static_cast<float>(os2.s16(26)) / em;
        m.strike_position = static_cast<float>(os2.s16(28)) / em;
    }
    m.underline_thickness = std::max(m.underline_thickness, 0.03f);
    m.strike_thickness = std::max(m.strike_thickness, 0.03f);
    if (os2.has(0, 88) && os2.u16(0) >= 2 && os2.s16(86) > 0) {
        m.x_height = static_cast<float>(os2.s16(86)) / em;
    }
    return m;
}

struct StyleFlags {
    bool bold = false;
    bool italic = false;
};

// Bold: the OS/2 bold bit or the head bold bit, or a weight of 700 and more
// in a face that does not call itself regular (heavy faces such as a
// "Black" family usually set the regular bit and stay upright roman).
// Italic: the OS/2 italic or oblique bit, or the head italic bit.
StyleFlags read_style(hb_face_t* face) {
    StyleFlags flags;
    Table os2(face, "OS/2");
    Table head(face, "head");
    if (os2.has(0, 64)) {
        const std::uint16_t selection = os2.u16(62);
        const std::uint16_t weight = os2.u16(4);
        flags.bold = (selection & 0x20) != 0 || ((selection & 0x40) == 0 && weight >= 700);
        flags.italic = (selection & 0x01) != 0 || (selection & 0x200) != 0;
    }
    if (head.has(0, 46)) {
        const std::uint16_t mac_style = head.u16(44);
        flags.bold = flags.bold || (mac_style & 0x01) != 0;
        flags.italic = flags.italic || (mac_style & 0x02) != 0;
    }
    return flags;
}

// Whether the cmap table has a Windows symbol subtable (platform 3, encoding 0).
bool has_symbol_cmap(hb_face_t* face) {
    Table cmap(face, "cmap");
    if (!cmap.has(0, 4)) return false;
    const unsigned records = cmap.u16(2);
    for (unsigned i = 0; i < records; ++i) {
        const std::size_t at = 4 + std::size_t{i} * 8;
        if (!cmap.has(at, 8)) break;
        if (cmap.u16(at) == 3 && cmap.u16(at + 2) == 0) return true;
    }
    return false;
}

// ----- outlines -------------------------------------------------------------

// The path text being written. HarfBuzz ends a contour with an explicit
// line back to its start before closing it; that line is left out, since
// "Z" draws it ("M0 0L0 700L700 700L700 0Z").
struct PathWriter {
    std::string out;
    float start_x = 0, start_y = 0;
    std::size_t closing_line = std::string::npos;  // where a line back to the start begins

    void point(float x, float y) {
        out += float_text(x);
        out += ' ';
        out += float_text(y);
    }
};

void on_move(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
    auto& w = *static_cast<PathWriter*>(data);
    w.out += 'M';
    w.point(x, y);
    w.start_x = x;
    w.start_y = y;
    w.closing_line = std::string::npos;
}

void on_line(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
    auto& w = *static_cast<PathWriter*>(data);
    w.closing_line = x == w.start_x && y == w.start_y ? w.out.size() : std::string::npos;
    w.out += 'L';
    w.point(x, y);
}

void on_quadratic(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y,
                  void*) {
    auto& w = *static_cast<PathWriter*>(data);
    w.out += 'Q';
    w.point(cx, cy);
    w.out += ' ';
    w.point(x, y);
    w.closing_line = std::string::npos;
}

void on_cubic(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y,
              float x, float y, void*) {
    auto& w = *static_cast<PathWriter*>(data);
    w.out += 'C';
    w.point(c1x, c1y);
    w.out += ' ';
    w.point(c2x, c2y);
    w.out += ' ';
    w.point(x, y);
    w.closing_line = std::string::npos;
}

void on_close(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
    auto& w = *static_cast<PathWriter*>(data);
    if (w.closing_line != std::string::npos) w.out.resize(w.closing_line);
    w.out += 'Z';
    w.closing_line = std::string::npos;
}

// One immutable set of callbacks for the whole program.
hb_draw_funcs_t* path_funcs() {
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(f, on_move, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(f, on_line, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(f, on_quadratic, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(f, on_cubic, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(f, on_close, nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

void release_file(void* user_data) { delete static_cast<std::shared_ptr<const Bytes>*>(user_data); }

const std::string kNoPath;

}  // namespace

// ----- Face -------------------------------------------------------------------

Face::~Face() {
    hb_font_destroy(font_);
    hb_face_destroy(face_);
    hb_blob_destroy(blob_);
}

std::optional<std::uint32_t> Face::glyph(char32_t ch) const {
    hb_codepoint_t id = 0;
    if (!hb_font_get_nominal_glyph(font_, static_cast<hb_codepoint_t>(ch), &id)) return std::nullopt;
    return id;
}

float Face::advance(std::uint32_t glyph) const {
    return static_cast<float>(hb_font_get_glyph_h_advance(font_, glyph)) / static_cast<float>(upem_);
}

const std::string& Face::glyph_path(std::uint32_t glyph) const {
    if (glyph >= hb_face_get_glyph_count(face_)) return kNoPath;
    auto found = paths_.find(glyph);
    if (found != paths_.end()) return found->second;
    PathWriter writer;
#if HB_VERSION_ATLEAST(7, 0, 0)
    hb_font_draw_glyph(font_, glyph, path_funcs(), &writer);
#else
    hb_font_get_glyph_shape(font_, glyph, path_funcs(), &writer);
#endif
    return paths_.emplace(glyph, std::move(writer.out)).first->second;
}

// ----- FontStore ----------------------------------------------------------------

int FontStore::add(std::span<const std::uint8_t> bytes) {
    const std::uint32_t count = face_count_of(bytes);
    if (count == 0 || bytes.size() > std::numeric_limits<unsigned>::max()) return 0;
    // The bytes are copied once and shared by every face of the file.
    auto file = std::make_shared<const Bytes>(bytes.begin(), bytes.end());

    int added = 0;
    for (std::uint32_t index = 0; index < count; ++index) {
        std::unique_ptr<Face> face(new Face());
        face->file_ = file;
        face->index_ = index;
        face->blob_ = hb_blob_create(reinterpret_cast<const char*>(file->data()),
                                     static_cast<unsigned>(file->size()), HB_MEMORY_MODE_READONLY,
                                     new std::shared_ptr<const Bytes>(file), release_file);
        face->face_ = hb_face_create(face->blob_, index);
        // HarfBuzz answers an empty face for anything it cannot read.
        if (hb_face_get_glyph_count(face->face_) == 0) continue;
        if (Table(face->face_, "head").size() < 54) continue;
        face->font_ = hb_font_create(face->face_);
        if (!face->font_ || face->font_ == hb_font_get_empty()) continue;

        face->family_ = face_name(face->face_, HB_OT_NAME_ID_FONT_FAMILY);
        if (face->family_.empty()) continue;
        face->full_name_ = face_name(face->face_, HB_OT_NAME_ID_FULL_NAME);
        if (face->full_name_.empty()) face->full_name_ = face->family_;

        face->upem_ = hb_face_get_upem(face->face_);
        const int scale = static_cast<int>(face->upem_);
        hb_font_set_scale(face->font_, scale, scale);
        face->metrics_ = read_metrics(face->face_, face->upem_);
        const StyleFlags style = read_style(face->face_);
        face->bold_ = style.bold;
        face->italic_ = style.italic;
        face->symbol_ = has_symbol_cmap(face->face_);

        const std::string key = lower_ascii(face->family_);
        if (const std::vector<std::size_t>* members = family_faces(key)) {
            const bool duplicate = std::any_of(members->begin(), members->end(), [&](std::size_t i) {
                const Face& other = *faces_[i];
                return other.bold_ == face->bold_ && other.italic_ == face->italic_ &&
                       other.full_name_ == face->full_name_;
            });
            if (duplicate) continue;
        }
        families_[key].push_back(faces_.size());
        faces_.push_back(std::move(face));
        wanted_.erase(key);
        ++added;
    }
    if (added > 0) resolve_cache_.clear();
    return added;
}

void FontStore::request(std::string_view family) {
    if (family.empty()) return;
    std::string key = lower_ascii(family);
    if (unavailable_.count(key) || families_.count(key)) return;
    wanted_.insert(std::move(key));
}

void FontStore::mark_unavailable(std::string_view family) {
    std::string key = lower_ascii(family);
    wanted_.erase(key);
    unavailable_.insert(std::move(key));
    resolve_cache_.clear();
}

std::vector<std::string> FontStore::take_wanted() {
    std::vector<std::string> out(wanted_.begin(), wanted_.end());
    wanted_.clear();
    return out;
}

bool FontStore::has_family(std::string_view family) const {
    return families_.count(lower_ascii(family)) != 0;
}

std::vector<std::string> FontStore::family_names() const {
    std::set<std::string> names;
    for (const auto& face : faces_) names.insert(face->family_);
    return {names.begin(), names.end()};
}

const Face* FontStore::face(std::size_t index) const {
    return index < faces_.size() ? faces_[index].get() : nullptr;
}

const std::vector<std::size_t>* FontStore::family_faces(std::string_view family) const {
    auto found = families_.find(lower_ascii(family));
    return found == families_.end() ? nullptr : &found->second;
}

bool FontStore::is_unavailable(std::string_view family) const {
    return unavailable_.count(lower_ascii(family)) != 0;
}

unsigned FontStore::units_per_em(std::size_t index) const {
    const Face* f = face(index);
    return f ? f->units_per_em() : 1000;
}

std::string FontStore::glyph_path(std::size_t index, std::uint32_t glyph) const {
    const Face* f = face(index);
    return f ? f->glyph_path(glyph) : std::string();
}

}  // namespace vaxo_core::fonts
