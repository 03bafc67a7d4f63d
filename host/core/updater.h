// The updater: fetches the update manifest from the build's endpoint,
// checks its signature with the build's public key and reports a newer
// version; downloads the package and checks its signature too.
//
// Keys and signatures use the minisign layout: the public key setting is
// the Base64 text of a two-line key file (a comment line and a key line);
// the manifest's detached signature is served beside it with ".sig"
// appended, and each package's signature sits in the manifest, both as the
// signature file's text or its Base64. Manifest:
//   {"version": "0.2.0", "notes": "...", "pub_date": "...",
//    "platforms": {"linux-x86_64": {"url": "...", "signature": "..."}}}
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "host/core/commands.h"
#include "host/core/outcome.h"

namespace host {

inline constexpr const char* kUpdateUnreachable = "Pendra couldn't reach the update server.";
inline constexpr const char* kUpdateBadSignature = "The update is not signed by Pendra's key.";

// Checks a minisign signature of `data`. `public_key` is the Base64 text of
// the key file, `signature` the signature file's text or its Base64.
Status verify_signature(const std::string& public_key, const std::string& signature, const std::string& data);

// Whether dotted version `candidate` is newer than `current` ("0.10.0" > "0.9.1").
bool is_newer_version(const std::string& candidate, const std::string& current);

// GET of an http(s) address with a size limit; the body, or nothing.
Outcome<std::string> fetch(const std::string& url, std::size_t limit);

class Updater : public UpdateService {
 public:
  Updater(std::string endpoint, std::string public_key, std::string current_version, std::string download_folder);

  // {"version", "notes", "date"} of a newer version, or null.
  CommandReply check() override;
  // Downloads and verifies the newer version's package: {"version", "path"}.
  CommandReply download() override;

 private:
  struct Release {
    std::string version, notes, date, url, signature;
  };
  Outcome<std::optional<Release>> latest();

  std::string endpoint_, public_key_, current_version_, download_folder_;
  std::mutex mutex_;  // one check or download at a time
};

}  // namespace host
