/*
 * Runs one script file and turns the outcome into an exit code: 2 when nothing could be started, 1
 * when a step or saving the profile failed, else 0.
 */
#include <ostream>

#include "app/Commands.h"
#include "app/script/Script.h"
#include "platform/content/Json.h"
#include "platform/core/Component.h"

namespace pr {

int RunScriptFile(const AppOptions& opt, const std::string& file, std::ostream& out, std::ostream& err) {
  Value steps;
  std::string error;
  if (!ParseJsonFile(file, steps, error)) {
    err << "partyrace script: " << error << "\n";
    return 2;
  }
  if (!CheckScriptShape(steps, error)) {
    err << "partyrace script: " << file << ": " << error << "\n";
    return 2;
  }
  std::unique_ptr<Device> d = MakeDevice(opt, error);
  if (!d) {
    err << "partyrace script: " << error << "\n";
    return 2;
  }
  const bool ran = RunScript(*d->engine, steps, out, error);
  if (!ran) err << "partyrace script: " << file << ": " << error << "\n";
  // Saved even after a failed step, since earlier steps may have changed the profile.
  const bool saved = SaveProfileBeforeExit(*d, err, "script");
  return ran && saved ? 0 : 1;
}

}  // namespace pr
