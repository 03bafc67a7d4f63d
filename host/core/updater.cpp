/*
 * Checks for and downloads signed updates. fetch reads a URL's body up to a limit; latest fetches
 * the manifest and its ".sig" file, checks the signature with verify_signature before parsing the
 * JSON, and picks this machine's platform entry if the version is newer. check and download,
 * serialized by one mutex, report that release or fetch its package, verify it against the
 * manifest's signature and store it in a private folder. Every signature problem gives the same
 * kUpdateBadSignature status.
 */
#include "host/core/updater.h"

#include <libsoup/soup.h>
#include <sodium.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "host/core/safe_file.h"

namespace host {

namespace {

// Bounds for the manifest and its signature (1 MiB) and for a package (1 GiB); larger bodies fail
// as unreachable.
constexpr std::size_t kMaxManifestBytes = 1u << 20;
constexpr std::size_t kMaxPackageBytes = std::size_t(1) << 30;

bool sodium_ready() {
  // sodium_init runs once; the static's initialization is thread-safe, and a failure makes every
  // signature check fail.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::string> from_base64(const std::string& text) {
  // Base64 decodes to fewer bytes than its text, so text.size() + 1 is room enough; spaces, tabs
  // and line breaks in the input are skipped.
  std::vector<unsigned char> out(text.size() + 1);
  size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \r\n\t", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Strips a trailing carriage return so files with CRLF line ends split the same way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A signature file's text, given as text or as the Base64 of the text.
std::optional<std::string> signature_text(const std::string& given) {
  // Raw text is taken when it already starts with the header line; otherwise it must decode from
  // Base64 to text with that header.
  if (given.rfind("untrusted comment:", 0) == 0) return given;
  auto decoded = from_base64(given);
  if (decoded && decoded->rfind("untrusted comment:", 0) == 0) return decoded;
  return std::nullopt;
}

// The key looked up in the manifest's "platforms" object; other architectures get "linux-unknown".
std::string platform_name() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

}  // namespace

Status verify_signature(const std::string& public_key, const std::string& signature, const std::string& data) {
  const Status bad = Status::failure(kUpdateBadSignature);
  if (!sodium_ready()) return bad;
  // The public key is Base64 of a key file whose second line is itself Base64 of the 42-byte key
  // record.
  auto key_file = from_base64(public_key);
  if (!key_file) return bad;
  auto key_lines = lines_of(*key_file);
  if (key_lines.size() < 2) return bad;
  auto key = from_base64(key_lines[1]);
  // "Ed", an 8-byte key id, the 32-byte Ed25519 key.
  if (!key || key->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || key->compare(0, 2, "Ed") != 0) return bad;

  auto text = signature_text(signature);
  if (!text) return bad;
  auto lines = lines_of(*text);
  if (lines.size() < 4 || lines[2].rfind("trusted comment: ", 0) != 0) return bad;
  auto sig = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  // The record is a 2-byte algorithm, the 8-byte key id and the 64-byte Ed25519 signature, 74
  // bytes in all; the global signature is a bare 64 bytes.
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES) return bad;
  // Compares bytes 2 to 9 of the record with bytes 2 to 9 of the key.
  if (sig->compare(2, 8, *key, 2, 8) != 0) return bad;  // signed with another key

  const auto* pk = reinterpret_cast<const unsigned char*>(key->data() + 10);
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  std::string message = data;
  // "ED" means the data was hashed first, "Ed" that the data itself was signed; any other
  // algorithm is rejected.
  if (sig->compare(0, 2, "ED") == 0) {
    // Prehashed: the signature covers the BLAKE2b-512 of the data.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    message.assign(reinterpret_cast<const char*>(digest), sizeof digest);
  } else if (sig->compare(0, 2, "Ed") != 0) {
    return bad;
  }
  if (crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                  pk) != 0) {
    return bad;
  }
  // The trusted comment is bound to the signature by the global signature.
  std::string bound = sig->substr(10) + lines[2].substr(std::strlen("trusted comment: "));
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(bound.data()), bound.size(), pk) != 0) {
    return bad;
  }
  return Status::success();
}

bool is_newer_version(const std::string& candidate, const std::string& current) {
  auto parts = [](const std::string& v) {
    std::vector<unsigned long> out;
    // Example: "v1.10.0" becomes {1, 10, 0} and "1.9.3" becomes {1, 9, 3}, so the first is newer;
    // "1.2.0-beta" drops everything from "-" and equals "1.2.0", which is not newer.
    std::string core = v.substr(v.rfind('v', 0) == 0 ? 1 : 0);
    core = core.substr(0, core.find_first_of("-+"));
    std::istringstream in(core);
    // A part that is not a number reads as 0; fewer than three parts are padded with zeros so "2"
    // equals "2.0.0", and a fourth part makes an otherwise equal version newer.
    for (std::string part; std::getline(in, part, '.');) out.push_back(std::strtoul(part.c_str(), nullptr, 10));
    while (out.size() < 3) out.push_back(0);
    return out;
  };
  return parts(candidate) > parts(current);
}

