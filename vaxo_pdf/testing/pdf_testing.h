// Helpers for the PDF tests: files made at test time and outside judges
// (qpdf, poppler-utils) run on them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vaxo_core/base/result.h"

namespace vaxo_pdf::testing {

using vaxo_core::Bytes;

// A fresh folder for one test's files, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

Bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const Bytes& bytes);
void write_text(const std::string& path, const std::string& text);

struct Ran {
    int exit_code = -1;
    std::string out;  // stdout and stderr together
};
// Runs a shell command line (arguments quoted by the caller with quote()).
Ran run(const std::string& command);
std::string quote(const std::string& s);

// A small two-page PDF with the words "Hello" and "world" on page one,
// written by hand; its offsets are made right by qpdf. `object_streams`
// selects a cross-reference stream with object streams instead of a table.
std::string make_sample(const TempDir& dir, const std::string& name, bool object_streams);

// pdftotext of the file (with a password when given).
std::string pdf_text(const std::string& path, const std::string& password = "");

}  // namespace vaxo_pdf::testing

namespace vaxo_pdf::testing {

// Writes small PDFs by hand with correct offsets, for cases no tool makes.
class Builder {
public:
    Builder() : text_("%PDF-1.7\n") {}
    // Adds "num 0 obj body endobj" and remembers where it starts.
    void object(unsigned num, const std::string& body);
    // A stream object; the dictionary gets /Length of the data unless given.
    void stream(unsigned num, const std::string& dict_entries, const std::string& data, bool set_length = true);
    std::size_t offset(unsigned num) const;
    std::size_t size() const { return text_.size(); }
    void raw(const std::string& s) { text_ += s; }
    // A classic table over every object so far; answers its offset.
    std::size_t table(const std::string& trailer_entries);
    void startxref(std::size_t offset) { text_ += "startxref\n" + std::to_string(offset) + "\n%%EOF\n"; }
    Bytes bytes() const { return Bytes(text_.begin(), text_.end()); }

private:
    std::string text_;
    std::vector<std::pair<unsigned, std::size_t>> offsets_;
};

// zlib-compresses bytes.
std::string deflate(const std::string& data);

}  // namespace vaxo_pdf::testing
