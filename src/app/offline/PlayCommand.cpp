/*
 * Runs one offline match without a window, or passes the job to RunPlayInWindow when a window, a
 * screenshot, a scene or presses are asked for. RunPlay makes the device first, because the
 * reporter, pacer and driver all work around its engine, and attaches the recorder and trace
 * before the match starts. FinishPlay then completes the recording, the trace and the profile,
 * whether or not the match was played out. Without a window the exit code is 2 when setup fails, 1
 * when the match or a write fails.
 */
#include <unistd.h>

#include <ostream>

#include "app/Commands.h"
#include "app/offline/MatchDriver.h"
#include "app/record/Replay.h"
#include "app/report/Report.h"
#include "app/record/Trace.h"
#include "platform/core/Component.h"

namespace pr {

int RunPlay(const AppOptions& opt, std::ostream& out, std::ostream& err) {
  if (opt.window || !opt.screenshotPath.empty() || !opt.scene.empty() || !opt.presses.empty())
    return RunPlayInWindow(opt, out, err);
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
  // Nothing reads lines back during a headless match: they are not kept, only counted and
  // passed to the sink above.
  d->engine->log().SetCapacity(0);
  std::unique_ptr<Reporter> report =
      opt.json ? MakeJsonReporter(out) : MakeTextReporter(out, isatty(STDOUT_FILENO) != 0);
  FramePacer pacer(opt.realtime);
  MatchDriver driver(*d->engine, *report, pacer);
  ReplayRecorder recorder;
  if (!opt.recordPath.empty()) {
    const std::string hash = ContentHash(opt.contentDir, error);
    // An empty hash means the content could not be read; either failure leaves its reason in the
    // same string.
    if (hash.empty() || !recorder.Open(opt.recordPath, *d->engine, hash, kDriverMatch, error)) {
      err << "partyrace play: " << error << "\n";
      return 2;
    }
    // Must be set before Play, or the typing and the press on the home scene would bypass the
    // recorder.
    driver.SetHands(recorder);
    pacer.beforeTick = [&recorder](Engine& e) { recorder.BeforeTick(e); };
  }
  std::unique_ptr<CourseTrace> trace;
  if (!opt.tracePath.empty()) {
    trace = std::make_unique<CourseTrace>();
    pacer.afterTick = [&trace](Engine& e) { trace->Sample(e); };
  }
  const bool played = driver.Play(opt.name, error);
  int code = played ? 0 : 1;
  if (!played) err << "partyrace play: " << error << "\n";
  return FinishPlay(*d, recorder, trace.get(), opt.tracePath, err, code);
}

int FinishPlay(Device& d, ReplayRecorder& recorder, const CourseTrace* trace, const std::string& tracePath,
               std::ostream& err, int code) {
  std::string writeError;
  // A failed write does not stop the later steps. Only a code of 0 turns into 1, so a failure
  // passed in keeps its own code.
  if (!recorder.Finish(*d.engine, writeError)) {
    err << "partyrace play: " << writeError << "\n";
    code = code ? code : 1;
  }
  if (trace && !trace->Write(tracePath, writeError)) {
    err << "partyrace play: " << writeError << "\n";
    code = code ? code : 1;
  }
  if (!SaveProfileBeforeExit(d, err, "play")) code = code ? code : 1;
  return code;
}

}  // namespace pr
