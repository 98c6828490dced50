#pragma once
// One scene or template file as the library keeps it: the parsed tree and, once checked,
// its faults.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/content/ContentLibrary.h"
#include "platform/core/Value.h"

namespace pr {

struct ContentLibrary::Document {
  Kind kind = Kind::Scene;
  std::string name;  // scene or template name
  std::string file;  // as faults name it: "scenes/<name>.json"
  bool present = false;   // read from disk or given as text
  bool fromText = false;  // given as text: never re-read
  std::string readError;  // why it could not be read or parsed (then `root` is null)
  Value root;
  // A template that a scene (or another template) places: its types' setup hooks are
  // checked as placed, with the placing file's overrides, not on the bare template, whose
  // defaults may leave scene references to its instances.
  bool placed = false;
  bool checked = false;
  std::vector<std::string> faults;
  // Passed a check with this program in an earlier start, byte for byte (AddPassed): no
  // check is run for it again.
  bool passed = false;
  // Its bytes as they were hashed, not parsed until first used.
  bool unparsed = false;
  std::unique_ptr<char[]> text;
  std::size_t textSize = 0;
};

}  // namespace pr
