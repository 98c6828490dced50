#pragma once
// What the command line chose, and the paths it leads to.
#include <cstdint>
#include <optional>
#include <string>

namespace pr {

struct AppOptions {
  std::uint64_t seed = 1;
  std::string profilePath;  // empty: the default under the user's data directory
  std::string contentDir;   // empty: found next to the program or in the working directory
  std::string name = "Player";
  bool realtime = false;
  bool json = false;
};

// The content directory to use: the option, else $PR_CONTENT_DIR, else a "content"
// directory beside or above the program, else ./content. Empty when none exists.
std::string ResolveContentDir(const std::string& option, const char* argv0);
// The profile file: the option, else $XDG_DATA_HOME/partyrace/profile.db, else
// ~/.local/share/partyrace/profile.db (its directory is created when missing).
std::string ResolveProfilePath(const std::string& option, std::string& error);

// Where built navmeshes are kept between runs: $XDG_CACHE_HOME/partyrace/navmesh, else
// ~/.cache/partyrace/navmesh; empty when neither can be made (then nothing is cached).
std::string ResolveNavCacheDir();

}  // namespace pr
