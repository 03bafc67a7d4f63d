/*
 * Maps a requested family and style to a face index in a FontStore, and a character to a face that
 * has a glyph for it. Both resolve and fallback_for build a cache key, answer from the store's
 * resolve cache when they can, and otherwise walk an ordered list of candidate families through
 * pick, asking the store for each missing one. The result is then stored in the cache, a miss
 * included. substitutes is a binary search over a table whose order a static_assert enforces, and
 * choice turns a face index into a FaceChoice that flags any style the face cannot supply.
 */
#include "vaxo_core/fonts/font_match.h"

#include <array>
#include <string>

namespace vaxo_core::fonts {

namespace {

using namespace std::string_view_literals;

// Ties one lower-cased family to its candidate list; the span views one of the constexpr arrays
// below, so several families can share a list.
struct SubstituteList {
    std::string_view family;  // lower-cased
    std::span<const std::string_view> list;
};

// Metric-compatible families first (Carlito has Calibri's advances, Caladea
// Cambria's, Liberation those of Arial, Times New Roman and Courier New),
// so lines break where they broke on the author's machine; then look-alikes.
constexpr std::array kCalibri = {"Carlito"sv, "Arial"sv, "Liberation Sans"sv};
// Names Calibri itself, so a request for Calibri Light still reaches a loaded Calibri when Carlito
// is absent.
constexpr std::array kCalibriLight = {"Carlito"sv, "Calibri"sv, "Arial"sv, "Liberation Sans"sv};
constexpr std::array kCambria = {"Caladea"sv, "Times New Roman"sv, "Liberation Serif"sv};
constexpr std::array kCambriaMath = {"DejaVu Math TeX Gyre"sv, "Caladea"sv, "Liberation Serif"sv};
constexpr std::array kArial = {"Liberation Sans"sv, "Arimo"sv, "Helvetica"sv, "DejaVu Sans"sv};
constexpr std::array kArialNarrow = {"Liberation Sans Narrow"sv, "Arial"sv, "Liberation Sans"sv};
constexpr std::array kHelvetica = {"Arial"sv, "Liberation Sans"sv, "DejaVu Sans"sv};
constexpr std::array kTimes = {"Liberation Serif"sv, "Tinos"sv, "DejaVu Serif"sv};
constexpr std::array kTimesNewRoman = {"Liberation Serif"sv, "Tinos"sv, "Times"sv, "DejaVu Serif"sv};
constexpr std::array kCourier = {"Liberation Mono"sv, "Cousine"sv, "DejaVu Sans Mono"sv};
constexpr std::array kCourierNew = {"Liberation Mono"sv, "Cousine"sv, "Courier"sv, "DejaVu Sans Mono"sv};
constexpr std::array kConsolas = {"Inconsolata"sv, "DejaVu Sans Mono"sv, "Liberation Mono"sv};
constexpr std::array kSansUi = {"Open Sans"sv, "DejaVu Sans"sv, "Liberation Sans"sv};
constexpr std::array kVerdana = {"DejaVu Sans"sv, "Liberation Sans"sv};
constexpr std::array kGeorgia = {"Gelasio"sv, "DejaVu Serif"sv, "Liberation Serif"sv};
constexpr std::array kSerifBook = {"Liberation Serif"sv, "DejaVu Serif"sv};
constexpr std::array kSymbols = {"OpenSymbol"sv, "DejaVu Sans"sv};
constexpr std::array kAptos = {"Carlito"sv, "Liberation Sans"sv};

// Sorted by family for the binary search below.
constexpr std::array<SubstituteList, 27> kSubstitutes = {{
    {"aptos", kAptos},
    {"arial", kArial},
    {"arial narrow", kArialNarrow},
    {"book antiqua", kSerifBook},
    {"calibri", kCalibri},
    {"calibri light", kCalibriLight},
    {"cambria", kCambria},
    {"cambria math", kCambriaMath},
    {"candara", kCalibri},
    {"consolas", kConsolas},
    {"courier", kCourier},
    {"courier new", kCourierNew},
    {"garamond", kSerifBook},
    {"georgia", kGeorgia},
    {"helvetica", kHelvetica},
    {"lucida console", kConsolas},
    {"palatino linotype", kSerifBook},
    {"segoe ui", kSansUi},
    {"segoe ui light", kSansUi},
    {"segoe ui semibold", kSansUi},
    {"symbol", kSymbols},
    {"tahoma", kVerdana},
    {"times", kTimes},
    {"times new roman", kTimesNewRoman},
    {"trebuchet ms", kVerdana},
    {"verdana", kVerdana},
    {"wingdings", kSymbols},
}};

// Uses strict less-than, so a duplicate family fails too. If the declared size outgrew the
// initializers, the trailing default entries would have empty families and fail the check as well.
constexpr bool sorted_by_family() {
    for (std::size_t i = 1; i < kSubstitutes.size(); ++i)
        if (!(kSubstitutes[i - 1].family < kSubstitutes[i].family)) return false;
    return true;
}
static_assert(sorted_by_family(), "substitute lists must stay sorted by family");

// Families that cover many characters, tried for a character the run's
// face lacks. The free ones at the end are what a Linux machine has.
constexpr std::array kFallbackFamilies = {
    "Segoe UI"sv,          "Segoe UI Symbol"sv, "Segoe UI Emoji"sv, "Cambria Math"sv,
    "Arial"sv,             "Microsoft YaHei"sv, "Yu Gothic"sv,      "Malgun Gothic"sv,
    "Nirmala UI"sv,        "Leelawadee UI"sv,   "Ebrima"sv,         "Gadugi"sv,
    "Segoe UI Historic"sv, "Arial Unicode MS"sv, "DejaVu Sans"sv,   "Noto Sans"sv,
    "Liberation Sans"sv,
};

// Families preferred as the last resort when neither a family nor its
// substitutes are loaded: a face at hand that still looks like text.
constexpr std::array kLastResort = {"Liberation Serif"sv, "Liberation Sans"sv, "DejaVu Sans"sv,
                                    "Carlito"sv, "DejaVu Serif"sv};

// Expects a valid face index. The flags mark what the caller must fake: asking bold of a regular
// face sets synthetic_bold, while asking regular of a bold face sets neither flag.
FaceChoice choice(const FontStore& store, std::size_t face, bool bold, bool italic) {
    const Face* f = store.face(face);
    return {face, bold && !f->bold(), italic && !f->italic()};
}

// Resolve-cache keys: one byte for the kind and the style, then the name
// or the character.
std::string cache_key(char kind, bool bold, bool italic, std::string_view text) {
    std::string key;
    key.reserve(text.size() + 2);
    key += kind;
    // The style byte is '0' to '3', with bold adding 2 and italic 1. Bold upright Arial is cached
    // under "r2arial", and U+0041 in italic under "f165".
    key += static_cast<char>('0' + (bold ? 2 : 0) + (italic ? 1 : 0));
    key += text;
    return key;
}

}  // namespace

std::span<const std::string_view> substitutes(std::string_view family) {
    const std::string lower = lower_ascii(family);
    // Lower-bound search: lo ends on the first entry not less than the key, which is the match if
    // one exists. For "Calibri Light" the key is "calibri light", which sorts after "calibri", so
    // the search stops on the entry after it.
    std::size_t lo = 0, hi = kSubstitutes.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (kSubstitutes[mid].family < lower) lo = mid + 1;
        else hi = mid;
    }
    if (lo < kSubstitutes.size() && kSubstitutes[lo].family == lower) return kSubstitutes[lo].list;
    // An unknown family gets an empty span, so the callers' loops simply do not run.
    return {};
}

