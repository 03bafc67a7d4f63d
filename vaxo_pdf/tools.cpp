/*
 * Editing operations on PDF bytes: adding, changing and removing text notes, turning pages,
 * painting replacement text over a page, setting and removing a password, and reporting a file's
 * structure as JSON. Each operation opens the bytes as a File, checks the object number and
 * generation the caller names, builds changed or new objects, and returns new bytes. Notes, turns
 * and text fixes go through commit, which appends an incremental update. Removing a note and the
 * password operations write the whole file again instead. New objects take their numbers from
 * next_number, and each refusal is a fail carrying a message for the user.
 */
#include "vaxo_pdf/pdf.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "vaxo_pdf/file.h"
#include "vaxo_pdf/text.h"
#include "vaxo_pdf/writer.h"

namespace vaxo_pdf {
namespace {

using vaxo_core::fail;

// These messages reach users verbatim, and tools_test compares several of them word for word.
constexpr const char* kLockedText = "This PDF is protected with a password; that can't be changed in it yet.";
constexpr const char* kLockedPages = "This PDF is protected with a password; its pages can't be turned yet.";
constexpr const char* kNotPage = "That is not a page.";
constexpr const char* kNotNote = "That is not a note.";
constexpr const char* kBadText = "That text can't be changed.";
constexpr const char* kCannotProtect = "The password could not be set.";

Result<File> open_plain(Span bytes, const char* locked_message) {
    Result<File> f = File::open(bytes);
    if (!f) return f;
    // Edits refuse encrypted files outright, with a message chosen per operation; an open failure
    // passes its own error through.
    if (f->encrypted()) return fail(locked_message);
    return f;
}

// Loads an object whose number and generation the caller named.
Result<Indirect> load_named(const File& f, std::uint32_t num, std::uint16_t gen, const char* message) {
    auto it = f.xref.find(num);
    // Missing, free, wrong-generation, unloadable and non-dictionary objects all fail with the
    // same message, chosen by the caller.
    if (it == f.xref.end() || it->second.type == XrefEntry::Type::free) return fail(message);
    // An entry stored in an object stream has no generation of its own in the table, so it is
    // compared as 0.
    std::uint32_t have = it->second.type == XrefEntry::Type::compressed ? 0 : it->second.gen;
    if (have != gen) return fail(message);
    Result<Indirect> obj = f.load(Ref{num, gen});
    if (!obj || !obj->value.is(Object::Kind::dict)) return fail(message);
    return obj;
}

bool is_page(const Object& dict) {
    const Object* type = dict.get("Type");
    // When Type is present, it alone decides.
    if (type) return type->is_name("Page");
    // Some writers leave Type out of leaves; a leaf has no Kids.
    return dict.get("Parent") && !dict.get("Kids");
}

Result<Indirect> load_page(const File& f, std::uint32_t num, std::uint16_t gen, const char* message) {
    Result<Indirect> page = load_named(f, num, gen, message);
    if (!page || !is_page(page->value)) return fail(message);
    return page;
}

// An attribute the page may inherit from its ancestors in the page tree.
Object inherited(const File& f, const Object& page, std::string_view key) {
    Object node = page;
    std::set<std::uint32_t> seen;
    // At most 64 levels are climbed, and seen ends the walk when a Parent object number repeats,
    // so a cyclic tree gives null instead of looping. The page's own value is checked first, and a
    // found value is resolved if it is a reference.
    for (int i = 0; i < 64; ++i) {
        if (const Object* v = node.get(key)) return f.resolve(*v);
        const Object* parent = node.get("Parent");
        if (!parent || !parent->is(Object::Kind::ref) || !seen.insert(parent->ref.num).second) break;
        node = f.resolve(*parent);
    }
    return Object::null_value();
}

// Writes the update: appended to the file, or, for a file whose table had
// to be rebuilt, appended to a clean copy of it.
Result<Bytes> commit(const File& f, const std::vector<NewObject>& objects) {
    // A repaired file's table was rebuilt when it was read, so an update appended to the original
    // bytes would sit on a broken base. The file is first written again whole and reopened, and
    // the update is appended to that copy.
    if (!f.repaired) return append_update(f, objects);
    Result<Bytes> whole = rewrite(f, {});
    if (!whole) return whole;
    Result<File> clean = File::open(*whole);
    if (!clean) return clean.error();
    return append_update(*clean, objects);
}

Object annots_of(const File& f, const Object& page) {
    const Object* a = page.get("Annots");
    if (!a) return Object::array();
    // Annots may be a direct array or a reference to one; anything else counts as no annotations.
    // The result is a copy, which callers change and then store back on the page.
    Object arr = f.resolve(*a);
    return arr.is(Object::Kind::array) ? arr : Object::array();
}

bool finite_all(std::span<const double> v) {
    // Rejects NaN, infinities and any magnitude of 1e9 or more, which keeps the numbers written
    // into content streams bounded.
    return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d) && std::fabs(d) < 1e9; });
}

