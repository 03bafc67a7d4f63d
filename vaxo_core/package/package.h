// An office package (Open Packaging Conventions) held in memory as named
// byte parts, with its ZIP container, relationships and content types.
// Parts the engines never touch keep their bytes exactly.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vaxo_core/base/result.h"
#include "vaxo_core/xml/xml.h"

namespace vaxo_core::package {

using PackageError = vaxo_core::Error;

struct Relationship {
    std::string id;
    std::string type;
    std::string target;  // resolved part name, or the Target as written when external
    bool external = false;
    bool operator==(const Relationship&) const = default;
};

// Messages a user can see when a package is refused.
inline constexpr const char* kTooLargeMessage =
    "This file unpacks to far more than its size and was not opened.";

class Package {
public:
    static Result<Package> read(std::span<const std::uint8_t> bytes);
    Result<Bytes> write() const;

    const Bytes* get(std::string_view name) const;
    bool has(std::string_view name) const { return get(name) != nullptr; }
    void set(std::string_view name, Bytes bytes);
    void remove(std::string_view name);
    std::optional<xml::XmlDoc> xml(std::string_view name) const;
    // Serializes the document and stores it as the part.
    void set_xml(std::string_view name, const xml::XmlDoc& doc);

    static std::string rels_name(std::string_view part);
    std::vector<Relationship> relationships(std::string_view part) const;
    std::string add_relationship(std::string_view part, std::string_view type, std::string_view target);
    std::optional<std::string> main_document_part() const;
    void ensure_default_content_type(std::string_view extension, std::string_view content_type);
    void ensure_override(std::string_view part_name, std::string_view content_type);
    // The part's content type: its Override, else the Default of its extension
    // (names and extensions compared without regard to ASCII case).
    std::optional<std::string> content_type(std::string_view part) const;
    // Removes the relationships with these ids from the part's relationships
    // part; answers whether any was removed (the part is rewritten only then).
    bool remove_relationships(std::string_view part, const std::set<std::string>& ids);

    // Part names in the order they were first added (ZIP order for a file that was read).
    const std::vector<std::string>& order() const { return order_; }

private:
    std::vector<std::string> order_;
    std::map<std::string, Bytes, std::less<>> parts_;
};

std::string resolve_target(std::string_view base, std::string_view target);

}  // namespace vaxo_core::package
