// Offsets and the texts of a paragraph. Every count here is in Unicode
// scalar values, the unit of positions everywhere in the editor.
#include "engine/model/model.h"

namespace engine::model {

namespace {

constexpr std::string_view kTab = "\t";
constexpr std::string_view kNewline = "\n";
// One character for each object run item and each maths element.
constexpr std::string_view kObject = "\xEF\xBF\xBC";          // U+FFFC
constexpr std::string_view kNoBreakHyphen = "\xE2\x80\x91";   // U+2011
constexpr std::string_view kSoftHyphen = "\xC2\xAD";          // U+00AD

// Maths elements are kept as Other but count one offset each, whatever they contain.
bool is_maths(const Element& e) { return e.name == "m:oMath" || e.name == "m:oMathPara"; }

// Walks the inlines in order, handing each run item or kept inline over.
template <class OnItem, class OnOther>
void walk(const std::vector<Inline>& inlines, OnItem& on_item, OnOther& on_other) {
    // Anything neither a Run nor a Wrapper is taken to be Other; a wrapper's own element and
    // property children are never passed on.
    for (const Inline& i : inlines) {
        if (const Run* r = std::get_if<Run>(&i.value)) {
            for (const RunItem& item : r->items) on_item(item);
        } else if (const Wrapper* w = std::get_if<Wrapper>(&i.value)) {
            walk(w->inlines, on_item, on_other);
        } else {
            on_other(std::get<Other>(i.value).element);
        }
    }
}

}  // namespace

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), one per scalar value: a two-byte
// sequence adds 1, not 2.
std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Indices follow RunItem's alternative order. Each width must equal the scalar values plain_text
// appends for the same index: 0 for InstrText, FldChar and Marker, 1 for the tab, newline, hyphens
// and object, and the text's length for Text and DelText.
std::size_t item_width(const RunItem& item) {
    switch (item.index()) {
        case 0: return utf8_length(std::get<Text>(item).text);
        case 1: return utf8_length(std::get<DelText>(item).text);
        case 6:  // InstrText
        case 7:  // FldChar
        case 9:  // Marker
            return 0;
        default: return 1;
    }
}

std::size_t inline_width(const Inline& inline_) {
    if (const Run* r = std::get_if<Run>(&inline_.value)) {
        std::size_t n = 0;
        for (const RunItem& item : r->items) n += item_width(item);
        return n;
    }
    if (const Wrapper* w = std::get_if<Wrapper>(&inline_.value)) return inlines_len(w->inlines);
    // Other inlines, such as bookmarks or w:proofErr, take no offset unless they are maths.
    return is_maths(std::get<Other>(inline_.value).element) ? 1 : 0;
}

std::size_t inlines_len(const std::vector<Inline>& inlines) {
    std::size_t n = 0;
    for (const Inline& i : inlines) n += inline_width(i);
    return n;
}

std::string Paragraph::plain_text() const {
    std::string out;
    auto on_item = [&](const RunItem& item) {
        switch (item.index()) {
            case 0: out += std::get<Text>(item).text; break;
            case 1: out += std::get<DelText>(item).text; break;
            case 2: out += kTab; break;
            case 3: out += kNewline; break;
            case 4: out += kNoBreakHyphen; break;
            case 5: out += kSoftHyphen; break;
            case 8: out += kObject; break;
            default: break;  // zero width
        }
    };
    auto on_other = [&](const Element& e) {
        if (is_maths(e)) out += kObject;
    };
    walk(inlines, on_item, on_other);
    return out;
}

// Only inserted text, tabs and breaks: deleted text, hyphens, objects and maths are left out, so
// its offsets do not line up with those of plain_text.
std::string Paragraph::live_text() const {
    std::string out;
    auto on_item = [&](const RunItem& item) {
        if (const Text* t = std::get_if<Text>(&item)) out += t->text;
        else if (std::holds_alternative<Tab>(item)) out += kTab;
        else if (std::holds_alternative<Break>(item)) out += kNewline;
    };
    auto on_other = [](const Element&) {};
    walk(inlines, on_item, on_other);
    return out;
}

void visit_items(const std::vector<Inline>& inlines,
                 const std::function<void(const RunItem&)>& visitor) {
    auto on_other = [](const Element&) {};
    walk(inlines, visitor, on_other);
}

// Mutable counterpart of walk: same order, skipping Other inlines, so the visitor may edit items
// in place.
void visit_items(std::vector<Inline>& inlines, const std::function<void(RunItem&)>& visitor) {
    for (Inline& i : inlines) {
        if (Run* r = std::get_if<Run>(&i.value)) {
            for (RunItem& item : r->items) visitor(item);
        } else if (Wrapper* w = std::get_if<Wrapper>(&i.value)) {
            visit_items(w->inlines, visitor);
        }
    }
}

}  // namespace engine::model
