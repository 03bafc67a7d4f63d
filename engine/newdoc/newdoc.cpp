/*
 * Builds the blank WordprocessingML package that a new document starts from, using only fixed
 * strings. Small helpers write the XML text of each part: content types, package and document
 * relationships, the main document, settings, an empty numbering part, application properties and
 * the style sheet. blank() stores each part's bytes in a Package. bytes_of prepends the XML
 * declaration to every part except the style sheet, because styles_xml() already carries it.
 * Nothing is read from outside, so every call builds the same package.
 */
#include "engine/newdoc/newdoc.h"

namespace engine::newdoc {

namespace {

using vaxo_core::Bytes;

// Every part starts with this exact declaration, CRLF included; the parts test compares each
// part's first bytes against its own copy.
constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Namespace of the root element of both .rels parts.
constexpr std::string_view kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
// Each relationship type URI is this prefix plus a kind such as "styles" or "officeDocument".
constexpr std::string_view kRelBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// The content types of the main, styles, settings and numbering parts are this prefix plus a
// suffix such as "document.main+xml".
constexpr std::string_view kWordMl = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

// The namespaces of the prefixes WordprocessingML parts commonly use.
constexpr std::string_view kNsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kNsMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kNsW14 = "http://schemas.microsoft.com/office/word/2010/wordml";

// Every w:compatSetting in settings() carries this as its w:uri.
constexpr std::string_view kCompatUri = "http://schemas.microsoft.com/office/word";

// Returns an attribute with a leading space, ready to append inside an open start tag, e.g.
// ns("w", kNsW) gives xmlns:w="..." preceded by a blank.
std::string ns(std::string_view prefix, std::string_view uri) {
    return " xmlns:" + std::string(prefix) + "=\"" + std::string(uri) + "\"";
}

// w, r, mc and w14 with w14 ignorable: enough for the small parts.
std::string core_namespaces() {
    // mc is declared on the same element as mc:Ignorable, which names the w14 prefix, so a reader
    // that does not know w14 may skip its content; the styles, settings and numbering roots all
    // use this set.
    return ns("mc", kNsMc) + ns("r", kNsR) + ns("w", kNsW) + ns("w14", kNsW14) +
           " mc:Ignorable=\"w14\"";
}

// Copies the declaration and then the body into one byte vector, reserving the total length once.
Bytes bytes_of(std::string_view body) {
    Bytes out;
    out.reserve(kDeclaration.size() + body.size());
    out.insert(out.end(), kDeclaration.begin(), kDeclaration.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Builds one self-closing Relationship element from its id, full type URI and target.
std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
    return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(type) +
           "\" Target=\"" + std::string(target) + "\"/>";
}

// Declares content types by extension for .rels, .xml and common image formats, then overrides the
// generic xml type for each WordprocessingML and properties part that blank() adds; Override part
// names start with a slash, unlike the names passed to Package::set.
std::string content_types() {
    std::string s =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
        "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
        "<Default Extension=\"gif\" ContentType=\"image/gif\"/>";
    // Appends one Override for a part name and its content type to s.
    auto over = [&](std::string_view part, std::string_view type) {
        s += "<Override PartName=\"" + std::string(part) + "\" ContentType=\"" + std::string(type) + "\"/>";
    };
    over("/word/document.xml", std::string(kWordMl) + "document.main+xml");
    over("/word/styles.xml", std::string(kWordMl) + "styles+xml");
    over("/word/settings.xml", std::string(kWordMl) + "settings+xml");
    over("/word/numbering.xml", std::string(kWordMl) + "numbering+xml");
    over("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    s += "</Types>";
    return s;
}

// Root relationships: rId1 points to the main document and rId2 to the extended properties, with
// targets relative to the package root.
std::string package_rels() {
    return "<Relationships xmlns=\"" + std::string(kRelsNs) + "\">" +
           relationship("rId1", std::string(kRelBase) + "officeDocument", "word/document.xml") +
           relationship("rId2", std::string(kRelBase) + "extended-properties", "docProps/app.xml") +
           "</Relationships>";
}

// Relationships of word/document.xml: targets are relative to the word folder, so "styles.xml"
// means word/styles.xml; the ids rId1 to rId3 only need to be unique within this part.
std::string document_rels() {
    return "<Relationships xmlns=\"" + std::string(kRelsNs) + "\">" +
           relationship("rId1", std::string(kRelBase) + "styles", "styles.xml") +
           relationship("rId2", std::string(kRelBase) + "settings", "settings.xml") +
           relationship("rId3", std::string(kRelBase) + "numbering", "numbering.xml") +
           "</Relationships>";
}

// Main document: one empty paragraph followed by the section properties, which the reader test
// expects to see as a body of one paragraph with no inlines and a single section.
std::string document() {
    std::string s = "<w:document";
    // Declares the prefixes of the usual WordprocessingML namespaces on the root, although the
    // body itself only uses w.
    s += ns("wpc", "http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas");
    s += ns("mc", kNsMc);
    s += ns("o", "urn:schemas-microsoft-com:office:office");
    s += ns("r", kNsR);
    s += ns("m", "http://schemas.openxmlformats.org/officeDocument/2006/math");
    s += ns("v", "urn:schemas-microsoft-com:vml");
    s += ns("wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
    s += ns("w10", "urn:schemas-microsoft-com:office:word");
    s += ns("w", kNsW);
    s += ns("w14", kNsW14);
    s += ns("wpg", "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup");
    s += ns("wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape");
    s += ns("a", "http://schemas.openxmlformats.org/drawingml/2006/main");
    s += ns("pic", "http://schemas.openxmlformats.org/drawingml/2006/picture");
    s += " mc:Ignorable=\"w14\">";
    // Sizes are in twentieths of a point: 12240 by 15840 gives 612 by 792 points, a Letter page;
    // 1440 gives 72-point (one-inch) margins; 720 gives 36 points for the header, footer and
    // column spacing.
    s += "<w:body><w:p/><w:sectPr>"
         "<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
         "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
         "w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>"
         "<w:cols w:space=\"720\"/>"
         "<w:docGrid w:linePitch=\"360\"/>"
         "</w:sectPr></w:body></w:document>";
    return s;
}

// Settings: 100% zoom, a default tab stop of 720 twentieths (36 points) and compatibility
// settings; the reader test expects compatibility mode 15 and no compatibility notes.
std::string settings() {
    std::string s = "<w:settings" + core_namespaces() + ">";
    s += "<w:zoom w:percent=\"100\"/>"
         "<w:defaultTabStop w:val=\"720\"/>"
         "<w:characterSpacingControl w:val=\"doNotCompress\"/>"
         "<w:compat>";
    // Appends one w:compatSetting under the shared kCompatUri, with the value written as the
    // string given.
    auto compat = [&](std::string_view name, std::string_view value) {
        s += "<w:compatSetting w:name=\"" + std::string(name) + "\" w:uri=\"" +
             std::string(kCompatUri) + "\" w:val=\"" + std::string(value) + "\"/>";
    };
    compat("compatibilityMode", "15");
    compat("overrideTableStyleFontSizeAndJustification", "1");
    compat("enableOpenTypeFeatures", "1");
    compat("doNotFlipMirrorIndents", "1");
    compat("differentiateMultirowTableHeaders", "1");
    // The theme language and the decimal and list separators follow the compat block, and then the
    // root is closed.
    s += "</w:compat>"
         "<w:themeFontLang w:val=\"en-US\"/>"
         "<w:decimalSymbol w:val=\".\"/>"
         "<w:listSeparator w:val=\",\"/>"
         "</w:settings>";
    return s;
}

// Numbering part with only its self-closed root and the core namespaces, so no list definitions
// exist yet.
std::string numbering() { return "<w:numbering" + core_namespaces() + "/>"; }

// Extended properties holding only the Application element, which the parts test reads back.
std::string app() {
    return "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
           "<Application>Pendra Office</Application></Properties>";
}

// Pieces of style definitions.
std::string val(std::string_view name, std::string_view value) {
    // Produces an empty element that carries only w:val, e.g. val("w:jc", "center") gives <w:jc
    // w:val="center"/>.
    return "<" + std::string(name) + " w:val=\"" + std::string(value) + "\"/>";
}

// Opens a w:style and adds its w:name child, but leaves the element open: callers append the rest
// and must close it with </w:style>. is_default adds w:default="1", which the sheet sets on
// Normal, DefaultParagraphFont and TableNormal.
std::string style_open(std::string_view type, std::string_view id, std::string_view name, bool is_default) {
    std::string s = "<w:style w:type=\"" + std::string(type) + "\"";
    if (is_default) s += " w:default=\"1\"";
    s += " w:styleId=\"" + std::string(id) + "\">" + val("w:name", name);
    return s;
}

// No space after the paragraph and single line spacing (240 under the auto rule); several styles
// share it.
constexpr std::string_view kSingleAfter0 = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
// Keeps a style hidden in the style list until it is used.
constexpr std::string_view kHidden = "<w:semiHidden/><w:unhideWhenUsed/>";

// Writes w:sz and w:szCs with the same value, so complex-script text gets the same size; size(22)
// is 11 points.
std::string size(int half_points) {
    std::string v = std::to_string(half_points);
    return val("w:sz", v) + val("w:szCs", v);
}

}  // namespace

// Returns one complete style element with id HeadingN and name "heading N", based on and followed
// by Normal; keepNext and keepLines keep the heading whole and on the same page as the next
// paragraph.
std::string heading(int level, int size_half_points, std::string_view colour, int space_before, bool italic) {
    std::string n = std::to_string(level);
    std::string s = style_open("paragraph", "Heading" + n, "heading " + n, false);
    s += val("w:basedOn", "Normal") + val("w:next", "Normal") + val("w:uiPriority", "9") + "<w:qFormat/>";
    // The outline level is zero-based, so heading(4, ...) writes w:outlineLvl 3, as the Heading
    // test checks; w:after is 0, so the heading sits directly above the paragraph that follows it.
    s += "<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"" + std::to_string(space_before) +
         "\" w:after=\"0\"/>" + val("w:outlineLvl", std::to_string(level - 1)) + "</w:pPr>";
    s += "<w:rPr><w:rFonts w:ascii=\"Calibri Light\" w:hAnsi=\"Calibri Light\" w:cs=\"Times New Roman\"/>";
    // Italic is the only run property set by a flag; of the four headings only heading 4 is built
    // with it.
    if (italic) s += "<w:i/>";
    s += val("w:color", colour) + size(size_half_points) + "</w:rPr></w:style>";
    return s;
}

// Writes its own declaration, which is why blank() stores this part without bytes_of. The order in
// which styles are appended is the order the style sheet test expects, starting with Normal and
// the four headings.
std::string styles_xml() {
    std::string s = std::string(kDeclaration) + "<w:styles" + core_namespaces() + ">";
    s += "<w:docDefaults><w:rPrDefault><w:rPr>"
         "<w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"Calibri\" w:hAnsi=\"Calibri\" w:cs=\"Times New Roman\"/>" +
         size(22) +
         "<w:lang w:val=\"en-US\" w:eastAsia=\"en-US\" w:bidi=\"ar-SA\"/>"
         "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
         "<w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/>"
         "</w:pPr></w:pPrDefault></w:docDefaults>";

    // Normal is the default paragraph style and has no properties of its own, so it takes
    // everything from the document defaults.
    s += style_open("paragraph", "Normal", "Normal", true) + "<w:qFormat/></w:style>";
    s += heading(1, 32, "2F5496", 240, false);
    s += heading(2, 26, "2F5496", 40, false);
    s += heading(3, 24, "1F3763", 40, false);
    s += heading(4, 22, "2F5496", 40, true);

    // Shared pieces: most paragraph styles are based on Normal and the character styles on
    // DefaultParagraphFont.
    const std::string based_normal = val("w:basedOn", "Normal");
    const std::string next_normal = val("w:next", "Normal");
    const std::string based_dpf = val("w:basedOn", "DefaultParagraphFont");

    // Title: single spacing with no space after; w:spacing inside rPr is character spacing in
    // twentieths of a point, here -10 to tighten it, and size 56 is 28 points.
    s += style_open("paragraph", "Title", "Title", false) + based_normal + next_normal +
         val("w:uiPriority", "10") + "<w:qFormat/><w:pPr>" + std::string(kSingleAfter0) +
         "<w:contextualSpacing/></w:pPr><w:rPr>"
         "<w:rFonts w:ascii=\"Calibri Light\" w:hAnsi=\"Calibri Light\"/>" +
         val("w:spacing", "-10") + val("w:kern", "28") + size(56) + "</w:rPr></w:style>";
    s += style_open("paragraph", "Subtitle", "Subtitle", false) + based_normal + next_normal +
         val("w:uiPriority", "11") + "<w:qFormat/><w:rPr>" + val("w:color", "5A5A5A") +
         val("w:spacing", "15") + "</w:rPr></w:style>";
    s += style_open("paragraph", "Quote", "Quote", false) + based_normal + next_normal +
         val("w:uiPriority", "29") + "<w:qFormat/><w:pPr><w:spacing w:before=\"200\"/>"
         "<w:ind w:left=\"864\" w:right=\"864\"/>" + val("w:jc", "center") +
         "</w:pPr><w:rPr><w:i/>" + val("w:color", "404040") + "</w:rPr></w:style>";
    // NoSpacing has no basedOn, so it inherits straight from the document defaults and overrides
    // only the spacing.
    s += style_open("paragraph", "NoSpacing", "No Spacing", false) + val("w:uiPriority", "1") +
         "<w:qFormat/><w:pPr>" + std::string(kSingleAfter0) + "</w:pPr></w:style>";
    s += style_open("paragraph", "ListParagraph", "List Paragraph", false) + based_normal +
         val("w:uiPriority", "34") + "<w:qFormat/><w:pPr><w:ind w:left=\"720\"/>"
         "<w:contextualSpacing/></w:pPr></w:style>";
    // Header and Footer differ only in id and name. Both get tab stops at 4680 and 9360
    // twentieths: the middle and the right edge of the 9360-twentieth text width left by the
    // Letter page and its margins.
    for (auto [id, name] : {std::pair{"Header", "header"}, std::pair{"Footer", "footer"}}) {
        s += style_open("paragraph", id, name, false) + based_normal + val("w:uiPriority", "99") +
             "<w:unhideWhenUsed/><w:pPr><w:tabs>"
             "<w:tab w:val=\"center\" w:pos=\"4680\"/><w:tab w:val=\"right\" w:pos=\"9360\"/>"
             "</w:tabs>" + std::string(kSingleAfter0) + "</w:pPr></w:style>";
    }
    // The default character style: hidden, with no run properties.
    s += style_open("character", "DefaultParagraphFont", "Default Paragraph Font", true) +
         val("w:uiPriority", "1") + std::string(kHidden) + "</w:style>";
    s += style_open("character", "Hyperlink", "Hyperlink", false) + based_dpf + val("w:uiPriority", "99") +
         "<w:unhideWhenUsed/><w:rPr>" + val("w:color", "0563C1") + val("w:u", "single") + "</w:rPr></w:style>";
    s += style_open("character", "Strong", "Strong", false) + based_dpf + val("w:uiPriority", "22") +
         "<w:qFormat/><w:rPr><w:b/></w:rPr></w:style>";
    s += style_open("character", "Emphasis", "Emphasis", false) + based_dpf + val("w:uiPriority", "20") +
         "<w:qFormat/><w:rPr><w:i/></w:rPr></w:style>";
    // TableNormal is the default table style: no indent, no top or bottom cell margins, and 108
    // twentieths (5.4 points) on the left and right.
    s += style_open("table", "TableNormal", "Normal Table", true) + val("w:uiPriority", "99") +
         std::string(kHidden) +
         "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar>"
         "<w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
         "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
         "</w:tblCellMar></w:tblPr></w:style>";
    s += style_open("table", "TableGrid", "Table Grid", false) + val("w:basedOn", "TableNormal") +
         val("w:uiPriority", "39") + "<w:pPr>" + std::string(kSingleAfter0) + "</w:pPr><w:tblPr><w:tblBorders>";
    // Each of the four outer edges and both inner grid lines gets a single border of size 4 in
    // automatic colour.
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        s += "<w:" + std::string(side) + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
    s += "</w:tblBorders></w:tblPr></w:style>";
    // Footnote text is 10 points (size 20) with single spacing; the reference style that follows
    // raises the mark as superscript.
    s += style_open("paragraph", "FootnoteText", "footnote text", false) + based_normal +
         val("w:uiPriority", "99") + std::string(kHidden) + "<w:pPr>" + std::string(kSingleAfter0) +
         "</w:pPr><w:rPr>" + size(20) + "</w:rPr></w:style>";
    s += style_open("character", "FootnoteReference", "footnote reference", false) + based_dpf +
         val("w:uiPriority", "99") + std::string(kHidden) + "<w:rPr>" + val("w:vertAlign", "superscript") +
         "</w:rPr></w:style>";
    s += "</w:styles>";
    return s;
}

// Stores each part under its package path; the parts test expects Package::order() to list them in
// this same order. The styles part is copied as is because it already begins with the declaration,
// and bytes_of would add a second one.
vaxo_core::package::Package blank() {
    vaxo_core::package::Package p;
    p.set("[Content_Types].xml", bytes_of(content_types()));
    p.set("_rels/.rels", bytes_of(package_rels()));
    p.set("word/document.xml", bytes_of(document()));
    p.set("word/_rels/document.xml.rels", bytes_of(document_rels()));
    std::string styles = styles_xml();
    p.set("word/styles.xml", Bytes(styles.begin(), styles.end()));
    p.set("word/settings.xml", bytes_of(settings()));
    p.set("word/numbering.xml", bytes_of(numbering()));
    p.set("docProps/app.xml", bytes_of(app()));
    return p;
}

}  // namespace engine::newdoc
