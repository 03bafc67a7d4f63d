/*
 * Dispatches the command line. The first argument is matched against a fixed verb table, and the
 * rest go to that verb's function, whose return value becomes the exit code. The same table drives
 * both the full usage text and the single-verb usage line. Exceptions escaping a verb become a
 * failure sentence, so the process ends with kFailed instead of terminating.
 */
#include <cstdio>
#include <exception>
#include <string>

#include "cli/cli.h"

namespace cli {
namespace {

// The table's order is the order of the usage lines; each name is matched exactly against argv[1].
const Verb kVerbs[] = {
    {"new", "OUT.docx|OUT.pptx|OUT.xlsx", verb_new},
    {"convert", "IN OUT", verb_convert},
    {"info", "IN", verb_info},
    {"pdf", "info|unlock|protect|rotate|note add|edit|remove|replace-text IN [OUT] [options]  (run 'pendra pdf' for details)", verb_pdf},
    {"dump", "[--pages|--lines] IN.docx | IN.pptx | IN.xlsx", verb_dump},
    {"recalc", "IN.xlsx", verb_recalc},
};

// Written to stdout for --help and to stderr for wrong usage, so only an explicit request for help
// lands in normal output.
void print_usage(std::FILE* out) {
    std::fprintf(out, "usage: pendra --version\n");
    for (const Verb& verb : kVerbs) std::fprintf(out, "       pendra %s %s\n", verb.name, verb.usage);
    std::fprintf(out,
                 "\n"
                 "dump prints a JSON array with one object per paragraph of every story, in order:\n"
                 "the body, headers and footers, footnotes, endnotes, text boxes. Each object has\n"
                 "story (\"\" for the body, \"hdr:ID\", \"fn:ID\", \"en:ID\", \"tbx:ID\"), path (block\n"
                 "indices, with row and cell inside tables), text, style (style id or null), label\n"
                 "(list label or null), para (resolved paragraph properties) and runs (each with\n"
                 "text and props, the resolved character properties). Lengths are points and\n"
                 "colours six hexadecimal digits or null.\n"
                 "dump --pages prints the display list of every laid-out page (w, h, items, in\n"
                 "the painter's key order); dump --lines prints, per page, [story, text] of each\n"
                 "line, top to bottom. info reports pages and page_sizes ([w, h, body top, body bottom]) too.\n"
                 "\n"
                 "For a workbook, dump prints one object per non-empty cell (cell \"Sheet1!A1\",\n"
                 "input, value, format, text) and recalc one object keyed by every formula cell\n"
                 "with its value (number, text, true/false or {\"error\": \"#DIV/0!\"}) and text.\n");
}

}  // namespace

// A name that is not in the table, such as the empty one passed for "--version" with extra
// arguments, falls back to the full usage text; both paths answer kUsage.
int usage(std::string_view verb) {
    for (const Verb& v : kVerbs)
        if (verb == v.name) {
            std::fprintf(stderr, "usage: pendra %s %s\n", v.name, v.usage);
            return kUsage;
        }
    print_usage(stderr);
    return kUsage;
}

int failed(std::string_view sentence) {
    // The precision taken from the view's size prints exactly its bytes, since a string_view need
    // not end in a zero byte.
    std::fprintf(stderr, "pendra: %.*s\n", static_cast<int>(sentence.size()), sentence.data());
    return kFailed;
}

}  // namespace cli

int main(int argc, char** argv) {
    using namespace cli;
    if (argc < 2) {
        print_usage(stderr);
        return kUsage;
    }
    std::string first = argv[1];
    if (first == "--version" || first == "-V") {
        // --version takes no further arguments; anything after it is wrong usage.
        if (argc != 2) return usage("");
        std::printf("pendra %s\n", PENDRA_VERSION);
        return kOk;
    }
    if (first == "--help" || first == "-h") {
        print_usage(stdout);
        return kOk;
    }
    // Only the arguments after the verb are passed, so each verb sees its own first argument at
    // index 0.
    Args args(argv + 2, argv + argc);
    for (const Verb& verb : kVerbs) {
        if (first != verb.name) continue;
        try {
            return verb.run(args);
        } catch (const std::bad_alloc&) {
            return failed("There was not enough memory to finish.");
        } catch (const std::exception& e) {
            return failed(std::string("An internal error stopped the command: ") + e.what() + ".");
        }
    }
    // An unknown verb is wrong usage: one sentence, then the full usage text, exit code 2.
    std::fprintf(stderr, "pendra: unknown verb \"%s\".\n", first.c_str());
    print_usage(stderr);
    return kUsage;
}
