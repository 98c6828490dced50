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
  for (const auto& f : faults) err << f << "\n";
  if (!faults.empty()) {
    err << faults.size() << " fault(s) in '" << opt.contentDir << "'\n";
    return 1;
  }
  out << "content in '" << opt.contentDir << "': no faults\n";
  return 0;
}

}  // namespace pr
