// partyrace ticket: signs who a player is for servers started with --auth-public-key, or makes
// the key pair. The secret key is read from a file only its owner may read and never printed.
#include <cctype>
#include <ctime>
#include <fstream>
#include <ostream>

#include "app/Commands.h"
#include "platform/net/auth/Ticket.h"

namespace pr {

bool ReadTicketFile(const std::string& path, std::string& ticket, std::string& error) {
  std::ifstream in(path);
  if (!in) return error = "cannot read '" + path + "'", false;
  std::getline(in, ticket);
  while (!ticket.empty() && std::isspace(static_cast<unsigned char>(ticket.back()))) ticket.pop_back();
  if (ticket.empty()) return error = "'" + path + "' holds no ticket", false;
  return true;
}

int RunTicket(const TicketOptions& opt, std::ostream& out, std::ostream& err) {
  std::string error;
  if (!opt.newKeys.empty()) {
    if (!auth::MakeKeyFiles(opt.newKeys, error)) {
      err << "partyrace ticket: " << error << "\n";
      return 1;
    }
    out << "partyrace ticket: wrote " << opt.newKeys << "/ticket.key (secret, 0600) and " << opt.newKeys
        << "/ticket.pub (for the server's --auth-public-key)\n";
    return 0;
  }
  if (opt.secretKey.empty() || opt.player.empty() || opt.name.empty()) {
    err << "partyrace ticket: give --secret-key FILE --player ID --name TEXT [--hours H], or --new-keys DIR\n";
    return 2;
  }
  auth::TicketIdentity who{opt.player, opt.name, static_cast<std::int64_t>(std::time(nullptr)) +
                                                     static_cast<std::int64_t>(opt.hours * 3600)};
  if (!auth::ValidIdentity(who, error)) {
    err << "partyrace ticket: " << error << "\n";
    return 2;
  }
  auth::SecretKey key;
  if (!auth::LoadSecretKey(opt.secretKey, key, error)) {
    err << "partyrace ticket: " << error << "\n";
    return 1;
  }
  out << auth::IssueTicket(key, who) << "\n";
  return 0;
}

}  // namespace pr
