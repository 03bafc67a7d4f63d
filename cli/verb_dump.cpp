// `pendra dump IN.pptx`: every slide's description.
// `pendra dump IN.docx`: the paragraphs of every story as the Write engine
// reads them (text, style, list label, resolved paragraph and run
// properties), so its reading can be compared with other programs'.
#include "cli/cli.h"
#include "cli/formats.h"
#include "vaxo_slides/cli_support.h"
#include "engine/document/engine.h"
#include "engine/document/paragraph_dump.h"
#include "engine/document/session.h"

namespace cli {

int verb_dump(const Args& args) {
    if (args.size() != 1) return usage("dump");
    auto in = read_file(args[0]);
    if (!in) return failed(in.message());
    if (format_family(extension_of(args[0])) == "pptx") {
        // Presentations: the description of every slide that the painter draws.
        auto slides = vaxo_slides::dump_pptx(*in);
        if (!slides) return failed(slides.message());
        print_json(nlohmann::json::parse(*slides));
        return kOk;
    }
    engine::document::Engine engine;
    auto opened = engine.open(*in, args[0]);
    if (!opened) return failed(opened.message());
    print_json(engine::document::dump_paragraphs(engine.session().document));
    return kOk;
}

}  // namespace cli
