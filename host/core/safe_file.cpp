/*
 * Wraps POSIX file calls into whole-file reads, folder creation and crash-safe file replacement,
 * reporting errors as errno values. replace_file writes to an exclusively created temporary file
 * in the target's folder, sets its mode, flushes it, renames it over the target and flushes the
 * folder. read_whole_file reads up to a byte limit and is also how current_umask gets its value
 * from /proc.
 */
#include "host/core/safe_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/core/outcome.h"

namespace host {

std::string system_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may not be in `buffer`.
  return strerror_r(error_number, buffer, sizeof buffer);
}

namespace {

std::string random_suffix() {
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy: fall back on the clock; O_EXCL still keeps names unique.
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Copies at most six bytes of the nanosecond field, the smaller of the two sizes, giving
    // twelve hex digits either way.
    std::memcpy(bytes, &now.tv_nsec, sizeof bytes < sizeof now.tv_nsec ? sizeof bytes : sizeof now.tv_nsec);
  }
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// The process umask, read without changing it (umask(2) would race with
// other threads creating files).
mode_t current_umask() {
  std::string status;
  if (read_whole_file("/proc/self/status", status, 1 << 20) == 0) {
    std::size_t at = status.find("\nUmask:");
    // The text after "\nUmask:" (seven characters) is read as octal, strtoul skipping the tab;
    // when the file or line is missing, 022 is assumed.
    if (at != std::string::npos) return static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8)) & 0777;
  }
  return 022;
}

// Loops because write may store fewer bytes than asked; returns 0 or the errno of the first
// failing write, retrying on EINTR.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void sync_folder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // best effort: the rename itself already happened
  close(fd);
}

}  // namespace

ReplaceResult replace_file(const std::string& target, std::string_view bytes, FileMode mode) {
  std::size_t slash = target.rfind('/');
  // Example: "/d/report.docx" gives folder "/d", name "report.docx" and prefix
  // "/d/.~report.docx.", so the temporary file is "/d/.~report.docx.<12 hex digits>.tmp"; "file"
  // gives folder "." and "/x" gives folder "/".
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string prefix = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".~" + name + ".";

  std::string temp;
  int fd = -1;
  // O_EXCL with O_NOFOLLOW refuses any existing entry, links included, so only EEXIST is retried
  // with a new suffix, up to 16 times; any other open error ends the call before anything is
  // written.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = prefix + random_suffix() + ".tmp";
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return {errno, false};
  }
  if (fd < 0) return {EEXIST, false};

  int failure = write_all(fd, bytes);
  if (!failure && mode == FileMode::like_target) {
    struct stat old;
    // An existing regular target's bits are copied, setuid, setgid and sticky included; otherwise
    // 0666 less the umask, e.g. 0644 with umask 022.
    mode_t bits = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : (0666 & ~current_umask());
    if (fchmod(fd, bits) != 0) failure = errno;
  }
  if (!failure && fsync(fd) != 0) failure = errno;
  // close is always called, but its error counts only when no earlier step failed.
  if (close(fd) != 0 && !failure) failure = errno;
  if (failure) {
    unlink(temp.c_str());
    return {failure, false};
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    failure = errno;
    unlink(temp.c_str());
    // in_rename marks that the temporary file was complete and only the rename failed.
    return {failure, true};
  }
  sync_folder(folder);
  return {};
}

int read_whole_file(const std::string& path, std::string& out, std::size_t limit) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int e = errno;
    close(fd);
    return e;
  }
  if (S_ISDIR(info.st_mode)) {
    close(fd);
    return EISDIR;
  }
  // Regular files are refused by size before reading; other kinds, such as /proc files, are
  // checked against the limit while reading.
  if (S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) > limit) {
    close(fd);
    return EFBIG;
  }
  if (S_ISREG(info.st_mode)) out.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      close(fd);
      out.clear();
      return e;
    }
    if (n == 0) break;
    // A file that grows past the limit while being read also gives EFBIG, with out left empty.
    if (out.size() + static_cast<std::size_t>(n) > limit) {
      close(fd);
      out.clear();
      return EFBIG;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return 0;
}

namespace {

int make_folders_with(const std::string& path, bool tighten_last) {
  if (path.empty()) return ENOENT;
  std::string partial;
  std::size_t start = 0;
  // Each prefix ending at a slash is created in turn, e.g. "/a/b" tries "/a" then "/a/b"; the
  // empty prefix before a leading slash is skipped and existing folders are left as they are.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    start = slash + 1;
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  // Only the last folder is tightened, and only when the effective user owns it.
  if (tighten_last && info.st_uid == geteuid() && (info.st_mode & 0777) != 0700) {
    if (chmod(path.c_str(), 0700) != 0) return errno;
  }
  return 0;
}

}  // namespace

int make_private_folder(const std::string& path) { return make_folders_with(path, true); }

int make_folders(const std::string& path) { return make_folders_with(path, false); }

bool is_regular_file(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_symbolic_link(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::optional<std::string> resolved_path(const std::string& path) {
  // With a null buffer realpath allocates the result, which is freed after copying.
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out = resolved;
  free(resolved);
  return out;
}

}  // namespace host
