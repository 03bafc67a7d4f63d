/*
 * Reads how footnotes or endnotes are numbered and turns a note's number into its mark.
 * note_settings starts from defaults, lays the settings' properties over them and then the final
 * section's, so the section's values win; note_mark builds the chicago symbols itself and hands
 * every other format to the numbering styles.
 */
#include "engine/pages/note_settings.h"

#include <algorithm>
#include <charconv>

#include "engine/styles/numbering.h"

namespace engine::pages {

namespace {

using vaxo_core::xml::Element;

// Lays one w:footnotePr or w:endnotePr over `out`.
void read_props(const Element& pr, NoteSettings& out) {
    // An empty format keeps the one already set.
    if (const std::string* v = pr.child_val("w:numFmt"); v && !v->empty()) out.format = *v;
    if (const std::string* v = pr.child_val("w:numStart")) {
        int n = 0;
        const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
        // Word accepts starts up to a few thousand; anything else keeps 1.
        if (ec == std::errc() && end == v->data() + v->size() && n >= 0 && n <= 32767) out.start = n;
    }
    if (const std::string* v = pr.child_val("w:numRestart")) {
        // One value sets both flags, so any other value, such as "continuous", clears both.
        out.restart_each_section = *v == "eachSect";
        out.restart_each_page = *v == "eachPage";
    }
    if (const std::string* v = pr.child_val("w:pos")) out.at_section_end = *v == "sectEnd";
}

}  // namespace

NoteSettings note_settings(const document::Document& doc, bool endnotes) {
    NoteSettings out;
    out.format = endnotes ? "lowerRoman" : "decimal";
    const auto& settings = endnotes ? doc.endnote_pr : doc.footnote_pr;
    if (settings) read_props(*settings, out);
    if (doc.final_sect_pr)
        if (const Element* pr = doc.final_sect_pr->child(endnotes ? "w:endnotePr" : "w:footnotePr"))
            read_props(*pr, out);
    // Each kind keeps only the flag that applies to it, whatever the file says.
    if (!endnotes) out.at_section_end = false;
    if (endnotes) out.restart_each_page = false;
    return out;
}

std::string note_mark(long long value, const std::string& format) {
    if (format == "chicago") {
        // *, †, ‡, § and then doubled, tripled ...
        static const char* const kSymbols[] = {"*", "\u2020", "\u2021", "\u00A7"};
        if (value < 1) return "*";
        // Value 6 gives (6-1)/4+1 = 2 repeats of the symbol at index 5%4 = 1, a doubled dagger;
        // the count is capped at half of kMaxNumberChars.
        const long long repeat = std::min<long long>((value - 1) / 4 + 1, styles::kMaxNumberChars / 2);
        std::string out;
        for (long long i = 0; i < repeat; ++i) out += kSymbols[(value - 1) % 4];
        return out;
    }
    return styles::format_number(value, format);
}

}  // namespace engine::pages
