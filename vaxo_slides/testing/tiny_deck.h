// Builds small presentation packages for tests: a master with a theme, two
// layouts and a few slides, with optional notes, sections, custom shows and
// a link from one slide to another. Parts can be replaced to make broken files.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "vaxo_core/package/package.h"

namespace vaxo_slides::testing {

// Relationship types are built as this prefix plus a short name such as "slide" or "theme".
inline constexpr std::string_view kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Starts with a space so it can be appended right after an element name.
inline constexpr std::string_view kNs =
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";
inline constexpr std::string_view kDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

struct TinyDeck {
    // Slide i is the part slides/slideI.xml, with relationship rId(9+i) and slide id 255+i.
    int slides = 3;
    bool notes_on_first = false;    // slide 1 gets a notes page (needs the notes master)
    bool sections = false;          // two sections: slide 1 | slides 2..n
    bool custom_show = false;       // a custom show listing every slide
    bool link_last_to_first = false;  // the last slide's text links to slide 1
    // An empty text removes the part instead of writing it.
    std::map<std::string, std::string> replace;  // part name -> text written instead

    // Ids are numbered rId1, rId2, and so on in list order, so a target's position in the list
    // decides the id that other XML must refer to.
    static std::string rels(std::initializer_list<std::pair<std::string, std::string>> list) {
        std::string out = std::string(kDecl) +
                          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
        int n = 1;
        for (const auto& [type, target] : list)
            out += "<Relationship Id=\"rId" + std::to_string(n++) + "\" Type=\"" + std::string(kRel) + type +
                   "\" Target=\"" + target + "\"/>";
        return out + "</Relationships>";
    }

    // ph is written raw into nvPr and link raw into rPr. The id gives both cNvPr id and the name
    // "Shape N".
    static std::string shape(int id, std::string_view ph, std::string_view text, std::string_view link = "") {
        std::string out = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Shape " +
                          std::to_string(id) + "\"/><p:cNvSpPr/><p:nvPr>" + std::string(ph) +
                          "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\">" +
                          std::string(link) + "</a:rPr><a:t>" + std::string(text) + "</a:t></a:r></a:p></p:txBody></p:sp>";
        return out;
    }

    // Wraps the shapes in p:cSld and a group with id 1. Callers that need their own cSld opening
    // tag drop the first 8 characters, which are exactly "<p:cSld>".
    static std::string sptree(std::string_view shapes) {
        return "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
               "<p:grpSpPr/>" + std::string(shapes) + "</p:spTree></p:cSld>";
    }

    // Returns part name to text, built in a fixed order. replace is applied last, so it can change
    // or remove any generated part.
    std::map<std::string, std::string> parts() const {
        std::map<std::string, std::string> p;
        std::string types = std::string(kDecl) +
                            R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                            R"(<Default Extension="xml" ContentType="application/xml"/>)"
                            R"(<Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>)"
                            R"(<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"/>)"
                            R"(<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/>)"
                            R"(<Override PartName="/ppt/slideLayouts/slideLayout2.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/>)"
                            R"(<Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>)";
        // One content-type override per slide.
        for (int i = 1; i <= slides; ++i)
            types += "<Override PartName=\"/ppt/slides/slide" + std::to_string(i) +
                     ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
        // The notes slide and the notes master are declared only when they are written.
        if (notes_on_first)
            types += R"(<Override PartName="/ppt/notesSlides/notesSlide1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml"/>)"
                     R"(<Override PartName="/ppt/notesMasters/notesMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml"/>)";
        p["[Content_Types].xml"] = types + "</Types>";
        p["_rels/.rels"] = rels({{"officeDocument", "ppt/presentation.xml"}});

        // Presentation relationships: rId1 master, rId2 theme, rId3 notes master, rId10+ slides.
        std::string pres_rels = std::string(kDecl) +
                                R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
                                "<Relationship Id=\"rId1\" Type=\"" + std::string(kRel) +
                                "slideMaster\" Target=\"slideMasters/slideMaster1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                                std::string(kRel) + "theme\" Target=\"theme/theme1.xml\"/>";
        // rId3 exists only with notes. rId4 to rId9 stay unused, so slides start at rId10.
        if (notes_on_first)
            pres_rels += "<Relationship Id=\"rId3\" Type=\"" + std::string(kRel) +
                         "notesMaster\" Target=\"notesMasters/notesMaster1.xml\"/>";
        // Slide 1 gets rId10 and slide 3 gets rId12; the custom show below refers to the same ids.
        for (int i = 1; i <= slides; ++i)
            pres_rels += "<Relationship Id=\"rId" + std::to_string(9 + i) + "\" Type=\"" + std::string(kRel) +
                         "slide\" Target=\"slides/slide" + std::to_string(i) + ".xml\"/>";
        p["ppt/_rels/presentation.xml.rels"] = pres_rels + "</Relationships>";