std::optional<std::size_t> pick(const FontStore& store, std::string_view family, bool bold, bool italic) {
    const std::vector<std::size_t>* faces = store.family_faces(family);
    if (!faces || faces->empty()) return std::nullopt;
    // best_score starts below any real score, so the first face is always taken, and >= lets a
    // later face replace an equal one. Asking bold upright of Regular, Bold and Italic faces
    // scores them 1, 3 and 0, so Bold is chosen.
    std::size_t best = faces->front();
    int best_score = -1;
    for (std::size_t index : *faces) {
        const Face* face = store.face(index);
        const int score = (face->bold() == bold ? 2 : 0) + (face->italic() == italic ? 1 : 0);
        if (score >= best_score) best = index, best_score = score;
    }
    return best;
}

bool available(const FontStore& store, std::string_view family) {
    if (family.empty()) return false;
    // Only existence matters here, because pick returns some face for any family that has faces,
    // whatever the style. Nothing is requested and the cache is not consulted.
    if (pick(store, family, false, false)) return true;
    for (std::string_view sub : substitutes(family))
        if (pick(store, sub, false, false)) return true;
    return false;
}

std::optional<FaceChoice> resolve(FontStore& store, std::string_view family, bool bold, bool italic) {
    auto& cache = store.resolve_cache();
    const std::string key = cache_key('r', bold, italic, lower_ascii(family));
    // Misses are cached too, so a failed search is not repeated until the store clears the cache.
    // The store does this when faces are added or a family is marked unavailable.
    if (auto hit = cache.find(key); hit != cache.end()) {
        if (!hit->second) return std::nullopt;
        return choice(store, *hit->second, bold, italic);
    }
    std::optional<std::size_t> found;
    // An empty family skips straight to the last-resort list.
    if (!family.empty()) {
        found = pick(store, family, bold, italic);
        if (!found) {
            // Requests go out for the family and for each substitute tried before the first loaded
            // one. The store ignores names that are already loaded or marked unavailable.
            store.request(family);
            for (std::string_view sub : substitutes(family)) {
                found = pick(store, sub, bold, italic);
                if (found) break;
                store.request(sub);
            }
        }
    }
    if (!found) {
        for (std::string_view last : kLastResort)
            if ((found = pick(store, last, bold, italic))) break;
    }
    // Reached only when no last-resort family is loaded either; it takes the family of the first
    // loaded face, with the best style it offers.
    if (!found && store.face_count() > 0) {
        found = pick(store, store.face(0)->family(), bold, italic);
    }
    cache.emplace(key, found);
    if (!found) return std::nullopt;
    return choice(store, *found, bold, italic);
}

