/*
 * Assembles the parts of a new one-sheet workbook, each part a fixed XML text prefixed with the
 * XML declaration. The content-types part gives every part its media type. The root relationships
 * lead to the workbook and the app properties, and the workbook relationships lead to the sheet,
 * styles and shared strings. The rIds, paths and counts in these texts refer to one another and
 * must be changed together.
 */
#include "vaxo_sheets/xlsx/blank.h"

#include <string_view>

namespace vaxo_sheets::xlsx {
namespace {

// Prepended to every part by with_declaration.
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The two Default entries type every .rels and .xml part. Each Override's PartName is a part name
// from blank_package with a leading slash added. A part added without an Override here would get
// the generic application/xml type.
constexpr std::string_view kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "</Types>";

// Targets are relative to the package root. rId1 marks the workbook as the main document.
constexpr std::string_view kRootRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
    "Target=\"docProps/app.xml\"/>"
    "</Relationships>";

// Records only the application's name in the extended properties.
constexpr std::string_view kApp =
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
    "<Application>Pendra Office</Application></Properties>";

// The sheet's r:id="rId1" resolves through kWorkbookRels, not kRootRels. Ids are scoped to their
// own relationships part, so reusing rId1 is fine.
constexpr std::string_view kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<bookViews><workbookView/></bookViews>"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "</workbook>";

// These targets are relative to the xl/ folder that holds workbook.xml.
constexpr std::string_view kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "</Relationships>";

// workbookViewId 0 points at the single workbookView in kWorkbook, and tabSelected makes this the
// active tab. The empty sheetData means the sheet has no rows.
constexpr std::string_view kSheet =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\"/>"
    "<sheetData/>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    "</worksheet>";

// Each count attribute must equal the number of its children. Fills 0 and 1 are the none and
// gray125 pair the format reserves. cellXfs entry 0 is the style a cell without an s attribute
// uses, and it refers to font, fill, border and cellStyleXfs entry 0.
constexpr std::string_view kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/>"
    "<family val=\"2\"/><scheme val=\"minor\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// No strings yet, so both count and uniqueCount are zero.
constexpr std::string_view kSharedStrings =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"0\" uniqueCount=\"0\"/>";

// Builds a fresh buffer holding the declaration followed by the body, byte for byte.
vaxo_core::Bytes with_declaration(std::string_view body) {
    vaxo_core::Bytes out(kDecl.begin(), kDecl.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace

// Each call builds a new package. Names here have no leading slash, unlike the PartName values in
// kContentTypes.
vaxo_core::package::Package blank_package() {
    vaxo_core::package::Package package;
    package.set("[Content_Types].xml", with_declaration(kContentTypes));
    package.set("_rels/.rels", with_declaration(kRootRels));
    package.set("docProps/app.xml", with_declaration(kApp));
    package.set("xl/workbook.xml", with_declaration(kWorkbook));
    package.set("xl/_rels/workbook.xml.rels", with_declaration(kWorkbookRels));
    package.set("xl/worksheets/sheet1.xml", with_declaration(kSheet));
    package.set("xl/styles.xml", with_declaration(kStyles));
    package.set("xl/sharedStrings.xml", with_declaration(kSharedStrings));
    return package;
}

}  // namespace vaxo_sheets::xlsx
