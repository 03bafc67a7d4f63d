// The faces an engine has been handed by the interface, and the families it
// still wants. Layout asks for families through `request`; the interface
// reads `take_wanted`, supplies bytes through `add` or gives up on a family
// through `mark_unavailable`.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vaxo_core/base/ascii.h"
#include "vaxo_core/base/result.h"

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

namespace vaxo_core::fonts {

// Line and decoration metrics in em units (fractions of the font size).
struct FaceMetrics {
    float ascent = 0.8f;
    float descent = 0.2f;
    float line_height = 1.0f;
    float underline_position = 0.1f;   // below the baseline
    float underline_thickness = 0.05f;
    float strike_position = 0.3f;      // above the baseline
    float strike_thickness = 0.05f;
    float x_height = 0.5f;
};

class Face {
public:
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    const std::string& family() const { return family_; }
    const std::string& full_name() const { return full_name_; }
    bool bold() const { return bold_; }
    bool italic() const { return italic_; }
    bool symbol() const { return symbol_; }  // has a Windows symbol cmap (3,0)
    unsigned units_per_em() const { return upem_; }
    unsigned collection_index() const { return index_; }
    const FaceMetrics& metrics() const { return metrics_; }
    const std::shared_ptr<const Bytes>& file() const { return file_; }

    // Glyph id for a character, none when the face lacks it.
    std::optional<std::uint32_t> glyph(char32_t ch) const;
    // Advance width in em units.
    float advance(std::uint32_t glyph) const;
    // Outline as path text ("M0 0L0 700L700 700L700 0Z"), cached per glyph.
    const std::string& glyph_path(std::uint32_t glyph) const;

    hb_font_t* hb_font() const { return font_; }

private:
    friend class FontStore;
    Face() = default;

    std::shared_ptr<const Bytes> file_;
    unsigned index_ = 0;
    unsigned upem_ = 1000;
    FaceMetrics metrics_;
    std::string family_;
    std::string full_name_;
    bool bold_ = false;
    bool italic_ = false;
    bool symbol_ = false;
    hb_blob_t* blob_ = nullptr;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    mutable std::unordered_map<std::uint32_t, std::string> paths_;
};

class FontStore {
public:
    FontStore() = default;
    FontStore(const FontStore&) = delete;
    FontStore& operator=(const FontStore&) = delete;

    // Adds every usable face of a font file or collection; answers how many.
    int add(std::span<const std::uint8_t> bytes);
    // Layout asks for a family it needs; missing ones join the wanted set.
    void request(std::string_view family);
    void mark_unavailable(std::string_view family);
    // The wanted families, lower-cased and sorted; the set is emptied.
    std::vector<std::string> take_wanted();
    bool has_family(std::string_view family) const;
    // Family names of the loaded faces as written in the fonts, sorted, no repeats.
    std::vector<std::string> family_names() const;

    std::size_t face_count() const { return faces_.size(); }
    const Face* face(std::size_t index) const;
    // Face indices of a family (lower-cased lookup), in the order they were added.
    const std::vector<std::size_t>* family_faces(std::string_view family) const;
    bool is_unavailable(std::string_view family) const;

    unsigned units_per_em(std::size_t face) const;           // 1000 for an unknown face
    std::string glyph_path(std::size_t face, std::uint32_t glyph) const;  // empty for an unknown face

    // Emptied whenever faces or availability change; layout keeps its choices here.
    std::map<std::string, std::optional<std::size_t>, std::less<>>& resolve_cache() { return resolve_cache_; }

private:
    std::vector<std::unique_ptr<Face>> faces_;
    std::map<std::string, std::vector<std::size_t>, std::less<>> families_;
    std::set<std::string, std::less<>> wanted_;
    std::set<std::string, std::less<>> unavailable_;
    std::map<std::string, std::optional<std::size_t>, std::less<>> resolve_cache_;
};

using vaxo_core::lower_ascii;

}  // namespace vaxo_core::fonts
