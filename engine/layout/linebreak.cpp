#include "engine/layout/linebreak.h"

#include <algorithm>

#include "engine/layout/linebreak_table.h"

namespace engine::layout {
namespace {

using C = LineClass;

struct ClassInfo {
  LineClass cls;
  std::uint8_t flags;
};

// ASCII is most of what documents hold; it gets a direct table built once
// from the generated ranges.
struct AsciiTable {
  std::uint8_t value[128];
  AsciiTable();
};

std::uint8_t lookup_ranges(char32_t c) {
  const char32_t* starts = detail::kLineBreakRangeStarts;
  const char32_t* end = starts + detail::kLineBreakRangeCount;
  // The first start is 0, so upper_bound never returns the first element.
  const char32_t* it = std::upper_bound(starts, end, c);
  return detail::kLineBreakRangeValues[(it - starts) - 1];
}

AsciiTable::AsciiTable() {
  for (char32_t c = 0; c < 128; ++c) value[c] = lookup_ranges(c);
}

ClassInfo class_of(char32_t c, LineBreakTailoring tailoring) {
  static const AsciiTable ascii;
  std::uint8_t v;
  if (c < 128) {
    v = ascii.value[c];
  } else if (c > 0x10FFFF) {
    return {C::AL, 0};  // not a code point: break like an unassigned one
  } else if (c == 0xFFFC && tailoring == LineBreakTailoring::Layout) {
    return {C::AL, 0};
  } else {
    v = lookup_ranges(c);
  }
  return {static_cast<LineClass>(v & detail::kClassMask),
          static_cast<std::uint8_t>(v & ~detail::kClassMask)};
}

bool is_mark(LineClass c) { return c == C::CM || c == C::ZWJ; }

bool is_hard_break(LineClass c) {
  return c == C::BK || c == C::CR || c == C::LF || c == C::NL;
}

bool is_alpha(LineClass c) { return c == C::AL || c == C::HL; }

bool is_korean(LineClass c) {
  return c == C::JL || c == C::JV || c == C::JT || c == C::H2 || c == C::H3;
}

// Class of the first character at or after `i` that is not a combining mark
// or joiner: what follows once marks have joined their base (LB9).
LineClass next_base(std::u32string_view text, std::size_t i,
                    LineBreakTailoring tailoring, bool* found) {
  for (; i < text.size(); ++i) {
    LineClass c = class_of(text[i], tailoring).cls;
    if (!is_mark(c)) {
      *found = true;
      return c;
    }
  }
  *found = false;
  return C::AL;
}

// What the rules need to know about the text before the current position.
// "Unit" means a character together with the combining marks it absorbed.
struct State {
  LineClass raw;         // class of the character just before the position
  LineClass unit;        // class of the unit before the position
  std::uint8_t flags;    // table flags of that unit's base character
  LineClass before;      // class of the unit before that one
  LineClass before_sp;   // when unit is SP: the last unit before the spaces
  std::uint8_t numeric;  // LB25: 1 after NU (NU|SY|IS)*, 2 after that + CL|CP
  bool ri_odd;           // an odd number of regional indicators ends here

  // After unit X, optionally followed by spaces (the "X SP*" of the rules).
  bool after_spaces(LineClass x) const {
    return unit == x || (unit == C::SP && before_sp == x);
  }

