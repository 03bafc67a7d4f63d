// `pendra pdf`: the PDF tools from a shell. Pages are counted from 1 here and
// turned into the page objects the engine works with. Passwords come only
// from the environment or standard input, never from arguments, so they do
// not show up in process lists or shell history.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "cli/cli.h"
#include "vaxo_pdf/file.h"
#include "vaxo_pdf/pdf.h"

namespace cli {
namespace {

// Printed whole for any malformed pdf command, since the sub-verbs share one help text; the
// top-level usage line points here.
const char* const kPdfUsage =
    "usage: pendra pdf info IN\n"
    "       pendra pdf unlock IN OUT\n"
    "       pendra pdf protect IN OUT\n"
    "       pendra pdf rotate IN OUT --pages 1,3 --angle 90\n"
    "       pendra pdf note add IN OUT --page N --at X,Y --text TEXT [--author NAME]\n"
    "       pendra pdf note edit IN OUT --note OBJECT --text TEXT\n"
    "       pendra pdf note remove IN OUT --page N --note OBJECT\n"
    "       pendra pdf replace-text IN OUT --page N --rect X,Y,W,H --at X,Y --text TEXT\n"
    "                 [--size PT] [--font NAME] [--color R,G,B] [--cover-color R,G,B]\n"
    "Passwords: PENDRA_PASSWORD (the current one), PENDRA_NEW_PASSWORD (protect),\n"
    "or --password-stdin to read the password from the first line of standard input.\n"
    "Points are in PDF units from the page's lower-left corner; --angle sets the\n"
    "page's rotation (a multiple of 90); note objects are listed by `pdf info`.\n";

int pdf_usage() {
    std::fputs(kPdfUsage, stderr);
    return kUsage;
}

// IN OUT and --options after the sub-verb. Every option takes a value except
// --password-stdin.
struct Parsed {
    // Positional arguments in order: the input path, then the output path for the sub-verbs that
    // write.
    std::vector<std::string> files;
    // Option name with its dashes, such as "--page", mapped to its value; each option may appear
    // once.
    std::map<std::string, std::string> options;
    bool password_stdin = false;
};

// from skips the sub-verb words ("rotate", or "note add"), and files is the exact positional count
// wanted. Answers none for an option not in allowed, an option with nothing after it, a repeated
// option, or the wrong number of files. Each "--" word takes the next argument as its value
// whatever it looks like, so "--text --page" makes "--page" the text.
std::optional<Parsed> parse(const Args& args, std::size_t from, std::size_t files, const std::set<std::string>& allowed) {
    Parsed p;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--password-stdin") {
            p.password_stdin = true;
        } else if (a.rfind("--", 0) == 0) {
            if (!allowed.count(a) || i + 1 >= args.size() || p.options.count(a)) return std::nullopt;
            p.options[a] = args[++i];
        } else {
            p.files.push_back(a);
        }
    }
    if (p.files.size() != files) return std::nullopt;
    return p;
}

// The first line of standard input, read once for the whole command.
std::optional<std::string> stdin_line() {
    // Static, so a second caller gets the same line instead of reading further input. Empty input
    // leaves none, while an empty first line gives an empty password.
    static std::optional<std::string> line;
    static bool read = false;
    if (!read) {
        read = true;
        std::string s;
        if (std::getline(std::cin, s)) {
            // Drops a trailing carriage return so a line ended with CR LF gives the same password
            // as one ended with LF.
            if (!s.empty() && s.back() == '\r') s.pop_back();
            line = s;
        }
    }
    return line;
}

// --password-stdin takes precedence over the environment. With neither, the answer is none, which
// unlock and protect refuse, while info goes on with an empty string.
std::optional<std::string> password(const Parsed& p, const char* env) {
    if (p.password_stdin) return stdin_line();
    if (const char* v = std::getenv(env)) return std::string(v);
    return std::nullopt;
}

// Splits on every comma and needs exactly count finite numbers: "10,20" with count 2 gives {10,
// 20}; "10,,20", "10,20,", "10" and "1,inf" give none. An empty text fails, since its one part is
// empty.
std::optional<std::vector<double>> numbers(const std::string& text, std::size_t count) {
    std::vector<double> out;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* end = nullptr;
        double v = std::strtod(part.c_str(), &end);
        if (part.empty() || *end || !std::isfinite(v)) return std::nullopt;
        out.push_back(v);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    if (out.size() != count) return std::nullopt;
    return out;
}

// Base 10, and the whole text must be consumed: "3" gives 3, while "3x" and "" give none. A sign
// is accepted, so callers check the range themselves.
std::optional<long> whole_number(const std::string& text) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end) return std::nullopt;
    return v;
}

// The 14 digits of local time the engine writes as a PDF date.
std::string local_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return buf;
}

