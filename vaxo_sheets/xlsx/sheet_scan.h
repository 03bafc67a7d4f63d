// A worksheet part split for reading: the tree without its cells, and the
// cells themselves streamed from <sheetData> without building a tree, since
// a sheet may hold millions of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vaxo_core/base/result.h"
#include "vaxo_core/xml/xml.h"

namespace vaxo_sheets::xlsx {

// One <c> as written, decoded (entities resolved; _xHHHH_ left to the caller,
// which knows the cell type).
struct RawCell {
    std::uint32_t row = 0;  // 0-based
    std::uint32_t col = 0;
    std::uint32_t style = 0;
    std::string type;         // the t attribute, "" when absent
    std::string value;        // <v> text, or the text of an inline string
    bool has_value = false;
    bool has_formula = false;
    std::string formula;      // <f> text
    std::vector<vaxo_core::xml::Attribute> formula_attrs;
    std::string cell_meta;    // the cm attribute (dynamic arrays)
    bool bad_position = false;  // r was present but not a cell on the sheet
};

struct RawRow {
    std::uint32_t row = 0;  // 0-based
    std::vector<vaxo_core::xml::Attribute> attrs;  // other than r and spans
};

class SheetSink {
public:
    virtual ~SheetSink() = default;
    virtual void row(const RawRow& row) = 0;
    virtual void cell(const RawCell& cell) = 0;
};

struct SplitSheet {
    vaxo_core::xml::XmlDoc tree;  // the part with an empty <sheetData/>
    std::string_view cells;       // the inside of <sheetData> in the original text
};

// Splits a worksheet part. Fails with a sentence when the part is not XML.
vaxo_core::Result<SplitSheet> split_sheet(std::string_view part);

// Streams the rows and cells of the inside of <sheetData>.
vaxo_core::Status scan_cells(std::string_view cells, SheetSink& sink);

}  // namespace vaxo_sheets::xlsx
