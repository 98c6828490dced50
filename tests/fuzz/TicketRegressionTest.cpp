// Sign-in ticket cases the fuzz target turned up.
#include <gtest/gtest.h>

#include "platform/net/auth/Ticket.h"

namespace pr::auth {
namespace {

// From ticket: a signed body whose fields have the wrong types threw out of the JSON reader
// (it read "v" as a number before asking what it was); now it is refused as malformed.
TEST(TicketRegression, SignedFieldsOfTheWrongTypeAreRefusedNotThrown) {
  PublicKey pk;
  SecretKey sk;
  KeyPairFromSeed({7}, pk, sk);
  for (const char* body : {R"({"v":"Ana","expires":2000000})", R"({"v":1,"player":7,"name":"A","expires":1})",
                           R"({"v":1,"player":"p","name":"A","expires":"soon"})", R"([1])"}) {
    std::string error;
    EXPECT_FALSE(VerifyTicket(pk, SignRawBody(sk, body), 0, error)) << body;
    EXPECT_EQ(error, "the ticket is signed but malformed") << body;
  }
}

}  // namespace
}  // namespace pr::auth
