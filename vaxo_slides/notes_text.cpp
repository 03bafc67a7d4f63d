/*
 * Reads and rewrites the text in the body placeholder of a notes page, and builds a whole notes
 * master or notes page from fixed XML strings. Each public function first locates the body with
 * body_text, which returns the p:txBody of the first body placeholder shape directly under spTree.
 * notes_text and plain_body_text join paragraphs with newlines. replace_body_text keeps the first
 * paragraph's pPr and first run's rPr, drops all existing paragraphs and writes one paragraph per
 * input line, turning U+000B into a:br. The two builders share the namespace declarations, the
 * opening of the shape tree and the slide picture shape.
 */
#include "vaxo_slides/notes_text.h"

#include <optional>
#include <vector>

#include "vaxo_slides/parts.h"

namespace vaxo_slides {

namespace xml = vaxo_core::xml;
using parts::child_local;
using parts::prefix_of;

namespace {

// The p:txBody of the notes page's body placeholder, or null.
const xml::Element* body_text(const xml::Element& root) {
    // The search follows cSld, then spTree, and looks only at direct children of the tree, so a
    // body placeholder inside a group is not found. The first sp with ph type "body" is the one
    // returned.
    const xml::Element* csld = child_local(root, "cSld");
    const xml::Element* tree = csld ? child_local(*csld, "spTree") : nullptr;
    if (!tree) return nullptr;
    for (const xml::Node& node : tree->children) {
        const xml::Element* shape = node.element();
        if (!shape || shape->local() != "sp") continue;
        const xml::Element* nv = child_local(*shape, "nvSpPr");
        const xml::Element* nvpr = nv ? child_local(*nv, "nvPr") : nullptr;
        const xml::Element* ph = nvpr ? child_local(*nvpr, "ph") : nullptr;
        const std::string* type = ph ? ph->attr("type") : nullptr;
        if (type && *type == "body") return child_local(*shape, "txBody");
    }
    return nullptr;
}

// The non-const overload reuses the const search. The cast only gives back the mutability the
// caller's root already had.
xml::Element* body_text(xml::Element& root) {
    return const_cast<xml::Element*>(body_text(static_cast<const xml::Element&>(root)));
}

// Lines of plain text, without carriage returns or characters XML cannot hold.
std::vector<std::string> split_lines(std::string_view text) {
    // Starts with one empty line, so empty text gives one empty line and "a\n" gives "a" and "".
    // Bytes below 0x20 other than tab and U+000B are dropped, so "a\r\nb" gives "a" and "b".
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\v')
            lines.back() += c;
    }
    return lines;
}

// Appends the a:t text of runs and fields in document order, with '\n' for each a:br. Any other
// child, such as pPr, adds nothing.
void append_paragraph_text(const xml::Element& para, std::string& out) {
    for (const xml::Node& node : para.children) {
        const xml::Element* e = node.element();
        if (!e) continue;
        if (e->local() == "br") {
            out += '\n';
        } else if (e->local() == "r" || e->local() == "fld") {
            if (const xml::Element* t = child_local(*e, "t")) out += t->text();
        }
    }
}

// Returns the text escaped by the xml library's escape_into. The builders place it between a:t
// tags.
std::string escaped(std::string_view text) {
    std::string out;
    xml::escape_into(text, out, false);
    return out;
}

constexpr std::string_view kNamespaces =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// The opening of cSld and spTree, with the group properties the tree requires. The callers append
// shapes and write the closing tags.
constexpr std::string_view kGroupStart =
    "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
    "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";

// The slide picture on a notes page, 1 pt black outline.
constexpr std::string_view kSlideImage =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Slide Image Placeholder 1\"/><p:cNvSpPr>"
    "<a:spLocks noGrp=\"1\" noRot=\"1\" noChangeAspect=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"sldImg\"/></p:nvPr>"
    "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"685800\" y=\"1143000\"/><a:ext cx=\"5486400\" cy=\"3086100\"/></a:xfrm>"
    "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/><a:ln w=\"12700\"><a:solidFill>"
    "<a:prstClr val=\"black\"/></a:solidFill></a:ln></p:spPr></p:sp>";

}  // namespace

// Joins paragraphs with a single '\n' and no trailing one. Breaks inside a paragraph also become
// '\n', so the two cannot be told apart. A page without a body placeholder gives an empty string,
// the same as empty notes.
std::string notes_text(const xml::XmlDoc& notes) {
    const xml::Element* body = body_text(notes.root);
    if (!body) return {};
    std::string out;
    bool first = true;
    for (const xml::Node& node : body->children) {
        const xml::Element* para = node.element();
        if (!para || para->local() != "p") continue;
        if (!first) out += '\n';
        first = false;
        append_paragraph_text(*para, out);
    }
    return out;
}

// Returns false and leaves the document untouched when there is no body placeholder.
bool replace_notes_text(xml::XmlDoc& notes, std::string_view text) {
    xml::Element* body = body_text(notes.root);
    if (!body) return false;
    replace_body_text(*body, text);
    return true;
}

// Works like notes_text on a given body. Breaks inside a paragraph can become another character:
// passing '\v' gives text that replace_body_text turns back into a:br.
std::string plain_body_text(const xml::Element& body, char line_break) {
    std::string out;
    bool first = true;
    for (const xml::Node& node : body.children) {
        const xml::Element* para = node.element();
        if (!para || para->local() != "p") continue;
        if (!first) out += '\n';
        first = false;
        std::string line;
        append_paragraph_text(*para, line);
        if (line_break != '\n')
            for (char& c : line)
                if (c == '\n') c = line_break;
        out += line;
    }
    return out;
}