Outcome<std::string> fetch(const std::string& url, std::size_t limit) {
  auto unreachable = Outcome<std::string>::failure(kUpdateUnreachable);
  // Only http and https URLs are fetched; anything else is reported as unreachable without opening
  // a session.
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return unreachable;
  // A new session per call, with 30-second request and idle timeouts.
  SoupSession* session = soup_session_new_with_options("timeout", 30, "idle-timeout", 30, nullptr);
  SoupMessage* message = soup_message_new("GET", url.c_str());
  if (!message) {
    g_object_unref(session);
    return unreachable;
  }
  GInputStream* stream = soup_session_send(session, message, nullptr, nullptr);
  Outcome<std::string> result = unreachable;
  // Any status other than 200, or a failed send, leaves the result as unreachable.
  if (stream && soup_message_get_status(message) == SOUP_STATUS_OK) {
    std::string body;
    char buffer[1 << 16];
    gssize n;
    bool ok = true;
    while ((n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0) {
      if (body.size() + static_cast<std::size_t>(n) > limit) {
        ok = false;
        break;
      }
      body.append(buffer, static_cast<std::size_t>(n));
    }
    // The body counts only when the stream ended with a 0 read; a read error or going over the
    // limit keeps the failure.
    if (ok && n == 0) result = Outcome<std::string>::success(std::move(body));
  }
  // The stream, message and session are released on every path after the send.
  if (stream) g_object_unref(stream);
  g_object_unref(message);
  g_object_unref(session);
  return result;
}

Updater::Updater(std::string endpoint, std::string public_key, std::string current_version,
                 std::string download_folder)
    : endpoint_(std::move(endpoint)),
      public_key_(std::move(public_key)),
      current_version_(std::move(current_version)),
      download_folder_(std::move(download_folder)) {}

Outcome<std::optional<Updater::Release>> Updater::latest() {
  using Result = Outcome<std::optional<Release>>;
  Outcome<std::string> manifest = fetch(endpoint_, kMaxManifestBytes);
  if (!manifest.ok()) return Result::failure(manifest.error);
  Outcome<std::string> signature = fetch(endpoint_ + ".sig", kMaxManifestBytes);
  if (!signature.ok()) return Result::failure(signature.error);
  // The signature is checked on the raw bytes before parsing, so nothing from an unverified
  // manifest is used.
  Status valid = verify_signature(public_key_, *signature.value, *manifest.value);
  if (!valid.ok()) return Result::failure(valid.error);

  const Result broken = Result::failure("The update server sent a manifest Pendra can't read.");
  // Parsing without exceptions yields a discarded value on bad JSON, which is not an object and so
  // gives the broken reply.
  nlohmann::json parsed = nlohmann::json::parse(*manifest.value, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("version") || !parsed["version"].is_string()) return broken;
  Release release;
  release.version = parsed["version"].get<std::string>();
  // A version that is not newer ends the check before the platforms are read, so it succeeds with
  // no release even when the rest is malformed.
  if (!is_newer_version(release.version, current_version_)) return Result::success(std::nullopt);
  if (parsed.contains("notes") && parsed["notes"].is_string()) release.notes = parsed["notes"].get<std::string>();
  if (parsed.contains("pub_date") && parsed["pub_date"].is_string()) release.date = parsed["pub_date"].get<std::string>();
  const auto platforms = parsed.find("platforms");
  if (platforms == parsed.end() || !platforms->is_object()) return broken;
  const auto ours = platforms->find(platform_name());
  if (ours == platforms->end()) return Result::success(std::nullopt);  // nothing for this system yet
  if (!ours->is_object() || !ours->contains("url") || !(*ours)["url"].is_string() || !ours->contains("signature") ||
      !(*ours)["signature"].is_string()) {
    return broken;
  }
  release.url = (*ours)["url"].get<std::string>();
  release.signature = (*ours)["signature"].get<std::string>();
  return Result::success(std::move(release));
}

CommandReply Updater::check() {
  // Shares the mutex with download, so a check never runs while a download is in progress.
  std::lock_guard<std::mutex> lock(mutex_);
  auto release = latest();
  if (!release.ok()) return CommandReply::error(release.error);
  // A JSON null tells the caller there is no newer release.
  if (!*release.value) return CommandReply::json(nullptr);
  const Release& r = **release.value;
  return CommandReply::json({{"version", r.version}, {"notes", r.notes}, {"date", r.date}});
}

CommandReply Updater::download() {
  std::lock_guard<std::mutex> lock(mutex_);
  auto release = latest();
  if (!release.ok()) return CommandReply::error(release.error);
  if (!*release.value) return CommandReply::error("There is no newer version of Pendra.");
  const Release& r = **release.value;
  Outcome<std::string> package = fetch(r.url, kMaxPackageBytes);
  if (!package.ok()) return CommandReply::error(package.error);
  // The package signature comes from the manifest entry, which the manifest signature already
  // covered.
  Status valid = verify_signature(public_key_, r.signature, *package.value);
  if (!valid.ok()) return CommandReply::error(valid.error);
  std::string name = r.url.substr(r.url.rfind('/') + 1);
  // Example: a URL ending in "/App 2.0.tar?x=1" gives "App 2.0.tar", which the loop turns into
  // "App_2.0.tar".
  name = name.substr(0, name.find_first_of("?#"));
  for (char& c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
  }
  // A name that would be empty or hidden, such as ".tar", is replaced by the fixed prefix followed
  // by the version.
  if (name.empty() || name[0] == '.') name = "pendra-update-" + r.version;
  if (int e = make_private_folder(download_folder_)) return CommandReply::error(system_error_text(e));
  std::string path = download_folder_ + "/" + name;
  // Written with mode 0600, replacing an earlier download of the same name.
  ReplaceResult written = replace_file(path, *package.value, FileMode::owner_only);
  if (!written.ok()) return CommandReply::error(system_error_text(written.error));
  return CommandReply::json({{"version", r.version}, {"path", path}});
}

}  // namespace host
