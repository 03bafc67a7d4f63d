/*
 * Names the office format of a package and folds any format name into its family. package_format
 * reads the main part's content type and looks it up in a fixed table, which yields a precise
 * member such as "xlsm". format_family maps such a name, or a file extension, to "docx", "xlsx" or
 * "pptx", the families the verbs branch on.
 */
#include "cli/formats.h"

#include "vaxo_core/base/ascii.h"

namespace cli {
namespace {

// One row of the lookup: a main-part content type and the short format name answered for it.
struct KnownType {
    const char* content_type;
    const char* format;
};

const KnownType kMainTypes[] = {
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml", "docx"},
    {"application/vnd.ms-word.document.macroEnabled.main+xml", "docm"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml", "dotx"},
    {"application/vnd.ms-word.template.macroEnabledTemplate.main+xml", "dotm"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml", "xlsx"},
    {"application/vnd.ms-excel.sheet.macroEnabled.main+xml", "xlsm"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml", "xltx"},
    {"application/vnd.ms-excel.template.macroEnabled.main+xml", "xltm"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml", "pptx"},
    {"application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml", "pptm"},
    {"application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml", "ppsx"},
    {"application/vnd.openxmlformats-officedocument.presentationml.template.main+xml", "potx"},
};

}  // namespace

// Answers none in three cases: the package names no main part, that part has no content type, or
// the type matches no row. Matching ignores ASCII case, so a type written in capitals still finds
// its row.
std::optional<std::string> package_format(const vaxo_core::package::Package& package) {
    auto main = package.main_document_part();
    if (!main) return std::nullopt;
    auto type = package.content_type(*main);
    if (!type) return std::nullopt;
    for (const KnownType& known : kMainTypes)
        if (vaxo_core::equal_ignoring_ascii_case(*type, known.content_type)) return std::string(known.format);
    return std::nullopt;
}

// Compares exactly, so callers must lower-case first, as extension_of does. For example "XLSM"
// gives empty and "xlsm" gives "xlsx"; an unknown name gives empty.
std::string format_family(std::string_view format) {
    static const char* const kWord[] = {"docx", "docm", "dotx", "dotm"};
    static const char* const kSheet[] = {"xlsx", "xlsm", "xltx", "xltm"};
    static const char* const kSlides[] = {"pptx", "pptm", "ppsx", "potx", "potm", "ppsm"};
    for (const char* f : kWord)
        if (format == f) return "docx";
    for (const char* f : kSheet)
        if (format == f) return "xlsx";
    for (const char* f : kSlides)
        if (format == f) return "pptx";
    return "";
}

}  // namespace cli