std::string numbers(std::span<const double> v) {
    std::string s;
    // Numbers are joined by single spaces in format_number's form, ready to serve as
    // content-stream operands.
    for (double d : v) {
        if (!s.empty()) s.push_back(' ');
        s += format_number(d);
    }
    return s;
}

// fix.font must match one of these twelve names exactly.
const char* const kStandardFonts[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                                      "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
                                      "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};

}  // namespace

bool pdf_locked(Span bytes) {
    Result<File> f = File::open(bytes);
    // Bytes that don't open as a PDF count as not locked.
    return f && f->encrypted();
}

Result<Bytes> pdf_unlock(Span bytes, std::string_view password) {
    Result<File> f = File::open(bytes);
    if (!f) return f.error();
    if (!f->encrypted()) return fail("This PDF has no password to take off.");
    vaxo_core::Status s = f->unlock(password);
    if (!s) return s.error();
    // Only the owner may lift restrictions the author set.
    if (!f->crypt->owner && author_restricted(*f->crypt))
        return fail("Its author restricted this PDF, so only the owner password can take the password off.");
    // Default options write the whole file again with no lock given.
    return rewrite(*f, {});
}

Result<Bytes> pdf_protect(Span bytes, std::string_view password, Random& random) {
    if (password.empty()) return fail("Type a password first.");
    Result<File> f = File::open(bytes);
    if (!f) return f.error();
    if (f->encrypted()) return fail("This PDF already has a password; take it off first.");
    Result<NewLock> lock = make_lock(password, random);
    if (!lock) return lock.error();
    RewriteOptions options;
    options.lock = &*lock;
    options.random = &random;
    Result<Bytes> out = rewrite(*f, options);
    // Any rewrite failure is reported as kCannotProtect, not with the underlying message.
    if (!out) return fail(kCannotProtect);
    return out;
}

Result<Bytes> pdf_add_note(Span bytes, std::uint32_t page_num, std::uint16_t page_gen, double x, double y,
                           std::string_view text, std::string_view author, std::string_view date) {
    Result<File> f = open_plain(bytes, kLockedText);
    if (!f) return f.error();
    Result<Indirect> page = load_page(*f, page_num, page_gen, kNotPage);
    if (!page) return page.error();
    Object box = inherited(*f, page->value, "MediaBox");
    // MediaBox may be inherited from the page tree; a page without a four-number box is refused.
    if (!box.is(Object::Kind::array) || box.items.size() != 4) return fail(kNotPage);
    double x0 = box.items[0].as_real(), y0 = box.items[1].as_real(), x1 = box.items[2].as_real(), y1 = box.items[3].as_real();
    // The bounds are inclusive and use min and max, so a box given with its corners reversed still
    // works. On [0 0 612 792], (0, 792) is accepted and (0, 793) is refused.
    if (!std::isfinite(x) || !std::isfinite(y) || x < std::min(x0, x1) || x > std::max(x0, x1) ||
        y < std::min(y0, y1) || y > std::max(y0, y1))
        return fail("That place is off the page.");

    // next_number supplies the new object's number; tools_test checks that it lands above every
    // number in the table even when the trailer's Size is too low.
    Ref note_ref{f->next_number(), 0};
    Object note = Object::dict();
    note.set("Type", Object::name("Annot"));
    note.set("Subtype", Object::name("Text"));
    Object rect = Object::array();
    // The note's 22-unit square hangs below and to the right of the point: x = 100, y = 700 gives
    // [100 678 122 700].
    for (double v : {x, y - 22, x + 22, y}) rect.items.push_back(Object::real(v));
    note.set("Rect", std::move(rect));
    note.set("Name", Object::name("Comment"));
    Object colour = Object::array();
    for (double v : {1.0, 0.82, 0.2}) colour.items.push_back(Object::real(v));
    note.set("C", std::move(colour));
    note.set("F", Object::integer(28));
    note.set("P", Object::reference(page->ref));
    // An empty or malformed date leaves M out rather than failing the edit.
    if (auto d = pdf_date(date)) note.set("M", *d);
    note.set("Contents", text_string(text));
    note.set("T", text_string(author));

    Object annots = annots_of(*f, page->value);
    annots.items.push_back(Object::reference(note_ref));
    page->value.set("Annots", std::move(annots));
    // The note and the page with its extended Annots go into one update, so neither is written
    // without the other.
    return commit(*f, {NewObject{note_ref, std::move(note), false, {}}, NewObject{page->ref, std::move(page->value), false, {}}});
}

