#pragma once
// The three commands; each returns the process exit code.
#include <iosfwd>
#include <memory>
#include <string>

#include "app/AppOptions.h"

namespace pr {

class Engine;
class ContentLibrary;
class TypeRegistry;

int RunCheck(const AppOptions& opt, std::ostream& out, std::ostream& err);
int RunScriptFile(const AppOptions& opt, const std::string& file, std::ostream& out, std::ostream& err);
int RunPlay(const AppOptions& opt, std::ostream& out, std::ostream& err);

// A device ready to play the content: types registered, content checked, profile open.
// nullptr with `error` set when the content is broken or the profile unusable; nothing
// is written in that case.
struct Device {
  std::unique_ptr<TypeRegistry> types;
  std::unique_ptr<ContentLibrary> content;
  std::unique_ptr<Engine> engine;
  ~Device();
};
std::unique_ptr<Device> MakeDevice(const AppOptions& opt, std::string& error);

// Runs one frame, sleeping first when pacing to the wall clock.
class FramePacer {
 public:
  explicit FramePacer(bool realtime) : realtime_(realtime) {}
  void Tick(Engine& engine);

 private:
  bool realtime_;
  bool started_ = false;
  double startWall_ = 0;
  double startSim_ = 0;
};

}  // namespace pr
