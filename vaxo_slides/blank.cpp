// The built-in new presentation: a complete small 16:9 package with one
// master, six layouts, a notes master and one title slide, in one of four
// looks. It is written as text and opened like any file, so a new deck
// takes the same path as an opened one.
#include "vaxo_slides/blank.h"

#include <map>

#include "vaxo_core/package/package.h"
#include "vaxo_slides/notes_text.h"

namespace vaxo_slides {

namespace {

// One built-in visual theme: colour scheme, fonts, and whether text is light on dark.
struct Look {
    const char* id;
    const char* name;
    bool dark;
    const char* colors[10];  // dk1 lt1 dk2 lt2 accent1..accent6
    // Written as the theme's hlink colour. Each look's value is the same as its accent1 colour.
    const char* hlink;
    // Latin typeface of the theme's major (heading) font. The master's title style leaves out bold
    // for the one look whose heading is Arial Black.
    const char* heading;
    const char* body;
};

// hlink takes the look's own value; folHlink is shared.
const Look kLooks[] = {
    {"clean", "Pendra Clean", false,
     {"1F2328", "FFFFFF", "2F3A4A", "EEF1F5", "2563EB", "E8590C", "2F9E44", "E03131", "7048E8", "1098AD"}, "2563EB",
     "Arial", "Arial"},
    {"dark", "Pendra Dark", true,
     {"14161A", "F4F5F7", "23272E", "C9CED6", "6AA1FF", "F2994A", "6FCF97", "EB5757", "BB6BD9", "56CCF2"}, "6AA1FF",
     "Arial", "Arial"},
    {"paper", "Pendra Paper", false,
     {"2B2A27", "FBF7EF", "5A5247", "EFE7D6", "9C4A2F", "3E6B5A", "C08A2B", "4A5F8A", "7A4E7E", "6B6B6B"}, "9C4A2F",
     "Georgia", "Arial"},
    {"bold", "Pendra Bold", false,
     {"1B1033", "FFFFFF", "3B1F7A", "EFEAFB", "7C3AED", "EC4899", "F59E0B", "10B981", "3B82F6", "64748B"}, "7C3AED",
     "Arial Black", "Arial"},
};

// XML declaration that starts every part this file builds.
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// DrawingML, relationship and PresentationML namespaces, declared on the root of the master,
// layout, slide and presentation parts.
constexpr const char* kNs =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
// Prefix for relationship Type values. rels() appends the short type name, such as slideLayout, to
// it.
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Prefix for the content types listed in the override entries of blank_package.
constexpr const char* kCt = "application/vnd.openxmlformats-officedocument.";

// Builds a .rels part whose Ids run rId1, rId2 … in list order. Callers rely on that order: the
// presentation refers to rId1 for the master, rId2 for the slide and rId3 for the notes master,
// and the master's rId1 to rId6 are its six layouts.
std::string rels(std::initializer_list<std::pair<const char*, std::string>> list) {
    std::string out = std::string(kDecl) +
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    int n = 1;
    for (const auto& [type, target] : list)
        out += "<Relationship Id=\"rId" + std::to_string(n++) + "\" Type=\"" + kRel + type + "\" Target=\"" + target +
               "\"/>";
    return out + "</Relationships>";
}

// Opens the cSld element and the shape tree, with the tree's group properties. Callers close
// </p:spTree></p:cSld> themselves. The master and the layouts drop the first 8 characters (the
// "<p:cSld>" tag) so that they can open cSld with a background or a name.
std::string group_start() {
    return "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
           "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";
}

// Writes a position and size in EMU, the unit of the slide size: 12192000 by 6858000 is the 960 by
// 540 point page.
std::string xfrm(long x, long y, long cx, long cy) {
    return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
           std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}

// A placeholder shape: `ph` is the p:ph element, `frame` an a:xfrm or empty,
// `body` the bodyPr and lstStyle, `prompt` the text shown in the layout.
std::string placeholder(int id, const std::string& name, const std::string& ph, const std::string& frame,
                        const std::string& body_pr, const std::string& list_style, const std::string& prompt) {
    // An empty frame leaves spPr empty, so the shape sets no position of its own. An empty body_pr
    // becomes a bare <a:bodyPr/>. The prompt is written without escaping, so it must be XML-safe
    // text.
    std::string out = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + name +
                      "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:spPr>" +
                      frame + "</p:spPr><p:txBody>" + (body_pr.empty() ? "<a:bodyPr/>" : body_pr) + "<a:lstStyle>" +
                      list_style + "</a:lstStyle><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>" + prompt +
                      "</a:t></a:r></a:p></p:txBody></p:sp>";
    return out;
}

// Builds a theme part named after the look, with its colour scheme, font scheme and format scheme.
std::string theme_xml(const Look& look) {
    // Follows the same order as Look::colors, so index i in the loop below pairs each slot with
    // its colour.
    static const char* kSlots[] = {"dk1", "lt1", "dk2", "lt2", "accent1", "accent2", "accent3", "accent4", "accent5", "accent6"};
    std::string out = std::string(kDecl) +
                      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"" + look.name +
                      "\"><a:themeElements><a:clrScheme name=\"" + look.name + "\">";
    for (int i = 0; i < 10; ++i)
        out += std::string("<a:") + kSlots[i] + "><a:srgbClr val=\"" + look.colors[i] + "\"/></a:" + kSlots[i] + ">";
    // hlink comes from the look. folHlink has one fixed value for every look.
    out += std::string("<a:hlink><a:srgbClr val=\"") + look.hlink +
           "\"/></a:hlink><a:folHlink><a:srgbClr val=\"7F6BB5\"/></a:folHlink></a:clrScheme>";
    out += std::string("<a:fontScheme name=\"") + look.name + "\"><a:majorFont><a:latin typeface=\"" + look.heading +
           "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"" + look.body +
           "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont></a:fontScheme>";
    // Every fill, line and background entry uses the placeholder colour phClr, so the colour comes
    // from whatever uses the style.
    const std::string solid = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
    out += std::string("<a:fmtScheme name=\"") + look.name + "\"><a:fillStyleLst>" + solid + solid + solid +
           "</a:fillStyleLst><a:lnStyleLst>";
    // Three line styles at widths 6350, 12700 and 19050 EMU. Each style list in the format scheme
    // holds three entries.
    for (const char* w : {"6350", "12700", "19050"})
        out += std::string("<a:ln w=\"") + w + "\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">" + solid +
               "<a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln>";
    out += "</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/>"
           "</a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst>" +
           solid + solid + solid + "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
    return out;
}

// Text insets shared by the master's title and body placeholders.
const char* kInsets = " lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" bIns=\"45720\"";

// Builds the one slide master: background, title and body placeholders with frames, colour map,
// list of its six layouts, and the title, body and other text styles.
std::string master_xml(const Look& look) {
    // Only the look whose heading font is Arial Black gets a title style without b="1".
    const bool bold_title = std::string(look.heading) != "Arial Black";
    // The background refers to the theme background fill 1001 with the colour bg1, so the colour
    // map below decides the page colour. With the dark map the page is dk1, 14161A.
    std::string out = std::string(kDecl) + "<p:sldMaster" + kNs + "><p:cSld><p:bg><p:bgRef idx=\"1001\">"
                      "<a:schemeClr val=\"bg1\"/></p:bgRef></p:bg>" + group_start().substr(8);
    out += placeholder(2, "Title Placeholder 1", "<p:ph type=\"title\"/>", xfrm(838200, 365125, 10515600, 1325563),
                       std::string("<a:bodyPr") + kInsets + " anchor=\"ctr\"><a:normAutofit/></a:bodyPr>", "",
                       "Click to edit the title style");
    out += placeholder(3, "Text Placeholder 2", "<p:ph type=\"body\" idx=\"1\"/>", xfrm(838200, 1825625, 10515600, 4351338),
                       std::string("<a:bodyPr") + kInsets + "><a:normAutofit/></a:bodyPr>", "",
                       "Click to edit the text styles");
    out += "</p:spTree></p:cSld>";
    // The dark look swaps the light and dark slots, so bg1 is dk1 and tx1 is lt1, and the text is
    // light on a dark page.
    if (look.dark)
        out += "<p:clrMap bg1=\"dk1\" tx1=\"lt1\" bg2=\"dk2\" tx2=\"lt2\"";
    else
        out += "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\"";
    out += " accent1=\"accent1\" accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" "
           "accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst>";
    // Each layout id is 2147483648 plus i, held as unsigned because the sum is above the int
    // range. For i = 1 that gives id 2147483649 with r:id rId1, which the master's rels point at
    // slideLayout1.
    for (int i = 1; i <= 6; ++i)
        out += "<p:sldLayoutId id=\"" + std::to_string(2147483648u + static_cast<unsigned>(i)) + "\" r:id=\"rId" +
               std::to_string(i) + "\"/>";
    const std::string tx1 = "<a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>";
    out += "</p:sldLayoutIdLst><p:txStyles><p:titleStyle><a:lvl1pPr algn=\"l\"><a:lnSpc><a:spcPct val=\"90000\"/>"
           "</a:lnSpc><a:spcBef><a:spcPct val=\"0\"/></a:spcBef><a:buNone/><a:defRPr sz=\"4000\" kern=\"1200\"" +
           std::string(bold_title ? " b=\"1\"" : "") + ">" + tx1 +
           "<a:latin typeface=\"+mj-lt\"/><a:ea typeface=\"+mj-ea\"/><a:cs typeface=\"+mj-cs\"/></a:defRPr></a:lvl1pPr>"
           "</p:titleStyle><p:bodyStyle>";
    // Body font sizes in hundredths of a point, for levels 1 to 5: 28, 24, 20, 18 and 18 pt.
    static const int kSizes[] = {2800, 2400, 2000, 1800, 1800};
    for (int level = 0; level < 5; ++level) {
        const std::string n = std::to_string(level + 1);
        // Each level indents 457200 EMU further: level 1 has marL 228600 and level 5 has 2057400,
        // each with a hanging indent of -228600. Space before is 10 pt on the first level and 5 pt
        // below it.
        out += "<a:lvl" + n + "pPr marL=\"" + std::to_string(228600 + 457200 * level) +
               "\" indent=\"-228600\" algn=\"l\"><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:spcBef><a:spcPts val=\"" +
               (level == 0 ? "1000" : "500") + "\"/></a:spcBef><a:buFont typeface=\"Arial\"/><a:buChar char=\"&#8226;\"/>"
               "<a:defRPr sz=\"" + std::to_string(kSizes[level]) + "\" kern=\"1200\">" + tx1 +
               "<a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/><a:cs typeface=\"+mn-cs\"/></a:defRPr></a:lvl" + n +
               "pPr>";
    }
    out += "</p:bodyStyle><p:otherStyle><a:defPPr><a:defRPr lang=\"en-US\"/></a:defPPr><a:lvl1pPr><a:defRPr sz=\"1800\" "
           "kern=\"1200\">" + tx1 + "<a:latin typeface=\"+mn-lt\"/></a:defRPr></a:lvl1pPr></p:otherStyle></p:txStyles>"
           "</p:sldMaster>";
    return out;
}

// Wraps a layout's shapes in a sldLayout part that keeps the master's colour mapping. type is the
// layout kind and name is what the deck lists.
std::string layout_xml(const char* type, const char* name, const std::string& shapes) {
    return std::string(kDecl) + "<p:sldLayout" + kNs + " type=\"" + type + "\" preserve=\"1\"><p:cSld name=\"" + name +
           "\">" + group_start().substr(8) + shapes +
           "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
}

// A title placeholder with no frame or styles of its own, so it takes the master's title frame.
// The name counts from one below the shape id: id 2 gives "Title 1".
std::string title_ph(int id) {
    return placeholder(id, "Title " + std::to_string(id - 1), "<p:ph type=\"title\"/>", "", "", "",
                       "Click to edit the title style");
}

// Returns the six layout parts in the order of slideLayout1 to slideLayout6. That order has to
// match the master's layout list and rels, and it is the order the deck reports the layout names
// in.
std::vector<std::string> layouts() {
    // Centred 54 pt first level, used for the Title Slide heading.
    const std::string centred_big = "<a:lvl1pPr algn=\"ctr\"><a:defRPr sz=\"5400\"/></a:lvl1pPr>";
    // First level with no margin and no bullet at 24 pt, used for the Section Header text.
    const std::string plain_24 = "<a:lvl1pPr marL=\"0\" indent=\"0\"><a:buNone/><a:defRPr sz=\"2400\"/></a:lvl1pPr>";
    const std::string plain_24_centred =
        "<a:lvl1pPr marL=\"0\" indent=\"0\" algn=\"ctr\"><a:buNone/><a:defRPr sz=\"2400\"/></a:lvl1pPr>";
    const std::string content = "Click to edit the text styles";
    // Two Content splits the master body frame (838200 wide by 10515600) into two 5181600-wide
    // halves with placeholder indexes 1 and 2.
    return {
        layout_xml("title", "Title Slide",
                   placeholder(2, "Title 1", "<p:ph type=\"ctrTitle\"/>", xfrm(1524000, 1122363, 9144000, 2387600),
                               "<a:bodyPr anchor=\"b\"/>", centred_big, "Click to edit the title style") +
                       placeholder(3, "Subtitle 2", "<p:ph type=\"subTitle\" idx=\"1\"/>",
                                   xfrm(1524000, 3602038, 9144000, 1655762), "", plain_24_centred,
                                   "Click to edit the subtitle style")),
        layout_xml("obj", "Title and Content",
                   title_ph(2) + placeholder(3, "Content Placeholder 2", "<p:ph idx=\"1\"/>", "", "", "", content)),
        layout_xml("twoObj", "Two Content",
                   title_ph(2) +
                       placeholder(3, "Content Placeholder 2", "<p:ph sz=\"half\" idx=\"1\"/>",
                                   xfrm(838200, 1825625, 5181600, 4351338), "", "", content) +
                       placeholder(4, "Content Placeholder 3", "<p:ph sz=\"half\" idx=\"2\"/>",
                                   xfrm(6172200, 1825625, 5181600, 4351338), "", "", content)),
        layout_xml("secHead", "Section Header",
                   placeholder(2, "Title 1", "<p:ph type=\"title\"/>", xfrm(831850, 1709738, 10515600, 2852737),
                               "<a:bodyPr anchor=\"b\"/>", "<a:lvl1pPr><a:defRPr sz=\"5400\"/></a:lvl1pPr>",
                               "Click to edit the title style") +
                       placeholder(3, "Text Placeholder 2", "<p:ph type=\"body\" idx=\"1\"/>",
                                   xfrm(831850, 4589463, 10515600, 1500187), "", plain_24, content)),
        layout_xml("titleOnly", "Title Only", title_ph(2)),
        layout_xml("blank", "Blank", ""),
    };
}

// Builds the one starting slide. It holds empty centred-title and subtitle placeholders with no
// position, so frames, sizes and prompts come from the Title Slide layout that its rels name.
std::string first_slide() {
    // An empty placeholder: no spPr content and one empty paragraph with only end-of-paragraph
    // properties.
    auto empty = [](int id, const char* name, const char* ph) {
        return std::string("<p:sp><p:nvSpPr><p:cNvPr id=\"") + std::to_string(id) + "\" name=\"" + name +
               "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + ph +
               "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang=\"en-US\"/>"
               "</a:p></p:txBody></p:sp>";
    };
    return std::string(kDecl) + "<p:sld" + kNs + ">" + group_start() + empty(2, "Title 1", "<p:ph type=\"ctrTitle\"/>") +
           empty(3, "Subtitle 2", "<p:ph type=\"subTitle\" idx=\"1\"/>") +
           "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
}

}  // namespace

// Builds the whole package as text in a name-sorted map, then writes it as one package. An unknown
// theme name falls back to the first look. A failed write gives empty bytes.
vaxo_core::Bytes blank_package(std::string_view theme) {
    const Look* look = &kLooks[0];
    // Compares theme with every look's id. No match leaves the pointer on kLooks[0], "clean".
    for (const Look& l : kLooks)
        if (theme == l.id) look = &l;

    std::map<std::string, std::string> parts;
    const std::string ct = kCt;
    std::string types = std::string(kDecl) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    // Adds one Override entry per XML part. Parts not listed fall back to the rels and xml
    // Defaults above.
    auto override_for = [&](const std::string& part, const std::string& type) {
        types += "<Override PartName=\"/" + part + "\" ContentType=\"" + type + "\"/>";
    };
    override_for("ppt/presentation.xml", ct + "presentationml.presentation.main+xml");
    override_for("ppt/slideMasters/slideMaster1.xml", ct + "presentationml.slideMaster+xml");
    for (int i = 1; i <= 6; ++i)
        override_for("ppt/slideLayouts/slideLayout" + std::to_string(i) + ".xml", ct + "presentationml.slideLayout+xml");
    override_for("ppt/theme/theme1.xml", ct + "theme+xml");
    override_for("ppt/theme/theme2.xml", ct + "theme+xml");
    override_for("ppt/notesMasters/notesMaster1.xml", ct + "presentationml.notesMaster+xml");
    override_for("ppt/slides/slide1.xml", ct + "presentationml.slide+xml");
    parts["[Content_Types].xml"] = types + "</Types>";

    parts["_rels/.rels"] = rels({{"officeDocument", "ppt/presentation.xml"}});
    // A 12192000 by 6858000 EMU page (16:9, 960 by 540 points) with notes pages of 6858000 by
    // 9144000. The rIds used here depend on the entry order in the presentation's rels below.
    parts["ppt/presentation.xml"] =
        std::string(kDecl) + "<p:presentation" + kNs +
        " saveSubsetFonts=\"1\"><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
        "<p:notesMasterIdLst><p:notesMasterId r:id=\"rId3\"/></p:notesMasterIdLst><p:sldIdLst><p:sldId id=\"256\" "
        "r:id=\"rId2\"/></p:sldIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
        "<p:defaultTextStyle><a:defPPr><a:defRPr lang=\"en-US\"/></a:defPPr><a:lvl1pPr><a:defRPr sz=\"1800\" "
        "kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill><a:latin typeface=\"+mn-lt\"/></a:defRPr>"
        "</a:lvl1pPr></p:defaultTextStyle></p:presentation>";
    // The theme entry is rId4. The presentation part itself does not refer to it.
    parts["ppt/_rels/presentation.xml.rels"] = rels({{"slideMaster", "slideMasters/slideMaster1.xml"},
                                                     {"slide", "slides/slide1.xml"},
                                                     {"notesMaster", "notesMasters/notesMaster1.xml"},
                                                     {"theme", "theme/theme1.xml"}});
    parts["ppt/slideMasters/slideMaster1.xml"] = master_xml(*look);
    // Six layout entries as rId1 to rId6, matching the master's sldLayoutIdLst, then the theme as
    // rId7.
    parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] =
        rels({{"slideLayout", "../slideLayouts/slideLayout1.xml"}, {"slideLayout", "../slideLayouts/slideLayout2.xml"},
              {"slideLayout", "../slideLayouts/slideLayout3.xml"}, {"slideLayout", "../slideLayouts/slideLayout4.xml"},
              {"slideLayout", "../slideLayouts/slideLayout5.xml"}, {"slideLayout", "../slideLayouts/slideLayout6.xml"},
              {"theme", "../theme/theme1.xml"}});
    const std::vector<std::string> layout_parts = layouts();
    for (std::size_t i = 0; i < layout_parts.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        parts["ppt/slideLayouts/slideLayout" + n + ".xml"] = layout_parts[i];
        // Every layout points back to the same single master.
        parts["ppt/slideLayouts/_rels/slideLayout" + n + ".xml.rels"] =
            rels({{"slideMaster", "../slideMasters/slideMaster1.xml"}});
    }
    parts["ppt/theme/theme1.xml"] = theme_xml(*look);
    // The notes master always uses the first look's theme, whatever look the slides have.
    parts["ppt/theme/theme2.xml"] = theme_xml(kLooks[0]);
    // Notes master text from builtin_notes_master(). Its rels give it theme2.
    parts["ppt/notesMasters/notesMaster1.xml"] = builtin_notes_master();
    parts["ppt/notesMasters/_rels/notesMaster1.xml.rels"] = rels({{"theme", "../theme/theme2.xml"}});
    parts["ppt/slides/slide1.xml"] = first_slide();
    parts["ppt/slides/_rels/slide1.xml.rels"] = rels({{"slideLayout", "../slideLayouts/slideLayout1.xml"}});

    vaxo_core::package::Package package;
    package.set("[Content_Types].xml", {});  // first in the file
    // The map iterates in name order. The name [Content_Types].xml is set again here with the text
    // built above.
    for (const auto& [name, text] : parts) package.set(name, vaxo_core::Bytes(text.begin(), text.end()));
    auto bytes = package.write();
    return bytes ? std::move(bytes).value() : vaxo_core::Bytes();
}

// Opens the built bytes through the same Deck::open used for files on disk.
Result<Deck> blank_deck(std::string_view theme) { return Deck::open(blank_package(theme)); }

}  // namespace vaxo_slides
