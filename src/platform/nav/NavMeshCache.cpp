/*
 * Stores built navmesh data under a name derived from its content hash and reads it back after
 * checking it. Save writes a fixed header followed by the raw payload; Load verifies the header,
 * exact length and checksum in turn before handing anything out. An empty directory switches both
 * off: they return false without touching the disk.
 */
#include "platform/nav/NavMeshCache.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace pr {

namespace {
constexpr char kMagic[8] = {'P', 'R', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr std::uint32_t kFileVersion = 1;
// 512 MiB. Load checks the stored size against it before allocating, so a damaged header cannot
// demand an absurd buffer.
constexpr std::uint64_t kMaxPayload = 512ull << 20;

// Written to disk byte for byte, so changing a field's order or type changes the format and calls
// for a new kFileVersion.
struct FileHeader {
  char magic[8];
  std::uint32_t version;
  std::uint32_t reserved;
  std::uint64_t hash;
  std::uint64_t size;
  std::uint64_t checksum;
};

std::string Hex(std::uint64_t v) {
  // Sixteen digits and the terminating zero.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}
}  // namespace

std::string NavMeshCache::PathFor(std::uint64_t hash) const {
  return (std::filesystem::path(dir_) / (Hex(hash) + ".navmesh")).string();
}

bool NavMeshCache::Load(std::uint64_t hash, NavMeshBytes& out, std::string& error) const {
  out.clear();
  error.clear();
  if (dir_.empty()) return false;
  const std::string path = PathFor(hash);
  std::ifstream in(path, std::ios::binary);
  // Leaving the error empty tells the caller this is a plain miss; NavSystem warns only when there
  // is a message.
  if (!in) return false;  // not cached yet
  FileHeader h{};
  if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return error = path + ": truncated header", false;
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return error = path + ": not a navmesh cache file", false;
  if (h.version != kFileVersion) return error = path + ": cache file of another version", false;
  if (h.hash != hash) return error = path + ": built from other content", false;
  if (h.size == 0 || h.size > kMaxPayload) return error = path + ": implausible size", false;
  NavMeshBytes data(h.size);
  if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(h.size)))
    return error = path + ": truncated", false;
  // Peeking past the payload must hit the end, so a file longer than its header says is refused.
  if (in.peek() != std::ifstream::traits_type::eof()) return error = path + ": trailing bytes", false;
  if (HashBytes(data.data(), data.size()) != h.checksum) return error = path + ": checksum mismatch", false;
  out = std::move(data);
  return true;
}

bool NavMeshCache::Save(std::uint64_t hash, const NavMeshBytes& data, std::string& error) const {
  if (dir_.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) return error = dir_ + ": cannot create the cache directory: " + ec.message(), false;
  const std::string path = PathFor(hash);
  // A name of its own per writer, so engines side by side never write into one temp file.
  static std::atomic<std::uint64_t> counter{0};
  const std::string tmp = path + ".tmp" + Hex(reinterpret_cast<std::uintptr_t>(this) ^ (++counter << 48));
  FileHeader h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kFileVersion;
  h.hash = hash;
  h.size = data.size();
  h.checksum = HashBytes(data.data(), data.size());
  {
    // The inner scope closes the stream before the rename below.
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return error = tmp + ": cannot write", false;
    f.write(reinterpret_cast<const char*>(&h), sizeof h);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Flushing first brings buffered write errors to light before the stream is tested.
    f.flush();
    if (!f) {
      f.close();
      std::filesystem::remove(tmp, ec);
      return error = tmp + ": write failed", false;
    }
  }
  // The temporary file lies in the same directory, so this replaces an older file of that name in
  // one step.
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return error = path + ": cannot move the cache file into place", false;
  }
  return true;
}

}  // namespace pr
