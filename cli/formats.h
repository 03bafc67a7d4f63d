// What kind of office file a package is, from its content types.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vaxo_core/package/package.h"

namespace cli {

// The content type of a part: its Override, else the Default of its extension.
std::optional<std::string> content_type_of(const vaxo_core::package::Package& package, std::string_view part);

// "docx", "xlsm", "pptx" … from the main part's content type; none when it is not an office document.
std::optional<std::string> package_format(const vaxo_core::package::Package& package);

// "docx", "xlsx" or "pptx" for any member of those families, else empty.
std::string format_family(std::string_view format);

}  // namespace cli