void replace_body_text(xml::Element& body, std::string_view text) {
    // The default prefix is "a:". It is replaced by the first paragraph's own prefix, so new
    // elements use the same prefix as the document.
    std::string a = "a:";
    std::optional<xml::Element> para_props, run_props;
    // Only the first a:p is inspected. Its pPr and its first run's rPr become the formatting of
    // every new paragraph.
    for (const xml::Node& node : body.children) {
        const xml::Element* para = node.element();
        if (!para || para->local() != "p") continue;
        a = prefix_of(para->name);
        if (const xml::Element* ppr = child_local(*para, "pPr")) para_props = *ppr;
        for (const xml::Node& n : para->children)
            if (const xml::Element* run = n.element(); run && run->local() == "r") {
                if (const xml::Element* rpr = child_local(*run, "rPr")) run_props = *rpr;
                break;
            }
        // An empty paragraph keeps its formatting on the paragraph end.
        if (!run_props)
            if (const xml::Element* end = child_local(*para, "endParaRPr")) {
                // Copies endParaRPr and renames it to rPr so it can be used for runs and breaks.
                run_props = *end;
                run_props->name = a + "rPr";
            }
        break;
    }
    // The copied properties lose their err and dirty attributes before they are reused.
    if (run_props) {
        run_props->remove_attr("err");
        run_props->remove_attr("dirty");
    }
    // Removes every paragraph while bodyPr, lstStyle and any other children keep their order. New
    // paragraphs are appended after them.
    auto& kids = body.children;
    std::vector<xml::Node> kept;
    for (xml::Node& node : kids)
        if (!node.element() || node.element()->local() != "p") kept.push_back(std::move(node));
    kids = std::move(kept);
    for (const std::string& line : split_lines(text)) {
        xml::Element para(a + "p");
        if (para_props) para.children.emplace_back(*para_props);
        // U+000B inside a line is a line break within the paragraph.
        std::size_t start = 0;
        // Using start <= size lets a trailing U+000B still produce its break. "a\vb" gives run
        // "a", a:br, run "b", while "\v" alone gives one a:br and no run.
        while (start <= line.size()) {
            std::size_t stop = line.find('\v', start);
            if (stop == std::string::npos) stop = line.size();
            if (start > 0) {
                xml::Element br(a + "br");
                if (run_props) br.children.emplace_back(*run_props);
                para.children.emplace_back(std::move(br));
            }
            if (stop > start) {
                xml::Element run(a + "r");
                if (run_props) run.children.emplace_back(*run_props);
                xml::Element t(a + "t");
                t.children.emplace_back(xml::Text{line.substr(start, stop - start)});
                run.children.emplace_back(std::move(t));
                para.children.emplace_back(std::move(run));
            }
            start = stop + 1;
        }
        // Only empty lines receive an endParaRPr. It copies the run properties, so an empty
        // paragraph keeps the text size.
        xml::Element end(a + "endParaRPr");
        if (run_props) {
            end.attrs = run_props->attrs;
            end.children = run_props->children;
        }
        if (line.empty()) para.children.emplace_back(std::move(end));
        kids.emplace_back(std::move(para));
    }
}

// Builds a notes master with a bg1 background reference, the slide picture, a body placeholder
// holding prompt text, a full colour map and a level-one notes style.
std::string builtin_notes_master() {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:notesMaster";
    out += kNamespaces;
    out += "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg>";
    // Drops the leading "<p:cSld>" from kGroupStart, because cSld and its bg were written just
    // before and bg must come before spTree.
    out += kGroupStart.substr(std::string_view("<p:cSld>").size());
    out += kSlideImage;
    out += "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Notes Placeholder 2\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/>"
           "</p:cNvSpPr><p:nvPr><p:ph type=\"body\" sz=\"quarter\" idx=\"3\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm>"
           "<a:off x=\"685800\" y=\"4400550\"/><a:ext cx=\"5486400\" cy=\"3600450\"/></a:xfrm><a:prstGeom prst=\"rect\">"
           "<a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr vert=\"horz\" lIns=\"91440\" tIns=\"45720\" "
           "rIns=\"91440\" bIns=\"45720\" rtlCol=\"0\"/><a:lstStyle/><a:p><a:pPr lvl=\"0\"/><a:r><a:rPr lang=\"en-US\"/>"
           "<a:t>Click to edit the text styles</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld>"
           "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
           "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
           "folHlink=\"folHlink\"/><p:notesStyle><a:lvl1pPr marL=\"0\" algn=\"l\" defTabSz=\"914400\" rtl=\"0\" "
           "eaLnBrk=\"1\" latinLnBrk=\"0\" hangingPunct=\"1\"><a:defRPr sz=\"1200\" kern=\"1200\"><a:solidFill>"
           "<a:schemeClr val=\"tx1\"/></a:solidFill><a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/>"
           "<a:cs typeface=\"+mn-cs\"/></a:defRPr></a:lvl1pPr></p:notesStyle></p:notesMaster>";
    return out;
}

// Builds a notes page whose body has one paragraph per line of text, with an empty line becoming a
// paragraph holding only endParaRPr. The colour map is taken from the master.
std::string builtin_notes_slide(std::string_view text) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:notes";
    out += kNamespaces;
    out += '>';
    out += kGroupStart;
    out += kSlideImage;
    out += "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Notes Placeholder 2\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/>"
           "</p:cNvSpPr><p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/>"
           "<a:lstStyle/>";
    for (std::string line : split_lines(text)) {
        std::erase(line, '\v');  // a new notes page keeps to one line per paragraph
        if (line.empty())
            out += "<a:p><a:endParaRPr lang=\"en-US\"/></a:p>";
        else
            out += "<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>" + escaped(line) + "</a:t></a:r></a:p>";
    }
    out += "</p:txBody></p:sp></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>";
    return out;
}

}  // namespace vaxo_slides