Result<Bytes> pdf_edit_note(Span bytes, std::uint32_t note_num, std::uint16_t note_gen, std::string_view text,
                            std::string_view date) {
    Result<File> f = open_plain(bytes, kLockedText);
    if (!f) return f.error();
    // Only the note's own object is checked, not which page it sits on.
    Result<Indirect> note = load_named(*f, note_num, note_gen, kNotNote);
    if (!note) return note.error();
    const Object* subtype = note->value.get("Subtype");
    if (!subtype || !subtype->is_name("Text")) return fail(kNotNote);
    note->value.set("Contents", text_string(text));
    if (auto d = pdf_date(date)) note->value.set("M", *d);
    // is_stream and data are carried over as loaded, so the object keeps its form.
    return commit(*f, {NewObject{note->ref, std::move(note->value), note->is_stream, std::move(note->data)}});
}

Result<Bytes> pdf_remove_note(Span bytes, std::uint32_t page_num, std::uint16_t page_gen, std::uint32_t note_num) {
    Result<File> f = open_plain(bytes, kLockedText);
    if (!f) return f.error();
    Result<Indirect> page = load_page(*f, page_num, page_gen, kNotPage);
    if (!page) return page.error();
    Object annots = annots_of(*f, page->value);
    // Membership goes by object number only; the generation in Annots is not compared.
    auto is_note = [&](const Object& o) { return o.is(Object::Kind::ref) && o.ref.num == note_num; };
    if (std::none_of(annots.items.begin(), annots.items.end(), is_note)) return fail("That note is not on this page.");

    std::set<std::uint32_t> drop{note_num};
    // The note is loaded as generation 0 only to find its Popup; if it can't be loaded, only its
    // own number is dropped.
    Result<Indirect> note = f->load(Ref{note_num, 0});
    if (note) {
        if (const Object* popup = note->value.get("Popup"); popup && popup->is(Object::Kind::ref))
            drop.insert(popup->ref.num);
    }
    // References to both the note and its popup are taken out of the page's array.
    std::erase_if(annots.items, [&](const Object& o) { return o.is(Object::Kind::ref) && drop.count(o.ref.num); });
    page->value.set("Annots", std::move(annots));
    // The whole file is written again: an appended update would leave the
    // note's text readable in the earlier revision.
    RewriteOptions options;
    options.drop = drop;
    options.replace.push_back(NewObject{page->ref, std::move(page->value), false, {}});
    return rewrite(*f, options);
}

Result<Bytes> pdf_rotate(Span bytes, std::uint32_t page_num, std::uint16_t page_gen, int degrees) {
    Result<File> f = open_plain(bytes, kLockedPages);
    if (!f) return f.error();
    // This is checked before the page is loaded, so a bad angle is reported even when the page
    // reference is wrong.
    if (degrees % 90 != 0) return fail("A page can only be turned in quarter turns.");
    Result<Indirect> page = load_page(*f, page_num, page_gen, "That page can't be read.");
    if (!page) return page.error();
    // The value is absolute, not added to any existing Rotate, and is normalised into 0–359: -90
    // gives (-90 + 360) % 360 = 270, 450 gives 90, and -720 gives 0. Setting it on the page itself
    // overrides any inherited value.
    int rotate = ((degrees % 360) + 360) % 360;
    page->value.set("Rotate", Object::integer(rotate));
    return commit(*f, {NewObject{page->ref, std::move(page->value), false, {}}});
}

