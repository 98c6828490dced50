// Sign-in tickets as a client may send them: any text into VerifyTicket, and any body signed
// with the server's key (what a careless issuing tool could sign). Whatever is accepted names
// a valid identity; nothing crashes.
#include <cstdio>
#include <cstdlib>

#include "FuzzTarget.h"
#include "platform/net/auth/Ticket.h"

namespace pr::fuzz {
namespace {

struct Keys {
  auth::PublicKey pk;
  auth::SecretKey sk;
  Keys() { auth::KeyPairFromSeed({7}, pk, sk); }
};
const Keys& TheKeys() {
  static const Keys k;
  return k;
}

void RunTicket(std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  const std::string text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  // First byte even: the text is the ticket; odd: the text is a body the server's key signed.
  const std::string ticket = data[0] % 2 == 0 ? text : auth::SignRawBody(TheKeys().sk, text);
  std::string error;
  const auto who = auth::VerifyTicket(TheKeys().pk, ticket, 1'000'000, error);
  if (who && !auth::ValidIdentity(*who, error)) {
    std::fprintf(stderr, "ticket: accepted an identity that is not valid: %s\n", error.c_str());
    std::abort();
  }
  if (!who && error.empty()) {
    std::fprintf(stderr, "ticket: refused without a reason\n");
    std::abort();
  }
}

std::vector<Bytes> Seeds() {
  auto with = [](std::uint8_t mode, const std::string& s) {
    Bytes b{mode};
    b.insert(b.end(), s.begin(), s.end());
    return b;
  };
  const std::string good = auth::IssueTicket(TheKeys().sk, {"p-17", "Ana", 2'000'000});
  return {with(0, good), with(0, good.substr(0, 40)),
          with(1, R"({"v":1,"player":"p-17","name":"Ana","expires":2000000})"),
          with(1, R"({"v":1,"player":"p\n","name":"\u0000","expires":1e300})"), with(1, "[1,2")};
}

}  // namespace

FuzzTarget TicketTarget() { return {"ticket", RunTicket, Seeds}; }

}  // namespace pr::fuzz
