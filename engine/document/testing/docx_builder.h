// Builds small WordprocessingML packages in memory for tests: a main part
// with the given body and any number of related parts.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vaxo_core/package/package.h"

namespace engine::document::testing {

// The prefix of the relationship type URIs; rel() appends a short name to it.
inline constexpr std::string_view kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The full relationship type URI of a short name ("styles", "header").
inline std::string rel(std::string_view name) { return std::string(kRel) + std::string(name); }
// The relationship type prefix of the strict schema, the counterpart of kRel.
inline constexpr std::string_view kStrictRel = "http://purl.oclc.org/ooxml/officeDocument/relationships/";

// Declared on every root() element, so test content can use these prefixes without declaring them.
inline constexpr std::string_view kNamespaces =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")"
    R"( xmlns:v="urn:schemas-microsoft-com:vml")"
    R"( xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math")";

inline vaxo_core::Bytes bytes(std::string_view s) { return vaxo_core::Bytes(s.begin(), s.end()); }
// A missing part reads as a marker text rather than failing, so a test comparison shows it.
inline std::string text(const vaxo_core::Bytes* b) { return b ? std::string(b->begin(), b->end()) : "<missing>"; }

class DocxBuilder {
public:
    // The children of w:body.
    DocxBuilder& body(std::string inner) {
        // Replaces any earlier body; by default the body holds one empty paragraph.
        body_ = std::move(inner);
        return *this;
    }
    // A part under word/ related from the main part; `type` is a full
    // relationship type URI. An empty id adds the part without a relationship.
    DocxBuilder& part(std::string id, std::string type, std::string file, std::string content) {
        // The relationship target is the file name relative to word/, while the part itself is
        // stored under word/.
        if (!id.empty()) rels_.push_back({std::move(id), std::move(type), file});
        parts_.emplace_back("word/" + file, std::move(content));
        return *this;
    }
    DocxBuilder& rel(std::string id, std::string type, std::string file) {
        // Adds a relationship without a part, so the target may name a part that is not in the
        // package.
        rels_.push_back({std::move(id), std::move(type), std::move(file)});
        return *this;
    }
    // A root element `name` with the usual namespace declarations around `inner`.
    static std::string root(std::string_view name, std::string_view inner) {
        return "<" + std::string(name) + std::string(kNamespaces) + ">" + std::string(inner) + "</" +
               std::string(name) + ">";
    }

    // Writes the content types, the package relationship to word/document.xml, the main part
    // wrapped by root(), the main part's relationships in the order they were added, and then the
    // extra parts. Only the main part gets a content-type override; other .xml parts take the xml
    // default.
    vaxo_core::package::Package build() const {
        vaxo_core::package::Package p;
        p.set("[Content_Types].xml",
              bytes(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                    R"(<Default Extension="xml" ContentType="application/xml"/>)"
                    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
                    R"(</Types>)"));
        p.set("_rels/.rels",
              bytes(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                    R"(<Relationship Id="rId1" Type=")" + std::string(kRel) +
                    R"(officeDocument" Target="word/document.xml"/></Relationships>)"));
        p.set("word/document.xml", bytes(root("w:document", "<w:body>" + body_ + "</w:body>")));
        std::string rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
        // Ids, types and targets are inserted without escaping, so each must already be valid
        // attribute text.
        for (const auto& r : rels_)
            rels += R"(<Relationship Id=")" + r.id + R"(" Type=")" + r.type + R"(" Target=")" + r.target + R"("/>)";
        rels += "</Relationships>";
        p.set("word/_rels/document.xml.rels", bytes(rels));
        for (const auto& [name, content] : parts_) p.set(name, bytes(content));
        return p;
    }

private:
    struct Rel {
        std::string id, type, target;
    };
    std::string body_ = "<w:p/>";
    std::vector<Rel> rels_;
    std::vector<std::pair<std::string, std::string>> parts_;
};

}  // namespace engine::document::testing
