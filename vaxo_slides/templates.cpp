/*
 * Builds the ready-made template decks from a static table of plans. Each plan names a look and
 * lists its slides, each with a layout index, placeholder texts, optional speaker notes and an
 * optional table. template_bytes finds a plan by exact name and starts from blank_deck with that
 * look. It then appends one slide per plan through fill_slide, deletes the slide that was at index
 * 0 before any were appended, and saves. fill_slide puts the texts into placeholders in the order
 * placeholder_ids gives, so the title always gets the first text. template_deck reopens the saved
 * bytes.
 */
#include "vaxo_slides/templates.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "vaxo_slides/blank.h"
#include "vaxo_slides/parts.h"
#include "vaxo_slides/slide_edit.h"

namespace vaxo_slides {

namespace xml = vaxo_core::xml;
using parts::child_local;
using vaxo_core::fail;

namespace {

// Layout indexes of the built-in presentation.
enum Layout { kTitleSlide = 0, kTitleAndContent = 1, kTwoContent = 2, kSectionHeader = 3, kTitleOnly = 4 };

// Where a table goes and what its cells hold. x, y, w and h go unchanged to add_table. The first
// row sets the column count, so rows must not be empty.
struct TablePlan {
    double x, y, w, h;
    std::vector<std::vector<const char*>> rows;
};

struct SlidePlan {
    // Passed as the layout argument of Deck::add_slide, so the enum values must match the layout
    // order of the blank deck.
    Layout layout;
    // Title, then body or subtitle, then the second content placeholder;
    // lines within one entry are paragraphs.
    std::vector<std::string> texts;
    // Null means no notes are set; the test then reads an empty string for that slide.
    const char* notes = nullptr;
    // Points at a constant with static storage, such as kTimeline, so it outlives the template
    // table.
    const TablePlan* table = nullptr;
};

struct TemplatePlan {
    // Compared exactly and case-sensitively in find_template; "Project" does not match "project".
    std::string_view name;
    // Passed to blank_deck to choose the starting presentation.
    std::string_view look;
    std::vector<SlidePlan> slides;
};

// Five rows of four columns with the header row first. fill_slide writes the cells row by row, so
// rows 1 to 4 fill the body.
const TablePlan kTimeline{60, 150, 840, 200,
                          {{"Milestone", "Owner", "Due", "Status"},
                           {"[Plan agreed]", "[Name]", "[Date]", "Done"},
                           {"[First version]", "[Name]", "[Date]", "On track"},
                           {"[Testing]", "[Name]", "[Date]", "At risk"},
                           {"[Launch]", "[Name]", "[Date]", "Not started"}}};

// A function-local static, built once on first use. The pointers that find_template returns into
// it stay valid for the rest of the program.
const std::vector<TemplatePlan>& templates() {
    static const std::vector<TemplatePlan> all = {
        {"project",
         "clean",
         {
             {kTitleSlide, {"[Project name]", "Project update  \u00b7  [Date]"}, "Say who you are and what this update covers."},
             {kTitleAndContent,
              {"Where we are",
               "[What was finished since the last update]\n[What is under way now]\n[Anything that changed in scope]"}},
             {kTitleOnly, {"Timeline"}, "Change the dates and add rows with the table tools.", &kTimeline},
             {kTwoContent,
              {"Risks and help needed", "Risks\n[What might go wrong]\n[What we are doing about it]",
               "Help needed\n[A decision we need]\n[People or budget]"}},
             {kTitleAndContent,
              {"Next steps", "[Next step, owner, date]\n[Next step, owner, date]\n[When the next update is]"}},
         }},
        {"pitch",
         "bold",
         {
             {kTitleSlide, {"[Your idea in five words]", "[Your name]  \u00b7  [Company]"},
              "Open with one sentence anyone could repeat."},
             {kSectionHeader, {"The problem", "[Who has it and how often]"}},
             {kTitleAndContent,
              {"What it costs people today",
               "[Time, money or worry it causes]\n[How they cope now]\n[Why that falls short]"}},
             {kSectionHeader, {"Our answer", "[What you make, in one line]"}},
             {kTwoContent,
              {"How it works", "[First step]\n[Second step]\n[Third step]",
               "Why it is better\n[Faster, cheaper or simpler \u2014 by how much]"}},
             {kTitleAndContent,
              {"Who will buy it", "[The first customers]\n[How many there are]\n[How you will reach them]"}},
             {kTitleSlide, {"What we are asking for", "[Money, partners or a decision]  \u00b7  [Your email]"},
              "End with the ask and how to say yes."},
         }},
        {"lesson",
         "paper",
         {
             {kTitleSlide, {"[Lesson title]", "[Course]  \u00b7  [Date]"}},
             {kTitleAndContent, {"By the end you will be able to", "[First goal]\n[Second goal]\n[Third goal]"}},
             {kTitleAndContent, {"Key idea", "[The idea in one sentence]\n[An example]\n[A common mistake]"}},
             {kTwoContent, {"Compare", "[First thing]\n[What makes it so]", "[Second thing]\n[What makes it different]"}},
             {kSectionHeader, {"Your turn", "[A short activity, 10 minutes]"},
              "Give instructions out loud and leave this slide up."},
             {kTitleAndContent, {"Recap", "[What we covered]\n[What to read or do next]\n[Questions?]"}},
         }},
    };
    return all;
}

// The slide's placeholder shape ids in filling order: the title, then the
// others by their idx (body or subtitle 1, second content 2).
std::vector<int> placeholder_ids(const xml::XmlDoc& slide) {
    // order is the sort key: 0 for a title, the numeric idx otherwise, and 1000 when the
    // placeholder has no idx, so such placeholders go last.
    struct Entry {
        int order;
        int id;
    };
    std::vector<Entry> found;
    const xml::Element* csld = child_local(slide.root, "cSld");
    const xml::Element* tree = csld ? child_local(*csld, "spTree") : nullptr;
    // With no cSld or spTree, the empty list makes fill_slide fail as soon as the plan has any
    // text.
    if (!tree) return {};
    for (const xml::Node& node : tree->children) {
        const xml::Element* sp = node.element();
        // Only p:sp shapes are read, matched by local name so any prefix works; other elements in
        // the tree are skipped.
        const xml::Element* nv = sp && sp->local() == "sp" ? child_local(*sp, "nvSpPr") : nullptr;
        const xml::Element* nvpr = nv ? child_local(*nv, "nvPr") : nullptr;
        const xml::Element* ph = nvpr ? child_local(*nvpr, "ph") : nullptr;
        const xml::Element* cnv = nv ? child_local(*nv, "cNvPr") : nullptr;
        // Shapes that are not placeholders, or that have no id, take no text.
        if (!ph || !cnv || !cnv->attr("id")) continue;
        const std::string* type = ph->attr("type");
        const std::string* idx = ph->attr("idx");
        const bool title = type && (*type == "title" || *type == "ctrTitle");
        // Example: ctrTitle gives 0, a subTitle with idx="1" gives 1, a dt with idx="10" gives 10,
        // and a body with no idx gives 1000, so the order is title, subtitle, date, body.
        found.push_back({title ? 0 : idx ? std::atoi(idx->c_str()) : 1000, std::atoi(cnv->attr("id")->c_str())});
    }
    // A stable sort keeps document order between shapes with equal keys, such as two placeholders
    // without idx.
    std::stable_sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    std::vector<int> ids;
    for (const Entry& e : found) ids.push_back(e.id);
    return ids;
}

Status fill_slide(Deck& deck, const SlidePlan& plan) {
    // Appends at the end: the new slide's index is the slide count before the call.
    auto added = deck.add_slide(static_cast<int>(deck.slides().size()), plan.layout);
    if (!added) return added.error();
    const int index = *added;
    const std::vector<int> ids = placeholder_ids(*deck.slides()[static_cast<std::size_t>(index)].tree);
    // Each text needs a placeholder. A kTwoContent plan with three texts needs a title plus idx 1
    // and idx 2. Extra placeholders are left as they are.
    if (ids.size() < plan.texts.size()) return fail("Could not build the slide.");
    for (std::size_t i = 0; i < plan.texts.size(); ++i)
        if (Status s = set_text(deck, index, ids[i], plan.texts[i]); !s) return s;
    if (plan.notes)
        if (Status s = deck.set_notes(index, plan.notes); !s) return s;
    if (const TablePlan* t = plan.table) {
        // The column count comes from the first row, which must exist.
        const int columns = static_cast<int>(t->rows.front().size());
        // The returned value names the new table for the set_cell_text calls below.
        auto table = add_table(deck, index, static_cast<int>(t->rows.size()), columns, t->x, t->y, t->w, t->h);
        if (!table) return table.error();
        for (std::size_t r = 0; r < t->rows.size(); ++r)
            for (std::size_t c = 0; c < t->rows[r].size(); ++c)
                if (Status s = set_cell_text(deck, index, *table, static_cast<int>(r), static_cast<int>(c), t->rows[r][c]);
                    !s)
                    return s;
    }
    return vaxo_core::ok();
}

const TemplatePlan* find_template(std::string_view name) {
    for (const TemplatePlan& plan : templates())
        if (plan.name == name) return &plan;
    return nullptr;
}

}  // namespace

Result<Bytes> template_bytes(std::string_view name) {
    const TemplatePlan* plan = find_template(name);
    // An unknown name fails before any deck is built.
    if (!plan) return fail("No such template.");
    auto deck = blank_deck(plan->look);
    if (!deck) return deck.error();
    for (const SlidePlan& slide : plan->slides)
        if (Status s = fill_slide(*deck, slide); !s) return s.error();
    // The slide the blank deck already held is removed, so the template slides then start at index
    // 0.
    if (Status s = deck->delete_slide(0); !s) return s.error();
    return deck->save();
}

Result<Deck> template_deck(std::string_view name) {
    // Built, saved and opened again: the new deck starts without the
    // building steps in its undo history and with its parts tidied by save.
    auto bytes = template_bytes(name);
    if (!bytes) return bytes.error();
    return Deck::open(*bytes);
}

}  // namespace vaxo_slides