std::optional<FaceChoice> fallback_for(FontStore& store, char32_t ch, bool bold, bool italic) {
    auto& cache = store.resolve_cache();
    const std::string key = cache_key('f', bold, italic, std::to_string(static_cast<std::uint32_t>(ch)));
    if (auto hit = cache.find(key); hit != cache.end()) {
        if (!hit->second) return std::nullopt;
        return choice(store, *hit->second, bold, italic);
    }
    std::optional<std::size_t> found;
    // Only the style-best face of each loaded fallback family is tested for the glyph. A family
    // whose chosen face lacks ch is skipped without a request.
    for (std::string_view family : kFallbackFamilies) {
        const std::optional<std::size_t> face = pick(store, family, bold, italic);
        if (!face) {
            store.request(family);
            continue;
        }
        if (store.face(*face)->glyph(ch)) {
            found = face;
            break;
        }
    }
    if (!found) {
        // Scans every loaded face in index order, whatever its family, so a miss here means no
        // loaded face maps ch.
        for (std::size_t i = 0; i < store.face_count(); ++i) {
            if (store.face(i)->glyph(ch)) {
                found = i;
                break;
            }
        }
    }
    cache.emplace(key, found);
    if (!found) return std::nullopt;
    return choice(store, *found, bold, italic);
}

}  // namespace vaxo_core::fonts
