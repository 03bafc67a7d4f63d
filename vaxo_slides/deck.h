// A presentation kept as the office package it was read from, with a parsed
// element tree per slide. Slides are managed (added, duplicated, moved,
// deleted), notes read and written, and every change is one undo step that
// restores both the slide list and the package parts the change rewrote.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vaxo_core/base/result.h"
#include "vaxo_core/package/package.h"
#include "vaxo_core/xml/xml.h"

namespace vaxo_slides {

using vaxo_core::Bytes;
using vaxo_core::Result;
using vaxo_core::Status;

// Trees are never edited in place once shared: a change makes a new tree, so
// undo snapshots can hold the old one at the cost of a pointer.
using Tree = std::shared_ptr<const vaxo_core::xml::XmlDoc>;

struct Slide {
    std::string part;        // "ppt/slides/slide3.xml"
    std::string rel_id;      // the presentation's relationship to the slide
    std::uint32_t id = 0;    // p:sldId id
    std::string layout;      // layout part name, empty when the slide names none
    std::string notes_part;  // empty when the slide has no notes slide
    Tree tree;
    Tree notes;
    std::uint64_t revision = 0;
};

struct Master {
    std::string part;
    Tree tree;
    std::string theme;                 // theme part name, empty when missing
    std::vector<std::string> layouts;  // in p:sldLayoutIdLst order
};

struct Layout {
    std::string part;
    Tree tree;
    std::string name;
    std::string master;
};

class Deck {
public:
    static Result<Deck> open(std::span<const std::uint8_t> bytes);

    // The whole package as bytes. save() clears modified, snapshot() does not.
    Result<Bytes> save();
    Result<Bytes> snapshot() const;
    std::string info() const;

    Result<int> add_slide(int position, int layout_index);
    Result<int> duplicate_slide(int index);
    Status delete_slide(int index);
    Status move_slide(int from, int to);

    Result<std::string> notes(int index) const;
    Status set_notes(int index, std::string_view text);

    bool undo();
    bool redo();
    void touch() { modified_ = true; }

    // The bytes of a picture part by its package name (common raster formats only).
    std::optional<Bytes> media(std::string_view name) const;

    // Editing precondition shared by every call that changes a slide's shapes.
    Status check(int index) const;

    // One editing call on a slide's shapes: runs check(), hands `change` a
    // copy of the slide's tree and, when it succeeds, makes the copy the
    // slide's tree as one undo step. A failed change leaves no trace.
    using SlideChange = std::function<Result<int>(vaxo_core::xml::XmlDoc&)>;
    Result<int> change_slide(int index, const SlideChange& change);

    bool modified() const { return modified_; }
    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    const std::vector<Slide>& slides() const { return slides_; }
    const std::map<std::string, Layout, std::less<>>& layouts() const { return layouts_; }
    const std::vector<std::string>& layout_order() const { return layout_order_; }
    const std::map<std::string, Master, std::less<>>& masters() const { return masters_; }
    const vaxo_core::package::Package& package() const { return package_; }
    const vaxo_core::xml::XmlDoc& presentation() const { return *presentation_; }
    const std::string& presentation_part() const { return presentation_part_; }
    std::int64_t width_emu() const { return width_; }
    std::int64_t height_emu() const { return height_; }

    static constexpr std::size_t kMaxUndo = 200;

private:
    // One undo or redo step: the slide list and presentation tree before the
    // change, and the bytes every package part had before it (nothing for a
    // part that did not exist).
    struct Step {
        std::vector<Slide> slides;
        Tree presentation;
        std::map<std::string, std::optional<Bytes>, std::less<>> parts;
    };

    class Edit;
    friend class Edit;

    Result<Bytes> build_bytes() const;
    void restore(Step& step, std::vector<Step>& opposite);
    Slide* slide_at(int index);
    Status create_notes(Edit& edit, Slide& slide, std::string_view text);
    void unlink_slide(Edit& edit, const std::string& part);
    // Reads again the layout and master trees whose parts a step put back.
    void reload_designs(const Step& step);
    std::uint32_t next_slide_id() const;

    vaxo_core::package::Package package_;
    std::string presentation_part_;
    Tree presentation_;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    std::map<std::string, Master, std::less<>> masters_;
    std::map<std::string, Layout, std::less<>> layouts_;
    std::vector<std::string> layout_order_;
    std::vector<std::string> master_order_;
    std::vector<Slide> slides_;
    // The tree each slide or notes part had when its bytes entered the
    // package: a part whose tree is still that one is saved byte for byte.
    std::map<std::string, Tree, std::less<>> stored_;
    std::uint64_t revision_ = 0;
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    bool modified_ = false;
};

}  // namespace vaxo_slides
