// Sign-in tickets and their key files: what a ticket carries, and which key files are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/net/auth/Ticket.h"
#include "support/TempDir.h"

namespace pr::auth {
namespace {

namespace fs = std::filesystem;

// The time to check against is an argument of VerifyTicket, so the expiry can be tested to the
// exact unit without waiting for a clock.
TEST(Ticket, CarriesWhoAndUntilWhenAndNothingElseVerifies) {
  const fs::path dir = test::FreshTestDir("pr_ticket");
  std::string error;
  ASSERT_TRUE(MakeKeyFiles(dir.string(), error)) << error;
  // The mask keeps only the read, write and execute bits, and what is left must be exactly 0600.
  EXPECT_EQ(fs::status(dir / "ticket.key").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(MakeKeyFiles(dir.string(), error)) << "a key is never overwritten";
  SecretKey sk;
  PublicKey pk;
  ASSERT_TRUE(LoadSecretKey((dir / "ticket.key").string(), sk, error)) << error;
  ASSERT_TRUE(LoadPublicKey((dir / "ticket.pub").string(), pk, error)) << error;
  const std::string t = IssueTicket(sk, {"p-17", "Ana Ñandú", 2000});
  // Expiry is exclusive: a ticket that expires at 2000 still holds at 1999 and is refused at 2000
  // itself.
  auto who = VerifyTicket(pk, t, 1999, error);
  ASSERT_TRUE(who) << error;
  EXPECT_EQ(who->player, "p-17");
  EXPECT_EQ(who->name, "Ana Ñandú");
  EXPECT_EQ(who->expires, 2000);
  EXPECT_FALSE(VerifyTicket(pk, t, 2000, error));
  EXPECT_EQ(error, "the ticket has expired");
  // Time 1000 is well before the expiry, so the cut ticket has to fail for its form and not for
  // its age.
  EXPECT_FALSE(VerifyTicket(pk, t.substr(0, t.size() - 1), 1000, error));
  EXPECT_FALSE(VerifyTicket(pk, std::string(2000, 'A'), 1000, error));
  EXPECT_FALSE(ValidIdentity({"p-17", "Ana\nforged", 1}, error));
  EXPECT_FALSE(ValidIdentity({"", "Ana", 1}, error));
  fs::remove_all(dir);
}

TEST(Ticket, KeyFilesWithLoosePermissionsAreRefused) {
  const fs::path dir = test::FreshTestDir("pr_ticket");
  std::string error;
  ASSERT_TRUE(MakeKeyFiles(dir.string(), error)) << error;
  SecretKey sk;
  PublicKey pk;
  // Adding group read to the 0600 that MakeKeyFiles leaves gives 0640, the mode the error has to
  // quote.
  fs::permissions(dir / "ticket.key", fs::perms::group_read, fs::perm_options::add);
  EXPECT_FALSE(LoadSecretKey((dir / "ticket.key").string(), sk, error));
  EXPECT_NE(error.find("loose permissions (0640)"), std::string::npos) << error;
  fs::permissions(dir / "ticket.pub", fs::perms::others_write, fs::perm_options::add);
  EXPECT_FALSE(LoadPublicKey((dir / "ticket.pub").string(), pk, error));
  EXPECT_NE(error.find("loose permissions"), std::string::npos) << error;
  std::ofstream(dir / "junk.pub") << "not a key\n";
  // Set explicitly so that the umask cannot make the junk file fail on its permissions; the
  // refusal must come from its contents.
  fs::permissions(dir / "junk.pub", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(LoadPublicKey((dir / "junk.pub").string(), pk, error));
  EXPECT_NE(error.find("does not hold an Ed25519 public key"), std::string::npos) << error;
  EXPECT_FALSE(LoadPublicKey((dir / "missing.pub").string(), pk, error));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pr::auth
