#include "app/check/CheckCache.h"

#define XXH_INLINE_ALL  // header only: nothing more to link or load at start
#include <xxhash.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/AppOptions.h"
#include "app/process/ChildProcess.h"
#include "platform/content/ContentLibrary.h"

namespace pr {
namespace {

namespace fs = std::filesystem;

// The content's key: XXH3 over every byte, each piece after its length.
struct KeyHash {
  KeyHash() { XXH3_64bits_reset(&state); }
  void Add(const void* data, std::size_t n) { XXH3_64bits_update(&state, data, n); }
  void AddSized(const char* data, std::size_t size) {
    const std::uint64_t n = size;
    Add(&n, sizeof n);
    Add(data, size);
  }
  void Add(const std::string& s) { AddSized(s.data(), s.size()); }
  std::uint64_t Digest() const { return XXH3_64bits_digest(&state); }
  XXH3_state_t state;
};

struct File {
  std::string relative;  // under the content dir, from a '/'
  std::unique_ptr<char[]> bytes;  // not cleared first: every byte is read into
  std::size_t size = 0;
};

bool ReadWhole(const char* path, File& out) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok) {
    out.size = static_cast<std::size_t>(st.st_size);
    out.bytes = std::make_unique_for_overwrite<char[]>(out.size);
    std::size_t got = 0;
    while (ok && got < out.size) {
      const ssize_t n = ::read(fd, out.bytes.get() + got, out.size - got);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

// False when the content cannot be read whole (then nothing is cached). `read` gets every
// file as it was hashed.
bool ContentKey(const std::string& dir, std::uint64_t& key, std::vector<File>& read) {
  KeyHash f;
  std::error_code ec;
  const fs::path self = SelfExecutable();
  if (self.empty()) return false;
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
    File& file = read.emplace_back();
    if (!ReadWhole(p.c_str(), file)) return false;
    file.relative = p.string().substr(prefix);
    f.Add(file.relative);
    f.AddSized(file.bytes.get(), file.size);
  }
  key = f.Digest();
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
    for (File& f : files) content.AddPassed(f.relative, std::move(f.bytes), f.size);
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
