// LibreOffice as an independent judge: decks saved by the engine convert to
// PDF with one page per slide, unchanged decks with the same text as the
// original file, and decks with a deleted and a duplicated slide still open;
// text left edges, filled boxes (all four edges) and colours of fills and
// backgrounds agree with the slide JSON. Skipped when soffice is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "vaxo_slides/blank.h"
#include "vaxo_slides/deck.h"
#include "vaxo_slides/render.h"
#include "vaxo_slides/templates.h"

#include <nlohmann/json.hpp>

namespace vaxo_slides {
namespace {

namespace fs = std::filesystem;

// Corpus decks for the first test. Any that are absent from the corpus directory are skipped. The
// .pptm file keeps its extension through every copy written below.
const char* const kDecks[] = {
    "oxsdk-typical.pptx", "poi-table-with-theme.pptx", "pypptx-ph-populated-placeholders.pptx",
    "tika-testPPT_groups.pptx", "tika-testPPT_macros.pptm", "poi-layouts.pptx",
};

// Runs a shell command and returns everything it wrote to standard output. If popen fails the
// result is empty, which the tests read as the tool being absent. The exit status is not checked.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        pclose(pipe);
    }
    return out;
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty Bytes.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Parses the page count from the "Pages:" line that pdfinfo prints. If pdfinfo prints nothing, the
// result is -1, which never equals a slide count. The +6 skips the six characters of "Pages:", and
// atoi skips the spaces after them.
int pages(const fs::path& pdf) {
    const std::string info = run("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// One word from pdftotext's bounding-box output: its left edge in points and its text as it
// appears in the HTML, with entities not expanded.
struct Word {
    double x;
    std::string text;
};

// Words per page from `pdftotext -bbox` output.
std::vector<std::vector<Word>> words_by_page(const std::string& html) {
    std::vector<std::vector<Word>> pages;
    // Each "<page " starts a new list. A word belongs to that page while it lies before the page's
    // "</page>".
    for (std::size_t at = html.find("<page "); at != std::string::npos; at = html.find("<page ", at + 1)) {
        const std::size_t end = html.find("</page>", at);
        pages.emplace_back();
        for (std::size_t w = html.find("<word xMin=\"", at); w != std::string::npos && w < end;
             w = html.find("<word xMin=\"", w + 1)) {
            // The +12 skips the 12 characters of `<word xMin="`, so atof reads the number up to
            // the closing quote.
            const double x = std::atof(html.c_str() + w + 12);
            // The word's text is everything between the end of the opening tag and "</word>". A
            // truncated tag ends the scan of that page.
            const std::size_t open = html.find('>', w), close = html.find("</word>", w);
            if (open == std::string::npos || close == std::string::npos) break;
            pages.back().push_back({x, html.substr(open + 1, close - open - 1)});
        }
    }
    return pages;
}

// Left edges of the first word of left-aligned, unrotated, wrapped text
// without a bullet: the box's x plus its left inset and margins, within one
// point of where LibreOffice put the word. Returns the number compared.
int compare_left_edges(const Deck& deck, const std::string& bbox_html) {
    // Slide i must be PDF page i, so the counts must agree. Only the shorter of the two ranges is
    // compared.
    const auto pages = words_by_page(bbox_html);
    EXPECT_EQ(pages.size(), deck.slides().size());
    int compared = 0;
    for (std::size_t i = 0; i < pages.size() && i < deck.slides().size(); ++i) {
        const auto slide = nlohmann::json::parse(slide_json(deck, static_cast<int>(i), false));
        for (const auto& item : slide["items"]) {
            // Rotated items are skipped because their first word no longer starts at the item's x.
            if (!item.contains("text") || item["rot"] != 0) continue;
            const auto& text = item["text"];
            // Only wrapped text in a box that does not auto-fit its shape is used to predict a
            // position.
            if (text["paras"].empty() || !text["wrap"].get<bool>() || text.value("auto", "") == "spAutoFit") continue;
            const auto& para = text["paras"][0];
            if (para["al"] != "l" || !para["bu"].is_null()) continue;
            std::string first;
            for (const auto& run : para["runs"]) first += run["t"].get<std::string>();
            // The first word is found after any leading whitespace in the joined runs. For
            // example, runs " Quar" and "terly report" give "Quarterly".
            const std::size_t start = first.find_first_not_of(" \t\n");
            if (start == std::string::npos) continue;
            first = first.substr(start, first.find_first_of(" \t\n", start) - start);
            // Predicted edge = box x + left inset + max(0, margin + indent). For example, x 50,
            // inset 7.2, ml 18 and ind -18 give 57.2, so a hanging indent never moves the word
            // left of x plus inset.
            const double predicted = item["x"].get<double>() + text["ins"][0].get<double>() +
                                     std::max(0.0, para["ml"].get<double>() + para["ind"].get<double>());
            // A word can appear several times on a page, so the occurrence nearest the prediction
            // is checked. If LibreOffice wrote the word differently, it is not counted at all.
            const Word* best = nullptr;
            for (const Word& w : pages[i])
                if (w.text == first && (!best || std::fabs(w.x - predicted) < std::fabs(best->x - predicted))) best = &w;
            if (!best) continue;
            EXPECT_NEAR(best->x, predicted, 1.0) << "slide " << i + 1 << " word " << first;
            ++compared;
        }
    }
    return compared;
}

TEST(LibreOffice, SavedDecksConvertWithEverySlideAndTheSameText) {
    // Both tools come from the system. Without either one the test is skipped, not failed.
    if (run("command -v soffice").empty() || run("command -v pdftotext").empty()) GTEST_SKIP() << "no LibreOffice";
    // The process id in the name keeps concurrent runs apart. remove_all clears anything left by
    // an earlier run that stopped before its cleanup.
    const fs::path dir = fs::temp_directory_path() / ("slides-lo-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "pdf");

    struct Expect {
        std::string stem;
        int slides;
        std::string same_text_as;  // stem whose conversion must give the same text, or empty
    };
    std::vector<Expect> expect;
    std::string inputs;
    for (const char* name : kDecks) {
        const fs::path source = fs::path(PENDRA_CORPUS_DIR) / "pptx" / name;
        if (!fs::exists(source)) continue;
        const std::string ext = source.extension().string();
        const std::string stem = source.stem().string();
        auto deck = Deck::open(read_file(source));
        ASSERT_TRUE(deck.ok()) << name;
        const int count = static_cast<int>(deck->slides().size());
        // The original bytes are copied unchanged, so their PDF is the reference text for the
        // saved- copy.
        write_file(dir / ("orig-" + stem + ext), read_file(source));
        write_file(dir / ("saved-" + stem + ext), *deck->save());
        expect.push_back({"orig-" + stem, count, ""});
        expect.push_back({"saved-" + stem, count, "orig-" + stem});
        // Deleting and then duplicating slide 0 restores the count, for example 5 to 4 to 5, so
        // the edited deck expects the original page count. A one-slide deck would be emptied
        // first, so it gets no edited copy.
        if (count > 1) {
            ASSERT_TRUE(deck->delete_slide(0).ok());
            ASSERT_TRUE(deck->duplicate_slide(0).ok());
            ASSERT_TRUE(deck->set_notes(0, "Notes from a test").ok());
            write_file(dir / ("edited-" + stem + ext), *deck->save());
            expect.push_back({"edited-" + stem, count, ""});
        }
        // Queues only the copies written for this deck. There is no "edited-" copy when the deck
        // has a single slide.
        for (const char* prefix : {"orig-", "saved-", "edited-"})
            if (fs::exists(dir / (prefix + stem + ext))) inputs += " '" + (dir / (prefix + stem + ext)).string() + "'";
    }
    // The built-in presentation with a slide of every layout and notes.
    {
        auto deck = blank_deck("paper");
        ASSERT_TRUE(deck.ok());
        // Six slides are added here. The expected count of 7 means the deck from blank_deck
        // already holds one.
        for (int layout = 0; layout < 6; ++layout) ASSERT_TRUE(deck->add_slide(layout + 1, layout).ok());
        ASSERT_TRUE(deck->set_notes(2, "Notes").ok());
        write_file(dir / "new-blank.pptx", *deck->save());
        expect.push_back({"new-blank", 7, ""});
        inputs += " '" + (dir / "new-blank.pptx").string() + "'";
    }
    // The template decks, each slide a page.
    for (const char* name : {"project", "pitch", "lesson"}) {
        auto bytes = template_bytes(name);
        ASSERT_TRUE(bytes.ok());
        auto deck = Deck::open(*bytes);
        ASSERT_TRUE(deck.ok());
        const std::string stem = std::string("template-") + name;
        write_file(dir / (stem + ".pptx"), *bytes);
        // The expected page count comes from opening the template bytes, which are written to disk
        // unchanged.
        expect.push_back({stem, static_cast<int>(deck->slides().size()), ""});
        inputs += " '" + (dir / (stem + ".pptx")).string() + "'";
    }
    // One soffice call for every file: starting it is the slow part.
    run("cd '" + dir.string() + "' && timeout 500 soffice -env:UserInstallation=file://" + dir.string() +
        "/profile --headless --convert-to pdf --outdir '" + (dir / "pdf").string() + "'" + inputs + " >/dev/null 2>&1");

    // soffice names each PDF after its input's stem in the pdf directory. A missing PDF means that
    // input failed to convert.
    for (const Expect& e : expect) {
        SCOPED_TRACE(e.stem);
        const fs::path pdf = dir / "pdf" / (e.stem + ".pdf");
        ASSERT_TRUE(fs::exists(pdf));
        EXPECT_EQ(pages(pdf), e.slides);
        // Left edges are checked only on the orig- copies whose names contain "typical" or
        // "layouts". Each must match more than five words.
        if (e.stem.rfind("orig-", 0) == 0 && (e.stem.find("typical") != std::string::npos ||
                                              e.stem.find("layouts") != std::string::npos)) {
            // Reopens the orig- copy written earlier, using .pptm for the macro deck and .pptx
            // otherwise.
            auto deck = Deck::open(read_file(dir / (e.stem + (e.stem.find("macros") != std::string::npos ? ".pptm" : ".pptx"))));
            ASSERT_TRUE(deck.ok());
            EXPECT_GT(compare_left_edges(*deck, run("pdftotext -bbox '" + pdf.string() + "' -")), 5);
        }
        // A deck saved without edits must lay out the same in LibreOffice: the -layout text of
        // saved- must equal orig- byte for byte.
        if (!e.same_text_as.empty()) {
            const fs::path other = dir / "pdf" / (e.same_text_as + ".pdf");
            EXPECT_EQ(run("pdftotext -layout '" + pdf.string() + "' -"), run("pdftotext -layout '" + other.string() + "' -"));
        }
    }
    // This is reached only when every ASSERT passed. A failed assertion returns early and leaves
    // the directory behind.
    fs::remove_all(dir);
}

// ---- positions and colours from LibreOffice's pictures of the slides -----

struct Raster {
    // Width and height are in pixels. rgb holds three bytes per pixel, row by row from the top, as
    // read from the PPM.
    int w = 0, h = 0;
    std::string rgb;
    static constexpr double kScale = 2;  // pixels per point at 144 dpi

    // The colour at a point of the slide, or nothing outside the page.
    std::optional<std::array<int, 3>> at(double x, double y) const {
        // A point maps to a pixel by flooring the point times 2. For example, (10.3, 4.9) is pixel
        // (20, 9).
        const int px = static_cast<int>(std::floor(x * kScale)), py = static_cast<int>(std::floor(y * kScale));
        if (px < 0 || py < 0 || px >= w || py >= h) return std::nullopt;
        const std::size_t i = (static_cast<std::size_t>(py) * w + px) * 3;
        // Each byte goes through unsigned char, so values 128 to 255 do not become negative ints.
        return std::array<int, 3>{static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                                  static_cast<unsigned char>(rgb[i + 2])};
    }
};

// A binary PPM (P6, maximum 255) as pdftoppm writes it.
std::optional<Raster> read_ppm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Raster r;
    int max = 0;
    // The header fields are separated by whitespace. Any other magic or maximum is rejected
    // because the reading below assumes one byte per channel.
    if (!(in >> magic >> r.w >> r.h >> max) || magic != "P6" || max != 255) return std::nullopt;
    // Consumes the single whitespace byte between the header and the pixel data.
    in.get();
    r.rgb.assign(static_cast<std::size_t>(r.w) * r.h * 3, '\0');
    // A short file gives nothing rather than a partly filled picture.
    if (!in.read(r.rgb.data(), static_cast<std::streamsize>(r.rgb.size()))) return std::nullopt;
    return r;
}

// Reads a fill's "c" given as "#rrggbb". For example, "#1F4E79" gives {31, 78, 121}. A fill
// without "c", or any other form, gives nothing, and the caller skips that check.
std::optional<std::array<int, 3>> css_rgb(const nlohmann::json& fill) {
    if (!fill.is_object() || !fill.contains("c")) return std::nullopt;
    const std::string c = fill["c"].get<std::string>();
    if (c.size() != 7 || c[0] != '#') return std::nullopt;
    const long v = std::strtol(c.c_str() + 1, nullptr, 16);
    return std::array<int, 3>{static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 8 & 255), static_cast<int>(v & 255)};
}

// Returns the largest difference over the three channels. A limit of 6 therefore lets each channel
// differ by at most 6 of 255.
int distance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// Counts how many checks of each kind ran, so the test can require a minimum of each.
struct Tally {
    int edges = 0, colours = 0, backgrounds = 0;
};

// Filled, unturned rectangles of the slide JSON against LibreOffice's
// picture of the slide: the fill colour inside the box, and each edge
// (found by walking in from outside until the colour changes) within one
// point of where the JSON puts it, outlines counted half outside.
void compare_boxes(const nlohmann::json& slide, const Raster& page, const std::string& where, Tally& tally) {
    const auto& items = slide["items"];
    // Points some later item may paint over are not used.
    auto covered = [&](std::size_t after, double x, double y) {
        for (std::size_t j = after + 1; j < items.size(); ++j) {
            const auto& o = items[j];
            if (o["k"] == "grp") continue;
            const double pad = 1.5 + (o.contains("line") && o["line"].is_object() ? o["line"]["w"].get<double>() : 0);
            if (x >= o["x"].get<double>() - pad && x <= o["x"].get<double>() + o["w"].get<double>() + pad &&
                y >= o["y"].get<double>() - pad && y <= o["y"].get<double>() + o["h"].get<double>() + pad)
                return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& it = items[i];
        // Only unrotated rect shapes with a "#rrggbb" fill and at least 12 points each way are
        // used. That leaves room for the inside sample and the edge walk.
        if (it["k"] != "sp" || it.value("geom", "") != "rect" || it["rot"] != 0) continue;
        const auto fill = css_rgb(it.value("fill", nlohmann::json()));
        const double x = it["x"].get<double>(), y = it["y"].get<double>(), w = it["w"].get<double>(),
                     h = it["h"].get<double>();
        if (!fill || w < 12 || h < 12) continue;
        // Outline width in points. A missing line object counts as 0.
        const double lw = it["line"].is_object() ? it["line"]["w"].get<double>() : 0;
        SCOPED_TRACE(where + " " + it["name"].get<std::string>());

        // Colour just inside the left edge, clear of the text inset.
        if (!covered(i, x + lw + 2.5, y + h / 2))
            if (auto inside = page.at(x + lw + 2.5, y + h / 2)) {
                // The inside sample lies 2.5 points past the outline, at mid-height, and may
                // differ from the JSON fill by up to 6 per channel.
                EXPECT_LE(distance(*inside, *fill), 6) << "fill " << it["fill"]["c"];
                ++tally.colours;
            }

        // One edge to find. expected is the coordinate along the walk, and fixed is the other
        // coordinate, which is the middle of the box's other dimension.
        struct Edge {
            double expected, fixed;
            bool horizontal;  // walking along x
            int direction;    // +1 walking right or down
        };
        // An outline is centred on the geometry, so the visible edge sits lw/2 outside it. For
        // example, x 100 with lw 2 puts the left edge at 99 and the right edge at x+w+1.
        const Edge edges[] = {{x - lw / 2, y + h / 2, true, +1},
                              {x + w + lw / 2, y + h / 2, true, -1},
                              {y - lw / 2, x + w / 2, false, +1},
                              {y + h + lw / 2, x + w / 2, false, -1}};
        for (const Edge& e : edges) {
            // The walk starts 3 points outside the expected edge. The inside sample lies lw+2.5
            // points past the edge, beyond the outline.
            const double start = e.expected - e.direction * 3;
            auto point = [&](double along) {
                return e.horizontal ? std::make_pair(along, e.fixed) : std::make_pair(e.fixed, along);
            };
            const auto [sx, sy] = point(start);
            const auto [ix, iy] = point(e.expected + e.direction * (lw + 2.5));
            if (covered(i, sx, sy) || covered(i, ix, iy)) continue;
            const auto outside = page.at(sx, sy);
            const auto inside = page.at(ix, iy);
            // The edge is skipped when either sample is off the page, or when inside and outside
            // differ by less than 48 on every channel, since no edge could then be told apart.
            if (!outside || !inside || distance(*outside, *inside) < 48) continue;
            std::optional<double> found;
            // The walk takes up to 13 half-point steps, 0 to 6 points from the start, which
            // reaches 3 points past the expected edge.
            for (int step = 0; step <= 12 && !found; ++step) {
                const double along = start + e.direction * step / Raster::kScale;
                const auto [px, py] = point(along);
                const auto c = page.at(px, py);
                // The first pixel that differs from the outside sample by 48 marks the edge. Its
                // position snaps to that pixel's start, plus one pixel when walking left or up.
                // For example, walking left and hitting 150.7 gives 150.5 + 0.5 = 151.0.
                if (c && distance(*c, *outside) >= 48)
                    found = std::floor(along * Raster::kScale) / Raster::kScale + (e.direction < 0 ? 1 / Raster::kScale : 0);
            }
            // An ASSERT in this void function returns from compare_boxes only. The remaining boxes
            // of this slide go unchecked, but later slides still run.
            ASSERT_TRUE(found.has_value()) << "no edge near " << e.expected;
            EXPECT_NEAR(*found, e.expected, 1.0) << (e.horizontal ? "x edge" : "y edge");
            ++tally.edges;
        }
    }
    // The background where no item is drawn.
    const double corners[][2] = {{1.5, 1.5}, {slide["w"].get<double>() - 1.5, slide["h"].get<double>() - 1.5}};
    // The background is sampled 1.5 points in from the top-left and bottom-right corners, when no
    // item's padded box reaches there.
    for (const auto& corner : corners) {
        const auto bg = css_rgb(slide["bg"]);
        // size_t(-1) makes the coverage test consider every item on the slide.
        if (!bg || covered(static_cast<std::size_t>(-1), corner[0], corner[1])) continue;
        if (auto c = page.at(corner[0], corner[1])) {
            EXPECT_LE(distance(*c, *bg), 6) << where << " background " << slide["bg"]["c"];
            ++tally.backgrounds;
        }
    }
}

TEST(LibreOffice, FilledShapesAndBackgroundsMatchInPlaceAndColour) {
    if (run("command -v soffice").empty() || run("command -v pdftoppm").empty()) GTEST_SKIP() << "no LibreOffice";
    const fs::path dir = fs::temp_directory_path() / ("slides-lo-boxes-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "pdf");

    // The opened decks are kept, so the slide JSON comes from the same objects that were saved.
    std::vector<std::pair<std::string, Deck>> decks;
    for (const char* name : {"oxsdk-typical.pptx", "poi-shapes.pptx"}) {
        const fs::path source = fs::path(PENDRA_CORPUS_DIR) / "pptx" / name;
        if (!fs::exists(source)) continue;
        auto deck = Deck::open(read_file(source));
        ASSERT_TRUE(deck.ok()) << name;
        decks.emplace_back(source.stem().string(), std::move(deck).value());
    }
    // The dark look: its background comes from the master through the colour map.
    auto dark = blank_deck("dark");
    ASSERT_TRUE(dark.ok());
    ASSERT_TRUE(dark->add_slide(1, 5).ok());
    decks.emplace_back("new-dark", std::move(dark).value());

    std::string inputs;
    for (auto& [stem, deck] : decks) {
        write_file(dir / (stem + ".pptx"), *deck.save());
        inputs += " '" + (dir / (stem + ".pptx")).string() + "'";
    }
    run("cd '" + dir.string() + "' && timeout 500 soffice -env:UserInstallation=file://" + dir.string() +
        "/profile --headless --convert-to pdf --outdir '" + (dir / "pdf").string() + "'" + inputs + " >/dev/null 2>&1");

    Tally tally;
    for (auto& [stem, deck] : decks) {
        const fs::path pdf = dir / "pdf" / (stem + ".pdf");
        ASSERT_TRUE(fs::exists(pdf)) << stem;
        // pdftoppm renders at 144 dpi, which matches Raster::kScale of 2 pixels per point, and
        // writes one stem-N.ppm per page.
        run("pdftoppm -r 144 '" + pdf.string() + "' '" + (dir / stem).string() + "'");
        for (std::size_t i = 0; i < deck.slides().size(); ++i) {
            // pdftoppm numbers pages with as many digits as the last page needs.
            std::optional<Raster> page;
            for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
                const std::string file = entry.path().filename().string();
                if (file.rfind(stem + "-", 0) != 0 || entry.path().extension() != ".ppm") continue;
                // atoi reads the number after "stem-" and stops at ".ppm". A zero-padded "-01" and
                // a plain "-1" therefore both match page 1.
                if (std::atoi(file.c_str() + stem.size() + 1) == static_cast<int>(i + 1)) page = read_ppm(entry.path());
            }
            ASSERT_TRUE(page.has_value()) << stem << " page " << i + 1;
            // The JSON comes from the in-memory deck, while the picture comes from the copy it
            // saved.
            const auto slide = nlohmann::json::parse(slide_json(deck, static_cast<int>(i), false));
            compare_boxes(slide, *page, stem + " slide " + std::to_string(i + 1), tally);
        }
    }
    // Enough of each kind was compared for the test to mean something.
    EXPECT_GE(tally.edges, 40);
    EXPECT_GE(tally.colours, 20);
    EXPECT_GE(tally.backgrounds, 10);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vaxo_slides