// Page N (from 1) of the file, as its object number and generation.
vaxo_core::Result<vaxo_pdf::Ref> page_ref(const vaxo_core::Bytes& bytes, const std::string& page) {
    auto n = whole_number(page);
    auto file = vaxo_pdf::File::open(bytes);
    if (!file) return file.error();
    auto pages = file->pages();
    if (!n || !pages || *n < 1 || static_cast<std::size_t>(*n) > pages->size())
        return vaxo_core::fail("This PDF has no page " + page + ".");
    return (*pages)[static_cast<std::size_t>(*n - 1)];
}

// Writes only when the operation succeeded; either failure prints its sentence and answers
// kFailed, leaving OUT untouched.
int finish(const vaxo_core::Result<vaxo_core::Bytes>& out, const std::string& path) {
    if (!out) return failed(out.message());
    auto written = write_file(path, *out);
    return written ? kOk : failed(written.message());
}

int pdf_info_verb(const Args& args) {
    // from 1 skips "info"; one file and no options other than --password-stdin are accepted.
    auto p = parse(args, 1, 1, {});
    if (!p) return pdf_usage();
    auto in = read_file(p->files[0]);
    if (!in) return failed(in.message());
    std::string pw = password(*p, "PENDRA_PASSWORD").value_or("");
    auto info = vaxo_pdf::pdf_info(*in, pw);
    if (!info) return failed(info.message());
    // Parsing and printing again gives the same one-line form as the other verbs; text that does
    // not parse throws and is reported by main as an internal error.
    print_json(nlohmann::json::parse(*info));
    return kOk;
}

int pdf_unlock_verb(const Args& args) {
    auto p = parse(args, 1, 2, {});
    if (!p) return pdf_usage();
    // The password is checked before the file is read, so a missing password fails without
    // touching IN.
    auto pw = password(*p, "PENDRA_PASSWORD");
    if (!pw) return failed("Give the password in PENDRA_PASSWORD or on standard input with --password-stdin.");
    auto in = read_file(p->files[0]);
    if (!in) return failed(in.message());
    return finish(vaxo_pdf::pdf_unlock(*in, *pw), p->files[1]);
}

int pdf_protect_verb(const Args& args) {
    auto p = parse(args, 1, 2, {});
    if (!p) return pdf_usage();
    auto pw = password(*p, "PENDRA_NEW_PASSWORD");
    if (!pw) return failed("Give the new password in PENDRA_NEW_PASSWORD or on standard input with --password-stdin.");
    auto in = read_file(p->files[0]);
    if (!in) return failed(in.message());
    return finish(vaxo_pdf::pdf_protect(*in, *pw, vaxo_pdf::system_random()), p->files[1]);
}

