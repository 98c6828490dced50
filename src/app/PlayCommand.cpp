/*
 * Plays one match without a window: it makes the device, routes engine errors to the error stream,
 * then lets the match driver run frames through the pacer and feed the reporter. Exit code 2 means
 * set-up failed, 1 that the match did.
 */
#include <unistd.h>

#include <ostream>

#include "app/Commands.h"
#include "app/MatchDriver.h"
#include "app/Report.h"
#include "platform/core/Component.h"

namespace pr {

int RunPlay(const AppOptions& opt, std::ostream& out, std::ostream& err) {
  std::string error;
  std::unique_ptr<Device> d = MakeDevice(opt, error);
  if (!d) {
    err << "partyrace play: " << error << "\n";
    return 2;
  }
  // Engine errors go to stderr as they happen; the report stays on stdout.
  d->engine->log().SetSink([&err](LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) err << "error: " << text << "\n";
  });
  std::unique_ptr<Reporter> report =
      opt.json ? MakeJsonReporter(out) : MakeTextReporter(out, isatty(STDOUT_FILENO) != 0);
  FramePacer pacer(opt.realtime);
  // Declared last, so it is destroyed before the reporter, pacer and engine it was given.
  MatchDriver driver(*d->engine, *report, pacer);
  if (!driver.Play(opt.name, error)) {
    err << "partyrace play: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace pr
