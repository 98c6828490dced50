/*
 * Saves navmesh bytes under a content hash, damages the files on disk in different ways and checks
 * that loading gives back either the exact bytes or an error that names the cause. The files live
 * in temporary directories, and the cache is used directly, with made-up bytes in place of a real
 * mesh.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "NavTestSupport.h"
#include "platform/nav/NavMeshCache.h"

namespace pr {
namespace {

namespace fs = std::filesystem;

// A negative offset counts from the end, so -1 is the last byte. Opening for both reading and
// writing keeps the rest of the file; writing alone would empty it first.
void Poke(const std::string& path, std::streamoff at, char byte) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at, at < 0 ? std::ios::end : std::ios::beg);
  f.put(byte);
}

TEST(NavMeshCache, KeepsDataByHashAndRefusesAnythingElse) {
  navtest::TempDir dir("cache");
  const NavMeshCache cache((dir.path() / "nested" / "navmesh").string());  // made on first save
  const NavMeshBytes data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // The leading zero checks that the file name is padded to the full 16 digits.
  const std::uint64_t hash = 0x0123456789abcdefull;
  NavMeshBytes out;
  std::string error;
  EXPECT_FALSE(cache.Load(hash, out, error));
  EXPECT_EQ(error, "");  // nothing cached yet is no fault
  ASSERT_TRUE(cache.Save(hash, data, error)) << error;
  EXPECT_EQ(fs::path(cache.PathFor(hash)).filename(), "0123456789abcdef.navmesh");
  ASSERT_TRUE(cache.Load(hash, out, error)) << error;
  EXPECT_EQ(out, data);
  // Nothing but the file itself is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache.directory()), fs::directory_iterator()), 1);

  const std::string path = cache.PathFor(hash);
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string error;
  };
  const Case cases[] = {
      {"payload byte", [&] { Poke(path, -1, 99); }, path + ": checksum mismatch"},
      {"magic", [&] { Poke(path, 0, 'X'); }, path + ": not a navmesh cache file"},
      {"truncated", [&] { fs::resize_file(path, fs::file_size(path) - 3); }, path + ": truncated"},
      {"trailing", [&] { std::ofstream(path, std::ios::app | std::ios::binary) << "x"; }, path + ": trailing bytes"},
      {"other content", [&] { fs::copy_file(cache.PathFor(hash + 1), path, fs::copy_options::overwrite_existing); },
       path + ": built from other content"},
      {"empty file", [&] { std::ofstream(path, std::ios::trunc); }, path + ": truncated header"},
  };
  for (const Case& c : cases) {
    // Saving again replaces the file the last case spoiled, so each case starts from a good one.
    // The second file is there for the case that copies it.
    ASSERT_TRUE(cache.Save(hash, data, error));
    ASSERT_TRUE(cache.Save(hash + 1, data, error));
    c.spoil();
    EXPECT_FALSE(cache.Load(hash, out, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    // When the first case runs, out still holds the bytes of the good load, so the failed load
    // must have cleared it.
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

TEST(NavMeshCache, AnUnusableDirectoryIsAnErrorNotACrash) {
  navtest::TempDir dir("cache-blocked");
  const std::string blocker = (dir.path() / "file").string();
  std::ofstream(blocker) << "not a directory";
  // The parent of this directory is a regular file, so the directory cannot be created.
  const NavMeshCache cache((fs::path(blocker) / "sub").string());
  std::string error;
  EXPECT_FALSE(cache.Save(7, {1, 2, 3}, error));
  EXPECT_NE(error.find("cannot create the cache directory"), std::string::npos) << error;
  NavMeshBytes out;
  EXPECT_FALSE(cache.Load(7, out, error));
  const NavMeshCache off("");
  EXPECT_FALSE(off.Save(7, {1}, error));
  EXPECT_FALSE(off.Load(7, out, error));
}

}  // namespace
}  // namespace pr
