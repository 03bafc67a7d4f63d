// What kind of office file a package is, from its content types.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vaxo_core/package/package.h"

namespace cli {

// "docx", "xlsm", "pptx" … from the main part's content type; none when it is not an office document.
std::optional<std::string> package_format(const vaxo_core::package::Package& package);

// "docx", "xlsx" or "pptx" for any member of those families, else empty.
std::string format_family(std::string_view format);

}  // namespace cli
