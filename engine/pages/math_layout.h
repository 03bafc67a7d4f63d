// Equation layout: an m:oMath (or m:oMathPara) becomes a box of display
// items with a width, an ascent and a descent, measured from its baseline.
// Text is set in the math font; fractions, scripts, radicals, n-ary
// operators, delimiters and the other structures stack boxes around the
// math axis, which lies a quarter of the size above the baseline.
#pragma once

#include "engine/layout/paragraph_layout.h"
#include "vaxo_core/fonts/font_store.h"

namespace engine::pages {

class MathLayout : public layout::MathLayouter {
public:
    explicit MathLayout(vaxo_core::fonts::FontStore& fonts) : fonts_(fonts) {}
    layout::MathBox layout(const model::Element& math, const styles::CharProps& run, bool display) const override;

private:
    vaxo_core::fonts::FontStore& fonts_;
};

}  // namespace engine::pages