Result<Bytes> pdf_replace_text(Span bytes, std::uint32_t page_num, std::uint16_t page_gen, const TextFix& fix) {
    Result<File> f = open_plain(bytes, kLockedText);
    if (!f) return f.error();
    // All checks on the input run before the page is loaded.
    if (std::find(std::begin(kStandardFonts), std::end(kStandardFonts), fix.font) == std::end(kStandardFonts))
        return fail(kBadText);
    std::optional<std::string> encoded = to_win_ansi(fix.text);
    if (!encoded) return fail(kBadText);
    if (!finite_all(fix.cover) || !finite_all(fix.cover_colour) || !finite_all(fix.text_colour) || !finite_all(fix.matrix))
        return fail(kBadText);
    Result<Indirect> page = load_page(*f, page_num, page_gen, kNotPage);
    if (!page) return page.error();

    // The page gets its own copy of its resources: they may be shared with
    // other pages or inherited from the tree.
    Object resources = inherited(*f, page->value, "Resources");
    if (!resources.is(Object::Kind::dict)) resources = Object::dict();
    Object fonts = resources.get("Font") ? f->resolve(*resources.get("Font")) : Object::dict();
    if (!fonts.is(Object::Kind::dict)) fonts = Object::dict();
    std::string font_name;
    // The first free name is taken: with VaxoF1 already present, a second fix uses VaxoF2.
    for (int n = 1;; ++n) {
        font_name = "VaxoF" + std::to_string(n);
        if (!fonts.get(font_name)) break;
    }
    std::uint32_t next = f->next_number();
    // Three consecutive numbers are taken, for the font, the opening stream and the drawing
    // stream.
    Ref font_ref{next, 0}, open_ref{next + 1, 0}, draw_ref{next + 2, 0};
    fonts.set(font_name, Object::reference(font_ref));
    resources.set("Font", std::move(fonts));
    page->value.set("Resources", std::move(resources));

    Object font = Object::dict();
    font.set("Type", Object::name("Font"));
    font.set("Subtype", Object::name("Type1"));
    font.set("BaseFont", Object::name(fix.font));
    font.set("Encoding", Object::name("WinAnsiEncoding"));

    const auto& c = fix.cover;
    // The leading Q closes the q of the opening stream placed before the old content, so any
    // graphics state the old content left is undone before drawing. The following q and the final
    // Q keep this drawing's colours and matrix from leaking out.
    std::string draw = "Q\nq\n" + numbers(fix.cover_colour) + " rg\n";
    // The eight cover values are four corner points, joined into a closed path and filled with
    // cover_colour.
    draw += numbers(std::span(c).subspan(0, 2)) + " m\n";
    draw += numbers(std::span(c).subspan(2, 2)) + " l\n";
    draw += numbers(std::span(c).subspan(4, 2)) + " l\n";
    draw += numbers(std::span(c).subspan(6, 2)) + " l\nh\nf\n";
    // The font is set at size 1, so the matrix alone gives size and place: {12, 0, 0, 12, 72, 20}
    // draws 12-unit text with its origin at (72, 20).
    draw += "BT\n/" + font_name + " 1 Tf\n" + numbers(fix.text_colour) + " rg\n" + numbers(fix.matrix) + " Tm\n";
    // write_object appends the WinAnsi bytes in PDF string syntax as the operand of Tj.
    write_object(Object::string(*encoded), draw);
    draw += " Tj\nET\nQ\n";

    Object contents = Object::array();
    contents.items.push_back(Object::reference(open_ref));
    if (const Object* old = page->value.get("Contents")) {
        // A referenced array is read so that its parts can be listed one by one between the two
        // new streams; a single referenced stream is kept as its reference.
        Object resolved = old->is(Object::Kind::ref) ? f->resolve(*old) : *old;
        if (resolved.is(Object::Kind::array)) {
            for (const Object& item : resolved.items) contents.items.push_back(item);
        } else if (old->is(Object::Kind::ref)) {
            contents.items.push_back(*old);
        }
    }
    contents.items.push_back(Object::reference(draw_ref));
    page->value.set("Contents", std::move(contents));

    std::string open = "q\n";
    return commit(*f, {NewObject{font_ref, std::move(font), false, {}},
                       NewObject{open_ref, Object::dict(), true, Bytes(open.begin(), open.end())},
                       NewObject{draw_ref, Object::dict(), true, Bytes(draw.begin(), draw.end())},
                       NewObject{page->ref, std::move(page->value), false, {}}});
}

