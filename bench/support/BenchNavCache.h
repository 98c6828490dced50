#pragma once
// A navmesh cache for one benchmark process, in a temporary directory removed at its end
// and filled before the timing starts: what every start after a player's first finds, so
// that a whole-match or whole-course figure measures play, not the navmesh builds (those
// are bench_nav's BM_NavBuild).
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/content/ContentLibrary.h"
#include "platform/core/Engine.h"
#include "platform/nav/NavSystem.h"

namespace pr::bench {

class BenchNavCache {
 public:
  BenchNavCache()
      : dir_(std::filesystem::temp_directory_path() / ("pr_bench_navmesh_" + std::to_string(getpid()))) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
  }
  ~BenchNavCache() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  BenchNavCache(const BenchNavCache&) = delete;
  BenchNavCache& operator=(const BenchNavCache&) = delete;

  void Use(Engine& e) const { e.Service<NavSystem>().SetCacheDirectory(dir_.string()); }
  // Each scene loaded once, which builds and keeps its navmesh.
  void Warm(ContentLibrary& content, const std::vector<std::string>& scenes) const {
    for (const std::string& scene : scenes) {
      Engine e;
      content.Attach(e);
      Use(e);
      e.LoadSceneNow(scene);
    }
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace pr::bench
