#include "app/CheckCache.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/AppOptions.h"
#include "platform/content/ContentLibrary.h"

namespace pr {
namespace {

namespace fs = std::filesystem;

struct Fnv {
  std::uint64_t h = 14695981039346656037ull;
  // Eight bytes a step: a key, not a checksum to share.
  void Add(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      h = (h ^ w) * 1099511628211ull;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void Add(const std::string& s) {
    const std::uint64_t n = s.size();
    Add(&n, sizeof n);
    Add(s.data(), s.size());
  }
};

// False when the content cannot be read whole (then nothing is cached).
bool ContentKey(const std::string& dir, std::uint64_t& key) {
  Fnv f;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  const auto size = fs::file_size(self, ec);
  if (ec) return false;
  const auto stamp = fs::last_write_time(self, ec).time_since_epoch().count();
  if (ec) return false;
  f.Add(self.string());
  f.Add(&size, sizeof size);
  f.Add(&stamp, sizeof stamp);
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  if (ec) return false;
  std::sort(files.begin(), files.end());
  std::string bytes;
  const std::size_t prefix = fs::path(dir).string().size();
  for (const fs::path& p : files) {
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) return false;
    bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    f.Add(p.string().substr(prefix));
    f.Add(bytes);
  }
  key = f.h;
  return true;
}

}  // namespace

std::string ResolveCheckCacheDir() {
  const std::string nav = ResolveNavCacheDir();
  if (nav.empty()) return {};
  const fs::path dir = fs::path(nav).parent_path() / "check";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return ec ? std::string() : dir.string();
}

std::vector<std::string> CheckContentCached(ContentLibrary& content, const std::string& cacheDir) {
  std::uint64_t key = 0;
  if (cacheDir.empty() || !ContentKey(content.contentDir(), key)) return content.CheckAll();
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.pass", static_cast<unsigned long long>(key));
  const fs::path record = fs::path(cacheDir) / name;
  std::error_code ec;
  if (fs::exists(record, ec)) return {};
  std::vector<std::string> faults = content.CheckAll();
  if (faults.empty()) {
    // Written aside and renamed, so a record is whole or absent.
    const fs::path partial = record.string() + ".tmp";
    std::ofstream(partial) << "content checked: no faults\n";
    fs::rename(partial, record, ec);
    if (ec) fs::remove(partial, ec);
  }
  return faults;
}

}  // namespace pr