// Reports the file's structure as JSON without changing it; the password is used only for an
// encrypted file.
Result<std::string> pdf_info(Span bytes, std::string_view password) {
    Result<File> f = File::open(bytes);
    if (!f) return f.error();
    nlohmann::json out;
    std::string version;
    // Searches only the first 1030 bytes for %PDF- and takes up to five digit or dot characters
    // after it.
    for (std::size_t i = 0; i + 5 < std::min<std::size_t>(bytes.size(), 1030); ++i)
        if (std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.begin() + static_cast<std::ptrdiff_t>(i + 5), "%PDF-")) {
            for (std::size_t j = i + 5; j < bytes.size() && j < i + 10 && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == '.'); ++j)
                version.push_back(static_cast<char>(bytes[j]));
            break;
        }
    out["version"] = version;
    out["cross_reference"] = f->ends_with_stream ? "stream" : "table";
    out["repaired"] = f->repaired;
    out["encrypted"] = f->encrypted();
    if (f->encrypted()) {
        vaxo_core::Status s = f->unlock(password);
        // A wrong password still returns JSON, with unlocked false and the reason, but with no
        // page list.
        if (!s) {
            out["unlocked"] = false;
            out["message"] = s.message();
            return out.dump();
        }
        const Crypt& c = *f->crypt;
        std::uint32_t p = static_cast<std::uint32_t>(c.permissions);
        // Opening with the owner password grants every permission.
        bool all = c.owner;
        out["unlocked"] = true;
        out["owner"] = c.owner;
        out["revision"] = c.revision;
        // The permissions come from bits 4, 8, 16, 32, 256, 1024 and 2048 of P. For revision 2,
        // fill_forms, assemble and print_high also follow the annotate, modify and print bits
        // respectively.
        out["permissions"] = {{"print", all || (p & 4)},       {"modify", all || (p & 8)},
                              {"copy", all || (p & 16)},       {"annotate", all || (p & 32)},
                              {"fill_forms", all || (p & 256) || (c.revision == 2 && (p & 32))},
                              {"assemble", all || (p & 1024) || (c.revision == 2 && (p & 8))},
                              {"print_high", all || (p & 2048) || (c.revision == 2 && (p & 4))}};
    }
    Result<std::vector<Ref>> pages = f->pages();
    nlohmann::json list = nlohmann::json::array();
    // If the page list can't be built, pages is an empty array rather than an error; a page that
    // fails to load is skipped.
    if (pages) {
        for (Ref r : *pages) {
            Result<Indirect> page = f->load(r);
            if (!page) continue;
            nlohmann::json p;
            p["object"] = r.num;
            p["generation"] = r.gen;
            Object box = inherited(*f, page->value, "MediaBox");
            if (box.is(Object::Kind::array) && box.items.size() == 4) {
                // Width and height are absolute differences, so reversed corners still give
                // positive sizes.
                p["width"] = std::fabs(box.items[2].as_real() - box.items[0].as_real());
                p["height"] = std::fabs(box.items[3].as_real() - box.items[1].as_real());
            }
            // A missing Rotate reads as 0, and the value is normalised the same way as in
            // pdf_rotate.
            p["rotate"] = ((inherited(*f, page->value, "Rotate").as_int(0) % 360) + 360) % 360;
            nlohmann::json notes = nlohmann::json::array();
            for (const Object& a : annots_of(*f, page->value).items) {
                // Only indirect annotations of subtype Text are listed, the same kind
                // pdf_edit_note accepts.
                if (!a.is(Object::Kind::ref)) continue;
                Result<Indirect> annot = f->load(a.ref);
                if (!annot) continue;
                const Object* subtype = annot->value.get("Subtype");
                if (!subtype || !subtype->is_name("Text")) continue;
                nlohmann::json n;
                n["object"] = a.ref.num;
                n["generation"] = a.ref.gen;
                const Object* contents = annot->value.get("Contents");
                // Contents or T that are not strings give empty text.
                n["text"] = contents && contents->is(Object::Kind::string) ? text_to_utf8(contents->text) : "";
                const Object* author = annot->value.get("T");
                n["author"] = author && author->is(Object::Kind::string) ? text_to_utf8(author->text) : "";
                notes.push_back(std::move(n));
            }
            p["notes"] = std::move(notes);
            list.push_back(std::move(p));
        }
    }
    out["pages"] = std::move(list);
    // Text from files may hold invalid UTF-8: replace rather than throw.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vaxo_pdf
