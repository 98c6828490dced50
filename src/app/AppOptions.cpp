/*
 * Checks option text and works out which files and folders a run uses. The checking functions
 * return an empty string for acceptable input and otherwise the words of a refusal; they parse
 * only to test, so the caller gets no number back. The resolving functions take the first source
 * that is set, an option ahead of the environment where there is one, and signal failure with an
 * empty path. No state is kept between calls, but the profile and navmesh lookups create the
 * directory they name.
 */
#include "app/AppOptions.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace pr {

namespace fs = std::filesystem;

namespace {
bool LooksLikeContent(const fs::path& p) {
  std::error_code ec;
  // With the error code, a missing or unreadable path counts as false instead of throwing.
  return fs::is_directory(p / "scenes", ec);
}
}  // namespace

std::string SeedProblem(const std::string& text) {
  // Plain digits only: strtoull would take "-1" as 2^64-1 and saturate past the range.
  if (text.empty()) return "the seed is empty; give a number from 0 to 18446744073709551615";
  for (char c : text)
    if (c < '0' || c > '9') return "the seed '" + text + "' is not a number from 0 to 18446744073709551615";
  std::uint64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // 18446744073709551616 is all digits and still fails here, with a range error.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size())
    return "the seed '" + text + "' is past the largest seed, 18446744073709551615";
  return {};
}

namespace {
std::string Format(double v) {
  std::ostringstream s;
  // A stream's default six digits would show 2500000 as 2.5e+06, so whole values go through an
  // integer. The 1e15 limit keeps the cast within long long.
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    s << static_cast<long long>(v);
  else
    s << v;
  return s.str();
}
}  // namespace

std::string NumberBounds::Describe() const {
  std::string kind = whole ? "a whole number" : "a number";
  if (aboveMin) return kind + " above " + Format(min) + " and at most " + Format(max);
  return kind + " from " + Format(min) + " to " + Format(max);
}

std::string NumberProblem(const std::string& text, const NumberBounds& b) {
  const char* first = text.data();
  const char* last = first + text.size();
  double v = 0;
  bool parsed = false;
  if (b.whole) {
    long long n = 0;
    // Parsing stops at the first character that doesn't fit: "4.5" leaves the end pointer at the
    // dot and is refused.
    const auto r = std::from_chars(first, last, n);
    parsed = r.ec == std::errc() && r.ptr == last;
    v = static_cast<double>(n);
  } else {
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    parsed = r.ec == std::errc() && r.ptr == last && std::isfinite(v);
  }
  // The parse result has to count first: "abc" leaves v at 0, which would pass for a range from 0
  // to 100.
  const bool inRange = parsed && (b.aboveMin ? v > b.min : v >= b.min) && v <= b.max;
  if (inRange) return {};
  return "takes " + b.Describe() + ", not '" + text + "'";
}

std::string OutputPathProblem(const std::string& path) {
  if (path.empty()) return "takes a file name, not ''";
  std::error_code ec;
  const fs::path p(path);
  if (fs::is_directory(p, ec)) return "'" + path + "' is a folder, not a file";
  fs::path dir = p.parent_path();
  // A bare name such as "out.svg" has no parent, so the working directory is tested.
  if (dir.empty()) dir = ".";
  if (!fs::is_directory(dir, ec)) return "cannot write '" + path + "': the folder '" + dir.string() + "' does not exist";
  // Replacing a file needs write access to the file itself; creating one needs write and search
  // access to its folder.
  if (fs::exists(p, ec) ? access(p.c_str(), W_OK) != 0 : access(dir.c_str(), W_OK | X_OK) != 0)
    return "cannot write '" + path + "': permission denied";
  return {};
}

std::string ResolveContentDir(const std::string& option, const char* argv0) {
  // An explicit choice is returned unchecked, so a wrong folder shows up later instead of being
  // replaced by a found one.
  if (!option.empty()) return option;
  if (const char* env = std::getenv("PR_CONTENT_DIR"); env && *env) return env;
  std::error_code ec;
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec && argv0) exe = fs::absolute(argv0, ec);
  // For /opt/game/bin/partyrace this tries /opt/game/bin/content, /opt/game/content, /opt/content
  // and /content. The root is its own parent, so without the break the climb would never end.
  for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (LooksLikeContent(dir / "content")) return (dir / "content").string();
    if (dir == dir.root_path()) break;
  }
  if (LooksLikeContent("content")) return "content";
  return {};
}

std::string ResolveProfilePath(const std::string& option, std::string& error) {
  // A given path is used as it stands; its directory is not created.
  if (!option.empty()) return option;
  fs::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".local" / "share";
  } else {
    error = "no --profile given and neither XDG_DATA_HOME nor HOME is set";
    return {};
  }
  const fs::path dir = base / "partyrace";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot create the profile directory '" + dir.string() + "': " + ec.message();
    return {};
  }
  return (dir / "profile.db").string();
}

std::string ResolveNavCacheDir() {
  fs::path base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = fs::path(home) / ".cache";
  else
    return {};
  const fs::path dir = base / "partyrace" / "navmesh";
  std::error_code ec;
  fs::create_directories(dir, ec);
  // There is no error text because callers can run without a cache.
  return ec ? std::string() : dir.string();
}

}  // namespace pr