  void push_unit(LineClass raw_class, LineClass cls, std::uint8_t f) {
    if (cls == C::SP && unit != C::SP) before_sp = unit;
    if (cls == C::NU) {
      numeric = 1;
    } else if (numeric == 1 && (cls == C::SY || cls == C::IS)) {
      numeric = 1;
    } else if (numeric == 1 && (cls == C::CL || cls == C::CP)) {
      numeric = 2;
    } else {
      numeric = 0;
    }
    ri_odd = cls == C::RI && !(unit == C::RI && ri_odd);
    before = unit;
    unit = cls;
    flags = f;
    raw = raw_class;
  }
};

// The pair rules from LB6 on, in their order, for the position before
// text[i]: `a` is the unit before, `b` the class of text[i] after LB10, and
// `joins` tells whether text[i] is a mark that joins that unit (LB9).
BreakKind pair_rules(const State& s, LineClass b_raw, LineClass b,
                     std::uint8_t b_flags, bool joins, std::u32string_view text,
                     std::size_t i, LineBreakTailoring tailoring) {
  using K = BreakKind;
  const LineClass a = s.unit;
  // LB6, LB7: no break before hard breaks, spaces and zero width space.
  if (is_hard_break(b_raw) || b_raw == C::SP || b_raw == C::ZW) return K::Prohibited;
  // LB8: break after zero width space, also after spaces that follow it.
  if (s.after_spaces(C::ZW)) return K::Allowed;
  // LB8a: the zero width joiner binds to whatever follows.
  if (s.raw == C::ZWJ) return K::Prohibited;
  // LB9: a mark stays with the unit it joins.
  if (joins) return K::Prohibited;
  // LB11 to LB13: glue and closing punctuation.
  if (a == C::WJ || b == C::WJ) return K::Prohibited;
  if (a == C::GL) return K::Prohibited;
  if (b == C::GL && a != C::SP && a != C::BA && a != C::HY) return K::Prohibited;
  if (b == C::CL || b == C::CP || b == C::EX || b == C::IS || b == C::SY) return K::Prohibited;
  // LB14 to LB17: spaces after openers and between certain pairs.
  if (s.after_spaces(C::OP)) return K::Prohibited;
  if (b == C::OP && s.after_spaces(C::QU)) return K::Prohibited;
  if (b == C::NS && (s.after_spaces(C::CL) || s.after_spaces(C::CP))) return K::Prohibited;
  if (b == C::B2 && s.after_spaces(C::B2)) return K::Prohibited;
  // LB18: break after spaces.
  if (a == C::SP) return K::Allowed;
  // LB19, LB20: quotes bind, contingent breaks break.
  if (a == C::QU || b == C::QU) return K::Prohibited;
  if (a == C::CB || b == C::CB) return K::Allowed;
  // LB21 to LB22: hyphens, small kana, leaders.
  if (b == C::BA || b == C::HY || b == C::NS || a == C::BB) return K::Prohibited;
  if ((a == C::HY || a == C::BA) && s.before == C::HL) return K::Prohibited;
  if (a == C::SY && b == C::HL) return K::Prohibited;
  // In paragraph layout a slash joins the words on both sides: "and/or",
  // "food/cash" break at a space, as word processors break them.
  if (tailoring == LineBreakTailoring::Layout && a == C::SY && is_alpha(b)) return K::Prohibited;
  if (b == C::IN) return K::Prohibited;
  // LB23 to LB24: letters, numbers and their prefixes and postfixes.
  if ((is_alpha(a) && b == C::NU) || (a == C::NU && is_alpha(b))) return K::Prohibited;
  if (a == C::PR && (b == C::ID || b == C::EB || b == C::EM)) return K::Prohibited;
  if ((a == C::ID || a == C::EB || a == C::EM) && b == C::PO) return K::Prohibited;
  if ((a == C::PR || a == C::PO) && is_alpha(b)) return K::Prohibited;
  if (is_alpha(a) && (b == C::PR || b == C::PO)) return K::Prohibited;
  // LB25 in its regular-expression form: a number such as "$(12.35)" stays
  // whole together with its prefix and postfix.
  if (a == C::PR || a == C::PO) {
    if (b == C::NU) return K::Prohibited;
    if (b == C::OP || b == C::HY) {
      bool found = false;
      if (next_base(text, i + 1, tailoring, &found) == C::NU && found) return K::Prohibited;
    }
  }
  // A hyphen binds to the number it starts ("-5"), not to a number that
  // follows another: "2008-2009" may break after its hyphen.
  if (a == C::OP && b == C::NU) return K::Prohibited;
  if (a == C::HY && b == C::NU && s.before != C::NU) return K::Prohibited;
  if (s.numeric == 1 && (b == C::NU || b == C::SY || b == C::IS || b == C::CL || b == C::CP)) return K::Prohibited;
  if (s.numeric != 0 && (b == C::PO || b == C::PR)) return K::Prohibited;
  // LB26, LB27: Korean syllables.
  if (a == C::JL && (b == C::JL || b == C::JV || b == C::H2 || b == C::H3)) return K::Prohibited;
  if ((a == C::JV || a == C::H2) && (b == C::JV || b == C::JT)) return K::Prohibited;
  if ((a == C::JT || a == C::H3) && b == C::JT) return K::Prohibited;
  if ((is_korean(a) && b == C::PO) || (a == C::PR && is_korean(b))) return K::Prohibited;
  // LB28 to LB30: words, and narrow brackets next to them.
  if (is_alpha(a) && is_alpha(b)) return K::Prohibited;
  if (a == C::IS && is_alpha(b)) return K::Prohibited;
  if ((is_alpha(a) || a == C::NU) && b == C::OP && !(b_flags & detail::kWideBracket)) return K::Prohibited;
  if (a == C::CP && !(s.flags & detail::kWideBracket) && (is_alpha(b) || b == C::NU)) return K::Prohibited;
  // LB30a: regional indicators pair up into flags.
  if (a == C::RI && b == C::RI && s.ri_odd) return K::Prohibited;
  // LB30b: emoji modifiers stay with their base.
  if (b == C::EM && (a == C::EB || (s.flags & detail::kUnassignedPictographic))) return K::Prohibited;
  // LB31: break everywhere else.
  return K::Allowed;
}

// Decides the break between the state's text and text[i] (class b_info), and
// moves the state past text[i].
BreakKind decide(State& s, std::u32string_view text, std::size_t i,
                 ClassInfo b_info, LineBreakTailoring tailoring) {
  const LineClass b_raw = b_info.cls;
  const LineClass a = s.unit;

  // LB4, LB5: after hard line breaks; CR LF stays together.
  if (s.raw == C::BK) {
    s.push_unit(b_raw, is_mark(b_raw) ? C::AL : b_raw, b_info.flags);
    return BreakKind::Mandatory;
  }
  if (s.raw == C::CR && b_raw == C::LF) {
    s.push_unit(b_raw, b_raw, b_info.flags);
    return BreakKind::Prohibited;
  }
  if (s.raw == C::CR || s.raw == C::LF || s.raw == C::NL) {
    s.push_unit(b_raw, is_mark(b_raw) ? C::AL : b_raw, b_info.flags);
    return BreakKind::Mandatory;
  }

  // LB9: a combining mark or joiner takes the class of the unit before it,
  // unless that is a space or a break.
  const bool joins = is_mark(b_raw) && !is_hard_break(a) && a != C::SP && a != C::ZW;
  const LineClass b = is_mark(b_raw) && !joins ? C::AL : b_raw;  // LB10

  const BreakKind kind = pair_rules(s, b_raw, b, b_info.flags, joins, text, i, tailoring);

  if (joins) {
    s.raw = b_raw;  // the unit keeps its class and flags
  } else {
    s.push_unit(b_raw, b, b_info.flags);
  }
  return kind;
}

}  // namespace

void break_opportunities(std::u32string_view text, std::vector<BreakKind>& out,
                         LineBreakTailoring tailoring) {
  out.assign(text.size() + 1, BreakKind::Prohibited);  // LB2 at the start
  if (text.empty()) return;

  // The first character starts the first unit; a leading mark is a letter
  // (LB10).
  ClassInfo first = class_of(text[0], tailoring);
  State s{};
  s.unit = C::AL;  // nothing before: no rule looks at this
  s.before = C::AL;
  s.before_sp = C::AL;
  s.push_unit(first.cls, is_mark(first.cls) ? C::AL : first.cls, first.flags);
  s.before = C::AL;

  for (std::size_t i = 1; i < text.size(); ++i)
    out[i] = decide(s, text, i, class_of(text[i], tailoring), tailoring);
  out[text.size()] = BreakKind::Mandatory;  // LB3
}

std::vector<BreakKind> break_opportunities(std::u32string_view text,
                                           LineBreakTailoring tailoring) {
  std::vector<BreakKind> out;
  break_opportunities(text, out, tailoring);
  return out;
}

void allow_breaks_around(std::u32string_view text, std::span<BreakKind> breaks,
                         std::size_t offset) {
  // Entry i is the break before text[i]: the object's own position and the
  // one after it.
  for (std::size_t pos : {offset, offset + 1}) {
    if (pos == 0 || pos > text.size() || pos >= breaks.size()) continue;
    if (pos < text.size() && is_hard_break(class_of(text[pos], LineBreakTailoring::None).cls))
      continue;
    if (breaks[pos] == BreakKind::Prohibited) breaks[pos] = BreakKind::Allowed;
  }
}

}  // namespace engine::layout
