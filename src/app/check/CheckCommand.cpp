#include <nlohmann/json.hpp>

#include <ostream>

#include "app/AllTypes.h"
#include "app/Commands.h"
#include "frontend/ShopItemCatalog.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

int RunCheck(const AppOptions& opt, std::ostream& out, std::ostream& err) {
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(opt.contentDir, types);
  std::vector<std::string> faults = content.CheckAll();
  for (auto& f : CheckShopItems(opt.contentDir + "/items")) faults.push_back(std::move(f));
  if (opt.json) {
    out << nlohmann::json{{"content", opt.contentDir}, {"faults", faults}, {"count", faults.size()}}.dump() << "\n";
    return faults.empty() ? 0 : 1;
  }
  for (const auto& f : faults) err << f << "\n";
  if (!faults.empty()) {
    err << faults.size() << " fault(s) in '" << opt.contentDir << "'\n";
    return 1;
  }
  out << "content in '" << opt.contentDir << "': no faults\n";
  return 0;
}

}  // namespace pr
