// LibreOffice as an independent judge: decks saved by the engine convert to
// PDF with one page per slide, unchanged decks with the same text as the
// original file, and decks with a deleted and a duplicated slide still open.
// Skipped when soffice is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "vaxo_slides/blank.h"
#include "vaxo_slides/deck.h"
#include "vaxo_slides/render.h"

#include <nlohmann/json.hpp>

namespace vaxo_slides {
namespace {

namespace fs = std::filesystem;

const char* const kDecks[] = {
    "oxsdk-typical.pptx", "poi-table-with-theme.pptx", "pypptx-ph-populated-placeholders.pptx",
    "tika-testPPT_groups.pptx", "tika-testPPT_macros.pptm", "poi-layouts.pptx",
};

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

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int pages(const fs::path& pdf) {
    const std::string info = run("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

struct Word {
    double x;
    std::string text;
};

// Words per page from `pdftotext -bbox` output.
std::vector<std::vector<Word>> words_by_page(const std::string& html) {
    std::vector<std::vector<Word>> pages;
    for (std::size_t at = html.find("<page "); at != std::string::npos; at = html.find("<page ", at + 1)) {
        const std::size_t end = html.find("</page>", at);
        pages.emplace_back();
        for (std::size_t w = html.find("<word xMin=\"", at); w != std::string::npos && w < end;
             w = html.find("<word xMin=\"", w + 1)) {
            const double x = std::atof(html.c_str() + w + 12);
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
    const auto pages = words_by_page(bbox_html);
    EXPECT_EQ(pages.size(), deck.slides().size());
    int compared = 0;
    for (std::size_t i = 0; i < pages.size() && i < deck.slides().size(); ++i) {
        const auto slide = nlohmann::json::parse(slide_json(deck, static_cast<int>(i), false));
        for (const auto& item : slide["items"]) {
            if (!item.contains("text") || item["rot"] != 0) continue;
            const auto& text = item["text"];
            if (text["paras"].empty() || !text["wrap"].get<bool>() || text.value("auto", "") == "spAutoFit") continue;
            const auto& para = text["paras"][0];
            if (para["al"] != "l" || !para["bu"].is_null()) continue;
            std::string first;
            for (const auto& run : para["runs"]) first += run["t"].get<std::string>();
            const std::size_t start = first.find_first_not_of(" \t\n");
            if (start == std::string::npos) continue;
            first = first.substr(start, first.find_first_of(" \t\n", start) - start);
            const double predicted = item["x"].get<double>() + text["ins"][0].get<double>() +
                                     std::max(0.0, para["ml"].get<double>() + para["ind"].get<double>());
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
    if (run("command -v soffice").empty() || run("command -v pdftotext").empty()) GTEST_SKIP() << "no LibreOffice";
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
        write_file(dir / ("orig-" + stem + ext), read_file(source));
        write_file(dir / ("saved-" + stem + ext), *deck->save());
        expect.push_back({"orig-" + stem, count, ""});
        expect.push_back({"saved-" + stem, count, "orig-" + stem});
        if (count > 1) {
            ASSERT_TRUE(deck->delete_slide(0).ok());
            ASSERT_TRUE(deck->duplicate_slide(0).ok());
            ASSERT_TRUE(deck->set_notes(0, "Notes from a test").ok());
            write_file(dir / ("edited-" + stem + ext), *deck->save());
            expect.push_back({"edited-" + stem, count, ""});
        }
        for (const char* prefix : {"orig-", "saved-", "edited-"})
            if (fs::exists(dir / (prefix + stem + ext))) inputs += " '" + (dir / (prefix + stem + ext)).string() + "'";
    }
    // The built-in presentation with a slide of every layout and notes.
    {
        auto deck = blank_deck("paper");
        ASSERT_TRUE(deck.ok());
        for (int layout = 0; layout < 6; ++layout) ASSERT_TRUE(deck->add_slide(layout + 1, layout).ok());
        ASSERT_TRUE(deck->set_notes(2, "Notes").ok());
        write_file(dir / "new-blank.pptx", *deck->save());
        expect.push_back({"new-blank", 7, ""});
        inputs += " '" + (dir / "new-blank.pptx").string() + "'";
    }
    // One soffice call for every file: starting it is the slow part.
    run("cd '" + dir.string() + "' && timeout 500 soffice -env:UserInstallation=file://" + dir.string() +
        "/profile --headless --convert-to pdf --outdir '" + (dir / "pdf").string() + "'" + inputs + " >/dev/null 2>&1");

    for (const Expect& e : expect) {
        SCOPED_TRACE(e.stem);
        const fs::path pdf = dir / "pdf" / (e.stem + ".pdf");
        ASSERT_TRUE(fs::exists(pdf));
        EXPECT_EQ(pages(pdf), e.slides);
        if (e.stem.rfind("orig-", 0) == 0 && (e.stem.find("typical") != std::string::npos ||
                                              e.stem.find("layouts") != std::string::npos)) {
            auto deck = Deck::open(read_file(dir / (e.stem + (e.stem.find("macros") != std::string::npos ? ".pptm" : ".pptx"))));
            ASSERT_TRUE(deck.ok());
            EXPECT_GT(compare_left_edges(*deck, run("pdftotext -bbox '" + pdf.string() + "' -")), 5);
        }
        if (!e.same_text_as.empty()) {
            const fs::path other = dir / "pdf" / (e.same_text_as + ".pdf");
            EXPECT_EQ(run("pdftotext -layout '" + pdf.string() + "' -"), run("pdftotext -layout '" + other.string() + "' -"));
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vaxo_slides
