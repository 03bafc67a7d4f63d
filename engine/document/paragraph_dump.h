// The document's paragraphs as the engine reads them, one JSON entry per
// paragraph of every story: what `pendra dump` prints, so the reading of
// styles, numbering and direct formatting can be checked from outside.
// Its shape is a public interface: extend it, never rename a key.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/document/document.h"
#include "engine/styles/properties.h"

namespace engine::document {

// Every story in this order: the body; headers and footers in the order
// of the main part's relationships; footnotes and endnotes by id; text
// boxes in body order. Each entry:
//   {"story": key, "path": [...], "text": plain text, "style": style id or
//    null, "label": list label or null, "para": {...}, "runs": [{"text":
//    ..., "props": {...}}]}
// with the paragraph and run properties of para_props_json and
// char_props_json. List counters run through the body in one pass and
// start afresh in every other story.
nlohmann::json dump_paragraphs(const Document& doc);

// Resolved properties as JSON: lengths in points, colours as six
// upper-case hexadecimal digits or null.
nlohmann::json para_props_json(const styles::ParaProps& props);
nlohmann::json char_props_json(const styles::CharProps& props);
std::string hex_rgb(styles::Rgb rgb);

}  // namespace engine::document