int pdf_rotate_verb(const Args& args) {
    auto p = parse(args, 1, 2, {"--pages", "--angle"});
    if (!p || !p->options.count("--pages") || !p->options.count("--angle")) return pdf_usage();
    auto angle = whole_number(p->options["--angle"]);
    // Angles from -3600 to 3600 are accepted and passed on unchanged; this is checked before
    // reading so that bad usage answers 2.
    if (!angle || std::labs(*angle) > 3600) return pdf_usage();
    auto in = read_file(p->files[0]);
    if (!in) return failed(in.message());
    // current always holds the latest bytes, because each rotation produces a new file that the
    // next one builds on.
    vaxo_core::Result<vaxo_core::Bytes> current = *in;
    // Each page is one more update on top of the last.
    std::string list = p->options["--pages"];
    std::size_t pos = 0;
    for (;;) {
        std::size_t comma = list.find(',', pos);
        std::string page = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // Each page number is resolved against the updated bytes. "1,3" rotates page 1 and then
        // page 3, while an empty entry such as "1,,3" fails as a missing page. Any failure returns
        // before finish, so nothing is written.
        auto ref = page_ref(*current, page);
        if (!ref) return failed(ref.message());
        current = vaxo_pdf::pdf_rotate(*current, ref->num, ref->gen, static_cast<int>(*angle));
        if (!current) return failed(current.message());
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return finish(current, p->files[1]);
}

int pdf_note_verb(const Args& args) {
    if (args.size() < 2) return pdf_usage();
    const std::string& action = args[1];
    if (action == "add") {
        // from 2 skips "note add"; --author is the only optional option.
        auto p = parse(args, 2, 2, {"--page", "--at", "--text", "--author"});
        if (!p || !p->options.count("--page") || !p->options.count("--at") || !p->options.count("--text"))
            return pdf_usage();
        auto at = numbers(p->options["--at"], 2);
        if (!at) return pdf_usage();
        auto in = read_file(p->files[0]);
        if (!in) return failed(in.message());
        auto ref = page_ref(*in, p->options["--page"]);
        if (!ref) return failed(ref.message());
        // When --author was not given, operator[] inserts it and yields an empty string.
        return finish(vaxo_pdf::pdf_add_note(*in, ref->num, ref->gen, (*at)[0], (*at)[1], p->options["--text"],
                                             p->options["--author"], local_now()),
                      p->files[1]);
    }
    if (action == "edit") {
        auto p = parse(args, 2, 2, {"--note", "--text"});
        if (!p || !p->options.count("--note") || !p->options.count("--text")) return pdf_usage();
        auto note = whole_number(p->options["--note"]);
        // Object numbers below 1 are refused as wrong usage before any file is read.
        if (!note || *note < 1) return pdf_usage();
        auto in = read_file(p->files[0]);
        if (!in) return failed(in.message());
        auto file = vaxo_pdf::File::open(*in);
        if (!file) return failed(file.message());
        // The generation comes from the cross-reference entry for that object number when the
        // entry is of the direct type; otherwise 0 is passed.
        auto entry = file->xref.find(static_cast<std::uint32_t>(*note));
        std::uint16_t gen = entry == file->xref.end() || entry->second.type != vaxo_pdf::XrefEntry::Type::direct
                                ? 0 : static_cast<std::uint16_t>(entry->second.gen);
        return finish(vaxo_pdf::pdf_edit_note(*in, static_cast<std::uint32_t>(*note), gen, p->options["--text"], local_now()),
                      p->files[1]);
    }
    if (action == "remove") {
        auto p = parse(args, 2, 2, {"--page", "--note"});
        if (!p || !p->options.count("--page") || !p->options.count("--note")) return pdf_usage();
        auto note = whole_number(p->options["--note"]);
        if (!note || *note < 1) return pdf_usage();
        auto in = read_file(p->files[0]);
        if (!in) return failed(in.message());
        auto ref = page_ref(*in, p->options["--page"]);
        if (!ref) return failed(ref.message());
        return finish(vaxo_pdf::pdf_remove_note(*in, ref->num, ref->gen, static_cast<std::uint32_t>(*note)), p->files[1]);
    }
    // A missing or unknown note action is wrong usage.
    return pdf_usage();
}

int pdf_replace_text_verb(const Args& args) {
    auto p = parse(args, 1, 2, {"--page", "--rect", "--at", "--text", "--size", "--font", "--color", "--cover-color"});
    if (!p || !p->options.count("--page") || !p->options.count("--rect") || !p->options.count("--at") ||
        !p->options.count("--text"))
        return pdf_usage();
    auto rect = numbers(p->options["--rect"], 4);
    auto at = numbers(p->options["--at"], 2);
    // Defaults: size 12, black text (0,0,0) and a white cover (1,1,1); each default goes through
    // the same parser as a given value.
    auto size = numbers(p->options.count("--size") ? p->options["--size"] : "12", 1);
    auto colour = numbers(p->options.count("--color") ? p->options["--color"] : "0,0,0", 3);
    auto cover = numbers(p->options.count("--cover-color") ? p->options["--cover-color"] : "1,1,1", 3);
    if (!rect || !at || !size || !colour || !cover) return pdf_usage();
    auto in = read_file(p->files[0]);
    if (!in) return failed(in.message());
    auto ref = page_ref(*in, p->options["--page"]);
    if (!ref) return failed(ref.message());
    vaxo_pdf::TextFix fix;
    double x = (*rect)[0], y = (*rect)[1], w = (*rect)[2], h = (*rect)[3];
    // The rectangle's four corners, counter-clockwise from the lower left: --rect 10,20,100,15
    // gives (10,20), (110,20), (110,35), (10,35).
    fix.cover = {x, y, x + w, y, x + w, y + h, x, y + h};
    std::copy(cover->begin(), cover->end(), fix.cover_colour.begin());
    std::copy(colour->begin(), colour->end(), fix.text_colour.begin());
    // Scales by the size on both axes and moves to --at: --size 12 --at 50,700 gives [12 0 0 12 50
    // 700].
    fix.matrix = {(*size)[0], 0, 0, (*size)[0], (*at)[0], (*at)[1]};
    fix.font = p->options.count("--font") ? p->options["--font"] : "Helvetica";
    fix.text = p->options["--text"];
    int code = finish(vaxo_pdf::pdf_replace_text(*in, ref->num, ref->gen, fix), p->files[1]);
    // The warning is printed only after the output file was written.
    if (code == kOk)
        std::fputs("pendra: The old words are only covered: they can still be read from the file.\n", stderr);
    return code;
}

}  // namespace

// args[0] is the sub-verb and stays in args; each handler skips it, and note skips its action too,
// through parse's from.
int verb_pdf(const Args& args) {
    if (args.empty()) return pdf_usage();
    const std::string& sub = args[0];
    if (sub == "info") return pdf_info_verb(args);
    if (sub == "unlock") return pdf_unlock_verb(args);
    if (sub == "protect") return pdf_protect_verb(args);
    if (sub == "rotate") return pdf_rotate_verb(args);
    if (sub == "note") return pdf_note_verb(args);
    if (sub == "replace-text") return pdf_replace_text_verb(args);
    return pdf_usage();
}

}  // namespace cli
