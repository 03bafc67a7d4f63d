// The general verbs: a blank document, conversions (Write documents through
// the Write engine, other packages as package round trips) and what a
// package holds. Later engines add their formats to the same verbs.
#include <string>

#include "cli/cli.h"
#include "cli/formats.h"
#include "cli/system_fonts.h"
#include "engine/document/document.h"
#include "engine/document/engine.h"
#include "engine/newdoc/newdoc.h"
#include "vaxo_slides/cli_support.h"
#include "vaxo_core/package/package.h"

namespace cli {

using vaxo_core::package::Package;

int verb_new(const Args& args) {
    if (args.size() != 1) return usage("new");
    const std::string& out = args[0];
    std::string ext = extension_of(out);
    vaxo_core::Result<vaxo_core::Bytes> bytes = vaxo_core::Bytes();
    if (ext == "docx")
        bytes = engine::newdoc::blank().write();
    else if (ext == "pptx")
        bytes = vaxo_slides::new_pptx();
    else if (ext == "xlsx")
        return sheets_new(out);
    else
        return failed("Pendra can create .docx, .pptx and .xlsx files; ." + ext + " is not supported yet.");
    if (!bytes) return failed(bytes.message());
    auto written = write_file(out, *bytes);
    return written ? kOk : failed(written.message());
}

namespace {

// The members of the word-processing family that go through the Write
// engine; a macro template (.dotm) is still only copied as a package.
bool engine_format(std::string_view format) { return format == "docx" || format == "docm" || format == "dotx"; }

// The file name without its folders and extension, for writers that title
// their output.
std::string base_name(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

int verb_convert(const Args& args) {
    if (args.size() != 2) return usage("convert");
    auto in = read_file(args[0]);
    if (!in) return failed(in.message());
    auto package = Package::read(*in);
    if (!package) return failed(package.message());
    std::string from = package_format(*package).value_or(extension_of(args[0]));
    std::string to = extension_of(args[1]);
    // Workbooks go through SheetBook, also to CSV.
    if (format_family(from) == "xlsx" && (format_family(to) == "xlsx" || to == "csv")) return sheets_convert(args[0], args[1]);
    if (format_family(from).empty() || format_family(from) != format_family(to))
        return failed("Converting ." + from + " to ." + to + " is not supported yet.");

    vaxo_core::Result<vaxo_core::Bytes> bytes = vaxo_core::Bytes();
    if (engine_format(from) && engine_format(to)) {
        // Opened and saved as the Write window does; another member of the
        // family takes its own content type (and loses macros it cannot hold).
        engine::document::Engine engine;
        auto opened = engine.open(*in, args[0]);
        if (!opened) return failed(opened.message());
        bytes = from == to ? engine.save() : engine.save_as(to, base_name(args[1]));
    } else if (format_family(from) == "pptx") {
        // Opened and saved as the Slides window does; the target's content
        // type is set and macros go when it cannot hold them.
        bytes = vaxo_slides::convert_pptx(*in, to);
    } else {
        bytes = package->write();  // other packages are copied as they are, for now
    }
    if (!bytes) return failed(bytes.message());
    auto written = write_file(args[1], *bytes);
    return written ? kOk : failed(written.message());
}

int verb_info(const Args& args) {
    if (args.size() != 1) return usage("info");
    auto in = read_file(args[0]);
    if (!in) return failed(in.message());
    auto package = Package::read(*in);
    if (!package) return failed(package.message());

    nlohmann::json parts = nlohmann::json::array();
    for (const std::string& name : package->order()) {
        nlohmann::json part = {{"name", name}, {"size", package->get(name)->size()}};
        auto type = package->content_type(name);
        part["content_type"] = type ? nlohmann::json(*type) : nlohmann::json(nullptr);
        parts.push_back(std::move(part));
    }
    auto main = package->main_document_part();
    std::string format = package_format(*package).value_or(extension_of(args[0]));

    nlohmann::json notes = nlohmann::json::array();
    nlohmann::json pages = nullptr, page_sizes = nullptr;
    if (format_family(format) == "docx") {
        auto document = engine::document::Document::from_package(std::move(*package));
        if (!document) return failed(document.message());
        for (const std::string& note : document->compat_notes) notes.push_back(note);
        // Pages as the Write window lays them out, on the installed fonts.
        engine::document::Engine engine;
        if (engine.open(*in, args[0])) {
            supply_system_fonts(engine);
            pages = engine.page_count();
            page_sizes = nlohmann::json::parse(engine.page_sizes());
        }
    }
    nlohmann::json out = {{"compat_notes", notes},
                          {"format", format},
                          {"main_part", main ? nlohmann::json(*main) : nlohmann::json(nullptr)},
                          {"parts", parts}};
    if (!pages.is_null()) {
        out["pages"] = pages;
        out["page_sizes"] = page_sizes;
    }
    if (format_family(format) == "xlsx") {
        // The workbook as the Sheets window sees it: sheets, active tab, macros.
        auto workbook = sheets_info(*in);
        if (!workbook) return failed(workbook.message());
        out["workbook"] = std::move(*workbook);
    }
    print_json(out);
    return kOk;
}

}  // namespace cli
