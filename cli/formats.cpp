#include "cli/formats.h"

#include <cctype>

namespace cli {
namespace {

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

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

std::optional<std::string> content_type_of(const vaxo_core::package::Package& package, std::string_view part) {
    auto types = package.xml("[Content_Types].xml");
    if (!types) return std::nullopt;
    std::string name = "/" + std::string(part);
    // Part names compare without regard to ASCII case in a package.
    for (const auto& node : types->root.children) {
        const auto* e = node.element();
        if (!e || e->local() != "Override") continue;
        const std::string* pn = e->attr("PartName");
        const std::string* ct = e->attr("ContentType");
        if (pn && ct && equal_ascii_nocase(*pn, name)) return *ct;
    }
    size_t dot = part.find_last_of('.');
    size_t slash = part.find_last_of('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
    std::string_view ext = part.substr(dot + 1);
    for (const auto& node : types->root.children) {
        const auto* e = node.element();
        if (!e || e->local() != "Default") continue;
        const std::string* ex = e->attr("Extension");
        const std::string* ct = e->attr("ContentType");
        if (ex && ct && equal_ascii_nocase(*ex, ext)) return *ct;
    }
    return std::nullopt;
}

std::optional<std::string> package_format(const vaxo_core::package::Package& package) {
    auto main = package.main_document_part();
    if (!main) return std::nullopt;
    auto type = content_type_of(package, *main);
    if (!type) return std::nullopt;
    for (const KnownType& known : kMainTypes)
        if (equal_ascii_nocase(*type, known.content_type)) return std::string(known.format);
    return std::nullopt;
}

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
