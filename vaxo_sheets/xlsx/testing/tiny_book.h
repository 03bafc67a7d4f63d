// A small workbook package built from texts, for tests: a workbook with the
// sheets given, each with the cell markup given, plus any part replaced.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vaxo_core/package/package.h"

namespace vaxo_sheets::xlsx::testing {

// The default namespace of every generated spreadsheet part.
inline constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Describes a book in fields; package() builds every part anew from them on each call.
struct TinyBook {
    // One empty sheet named Sheet1 by default. The second string is spliced raw between the
    // sheetData tags, so it must be well-formed markup.
    std::vector<std::pair<std::string, std::string>> sheets = {{"Sheet1", ""}};  // name, <sheetData> inside
    // Each string is wrapped in <si> as written, so it must already be markup such as <t>a</t>.
    std::vector<std::string> strings;          // shared strings, as <si> insides
    std::string workbook_extra;                // markup after </sheets>
    std::string workbook_pr;                   // attributes of <workbookPr>
    // Applied after the generated parts, so a same-name entry replaces one; empty text removes the
    // part.
    std::map<std::string, std::string> parts;  // extra or replacing parts
    // The word is appended to the relationships namespace after a slash; the Ids are rIdX1, rIdX2
    // and so on in list order.
    std::vector<std::pair<std::string, std::string>> extra_rels;  // type word, target

    // Always writes dimension A1 and fixed page margins, whatever the cells hold.
    static std::string sheet_xml(const std::string& cells) {
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") + kMain +
               "\" xmlns:r=\"" + kRelNs + "\"><dimension ref=\"A1\"/><sheetData>" + cells +
               "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
               "footer=\"0.3\"/></worksheet>";
    }

    vaxo_core::package::Package package() const {
        vaxo_core::package::Package p;
        auto put = [&](const std::string& name, const std::string& text) {
            p.set(name, vaxo_core::Bytes(text.begin(), text.end()));
        };
        // Default types for rels, xml and bin, plus overrides for the workbook and the calc chain;
        // the loop adds one worksheet override per sheet.
        std::string types =
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/calcChain.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>";
        std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        std::string list;
        // Sheet i becomes sheetN.xml with N = i + 1, using relationship rIdN and sheetId N; for
        // example, the second sheet is sheet2.xml with rId2.
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            std::string n = std::to_string(i + 1);
            put("xl/worksheets/sheet" + n + ".xml", sheet_xml(sheets[i].second));
            types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                     ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
            rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + std::string(kRelNs) + "/worksheet\" Target=\"worksheets/sheet" +
                    n + ".xml\"/>";
            // Sheet names go into the attribute as written, so they must already be valid
            // attribute text.
            list += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        }
        std::string sst = std::string("<sst xmlns=\"") + kMain + "\">";
        for (const std::string& si : strings) sst += "<si>" + si + "</si>";
        sst += "</sst>";
        // Always written, even with no strings, as an <sst> without <si>.
        put("xl/sharedStrings.xml", sst);
        rels += "<Relationship Id=\"rIdS\" Type=\"" + std::string(kRelNs) + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        rels += "<Relationship Id=\"rIdC\" Type=\"" + std::string(kRelNs) + "/calcChain\" Target=\"calcChain.xml\"/>";
        // The calc chain is always present, with a single entry for A1.
        put("xl/calcChain.xml", std::string("<calcChain xmlns=\"") + kMain + "\"><c r=\"A1\" i=\"1\"/></calcChain>");
        int extra = 0;
        // Extras follow the fixed relationships, with numbering starting at 1.
        for (const auto& [word, target] : extra_rels)
            rels += "<Relationship Id=\"rIdX" + std::to_string(++extra) + "\" Type=\"" + std::string(kRelNs) + "/" + word +
                    "\" Target=\"" + target + "\"/>";
        rels += "</Relationships>";
        types += "</Types>";
        // The types are closed only after the loop, so the per-sheet overrides are included.
        put("[Content_Types].xml", types);
        put("_rels/.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" + std::string(kRelNs) + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
            "</Relationships>");
        // The workbook relationships list the sheets, shared strings, calc chain and extras;
        // removing a part through parts does not remove its relationship.
        put("xl/_rels/workbook.xml.rels", rels);
        // workbookPr is always written; workbook_pr is added after a space, and workbook_extra is
        // placed right after </sheets>.
        put("xl/workbook.xml", std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelNs + "\"><workbookPr" +
                                   (workbook_pr.empty() ? "" : " " + workbook_pr) + "/><sheets>" + list + "</sheets>" +
                                   workbook_extra + "</workbook>");
        for (const auto& [name, text] : parts) {
            // An empty text is the signal to remove, so a part with empty content cannot be set
            // through this map.
            if (text.empty())
                p.remove(name);
            else
                put(name, text);
        }
        return p;
    }

    // Serializes package() and returns the bytes produced by write().
    vaxo_core::Bytes bytes() const { return *package().write(); }
};

}  // namespace vaxo_sheets::xlsx::testing
