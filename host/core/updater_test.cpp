/*
 * Tests signature checking, version comparison, and the Updater's check and download against a
 * local HTTP server. A SigningKey makes a fresh Ed25519 key pair with libsodium and writes keys
 * and signatures in the text layout the updater reads. A LoopbackServer thread answers GET
 * requests from a path-to-body map. UpdaterTest publishes a signed manifest and package on that
 * server and builds Updaters pointed at it, with downloads going to a temporary folder. Each
 * fixture test publishes first, then may overwrite single server entries to break one link of the
 * chain.
 */
#include "host/core/updater.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "host/core/testing/temp_folder.h"

namespace host {
namespace {

using testing::TempFolder;

// Standard padded Base64 of arbitrary bytes, used for the key and signature lines and again to
// wrap a whole key file into a setting value.
std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A signing key in the minisign layout, made fresh for each test.
class SigningKey {
 public:
  // sodium_init returns 0, or 1 when already initialised, so any non-negative value passes. The
  // random 8-byte id goes into the key and into every signature, which lets the verifier pair
  // them.
  SigningKey() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(public_, secret_);
    randombytes_buf(id_, sizeof id_);
  }

  // The build setting: Base64 of the two-line key file.
  std::string public_key_setting() const {
    // Key line bytes: the two-byte tag "Ed", the 8-byte id, then the 32-byte public key. Its
    // Base64 is the second line of the file, and the first line carries the same id in hex.
    std::string key = "Ed" + std::string(reinterpret_cast<const char*>(id_), 8) +
                      std::string(reinterpret_cast<const char*>(public_), sizeof public_);
    // 16 hex digits for the 8-byte id, plus the NUL that sodium_bin2hex writes.
    char hex[17];
    sodium_bin2hex(hex, sizeof hex, id_, sizeof id_);
    return base64("untrusted comment: minisign public key " + std::string(hex) + "\n" + base64(key) + "\n");
  }

  // With prehashed set, the signature covers the 64-byte BLAKE2b digest of the data and is tagged
  // "ED". Otherwise it covers the raw data and is tagged "Ed". A second, global signature covers
  // the first signature followed by the trusted comment text, so editing that comment breaks the
  // file.
  std::string sign(const std::string& data, bool prehashed = true, const std::string& trusted = "timestamp:1") const {
    std::string message = data;
    if (prehashed) {
      // Unkeyed generichash (null key, zero length) at its largest output size.
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      message.assign(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret_);
    std::string sig_bytes(reinterpret_cast<const char*>(sig), sizeof sig);
    // The trusted comment is bound without its "trusted comment: " prefix, exactly as it appears
    // after that prefix in the file.
    std::string bound = sig_bytes + trusted;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(bound.data()), bound.size(), secret_);
    // Four lines: untrusted comment, Base64 of tag, id and signature, trusted comment, and Base64
    // of the global signature.
    return "untrusted comment: signature\n" +
           base64(std::string(prehashed ? "ED" : "Ed") + std::string(reinterpret_cast<const char*>(id_), 8) +
                  sig_bytes) +
           "\ntrusted comment: " + trusted + "\n" +
           base64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
  }

