// Start-up's check records: a pass is kept and spares the next check of the same content;
// any change to the content checks it again; faults are never kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/AllTypes.h"
#include "app/check/CheckCache.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path root = fs::temp_directory_path() / ("pr_check_cache_" + std::to_string(getpid()));
  fs::path content = root / "content", cache = root / "cache";
  Folder() {
    fs::remove_all(root);
    fs::create_directories(content / "scenes");
    fs::create_directories(cache);
  }
  ~Folder() { fs::remove_all(root); }
  void Write(const std::string& name, const std::string& text) { std::ofstream(content / "scenes" / name) << text; }
  int Records() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(cache)) n += e.path().extension() == ".pass";
    return n;
  }
};

std::vector<std::string> Check(const Folder& f) {
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(f.content.string(), types);
  return CheckContentCached(content, f.cache.string());
}

TEST(CheckCache, APassIsKeptAndAnyChangeChecksAgain) {
  Folder f;
  const std::string good = R"({ "objects": [ { "id": "a", "name": "A", "components": [ { "type": "Text" } ] } ] })";
  const std::string bad = R"({ "objects": [ { "id": "a", "name": "A", "components": [ { "type": "Nope" } ] } ] })";
  struct Step {
    std::string file, text;
    bool faults;
    int records;  // after the step
  } steps[] = {
      {"A.json", good, false, 1},  // checked and kept
      {"A.json", good, false, 1},  // the same content: the record answers
      {"B.json", bad, true, 1},    // a new broken file: checked, faults reported, nothing kept
      {"B.json", bad, true, 1},    // and again on the next start
      {"B.json", good, false, 2},  // mended: a pass for the new content
  };
  for (const Step& s : steps) {
    f.Write(s.file, s.text);
    EXPECT_EQ(!Check(f).empty(), s.faults) << s.file;
    EXPECT_EQ(f.Records(), s.records) << s.file;
  }
  {
    // A start the record answers builds from the bytes it hashed, not from a later read.
    TypeRegistry types;
    RegisterAllTypes(types);
    ContentLibrary content(f.content.string(), types);
    ASSERT_TRUE(CheckContentCached(content, f.cache.string()).empty());
    f.Write("A.json", R"({ "objects": [ { "id": "later", "name": "Later" } ] })");
    Engine engine(test::TestConfig());
    content.Attach(engine);
    ASSERT_TRUE(engine.LoadSceneNow("A"));
    EXPECT_NE(engine.FindObject("A"), nullptr);
    EXPECT_EQ(engine.FindObject("Later"), nullptr);
  }
  // Without a cache directory every start checks.
  TypeRegistry types;
  RegisterAllTypes(types);
  ContentLibrary content(f.content.string(), types);
  EXPECT_TRUE(CheckContentCached(content, "").empty());
}

}  // namespace
}  // namespace pr