        std::string pres = std::string(kDecl) + "<p:presentation" + std::string(kNs) +
                           "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>";
        if (notes_on_first) pres += "<p:notesMasterIdLst><p:notesMasterId r:id=\"rId3\"/></p:notesMasterIdLst>";
        pres += "<p:sldIdLst>";
        // The slide ids are 256, 257, and so on; the section list names slides by these ids.
        for (int i = 1; i <= slides; ++i)
            pres += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rId" + std::to_string(9 + i) + "\"/>";
        // The notes page size is the slide size turned on its side.
        pres += "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>";
        if (custom_show) {
            pres += "<p:custShowLst><p:custShow name=\"All\" id=\"0\"><p:sldLst>";
            for (int i = 1; i <= slides; ++i) pres += "<p:sld r:id=\"rId" + std::to_string(9 + i) + "\"/>";
            pres += "</p:sldLst></p:custShow></p:custShowLst>";
        }
        // The section list is an extension element. Section "One" holds id 256 and "Two" holds the
        // rest, so with one slide "Two" is empty.
        if (sections) {
            pres += "<p:extLst><p:ext uri=\"{521415D9-36F7-43E2-AB2F-B90AF26B5E84}\"><p14:sectionLst "
                    "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\">"
                    "<p14:section name=\"One\" id=\"{00000000-0000-0000-0000-000000000001}\"><p14:sldIdLst>"
                    "<p14:sldId id=\"256\"/></p14:sldIdLst></p14:section>"
                    "<p14:section name=\"Two\" id=\"{00000000-0000-0000-0000-000000000002}\"><p14:sldIdLst>";
            for (int i = 2; i <= slides; ++i) pres += "<p14:sldId id=\"" + std::to_string(255 + i) + "\"/>";
            pres += "</p14:sldIdLst></p14:section></p14:sectionLst></p:ext></p:extLst>";
        }
        p["ppt/presentation.xml"] = pres + "</p:presentation>";