 private:
  unsigned char public_[crypto_sign_PUBLICKEYBYTES];
  // The secret key stays only in this object, so a signature from any other SigningKey cannot
  // match this key's setting.
  unsigned char secret_[crypto_sign_SECRETKEYBYTES];
  unsigned char id_[8];
};

// Only the first three cases are valid: a prehashed signature, an unhashed signature, and the
// whole file wrapped in Base64. Every other case changes one thing, such as the data, the key, the
// trusted comment or the payload size, and must fail.
TEST(UpdateSignature, AcceptsOnlyTheKeysSignatureOverTheseBytes) {
  SigningKey key, other;
  const std::string data = "{\"version\":\"9.9.9\"}";
  std::string good = key.sign(data);
  std::string tampered_comment = good;
  // 11 is the length of "timestamp:1". Only the trusted comment changes, so just the global
  // signature stops matching.
  tampered_comment.replace(tampered_comment.find("timestamp:1"), 11, "timestamp:2");
  struct Case {
    const char* what;
    std::string signature;
    std::string data;
    bool valid;
  } cases[] = {
      {"prehashed", good, data, true},
      {"legacy", key.sign(data, false), data, true},
      {"as Base64 text", base64(good), data, true},
      {"other bytes", good, data + " ", false},
      {"other key", other.sign(data), data, false},
      {"edited trusted comment", tampered_comment, data, false},
      {"garbage", "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n", data, false},
      {"empty", "", data, false},
  };
  // Every case is checked against the first key's setting; the case name is printed on failure.
  for (const auto& c : cases) {
    EXPECT_EQ(verify_signature(key.public_key_setting(), c.signature, c.data).ok(), c.valid) << c.what;
  }
  // The key file is 39 comment characters + 16 hex + "\n" + 56 Base64 characters (42 bytes) + "\n"
  // = 113 bytes. Its Base64 is ceil(113 / 3) × 4 = 152 characters.
  EXPECT_EQ(key.public_key_setting().size(), 152u);
  // A setting that is not Base64 yields a failed Status; it does not throw.
  EXPECT_FALSE(verify_signature("not base64!", good, data).ok());
}

// Components compare as numbers, so 10 beats 9. The candidate may carry a leading "v". An equal
// version, or the same numbers with a suffix, is not newer.
TEST(UpdateVersion, ComparesNumerically) {
  EXPECT_TRUE(is_newer_version("0.10.0", "0.9.9"));
  EXPECT_TRUE(is_newer_version("v1.0", "0.1.0"));
  EXPECT_FALSE(is_newer_version("0.1.0", "0.1.0"));
  EXPECT_FALSE(is_newer_version("0.1.0-beta", "0.1.0"));
  EXPECT_FALSE(is_newer_version("0.0.9", "0.1.0"));
}

// Serves fixed answers on a loopback port, one request per connection.
class LoopbackServer {
 public:
  // Binding the zeroed address means port 0, so the kernel picks a free port and getsockname reads
  // it back. The thread starts only after listen, so early connections queue until the first
  // accept.
  LoopbackServer() {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(socket_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  // shutdown makes the blocked accept fail, so serve returns and join can finish. stopping_ also
  // ends the loop if a connection was being handled.
  ~LoopbackServer() {
    stopping_ = true;
    shutdown(socket_, SHUT_RDWR);
    close(socket_);
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Replaces any earlier body for the path; requests made after this call get the new body.
  void set(const std::string& path, const std::string& body) { files_[path] = body; }

 private:
  // One request per connection: read until the blank line that ends the headers (or until EOF or
  // error), take the path between the first two spaces of the request line, and answer with the
  // stored body or a 404. Content-Length and a close end each reply.
  void serve() {
    while (!stopping_) {
      int client = accept(socket_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      std::size_t start = request.find(' ') + 1;
      std::string path = request.substr(start, request.find(' ', start) - start);
      auto found = files_.find(path);
      std::string answer = found == files_.end()
                               ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                               : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(found->second.size()) +
                                     "\r\nConnection: close\r\n\r\n" + found->second;
      // write may send less than asked, so the loop keeps going until the whole answer is out or a
      // write fails.
      for (std::size_t sent = 0; sent < answer.size();) {
        ssize_t n = write(client, answer.data() + sent, answer.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      close(client);
    }
  }

  int socket_ = -1;
  int port_ = 0;
  // Atomic because the test thread sets it while the serving thread reads it.
  std::atomic<bool> stopping_{false};
  std::map<std::string, std::string> files_;
  std::thread thread_;
};

class UpdaterTest : public ::testing::Test {
 protected:
  // The same package URL is listed under both platform keys, so either entry leads to the same
  // file. The manifest text is kept in manifest_ so tests can sign altered or foreign versions of
  // exactly these bytes.
  void publish(const std::string& version, const std::string& package, const std::string& package_signature) {
    server_.set("/pkg/pendra-" + version + ".AppImage", package);
    nlohmann::json manifest = {
        {"version", version},
        {"notes", "Faster saving."},
        {"pub_date", "2026-12-01T00:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", server_.url("/pkg/pendra-" + version + ".AppImage")}, {"signature", package_signature}}},
          {"linux-aarch64", {{"url", server_.url("/pkg/pendra-" + version + ".AppImage")}, {"signature", package_signature}}}}},
    };
    // The dumped text is both what is served and what is signed, so the detached signature matches
    // byte for byte.
    manifest_ = manifest.dump();
    server_.set("/updates/latest.json", manifest_);
    server_.set("/updates/latest.json.sig", key_.sign(manifest_));
  }
  // A fresh Updater on every call, with current version 0.1.0 unless given and an "updates" folder
  // inside the temporary folder.
  Updater updater(const std::string& current = "0.1.0") {
    return Updater(server_.url("/updates/latest.json"), key_.public_key_setting(), current, dir_ / "updates");
  }

  SigningKey key_;
  LoopbackServer server_;
  TempFolder dir_;
  std::string manifest_;
};

// 0.2.0 is newer than 0.1.0, so the reply carries the manifest's version and notes, with pub_date
// reported as "date". At the same version, the reply payload is the JSON text null.
TEST_F(UpdaterTest, ReportsANewerSignedVersion) {
  publish("0.2.0", "package", key_.sign("package"));
  CommandReply reply = updater().check();
  ASSERT_EQ(reply.kind, CommandReply::Kind::json) << reply.payload;
  EXPECT_EQ(nlohmann::json::parse(reply.payload),
            nlohmann::json({{"version", "0.2.0"}, {"notes", "Faster saving."}, {"date", "2026-12-01T00:00:00Z"}}));
  EXPECT_EQ(updater("0.2.0").check().payload, "null");
}

// A signature over other bytes, and a valid signature from an unrelated key, both get the
// bad-signature message.
TEST_F(UpdaterTest, RefusesAManifestWithoutAValidSignature) {
  publish("0.2.0", "package", key_.sign("package"));
  server_.set("/updates/latest.json.sig", key_.sign(manifest_ + "x"));
  EXPECT_EQ(updater().check().payload, kUpdateBadSignature);
  server_.set("/updates/latest.json.sig", SigningKey().sign(manifest_));
  EXPECT_EQ(updater().check().payload, kUpdateBadSignature);
}

TEST_F(UpdaterTest, UnreachableServerOrEmptySignature) {
  publish("0.2.0", "package", key_.sign("package"));
  // Port 1 on loopback is expected to refuse the connection, which must surface as the unreachable
  // message.
  Updater nowhere("http://127.0.0.1:1/updates/latest.json", key_.public_key_setting(), "0.1.0", dir_ / "u");
  EXPECT_EQ(nowhere.check().payload, kUpdateUnreachable);
  // An empty .sig body is still a successful fetch, so it counts as a bad signature and not as an
  // unreachable server.
  server_.set("/updates/latest.json.sig", "");
  EXPECT_EQ(updater().check().payload, kUpdateBadSignature);
}

// A good package is saved under the last component of its URL inside the download folder, with its
// exact bytes.
TEST_F(UpdaterTest, DownloadKeepsOnlyAPackageWithAValidSignature) {
  publish("0.2.0", "real package", key_.sign("real package"));
  CommandReply reply = updater().download();
  ASSERT_EQ(reply.kind, CommandReply::Kind::json) << reply.payload;
  std::string path = nlohmann::json::parse(reply.payload)["path"];
  EXPECT_EQ(path, dir_ / "updates/pendra-0.2.0.AppImage");
  EXPECT_EQ(TempFolder::read(path), "real package");

  // The 0.3.0 package is signed as the old bytes. It must be refused, and the folder must still
  // hold only the 0.2.0 file, so a rejected package leaves nothing behind.
  publish("0.3.0", "evil package", key_.sign("real package"));
  EXPECT_EQ(updater().download().payload, kUpdateBadSignature);
  EXPECT_EQ(dir_.names(dir_ / "updates"), std::vector<std::string>{"pendra-0.2.0.AppImage"});
}

}  // namespace
}  // namespace host
