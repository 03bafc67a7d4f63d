/*
 * Test helpers that create PDF files on disk, run command-line tools on them, and build small PDFs
 * byte by byte. TempDir gives each test a unique folder, and its paths feed write_bytes,
 * make_sample and the shell commands. run captures a command's combined output and exit code, and
 * quote makes paths fit to splice into those commands. make_sample needs qpdf on the path, and
 * pdf_text needs pdftotext. Builder collects a file in memory: objects first, then table, then
 * startxref with the offset table returned.
 */
#include "vaxo_pdf/testing/pdf_testing.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vaxo_pdf::testing {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the folder,
    // so the template must stay a writable buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vaxo-pdf-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(dir_, ec);
}

Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened yields empty bytes rather than an error; the tests use this to
    // skip corpus files that are absent.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::string& path, const std::string& text) { write_bytes(path, Bytes(text.begin(), text.end())); }

Ran run(const std::string& command) {
    Ran r;
    // Appending 2>&1 merges stderr into the captured output. If popen fails, the result keeps
    // exit_code -1 and empty output.
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    // A child that did not exit normally, for example one ended by a signal, is reported as -1.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // Each single quote closes the quoted run, adds an escaped quote and reopens it: it's
        // becomes 'it'\''s'.
        if (c == '\'') q += "'\\''";
        else q.push_back(c);
    }
    return q + "'";
}

std::string make_sample(const TempDir& dir, const std::string& name, bool object_streams) {
    // Offsets are wrong on purpose: qpdf rebuilds the table when it rewrites.
    const char* raw =
        "%PDF-1.4\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 612 792]"
        " /Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /Contents 4 0 R >> endobj\n"
        "4 0 obj << /Length 60 >> stream\n"
        "BT /F1 24 Tf 72 700 Td (Hello world from Pendra) Tj ET\n"
        "endstream endobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        "6 0 obj << /Type /Page /Parent 2 0 R /Contents 7 0 R >> endobj\n"
        "7 0 obj << /Length 40 >> stream\n"
        "BT /F1 24 Tf 72 700 Td (Second page) Tj ET\n"
        "endstream endobj\n"
        "8 0 obj << /Title (Sample) /Author (Tester) >> endobj\n"
        "xref\n0 1\n0000000000 65535 f \n"
        "trailer << /Size 9 /Root 1 0 R /Info 8 0 R >>\nstartxref\n0\n%%EOF\n";
    std::string in = dir.path(name + ".raw.pdf");
    std::string out = dir.path(name);
    write_text(in, raw);
    std::string mode = object_streams ? "--object-streams=generate" : "--object-streams=disable";
    // The output path is returned as is; a caller learns that qpdf failed only when reading that
    // path gives no bytes.
    run("qpdf " + mode + " --compress-streams=y " + quote(in) + " " + quote(out));
    return out;
}

std::string pdf_text(const std::string& path, const std::string& password) {
    // With no password no -upw option is passed; the trailing - sends the text to stdout so run
    // captures it.
    std::string pw = password.empty() ? "" : " -upw " + quote(password);
    return run("pdftotext -q" + pw + " " + quote(path) + " -").out;
}

}  // namespace vaxo_pdf::testing

#include <zlib.h>

namespace vaxo_pdf::testing {

void Builder::object(unsigned num, const std::string& body) {
    // The offset is recorded before the text is added, so it points at the first digit of the
    // object header.
    offsets_.emplace_back(num, text_.size());
    text_ += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
}

void Builder::stream(unsigned num, const std::string& dict_entries, const std::string& data, bool set_length) {
    std::string len = set_length ? " /Length " + std::to_string(data.size()) : "";
    object(num, "<<" + dict_entries + len + ">>\nstream\n" + data + "\nendstream");
}

std::size_t Builder::offset(unsigned num) const {
    // Searches from the newest entry, so an object number added twice gives its latest offset; an
    // unknown number gives 0.
    for (auto it = offsets_.rbegin(); it != offsets_.rend(); ++it)
        if (it->first == num) return it->second;
    return 0;
}

std::size_t Builder::table(const std::string& trailer_entries) {
    std::size_t at = text_.size();
    text_ += "xref\n";
    // Each object gets its own one-entry subsection, so numbers need not be contiguous or sorted:
    // object 3 at offset 9 becomes "3 1" followed by "0000000009 00000 n ".
    for (auto& [num, off] : offsets_) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        text_ += std::to_string(num) + " 1\n" + line;
    }
    text_ += "trailer\n<<" + trailer_entries + ">>\n";
    // The returned offset of the xref keyword is the value startxref expects.
    return at;
}

std::string deflate(const std::string& data) {
    // compressBound gives the largest possible output; compress2 then lowers size to the bytes
    // actually written, at level 9, and the string is trimmed to match.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

}  // namespace vaxo_pdf::testing
