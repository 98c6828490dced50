// Navmesh build and cache load for a 300 m course of 200 boxes (2,400 triangles). Figures:
// BM_NavBuild (Recast build from the triangles, what a scene load pays without a cache),
// BM_NavCollectAndBuild (the same from the scene's colliders), BM_NavCacheLoad (reading
// the cached build from disk and setting up Detour, what a scene load pays with a cache).
#include <benchmark/benchmark.h>

#include <filesystem>

#include <unistd.h>

#include "platform/core/Component.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshBuilder.h"
#include "platform/nav/NavMeshCache.h"
#include "platform/nav/NavSystem.h"
#include "platform/physics/Collider.h"

namespace pr {
namespace {

// 100 floor tiles of 3 x 30 m with small height steps, 50 walls, 50 blocks.
template <typename AddBox>
void Course200(AddBox add) {
  for (int i = 0; i < 100; ++i)
    add(Vec3(-150.0f + 3.0f * i, -0.5f + 0.02f * (i % 3), 0.0f), Vec3(3.05f, 1.0f, 30.0f));
  for (int i = 0; i < 50; ++i) add(Vec3(-148.0f + 6.0f * i, 1.0f, (i % 2) ? 14.5f : -14.5f), Vec3(3.0f, 2.0f, 1.0f));
  for (int i = 0; i < 50; ++i) add(Vec3(-145.0f + 6.0f * i, 0.5f, -10.0f + 0.4f * i), Vec3(1.0f, 1.0f, 1.0f));
}

NavGeometry Geometry() {
  NavGeometry g;
  Course200([&](Vec3 c, Vec3 size) { g.AddBox(c, size * 0.5f, QuatIdentity()); });
  return g;
}

void BM_NavBuild(benchmark::State& state) {
  const NavGeometry g = Geometry();
  NavMeshBytes bytes;
  std::string error;
  for (auto _ : state) {
    if (!BuildNavMeshData(g, {}, bytes, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(bytes.data());
  }
  auto mesh = NavMesh::FromData(bytes, error);
  state.counters["triangles"] = static_cast<double>(g.triangleCount());
  state.counters["polygons"] = mesh ? mesh->polyCount() : 0;
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_NavCollectAndBuild(benchmark::State& state) {
  Engine e;
  int n = 0;
  Course200([&](Vec3 c, Vec3 size) {
    SceneObject& o = e.CreateObject("box" + std::to_string(n++));
    o.transform().SetPosition(c);
    o.AddComponent<BoxCollider>().size = size;
  });
  for (auto _ : state) {
    Nav(e).Invalidate();
    if (!Nav(e).EnsureNavMesh()) state.SkipWithError("build failed");
  }
  state.counters["polygons"] = Nav(e).lastBuild().polygons;
}

void BM_NavCacheLoad(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("pr-nav-bench-" + std::to_string(::getpid()));
  const NavMeshCache cache(dir.string());
  const NavGeometry g = Geometry();
  NavMeshBytes bytes;
  std::string error;
  const std::uint64_t hash = NavContentHash(g, {});
  if (!BuildNavMeshData(g, {}, bytes, error) || !cache.Save(hash, bytes, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    NavMeshBytes loaded;
    if (!cache.Load(hash, loaded, error)) state.SkipWithError(error.c_str());
    auto mesh = NavMesh::FromData(loaded, error);
    benchmark::DoNotOptimize(mesh.get());
  }
  // What a scene load adds on top: hashing the scene's geometry to find the file.
  state.counters["bytes"] = static_cast<double>(bytes.size());
  std::filesystem::remove_all(dir);
}

void BM_NavContentHash(benchmark::State& state) {
  const NavGeometry g = Geometry();
  for (auto _ : state) benchmark::DoNotOptimize(NavContentHash(g, {}));
}

BENCHMARK(BM_NavBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavCollectAndBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavCacheLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavContentHash)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pr
