/*
 * Reads the numbering part into abstract definitions and numbering instances, finds the level a
 * list paragraph uses, and turns counters into label text. parse fills two maps keyed by id. level
 * then looks at an instance's own override first and otherwise asks abstract_for, which may take
 * one step through a numbering style in the StyleSheet. The letter and Roman formatters fall back
 * to digits rather than exceed kMaxNumberChars.
 */
#include "engine/styles/numbering.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/styles/stylesheet.h"
#include "engine/styles/values.h"

namespace engine::styles {

namespace {

// Turns a w:ilvl attribute into a level from 0 to kMaxLevel. A missing, unparsable or out-of-range
// value gives none, so that level or override is dropped; w:ilvl="12" is an example.
std::optional<unsigned> level_index(const std::string* text) {
    if (!text) return std::nullopt;
    auto v = parse_int(*text);
    if (!v || *v < 0 || *v > static_cast<int>(kMaxLevel)) return std::nullopt;
    return static_cast<unsigned>(*v);
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

// Starts from Level's defaults (decimal, left, tab, start 0) and replaces only what the element
// names. A negative w:lvlRestart is ignored, an unparsable w:start leaves 0, and w:isLgl counts by
// its presence alone.
Level Level::parse(const Element& lvl) {
    Level level;
    if (const std::string* v = lvl.child_val("w:lvlRestart"))
        if (auto n = parse_int(*v); n && *n >= 0) level.restart = static_cast<std::uint32_t>(*n);
    if (const std::string* v = lvl.child_val("w:numFmt")) level.num_fmt = *v;
    if (const std::string* v = lvl.child_val("w:lvlText")) level.lvl_text = *v;
    if (const std::string* v = lvl.child_val("w:lvlJc")) level.jc = *v;
    if (const std::string* v = lvl.child_val("w:suff")) level.suffix = *v;
    if (const Element* e = lvl.child("w:pPr")) level.ppr = *e;
    if (const Element* e = lvl.child("w:rPr")) level.rpr = *e;
    if (const std::string* v = lvl.child_val("w:start"))
        if (auto n = parse_int(*v)) level.start = *n;
    level.legal = lvl.child("w:isLgl") != nullptr;
    return level;
}

Numbering Numbering::parse(const Element* numbering) {
    Numbering out;
    if (!numbering) return out;
    for (const auto& node : numbering->children) {
        const Element* el = node.element();
        // Text and other non-element nodes are skipped.
        if (!el) continue;
        if (el->name == "w:abstractNum") {
            const std::string* id = el->attr("w:abstractNumId");
            // An abstractNum without an id is skipped. With a repeated id, insert_or_assign keeps
            // the last one.
            if (!id) continue;
            AbstractNum def;
            if (const std::string* link = el->child_val("w:numStyleLink")) def.num_style_link = *link;
            for (const auto& child : el->children) {
                const Element* lvl = child.element();
                if (!lvl || lvl->name != "w:lvl") continue;
                // If one definition repeats an ilvl, emplace keeps the first level and ignores the
                // later one.
                if (auto i = level_index(lvl->attr("w:ilvl"))) def.levels.emplace(*i, Level::parse(*lvl));
            }
            out.abstracts.insert_or_assign(*id, std::move(def));
        } else if (el->name == "w:num") {
            const std::string* id = el->attr("w:numId");
            const std::string* abstract = el->child_val("w:abstractNumId");
            // A w:num lacking its id or its w:abstractNumId value is dropped entirely.
            if (!id || !abstract) continue;
            NumInstance inst;
            inst.abstract_id = *abstract;
            for (const auto& child : el->children) {
                const Element* over = child.element();
                if (!over || over->name != "w:lvlOverride") continue;
                auto i = level_index(over->attr("w:ilvl"));
                if (!i) continue;
                // An unparsable startOverride is ignored. A later override of the same level
                // overwrites an earlier one.
                if (const std::string* s = over->child_val("w:startOverride"))
                    if (auto n = parse_int(*s)) inst.start_overrides[*i] = *n;
                // An override's w:lvl replaces the whole level; it is not merged with the abstract
                // level.
                if (const Element* lvl = over->child("w:lvl"))
                    inst.level_overrides.insert_or_assign(*i, Level::parse(*lvl));
            }
            // An instance with a repeated numId replaces the earlier one.
            out.instances.insert_or_assign(*id, std::move(inst));
        }
    }
    return out;
}

const NumInstance* Numbering::instance(std::string_view num_id) const {
    auto it = instances.find(num_id);
    return it == instances.end() ? nullptr : &it->second;
}

std::optional<std::string> Numbering::abstract_for(std::string_view num_id,
                                                   const StyleSheet& sheet) const {
    const NumInstance* inst = instance(num_id);
    if (!inst) return std::nullopt;
    auto def = abstracts.find(inst->abstract_id);
    // With no link, or when the abstract id is unknown, the instance's own abstract id is the
    // answer.
    if (def == abstracts.end() || !def->second.num_style_link) return inst->abstract_id;
    const StyleDef* style = sheet.find(*def->second.num_style_link);
    // A link to a missing style, or to one without w:pPr, also falls back to the instance's own
    // abstract id.
    if (!style || !style->ppr) return inst->abstract_id;
    ParaProps linked;
    // The style's w:pPr is applied to a scratch ParaProps only to read the numId it names.
    sheet.apply_ppr(linked, *style->ppr);
    // Only one step is taken: the target's abstract id is returned even if that definition links
    // again. A link naming this same instance, or an unknown one, gives the instance's own. For
    // example, 4 goes through Loop to 5, which gives "3".
    if (linked.num_id && *linked.num_id != num_id)
        if (const NumInstance* target = instance(*linked.num_id)) return target->abstract_id;
    return inst->abstract_id;
}

const Level* Numbering::level(std::string_view num_id, unsigned ilvl, const StyleSheet& sheet) const {
    const NumInstance* inst = instance(num_id);
    if (!inst) return nullptr;
    // An override of the level wins before any link is followed.
    if (auto over = inst->level_overrides.find(ilvl); over != inst->level_overrides.end())
        return &over->second;
    auto abstract = abstract_for(num_id, sheet);
    if (!abstract) return nullptr;
    auto def = abstracts.find(*abstract);
    if (def == abstracts.end()) return nullptr;
    auto lvl = def->second.levels.find(ilvl);
    // nullptr when the resolved abstract id is unknown or it has no such level.
    return lvl == def->second.levels.end() ? nullptr : &lvl->second;
}

std::string roman(std::int64_t value) {
    // Zero and negative values are shown as digits.
    if (value < 1) return decimal(value);
    static constexpr std::pair<int, const char*> kTable[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},   {4, "IV"},  {1, "I"}};
    // The thousands alone would already pass the cap: digits instead.
    if (value / 1000 > static_cast<std::int64_t>(kMaxNumberChars)) return decimal(value);
    std::string out;
    std::int64_t rest = value;
    // Greedy subtraction over a table ordered from large to small, with the subtractive pairs
    // listed in it. For example, 1994 becomes M, CM, XC and IV.
    for (const auto& [n, text] : kTable)
        for (; rest >= n; rest -= n) out += text;
    // The first check lets 64999 through (64 thousands), but 64 Ms plus CMXCIX make 70 characters,
    // so it falls back to digits.
    if (out.size() > kMaxNumberChars) return decimal(value);
    return out;
}

std::string letters(std::int64_t value, bool upper) {
    if (value < 1) return {};
    // Each pass through the alphabet adds one more copy of the letter: 27 gives "aa" and 53 gives
    // "AAA". Values below 1 give an empty string.
    std::int64_t repeat = (value - 1) / 26 + 1;
    // 1664 (26 × 64) still gives 64 letters, but 1665 needs 65, so it is shown as "1665".
    if (repeat > static_cast<std::int64_t>(kMaxNumberChars)) return decimal(value);
    char letter = static_cast<char>((upper ? 'A' : 'a') + (value - 1) % 26);
    return std::string(static_cast<std::size_t>(repeat), letter);
}

std::string format_number(std::int64_t value, std::string_view format) {
    // Bullets and unnumbered levels have no number text.
    if (format == "none" || format == "bullet") return {};
    if (format == "decimalZero") {
        std::string digits = decimal(value);
        // Only 0 to 9 get a leading zero; two-digit and negative values stay as they are.
        return value >= 0 && value < 10 ? "0" + digits : digits;
    }
    if (format == "lowerLetter") return letters(value, false);
    if (format == "upperLetter") return letters(value, true);
    if (format == "upperRoman") return roman(value);
    if (format == "lowerRoman") {
        std::string text = roman(value);
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    if (format == "ordinal") {
        // The magnitude is computed unsigned, so the int64 minimum negates without overflow. The
        // suffix comes from the magnitude while decimal keeps the sign, so -2 gives "-2nd".
        std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
        std::uint64_t last2 = magnitude % 100;
        const char* suffix = "th";
        // Last two digits 11 to 13 take "th", so 112 gives "112th" while 101 gives "101st".
        if (last2 < 11 || last2 > 13) {
            switch (magnitude % 10) {
                case 1: suffix = "st"; break;
                case 2: suffix = "nd"; break;
                case 3: suffix = "rd"; break;
                default: break;
            }
        }
        return decimal(value) + suffix;
    }
    // decimal, decimalEnclosedFullstop, decimalEnclosedParen, cardinalText,
    // ordinalText and every format not known here.
    return decimal(value);
}

}  // namespace engine::styles
