/*
 * Resolves a paragraph's properties in layers (defaults and styles from the style sheet, then the
 * numbering level, then direct formatting) and builds list labels from them. label_for calls
 * resolve_para_props to find the list and level. It then advances the per-abstract counters held
 * in a ListCounters and expands the level's text template. The label's character properties come
 * from the paragraph's style base, the paragraph mark's run properties and the level's own run
 * properties. Counter state carries from one call to the next, so paragraphs must be labelled in
 * document order.
 */
#include "engine/styles/resolve.h"

#include <algorithm>
#include <limits>

namespace engine::styles {

namespace {

constexpr std::int32_t kCounterMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kCounterMin = std::numeric_limits<std::int32_t>::min();

// Counters saturate instead of wrapping: a start of 2,147,483,647 stays there.
std::int32_t saturate(std::int64_t v) {
    // Clamping happens in 64 bits, so start − 1 and count + 1 cannot overflow; a start of
    // −2,147,483,648 minus one stays at −2,147,483,648.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, kCounterMin, kCounterMax));
}

const Element* ppr_of(const model::Paragraph& p) { return p.ppr ? &*p.ppr : nullptr; }

// True when any style in the basedOn chain of style_id carries a w:ind in its pPr. An unknown id
// gives an empty chain and so false.
bool chain_has_ind(const StyleSheet& sheet, std::string_view style_id) {
    for (const StyleDef* def : sheet.chain(style_id))
        if (def->ppr && def->ppr->child("w:ind")) return true;
    return false;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
void cut_utf8(std::string& text, std::size_t limit) {
    if (text.size() <= limit) return;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

}  // namespace

std::optional<std::string_view> paragraph_style(const model::Paragraph& paragraph) {
    if (!paragraph.ppr) return std::nullopt;
    if (const std::string* v = paragraph.ppr->child_val("w:pStyle")) return std::string_view(*v);
    return std::nullopt;
}

ParaProps resolve_para_props(const Definitions& defs, const model::Paragraph& paragraph,
                             std::optional<std::string_view> table_style) {
    const StyleSheet& sheet = defs.sheet;
    // The base holds document defaults, then the table style chain, then the paragraph style
    // chain, all taken from the sheet's cache.
    ParaProps base = sheet.para_base(paragraph_style(paragraph), table_style).para;
    const Element* direct = ppr_of(paragraph);

    if (direct && direct->child("w:numPr")) {
        // The direct numPr may change only the level, or only the list.
        ParaProps probe = base;
        // Applying the direct pPr to a copy shows which list and level the paragraph ends up with,
        // for example a direct ilvl combined with the style's numId. Base itself is left untouched
        // until the level has gone under it.
        sheet.apply_ppr(probe, *direct);
        if (probe.num_id) {
            // Levels deeper than kMaxLevel are read as the deepest one.
            unsigned ilvl = std::min(probe.ilvl, kMaxLevel);
            const Level* level = defs.numbering.level(*probe.num_id, ilvl, sheet);
            // With direct numbering, the level's whole pPr goes under the direct formatting,
            // including right indent and spacing.
            if (level && level->ppr) sheet.apply_ppr(base, *level->ppr);
        }
    } else if (base.num_id) {
        // Numbering from the style: the level supplies indents and tabs
        // only when no style of the chain sets its own indents.
        unsigned ilvl = std::min(base.ilvl, kMaxLevel);
        const Level* level = defs.numbering.level(*base.num_id, ilvl, sheet);
        if (level && level->ppr) {
            ParaProps with_level = base;
            sheet.apply_ppr(with_level, *level->ppr);
            // For example, a style that only sets numId takes the level's left 720 and hanging 360
            // as 36 pt and −18 pt, plus its tabs. The level's right indent and spacing are
            // dropped.
            if (!chain_has_ind(sheet, base.style_id)) {
                base.ind_left = with_level.ind_left;
                base.ind_first = with_level.ind_first;
                base.tabs = std::move(with_level.tabs);
            }
        }
    }
    // Direct properties always go on last. A direct numId of 0 here clears num_id, even when the
    // style set one.
    if (direct) sheet.apply_ppr(base, *direct);
    return base;
}

CharProps run_props(const StyleSheet& sheet, const CharProps& base, const Element* rpr) {
    CharProps props = base;
    if (!rpr) return props;
    if (const std::string* rstyle = rpr->child_val("w:rStyle"))
        for (const StyleDef* def : sheet.chain(*rstyle))
            if (def->rpr) sheet.apply_rpr(props, *def->rpr);
    sheet.apply_rpr(props, *rpr);
    return props;
}

std::optional<NumberingLabel> label_for(ListCounters& counters, const Definitions& defs,
                                        const model::Paragraph& paragraph,
                                        std::optional<std::string_view> table_style) {
    const StyleSheet& sheet = defs.sheet;
    const Numbering& numbering = defs.numbering;
    ParaProps props = resolve_para_props(defs, paragraph, table_style);
    if (!props.num_id) return std::nullopt;
    const std::string& num_id = *props.num_id;
    const unsigned ilvl = std::min(props.ilvl, kMaxLevel);
    auto abstract = numbering.abstract_for(num_id, sheet);
    const Level* level = numbering.level(num_id, ilvl, sheet);
    if (!abstract || !level) return std::nullopt;

    // try_emplace gives an abstract zeroed counts and unstarted flags on its first use in the
    // pass. Every numId sharing that abstract then updates the same arrays.
    auto& count = counters.counters.try_emplace(*abstract).first->second;
    auto& started = counters.started.try_emplace(*abstract).first->second;
    const NumInstance* inst = numbering.instance(num_id);
    if (auto over = inst->start_overrides.find(ilvl); over != inst->start_overrides.end()) {
        // Recording the (numId, level) pair makes an override reset the count only on its first
        // use in a pass. With an override of 5, later items of that numId show 6, 7 and so on.
        if (counters.applied_overrides.emplace(num_id, ilvl).second) {
            count[ilvl] = saturate(std::int64_t{over->second} - 1);
            started[ilvl] = true;
        }
    }
    // A new or restarted level begins one below its start, so the increment below yields the start
    // itself: a start of 4 sets 3, then shows 4.
    if (!started[ilvl]) {
        count[ilvl] = saturate(std::int64_t{level->start} - 1);
        started[ilvl] = true;
    }
    count[ilvl] = saturate(std::int64_t{count[ilvl]} + 1);

    // A deeper item used before its parents counts as their first item, so
    // the next parent item shows the second number (as other word
    // processors number a heading 2 that comes before any heading 1). A
    // start override still waits for its own level's first use.
    for (unsigned d = 0; d < ilvl; ++d) {
        if (started[d]) continue;
        const Level* parent = numbering.level(num_id, d, sheet);
        count[d] = parent ? parent->start : 1;
        started[d] = true;
    }

    // Deeper levels are reset unless their lvlRestart keeps them. Absent means restart after any
    // shallower item, 0 means never restart, and n means restart only after an item at level n−1
    // or shallower. For example, lvlRestart 1 on level 2 resets it only after level-0 items.
    for (unsigned d = ilvl + 1; d <= kMaxLevel; ++d) {
        const Level* deeper = numbering.level(num_id, d, sheet);
        bool keep = deeper && deeper->restart &&
                    (*deeper->restart == 0 || *deeper->restart - 1 < ilvl);
        if (!keep) started[d] = false;
    }

    std::string text;
    const std::string& tmpl = level->lvl_text;
    // The loop stops once text passes kMaxLabelBytes, so a huge template does bounded work;
    // cut_utf8 then trims the overshoot.
    for (std::size_t i = 0; i < tmpl.size() && text.size() <= kMaxLabelBytes; ++i) {
        char c = tmpl[i];
        // A '%' not followed by a digit, including one at the end of the template, is copied
        // literally.
        if (c != '%' || i + 1 == tmpl.size() || tmpl[i + 1] < '0' || tmpl[i + 1] > '9') {
            text += c;
            continue;
        }
        int k = tmpl[++i] - '0';
        // "%1" to "%9" name levels 0 to 8, and "%0" is also read as level 0.
        unsigned ref = k == 0 ? 0 : static_cast<unsigned>(k - 1);
        const Level* ref_level = numbering.level(num_id, ref, sheet);
        std::int64_t value = 0;
        // A shallower or own level with a nonzero count shows that count. An unstarted shallower
        // level shows its start, and a deeper level shows 0. For example, "%3" on a level-1 item
        // prints 0.
        if (ref <= ilvl && count[ref] != 0) value = count[ref];
        else if (ref < ilvl) value = ref_level ? ref_level->start : 1;
        // Legal numbering, or a referenced level that is not defined, prints plain decimal digits.
        std::string_view format = level->legal || !ref_level ? std::string_view("decimal")
                                                             : std::string_view(ref_level->num_fmt);
        text += format_number(value, format);
    }
    cut_utf8(text, kMaxLabelBytes);
    // An empty expansion, such as a bullet level with empty text, gives no label at all.
    if (text.empty()) return std::nullopt;

    NumberingLabel label;
    label.text = std::move(text);
    // The label begins from the paragraph's style base, not the resolved paragraph properties, and
    // then takes the mark's w:rPr with its character style.
    label.chars = sheet.para_base(paragraph_style(paragraph), table_style).chars;
    if (paragraph.ppr)
        if (const Element* mark = paragraph.ppr->child("w:rPr"))
            label.chars = run_props(sheet, label.chars, mark);
    // Underline and strike from the mark are dropped so they don't decorate the number. The
    // level's own rPr, applied next, can still set them.
    label.chars.underline.reset();
    label.chars.underline_color.reset();
    label.chars.strike = false;
    if (level->rpr) sheet.apply_rpr(label.chars, *level->rpr);
    label.suffix = level->suffix;
    label.justification = level->jc;
    return label;
}

}  // namespace engine::styles
