/*
 * Issues and checks signed player tickets with libsodium's Ed25519 signatures, and keeps the key
 * pair in files holding one line of base64. A ticket is a small JSON body with its signature in
 * front, encoded as URL-safe base64 without padding, so issuing needs the secret key while
 * checking needs only the public one. Signing, checking and key file work start libsodium through
 * Ready before using it, and functions that can refuse their input give the reason in the caller's
 * error string.
 */
#include "platform/net/auth/Ticket.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace pr::auth {

namespace {

// sodium_init returns 1 when the library was already started, so only a negative result is a
// failure. The static keeps the first outcome for the life of the process.
bool Ready(std::string& error) {
  static const bool ok = sodium_init() >= 0;
  if (!ok) error = "libsodium could not start";
  return ok;
}

std::string ToBase64(const unsigned char* data, std::size_t n, int variant) {
  // The encoded length counts a closing NUL: 32 bytes give 44 characters and a buffer of 45, which
  // the resize below cuts back to 44.
  std::string out(sodium_base64_encoded_len(n, variant), '\0');
  sodium_bin2base64(out.data(), out.size(), data, n, variant);
  out.resize(std::strlen(out.c_str()));
  return out;
}

bool FromBase64(std::string_view text, std::vector<unsigned char>& out, int variant) {
  // Base64 never decodes to more bytes than it has characters, so the text's own size is room
  // enough until the real length is known.
  out.assign(text.size(), 0);
  std::size_t n = 0;
  // With no ignore set and no end pointer, libsodium fails unless the whole text decodes, so a
  // stray space or carriage return is refused.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &n, nullptr, variant) != 0)
    return false;
  out.resize(n);
  return true;
}

// One line of base64 holding exactly `size` bytes, from a file whose permissions pass `loose`.
bool ReadKeyFile(const std::string& path, std::size_t size, mode_t loose, const char* kind, unsigned char* out,
                 std::string& error) {
  if (!Ready(error)) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "the " + std::string(kind) + " key file '" + path + "' cannot be read";
    return false;
  }
  // An overlap between the mode and the mask refuses the file: 0644 & 077 leaves 044, too open for
  // a secret key, while 0644 & 022 leaves 0 and passes for a public one.
  if (st.st_mode & loose) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    error = "the " + std::string(kind) + " key file '" + path + "' has loose permissions (" + mode + "); " +
            ((loose & 044) ? "chmod 600 it" : "let only its owner write it (chmod 644)");
    return false;
  }
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  std::vector<unsigned char> bytes;
  // The exact size must hold before the copy, since `out` has room for `size` bytes and no more.
  const bool ok = FromBase64(line, bytes, sodium_base64_VARIANT_ORIGINAL) && bytes.size() == size;
  if (ok) std::copy(bytes.begin(), bytes.end(), out);
  sodium_memzero(bytes.data(), bytes.size());
  sodium_memzero(line.data(), line.size());
  if (!ok) error = "the " + std::string(kind) + " key file '" + path + "' does not hold an Ed25519 " + kind + " key";
  return ok;
}

bool WriteKeyFile(const std::filesystem::path& path, const std::string& text, mode_t mode, std::string& error) {
  // O_EXCL makes the open fail when the file exists, so an old key is not replaced.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  if (fd < 0) {
    error = "cannot write '" + path.string() + "'" + (errno == EEXIST ? " (it exists; keys are never overwritten)" : "");
    return false;
  }
  const std::string line = text + "\n";
  // The umask can narrow the mode given to open (0644 under 077 becomes 0600), so fchmod sets it
  // exactly. A short write counts as a failure.
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fchmod(fd, mode) == 0;
  ::close(fd);
  if (!ok) error = "cannot write '" + path.string() + "'";
  return ok;
}

bool PrintableUtf8(const std::string& s) {
  // Valid UTF-8 (nlohmann's writer would throw otherwise) without control characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  // Bytes from 0x80 up pass the loop above; dump() then throws if they do not form valid UTF-8.
  try {
    (void)nlohmann::json(s).dump();
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  return true;
}

}  // namespace

SecretKey::~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }

