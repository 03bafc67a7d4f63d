/*
 * Feeds a document engine the font files installed on this machine. A one-time index maps each
 * lower-cased family name to the files that declare it, found by scanning the usual font folders.
 * supply_system_fonts loads a fixed set of families and lays out, then asks the engine which
 * families it still wants and lays out again. Families with no files are reported to the engine as
 * unavailable.
 */
#include "cli/system_fonts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vaxo_core/fonts/font_store.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// An unreadable path yields empty bytes instead of an error.
vaxo_core::Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return vaxo_core::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lower-cased family name -> font files, from the usual font folders.
const std::map<std::string, std::vector<fs::path>>& font_index() {
    // Built on the first call and kept for the life of the process, so fonts installed afterwards
    // are not seen.
    static const std::map<std::string, std::vector<fs::path>> index = [] {
        std::map<std::string, std::vector<fs::path>> out;
        std::vector<fs::path> roots{"/usr/share/fonts", "/usr/local/share/fonts"};
        if (const char* home = std::getenv("HOME")) {
            roots.push_back(fs::path(home) / ".local/share/fonts");
            roots.push_back(fs::path(home) / ".fonts");
        }
        for (const fs::path& root : roots) {
            std::error_code ec;
            // A missing root is skipped; errors are reported through ec instead of being thrown.
            if (!fs::is_directory(root, ec)) continue;
            // skip_permission_denied steps over unreadable folders; any other iteration error ends
            // this root's scan but keeps what was already indexed.
            for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
                 it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (ec) break;
                const std::string ext = vaxo_core::lower_ascii(it->path().extension().string());
                // The extension is compared lower-cased, so "Arial.TTF" counts.
                if (ext != ".ttf" && ext != ".otf" && ext != ".ttc") continue;
                // A throwaway store reads the file's family names.
                vaxo_core::fonts::FontStore probe;
                // A file the store rejects (add answers 0) is skipped. A file naming several
                // families is filed under each of them.
                if (probe.add(read_all(it->path())) == 0) continue;
                for (const std::string& family : probe.family_names())
                    out[vaxo_core::lower_ascii(family)].push_back(it->path());
            }
        }
        return out;
    }();
    return index;
}

}  // namespace

void supply_system_fonts(engine::document::Engine& engine) {
    std::set<std::string> loaded;
    const auto load = [&](const std::string& name) {
        const std::string key = vaxo_core::lower_ascii(name);
        // Each family is handled once per call, found or not, so a missing family is reported to
        // the engine only once.
        if (!loaded.insert(key).second) return;
        const auto found = font_index().find(key);
        if (found == font_index().end()) {
            engine.font_unavailable(key);
            return;
        }
        for (const fs::path& file : found->second) engine.add_font(read_all(file));
    };
    for (const char* family : {"Calibri", "Calibri Light", "Aptos", "Aptos Display", "Symbol", "Wingdings",
                               "Courier New", "Segoe UI Symbol", "Segoe UI Emoji"})
        load(family);
    engine.relayout();
    // Loading fonts can change the layout and so the wanted list. Rounds stop when a pass brings
    // no new name, so at most six more relayouts follow the first.
    for (int round = 0; round < 6; ++round) {
        // With exceptions off, bad text parses to a discarded value, which is not an array, so
        // that round loads nothing and the loop ends.
        const nlohmann::json wanted = nlohmann::json::parse(engine.wanted_fonts(), nullptr, false);
        bool any = false;
        if (wanted.is_array())
            for (const auto& name : wanted)
                if (name.is_string() && !loaded.count(name.get<std::string>())) {
                    load(name.get<std::string>());
                    any = true;
                }
        if (!any) break;
        engine.relayout();
    }
}

}  // namespace cli
