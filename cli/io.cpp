/*
 * Moves whole files between disk and memory and shapes what the verbs print. Reads pull a file
 * into one byte vector in 64 KiB chunks. Writes go to a fresh hidden file beside the target, which
 * is synced and then renamed over the target.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli.h"

namespace cli {

using vaxo_core::Bytes;
using vaxo_core::fail;

// Reads until fread returns zero, then checks ferror so that a read error is told apart from end
// of file. An empty file yields an empty vector, not a failure.
vaxo_core::Result<Bytes> read_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail("Could not read " + path + ": " + std::strerror(errno) + ".");
    Bytes bytes;
    unsigned char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    bool error = std::ferror(f);
    std::fclose(f);
    if (error) return fail("Could not read " + path + ".");
    return bytes;
}

vaxo_core::Status write_file(const std::string& path, const Bytes& bytes) {
    namespace fs = std::filesystem;
    fs::path target(path);
    // A bare file name has an empty parent, and "." keeps the temporary file in the working
    // folder, next to the target, so the rename stays within one file system.
    fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::random_device random;
    std::string temp;
    int fd = -1;
    // O_EXCL turns a name clash into EEXIST, which retries with another random name up to 16
    // times; any other error stops at once and is reported. Example: "out/a.xlsx" gives a
    // temporary like "out/.a.xlsx.12345.tmp".
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = (dir / ("." + target.filename().string() + "." + std::to_string(random()) + ".tmp")).string();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail("Could not write " + path + ": " + std::strerror(errno) + ".");
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried; a short write advances done and loops for
        // the rest.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return fail("Could not write " + path + ": " + std::strerror(err) + ".");
        }
        done += static_cast<size_t>(w);
    }
    // The chain stops at the first failing step, and its errno is saved before unlink can
    // overwrite it.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail("Could not write " + path + ": " + std::strerror(err) + ".");
    }
    return vaxo_core::ok();
}

// Only the last path segment is searched, so a dot in a folder name is ignored: "dir.v2/report"
// gives empty, and "a/Book.XLSX" gives "xlsx".
std::string extension_of(std::string_view path) {
    size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return "";
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// Indent -1 prints one line; invalid UTF-8 is replaced instead of throwing.
void print_json(const nlohmann::json& value) {
    std::cout << value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace cli
