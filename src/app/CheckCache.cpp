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

struct File {
  std::string relative;  // under the content dir, from a '/'
  std::string bytes;
};

// False when the content cannot be read whole (then nothing is cached). `files` gets every
// file as it was hashed.
bool ContentKey(const std::string& dir, std::uint64_t& key, std::vector<File>& read) {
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
  const std::size_t prefix = fs::path(dir).string().size();
  read.reserve(files.size());
  for (const fs::path& p : files) {
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) return false;
    File& file = read.emplace_back();
    file.bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()))) return false;
    file.relative = p.string().substr(prefix);
    f.Add(file.relative);
    f.Add(file.bytes);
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
  std::vector<File> files;
  if (cacheDir.empty() || !ContentKey(content.contentDir(), key, files)) return content.CheckAll();
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.pass", static_cast<unsigned long long>(key));
  const fs::path record = fs::path(cacheDir) / name;
  std::error_code ec;
  if (fs::exists(record, ec)) {
    // The library builds from the very bytes that were hashed, and checks none of them
    // again; a file that changes after this start is not read again by it.
    for (File& f : files) content.AddPassed(f.relative, std::move(f.bytes));
    return {};
  }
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
