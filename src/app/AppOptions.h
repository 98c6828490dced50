#pragma once
// What the command line chose, and the paths it leads to.
#include <cstdint>
#include <vector>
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
  std::string recordPath;      // --record: write the match's input there for `replay`
  std::string tracePath;       // --trace: an SVG of the courses from above with every path
  bool window = false;         // --window: show the game and let a person play it
  bool autopilot = false;      // --autopilot: in a window, the autopilot plays
  std::string screenshotPath;  // --screenshot: a PNG of the window at `screenshotAt` seconds
  double screenshotAt = 0;
  std::string scene;           // --scene: the window or screenshot stays on this scene, no match
  std::vector<std::string> presses;  // --press: controls of --scene's scene pressed, in order, at its start
  std::string server;          // play --server: the room server of the window's online menu
};

// Why `text` is not a seed (a decimal number from 0 to 2^64-1); empty when it is one.
std::string SeedProblem(const std::string& text);

// What a number option takes, said in words: "a whole number from 1 to 8", "a number above 0
// and at most 100".
struct NumberBounds {
  double min = 0;
  double max = 0;
  bool whole = false;     // digits only, no fraction or exponent
  bool aboveMin = false;  // min itself is refused (a speed of 0 would never advance)
  std::string Describe() const;
};
// Why `text` is not such a number ("takes a number above 0 and at most 100, not '0'");
// empty when it is one. Infinities and NaN are never numbers here.
std::string NumberProblem(const std::string& text, const NumberBounds& bounds);
// Why `path` cannot be written as a new or replaced file (its folder is missing, or a folder
// stands in its place); empty when it can. Nothing is created.
std::string OutputPathProblem(const std::string& path);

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

namespace pr {

// What `partyrace online` and `partyrace room` add to the common options.
struct OnlineOptions {
  std::string server;  // HOST[:PORT] of the room server; empty: $PR_SERVER, else 127.0.0.1:7777
  std::string create;  // create a room of this name
  std::string join;    // join the room of this name from the room list
  bool dropOnly = false;  // never press the launch button: wait for the automatic drop
  double speed = 1.0;     // pace to this many times the wall clock (peers must share it)
  int clients = 4;        // room: how many headless clients
  std::string ticketFile;  // a file holding the sign-in ticket for servers that ask for one
  int bots = -1;          // bots in the room this client makes; -1: the game's default (8 characters in all)
};

// `partyrace soak`: rooms of headless clients racing again and again behind a bad network.
struct SoakOptions {
  int rooms = 2;
  int clients = 4;
  double minutes = 5;
  double loss = 0.05;
  double delayMs = 100;
  double jitterMs = 50;
  double speed = 1;
  int serverCore = -1;  // pin the server to this CPU core (-1: leave it)
};

}  // namespace pr