bool MakeKeyFiles(const std::string& dir, std::string& error) {
  if (!Ready(error)) return false;
  std::error_code ec;
  // The error code is not read: a directory that could not be made shows up when the key file
  // fails to open.
  std::filesystem::create_directories(dir, ec);
  PublicKey pk;
  SecretKey sk;
  crypto_sign_keypair(pk.bytes.data(), sk.bytes.data());
  std::string secret = ToBase64(sk.bytes.data(), sk.bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The secret key goes first, so an existing ticket.key ends the work before ticket.pub is tried.
  const bool ok = WriteKeyFile(std::filesystem::path(dir) / "ticket.key", secret, 0600, error) &&
                  WriteKeyFile(std::filesystem::path(dir) / "ticket.pub",
                               ToBase64(pk.bytes.data(), pk.bytes.size(), sodium_base64_VARIANT_ORIGINAL), 0644, error);
  sodium_memzero(secret.data(), secret.size());
  return ok;
}

bool LoadPublicKey(const std::string& path, PublicKey& out, std::string& error) {
  return ReadKeyFile(path, out.bytes.size(), 022, "public", out.bytes.data(), error);
}

bool LoadSecretKey(const std::string& path, SecretKey& out, std::string& error) {
  return ReadKeyFile(path, out.bytes.size(), 077, "secret", out.bytes.data(), error);
}

bool ValidIdentity(const TicketIdentity& who, std::string& error) {
  for (const auto& [what, text] : {std::pair{"player id", &who.player}, std::pair{"name", &who.name}}) {
    if (text->empty() || text->size() > kMaxIdBytes || !PrintableUtf8(*text)) {
      error = std::string("a ticket's ") + what + " must be 1 to " + std::to_string(kMaxIdBytes) +
              " bytes of printable UTF-8";
      return false;
    }
  }
  return true;
}

void KeyPairFromSeed(const std::array<unsigned char, 32>& seed, PublicKey& pk, SecretKey& sk) {
  std::string error;
  if (Ready(error)) crypto_sign_seed_keypair(pk.bytes.data(), sk.bytes.data(), seed.data());
}

std::string IssueTicket(const SecretKey& key, const TicketIdentity& who) {
  // The identity is signed unchecked; one that ValidIdentity refuses would be turned down later by
  // VerifyTicket.
  return SignRawBody(
      key, nlohmann::json{{"v", 1}, {"player", who.player}, {"name", who.name}, {"expires", who.expires}}.dump());
}

std::string SignRawBody(const SecretKey& key, std::string_view body) {
  std::string error;
  if (!Ready(error)) return {};
  // crypto_sign puts the 64-byte signature before the body: a 100-byte body becomes 164 bytes, or
  // 219 characters of ticket.
  std::vector<unsigned char> signedBody(crypto_sign_BYTES + body.size());
  unsigned long long n = 0;
  crypto_sign(signedBody.data(), &n, reinterpret_cast<const unsigned char*>(body.data()), body.size(), key.bytes.data());
  return ToBase64(signedBody.data(), static_cast<std::size_t>(n), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

std::optional<TicketIdentity> VerifyTicket(const PublicKey& key, std::string_view ticket, std::int64_t now,
                                           std::string& error) {
  if (!Ready(error)) return std::nullopt;
  if (ticket.empty() || ticket.size() > kMaxTicketBytes) {
    error = "a ticket of 1 to " + std::to_string(kMaxTicketBytes) + " bytes is needed";
    return std::nullopt;
  }
  std::vector<unsigned char> signedBody;
  // A bare signature of 64 bytes is refused too, which keeps the subtraction below above zero.
  if (!FromBase64(ticket, signedBody, sodium_base64_VARIANT_URLSAFE_NO_PADDING) || signedBody.size() <= crypto_sign_BYTES) {
    error = "the ticket is not one of ours";
    return std::nullopt;
  }
  std::string body(signedBody.size() - crypto_sign_BYTES, '\0');
  unsigned long long n = 0;
  if (crypto_sign_open(reinterpret_cast<unsigned char*>(body.data()), &n, signedBody.data(), signedBody.size(),
                       key.bytes.data()) != 0) {
    error = "the ticket's signature does not match this server's key";
    return std::nullopt;
  }
  body.resize(static_cast<std::size_t>(n));
  // Parsing waits until the signature has matched. The `false` makes bad JSON a discarded value
  // instead of an exception.
  const auto j = nlohmann::json::parse(body, nullptr, false);
  TicketIdentity who;
  // Every field checked for its type before it is read: nlohmann throws on a wrong one.
  auto is = [&](const char* k, bool (nlohmann::json::*kind)() const noexcept) {
    // contains() must come first: it is false for a non-object, and reading a missing key of a
    // const json is undefined.
    return j.contains(k) && (j[k].*kind)();
  };
  if (j.is_discarded() || !j.is_object() || !is("v", &nlohmann::json::is_number_integer) || j["v"] != 1 ||
      !is("player", &nlohmann::json::is_string) || !is("name", &nlohmann::json::is_string) ||
      !is("expires", &nlohmann::json::is_number_integer)) {
    error = "the ticket is signed but malformed";
    return std::nullopt;
  }
  who.player = j["player"].get<std::string>();
  who.name = j["name"].get<std::string>();
  who.expires = j["expires"].get<std::int64_t>();
  // A matching signature does not prove the limits, since SignRawBody signs whatever body it is
  // given.
  if (!ValidIdentity(who, error)) return std::nullopt;
  // The expiry moment itself is too late: with `expires` at 1000, a `now` of 999 passes and 1000
  // does not.
  if (who.expires <= now) {
    error = "the ticket has expired";
    return std::nullopt;
  }
  return who;
}

}  // namespace pr::auth
