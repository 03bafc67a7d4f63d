// The blank document every new Write document starts from: a minimal
// WordprocessingML package (Letter, one-inch margins) with a small style
// sheet of the styles the interface offers.
#pragma once

#include <string>
#include <string_view>

#include "vaxo_core/package/package.h"

namespace engine::newdoc {

vaxo_core::package::Package blank();

// The whole word/styles.xml part of the blank document, declaration included.
std::string styles_xml();

// The w:style element of "heading N": size in half-points, colour as six
// hexadecimal digits, space before in twentieths of a point.
std::string heading(int level, int size, std::string_view colour, int space_before, bool italic);

}  // namespace engine::newdoc
