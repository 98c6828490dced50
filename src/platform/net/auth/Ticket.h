#pragma once
// Sign-in tickets. An operator's tool signs, with an Ed25519 secret key, who a player is
// (player id, display name) and until when; a server started with the matching public key
// admits only a Hello that carries such a ticket, and the player's identity in a room is the
// ticket's. Servers hold no secret.
//
//   auth::MakeKeyFiles("keys", error);                 // keys/ticket.key (0600), keys/ticket.pub
//   auth::SecretKey sk; auth::LoadSecretKey("keys/ticket.key", sk, error);
//   std::string t = auth::IssueTicket(sk, {"p-17", "Ana", std::time(nullptr) + 3600});
//   auth::PublicKey pk; auth::LoadPublicKey("keys/ticket.pub", pk, error);
//   auto who = auth::VerifyTicket(pk, t, std::time(nullptr), error);
//
// A ticket is text: base64url (no padding) of the signature followed by a small JSON object.
// Key files hold one line of base64. A secret key file readable by anyone but its owner, and a
// public key file others may write, are refused; key bytes never reach a log or a message.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pr::auth {

inline constexpr std::size_t kMaxTicketBytes = 1024;
inline constexpr std::size_t kMaxIdBytes = 64;  // player id and display name alike

struct PublicKey {
  std::array<unsigned char, 32> bytes{};
};
struct SecretKey {
  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  ~SecretKey();  // wiped
  std::array<unsigned char, 64> bytes{};
};

struct TicketIdentity {
  std::string player;
  std::string name;
  std::int64_t expires = 0;  // seconds since the Unix epoch
};

// Writes a fresh pair into `dir` (made if missing): ticket.key (0600) and ticket.pub (0644).
// Refuses to overwrite an existing key.
bool MakeKeyFiles(const std::string& dir, std::string& error);
// The pair a 32-byte seed gives, always the same (tests and fuzzing; real keys come from
// MakeKeyFiles).
void KeyPairFromSeed(const std::array<unsigned char, 32>& seed, PublicKey& pk, SecretKey& sk);
// Signs `body` as it is, well formed or not (fuzzing the reader of signed bodies).
std::string SignRawBody(const SecretKey& key, std::string_view body);
bool LoadPublicKey(const std::string& path, PublicKey& out, std::string& error);
bool LoadSecretKey(const std::string& path, SecretKey& out, std::string& error);

// False (with `error`) for an id or name that is empty, too long or not printable UTF-8.
bool ValidIdentity(const TicketIdentity& who, std::string& error);
std::string IssueTicket(const SecretKey& key, const TicketIdentity& who);
// The identity a ticket signs, when it is signed by `key`, well formed and not expired at
// `now`; otherwise nothing and the reason in `error` (which never quotes the ticket).
std::optional<TicketIdentity> VerifyTicket(const PublicKey& key, std::string_view ticket, std::int64_t now,
                                           std::string& error);

}  // namespace pr::auth
