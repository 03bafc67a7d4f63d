// What the workbook part and the parts it points at say, before any of it
// goes into the model: the sheet list, defined names, the date system and
// the cached values of external workbooks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vaxo_core/base/result.h"
#include "vaxo_core/package/package.h"
#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::xlsx {

struct SheetEntry {
    std::string name;
    std::string state = "visible";  // "visible", "hidden" or "veryHidden"
    std::string part;               // resolved part name; empty when the relationship is missing
    bool worksheet = false;         // false: a chart sheet or another kind, kept unread
};

struct NameEntry {
    std::string name;
    std::optional<std::uint32_t> local_sheet;
    std::string formula;
};

struct ExternalCell {
    std::uint32_t row = 0, col = 0;
    Value value;
};

struct ExternalSheet {
    std::string name;  // "[1]Sheet1"
    std::vector<ExternalCell> cells;
};

struct WorkbookPart {
    std::string path;  // "xl/workbook.xml"
    bool date1904 = false;
    std::uint32_t active_tab = 0;
    std::vector<SheetEntry> sheets;
    std::vector<NameEntry> names;
    std::vector<ExternalSheet> externals;
    std::string shared_strings_part;  // empty when none
    std::string styles_part;
    std::string theme_part;
};

// Reads the main part of an opened package. Fails with a sentence when the
// package has no workbook part or it is not readable XML.
vaxo_core::Result<WorkbookPart> read_workbook_part(const vaxo_core::package::Package& package,
                                                  const vaxo_core::xml::XmlDoc& workbook);

// The main part's name and its parsed tree.
vaxo_core::Result<std::pair<std::string, vaxo_core::xml::XmlDoc>> load_workbook_xml(
    const vaxo_core::package::Package& package);

// The relationship attribute ("r:id" with whatever prefix) of an element.
const std::string* relationship_id(const vaxo_core::xml::Element& element);

// "…/worksheet" and friends: whether a relationship type ends with the word.
bool type_ends_with(std::string_view type, std::string_view word);

}  // namespace vaxo_sheets::xlsx
