// libFuzzer target for the content loader. An input is a scene file, optionally followed by
// a line "@@" and a template file (named "Fuzz", so the scene may place it). The shipped
// templates stand beside it, so instances and overrides of real rigs are reached too.
// Every input must be checked without a crash or a hang; a scene that checks clean is then
// loaded into a device and run for a few frames, so that the physics and navmesh builds
// see only what the check let through.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/AllTypes.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

namespace {

const pr::TypeRegistry& Types() {
  static const pr::TypeRegistry* types = [] {
    auto* t = new pr::TypeRegistry;
    pr::RegisterAllTypes(*t);
    return t;
  }();
  return *types;
}

std::string ContentDir() {
  const char* env = std::getenv("PR_CONTENT_DIR");
  return env && *env ? env : PR_SHIPPED_CONTENT;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view scene = input, tmpl;
  if (const std::size_t cut = input.find("\n@@\n"); cut != std::string_view::npos) {
    scene = input.substr(0, cut);
    tmpl = input.substr(cut + 4);
  }
  static const std::string dir = ContentDir();
  pr::ContentLibrary library(dir, Types());
  library.AddSceneText("Fuzz", std::string(scene));
  if (!tmpl.empty()) library.AddTemplateText("Fuzz", std::string(tmpl));
  if (!library.CheckScene("Fuzz").empty()) return 0;
  if (!tmpl.empty()) library.CheckTemplate("Fuzz");
  pr::EngineConfig cfg;
  cfg.contentDir = dir;
  pr::Engine engine(cfg);
  library.Attach(engine);
  if (!engine.LoadSceneNow("Fuzz")) return 0;
  for (int i = 0; i < 3; ++i) engine.Tick();
  return 0;
}
