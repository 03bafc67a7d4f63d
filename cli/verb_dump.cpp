// `pendra dump IN.pptx`: every slide's description.
// `pendra dump --pages IN.docx`: the display list of every laid-out page;
// `pendra dump --lines IN.docx`: [story, text] of every line of every page.
// `pendra dump IN.docx`: the paragraphs of every story as the Write engine
// reads them (text, style, list label, resolved paragraph and run
// properties), so its reading can be compared with other programs'.
#include <algorithm>
#include <cstdio>

#include "cli/cli.h"
#include "cli/formats.h"
#include "cli/system_fonts.h"
#include "vaxo_slides/cli_support.h"
#include "engine/document/engine.h"
#include "engine/document/paragraph_dump.h"
#include "engine/document/session.h"

namespace cli {

namespace {

// The text of every line, page by page and top to bottom (headers, body,
// notes, text boxes) as [story key, text]: what a reader of the printed
// page sees at the start of each line, object placeholders left out.
std::string page_lines(const engine::document::Session& session) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& page : session.layout.pages) {
        std::vector<const engine::display::LineRecord*> order;
        for (const auto& line : page.lines) order.push_back(&line);
        std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->top < b->top; });
        nlohmann::json lines = nlohmann::json::array();
        for (const auto* line : order) {
            const auto* blocks = session.document.story(line->story);
            const auto* paragraph = blocks ? engine::document::paragraph_at(*blocks, line->path) : nullptr;
            if (!paragraph) continue;
            const std::string text = paragraph->plain_text();
            // Offsets count code points; walk to the line's byte range.
            std::size_t i = 0, offset = 0, begin = std::string::npos;
            while (i <= text.size()) {
                if (offset == line->first && begin == std::string::npos) begin = i;
                if (offset == line->end || i == text.size()) break;
                const unsigned char lead = static_cast<unsigned char>(text[i]);
                i += lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
                ++offset;
            }
            const std::string piece =
                begin == std::string::npos ? std::string() : text.substr(begin, std::min(i, text.size()) - begin);
            std::string clean;
            for (std::size_t k = 0; k < piece.size(); ++k) {
                if (piece.compare(k, 3, "\xEF\xBF\xBC") == 0) {
                    k += 2;
                    continue;
                }
                clean += piece[k] == '\t' || piece[k] == '\n' ? ' ' : piece[k];
            }
            lines.push_back(nlohmann::json::array({line->story, clean}));
        }
        out.push_back(std::move(lines));
    }
    return engine::document::json_text(out);
}

}  // namespace

int verb_dump(const Args& args) {
    if (args.size() == 2 && (args[0] == "--pages" || args[0] == "--lines")) {
        // The laid-out pages: each page's display list (keys in the order
        // the painter reads them), or the text of each page's body lines.
        auto in = read_file(args[1]);
        if (!in) return failed(in.message());
        engine::document::Engine engine;
        auto opened = engine.open(*in, args[1]);
        if (!opened) return failed(opened.message());
        supply_system_fonts(engine);
        std::string out;
        if (args[0] == "--pages") {
            out = "[";
            for (int i = 0; i < engine.page_count(); ++i) {
                if (i) out += ",\n";
                out += engine.page(i);
            }
            out += "]";
        } else {
            out = page_lines(engine.session());
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fputc('\n', stdout);
        return kOk;
    }
    if (args.size() != 1 || args[0] == "--pages" || args[0] == "--lines") return usage("dump");
    auto in = read_file(args[0]);
    if (!in) return failed(in.message());
    if (format_family(extension_of(args[0])) == "pptx") {
        // Presentations: the description of every slide that the painter draws.
        auto slides = vaxo_slides::dump_pptx(*in);
        if (!slides) return failed(slides.message());
        print_json(nlohmann::json::parse(*slides));
        return kOk;
    }
    if (format_family(extension_of(args[0])) == "xlsx") return sheets_dump(args[0]);
    engine::document::Engine engine;
    auto opened = engine.open(*in, args[0]);
    if (!opened) return failed(opened.message());
    print_json(engine::document::dump_paragraphs(engine.session().document));
    return kOk;
}

}  // namespace cli
