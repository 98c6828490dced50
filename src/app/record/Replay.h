#pragma once
// Recording a match and playing it back. The simulation is deterministic (same content,
// seed, starting profile and input: same match, frame for frame), so a record holds only
// those: a header line with the seed, the content hash, the profile the match started
// from, the scene already loaded when recording began (if any) and who drove it, then one line per act of the player's hands (stick moved, control
// pressed, toggle tapped, text typed) with the frame it came before, and an end line.
//
//   {"replay":1,"seed":2,"content":"<16 hex digits>","driver":"match","profile":{"Score":0},"scene":""}
//   {"f":1,"type":["Canvas","NameEntry","Input"],"text":"Ana"}
//   {"f":9,"stick":[0.25,1]}
//   {"f":40,"press":["Canvas","Results",["Continue",1]]}   (the 2nd sibling named so)
//   {"end":4420}
//
// Objects are named by their path of names from a root; a name that several siblings share
// carries its rank among them.
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/offline/PlayerHands.h"
#include "platform/core/Ref.h"

namespace pr {

class Engine;
class SceneObject;

// 16 hex digits over the names and bytes of every file under the content directory; empty
// with `error` set when a file cannot be read.
std::string ContentHash(const std::string& contentDir, std::string& error);

// An object's path as a record names it, and the active object a path names (or nullptr).
nlohmann::json ObjectKey(const SceneObject& o);
SceneObject* FindObjectByKey(const Engine& engine, const nlohmann::json& key);

// Who drove a recorded match: the match driver (autopilot and its presses), or a person at
// a window. A driver record is replayed through the match driver, so its report reads the same.
inline constexpr std::string_view kDriverMatch = "match";
inline constexpr std::string_view kDriverPlayer = "player";

// Writes what the hands do while acting it out.
class ReplayRecorder : public PlayerHands {
 public:
  // Creates `path` and writes the header (the engine's seed and profile as they are now).
  bool Open(const std::string& path, Engine& engine, const std::string& contentHash, std::string_view driver,
            std::string& error);
  bool Press(Button& b) override;
  bool Press(Toggle& t) override;
  bool Type(InputField& f, const std::string& text) override;
  // Call before every frame: notes the stick when it moved.
  void BeforeTick(Engine& engine);
  // Writes the end line and closes; false when the file could not be written in full.
  bool Finish(Engine& engine, std::string& error);

 private:
  void Write(const nlohmann::json& line);
  void SampleStick(Engine& engine);

  std::ofstream out_;
  std::string path_;
  Ref<VirtualJoystick> stick_;
  float h_ = 0.0f, v_ = 0.0f;
  bool open_ = false;
};

struct ReplayRecord {
  struct Act {
    std::uint64_t frame = 0;
    nlohmann::json line;
  };
  std::uint64_t seed = 1;
  std::string content;
  std::string driver;
  std::string scene;  // loaded before the first frame; empty: none
  nlohmann::json profile = nlohmann::json::object();
  std::vector<Act> acts;
  std::uint64_t endFrame = 0;

  // Reads and checks a record file; false with `error` naming the file and line.
  static bool Read(const std::string& path, ReplayRecord& out, std::string& error);
};

// Plays a record's acts back before the frames they came before. As the driver's hands it
// does nothing: the record already holds what those hands did.
class ReplayPlayer : public PlayerHands {
 public:
  explicit ReplayPlayer(const ReplayRecord& record) : record_(record) {}
  bool Press(Button&) override { return true; }
  bool Press(Toggle&) override { return true; }
  bool Type(InputField&, const std::string&) override { return true; }
  void Stick(VirtualJoystick&, float, float) override {}
  void Steer(Autopilot&) override {}

  // Call before every frame. An act the game can no longer carry out (no such object, a
  // control that does not take it) means the match went another way than recorded.
  void BeforeTick(Engine& engine);
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  bool allPlayed() const { return next_ == record_.acts.size(); }

 private:
  void Fail(std::uint64_t frame, const std::string& why);
  const ReplayRecord& record_;
  std::size_t next_ = 0;
  std::string error_;
};

}  // namespace pr
