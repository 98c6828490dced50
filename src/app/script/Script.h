#pragma once
// Automation scripts for QA and tests: a JSON list of steps run against one Engine.
//   {"load": "InicioPedestal2"}                 load a scene (between frames)
//   {"press": "Canvas/Play"}                     press the Button (or Toggle) at an object path
//   {"type": "Canvas/Name", "text": "Ana"}       type into the InputField at a path and confirm
//   {"run": 2.5}                                 run that many simulated seconds
//   {"print": "Canvas/Score"}                    print the text of a Text, TextMesh or InputField
//   {"profile": ["Score", "NamePlayer"]}         print profile values
// The first failing step stops the script; its message names the step.
#include <iosfwd>
#include <string>

#include "platform/core/Value.h"

namespace pr {

class Engine;

// True when every step is one known kind with only its own keys; otherwise `error` names
// the step (checked before anything runs, so a bad script touches nothing).
bool CheckScriptShape(const Value& steps, std::string& error);
// True when every step ran; otherwise `error` is "step N (<kind>): <reason>".
bool RunScript(Engine& engine, const Value& steps, std::ostream& out, std::string& error);

// The text a player would read on the widget at `path`; false when there is none.
bool ReadWidgetText(Engine& engine, const std::string& path, std::string& text);
// A profile value as text: a stored integer in decimal, else the stored text.
std::string ProfileValueText(Engine& engine, const std::string& key);

}  // namespace pr