        // A minimal theme: a full colour scheme, one latin font for both font slots, and empty
        // format lists.
        p["ppt/theme/theme1.xml"] =
            std::string(kDecl) +
            R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Tiny"><a:themeElements>)"
            R"(<a:clrScheme name="Tiny"><a:dk1><a:srgbClr val="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1>)"
            R"(<a:dk2><a:srgbClr val="1F497D"/></a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2>)"
            R"(<a:accent1><a:srgbClr val="4F81BD"/></a:accent1><a:accent2><a:srgbClr val="C0504D"/></a:accent2>)"
            R"(<a:accent3><a:srgbClr val="9BBB59"/></a:accent3><a:accent4><a:srgbClr val="8064A2"/></a:accent4>)"
            R"(<a:accent5><a:srgbClr val="4BACC6"/></a:accent5><a:accent6><a:srgbClr val="F79646"/></a:accent6>)"
            R"(<a:hlink><a:srgbClr val="0000FF"/></a:hlink><a:folHlink><a:srgbClr val="800080"/></a:folHlink></a:clrScheme>)"
            R"(<a:fontScheme name="Tiny"><a:majorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>)"
            R"(<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>)"
            R"(<a:fmtScheme name="Tiny"><a:fillStyleLst/><a:lnStyleLst/><a:effectStyleLst/><a:bgFillStyleLst/></a:fmtScheme>)"
            R"(</a:themeElements></a:theme>)";

        // Every slide carries a title placeholder and an idx 1 body placeholder.
        const std::string title_ph = "<p:ph type=\"title\"/>";
        const std::string body_ph = "<p:ph idx=\"1\"/>";
        // The two layout ids point at rId1 and rId2, which must match the order of the master's
        // relationships below.
        p["ppt/slideMasters/slideMaster1.xml"] =
            std::string(kDecl) + "<p:sldMaster" + std::string(kNs) + ">" +
            sptree(shape(2, title_ph, "Master title") + shape(3, "<p:ph type=\"body\" idx=\"1\"/>", "Master text")) +
            R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>)"
            R"(<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/><p:sldLayoutId id="2147483650" r:id="rId2"/></p:sldLayoutIdLst></p:sldMaster>)";
        // The order fixes the ids: layout 1 is rId1, layout 2 is rId2 and the theme is rId3.
        p["ppt/slideMasters/_rels/slideMaster1.xml.rels"] =
            rels({{"slideLayout", "../slideLayouts/slideLayout1.xml"},
                  {"slideLayout", "../slideLayouts/slideLayout2.xml"},
                  {"theme", "../theme/theme1.xml"}});
        // Layout 1 is named "Title Slide" and holds a centred title, a subtitle (idx 1) and a date
        // placeholder (idx 10).
        p["ppt/slideLayouts/slideLayout1.xml"] =
            std::string(kDecl) + "<p:sldLayout" + std::string(kNs) + " type=\"title\"><p:cSld name=\"Title Slide\">" +
            sptree(shape(2, "<p:ph type=\"ctrTitle\"/>", "") + shape(3, "<p:ph type=\"subTitle\" idx=\"1\"/>", "") +
                   shape(4, "<p:ph type=\"dt\" sz=\"half\" idx=\"10\"/>", ""))
                .substr(8) +
            "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
        p["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] = rels({{"slideMaster", "../slideMasters/slideMaster1.xml"}});
        // Layout 2 has no name, no shapes and no colour mapping override.
        p["ppt/slideLayouts/slideLayout2.xml"] = std::string(kDecl) + "<p:sldLayout" + std::string(kNs) +
                                                 "><p:cSld>" + sptree("").substr(8) + "</p:sldLayout>";
        p["ppt/slideLayouts/_rels/slideLayout2.xml.rels"] = rels({{"slideMaster", "../slideMasters/slideMaster1.xml"}});

        // Slide 1 uses layout 1 only when it has notes; every other slide uses layout 2.
        for (int i = 1; i <= slides; ++i) {
            const std::string n = std::to_string(i);
            // Only the last slide links, and only with more than one slide, so a slide never links
            // to itself; slide 1 can therefore never be both linked and given notes.
            const bool linked = link_last_to_first && i == slides && slides > 1;
            // rId2 is the second entry of this slide's relationships, which targets slide1.xml.
            std::string link = linked ? R"(<a:hlinkClick r:id="rId2" action="ppaction://hlinksldjump"/>)" : "";
            p["ppt/slides/slide" + n + ".xml"] =
                std::string(kDecl) + "<p:sld" + std::string(kNs) + ">" +
                sptree(shape(2, title_ph, "Slide " + n + " title") + shape(3, body_ph, "Text of slide " + n, link)) +
                "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
            if (i == 1 && notes_on_first)
                p["ppt/slides/_rels/slide1.xml.rels"] = rels({{"slideLayout", "../slideLayouts/slideLayout1.xml"},
                                                              {"notesSlide", "../notesSlides/notesSlide1.xml"}});
            else if (linked)
                p["ppt/slides/_rels/slide" + n + ".xml.rels"] =
                    rels({{"slideLayout", "../slideLayouts/slideLayout2.xml"}, {"slide", "slide1.xml"}});
            else
                p["ppt/slides/_rels/slide" + n + ".xml.rels"] = rels({{"slideLayout", "../slideLayouts/slideLayout2.xml"}});
        }
        // The notes master has one body placeholder (idx 3). The notes slide has a slide image and
        // a two-paragraph body, "First line" and "Second line", whose first run carries extra
        // attributes.
        if (notes_on_first) {
            p["ppt/notesMasters/notesMaster1.xml"] =
                std::string(kDecl) + "<p:notesMaster" + std::string(kNs) + ">" +
                sptree(shape(2, "<p:ph type=\"body\" sz=\"quarter\" idx=\"3\"/>", "")) +
                R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/></p:notesMaster>)";
            p["ppt/notesMasters/_rels/notesMaster1.xml.rels"] = rels({{"theme", "../theme/theme1.xml"}});
            p["ppt/notesSlides/notesSlide1.xml"] =
                std::string(kDecl) + "<p:notes" + std::string(kNs) + ">" +
                sptree(shape(2, "<p:ph type=\"sldImg\"/>", "") +
                       "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Notes\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr/>"
                       "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:pPr algn=\"l\"/><a:r><a:rPr lang=\"en-US\" sz=\"1400\" dirty=\"0\" err=\"1\"/>"
                       "<a:t>First line</a:t></a:r></a:p><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>Second line</a:t></a:r></a:p></p:txBody></p:sp>") +
                "</p:notes>";
            // The notes slide points back to both the notes master and slide 1.
            p["ppt/notesSlides/_rels/notesSlide1.xml.rels"] =
                rels({{"notesMaster", "../notesMasters/notesMaster1.xml"}, {"slide", "../slides/slide1.xml"}});
        }
        // Because std::map iteration is sorted, the order of replacements does not matter; each
        // part name is set once.
        for (const auto& [name, text] : replace) {
            if (text.empty())
                p.erase(name);
            else
                p[name] = text;
        }
        return p;
    }

    // Packs the parts into a package. If writing fails, the result is empty bytes rather than an
    // error.
    vaxo_core::Bytes bytes() const {
        vaxo_core::package::Package package;
        for (const auto& [name, text] : parts()) package.set(name, vaxo_core::Bytes(text.begin(), text.end()));
        auto out = package.write();
        return out ? std::move(out).value() : vaxo_core::Bytes();
    }
};

}  // namespace vaxo_slides::testing
