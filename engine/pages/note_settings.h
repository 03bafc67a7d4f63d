// How footnotes and endnotes are numbered and where endnotes are shown:
// w:footnotePr / w:endnotePr of the settings, overridden by those of the
// document's final section.
#pragma once

#include <string>

#include "engine/document/document.h"

namespace engine::pages {

struct NoteSettings {
    std::string format;       // w:numFmt
    int start = 1;            // w:numStart
    bool restart_each_section = false;  // w:numRestart "eachSect"
    bool restart_each_page = false;     // w:numRestart "eachPage" (footnotes only)
    bool at_section_end = false;        // w:pos "sectEnd" (endnotes only)
};

// The settings of the document's footnotes (`endnotes` false) or endnotes.
// Footnotes default to decimal numbers, endnotes to lower-case roman ones
// gathered at the end of the document.
NoteSettings note_settings(const document::Document& doc, bool endnotes);

// The mark of the note numbered `value` in `format`.
std::string note_mark(long long value, const std::string& format);

}  // namespace engine::pages
