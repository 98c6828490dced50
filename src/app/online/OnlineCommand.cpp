/*
 * Runs one online match from the command line, or passes it to RunOnlineInWindow when a window or
 * a screenshot is asked for. StartOnline turns the options into a plan and server settings, and
 * makes the device only after those have passed their checks, so bad input ends early. RunOnline
 * then alternates a driver step with an engine frame until the driver has finished. FinishOnline
 * saves the profile and chooses the exit code.
 */
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <ostream>

#include "app/Commands.h"
#include "app/online/OnlineCommand.h"
#include "app/report/Report.h"
#include "platform/core/Component.h"
#include "platform/net/Network.h"
#include "platform/net/enet/EnetNetwork.h"

namespace pr {

OnlineStart StartOnline(const AppOptions& opt, const OnlineOptions& online, std::ostream& err) {
  OnlineStart start;
  std::string error;
  OnlinePlan& plan = start.plan;
  plan.name = opt.name;
  plan.jumps = !online.dropOnly;
  plan.bots = online.bots;
  // Failure is assumed until the device exists: an early return carries 2 unless it sets another
  // code, and leaves the device null, which is how RunOnline tells that it must stop.
  start.code = 2;
  if (!online.create.empty() && !online.join.empty()) {
    err << "partyrace online: give --create or --join, not both\n";
    return start;
  }
  // With neither option given, the plan keeps its default mode and room.
  if (!online.create.empty()) {
    plan.mode = OnlinePlan::Mode::Create;
    plan.room = online.create;
  } else if (!online.join.empty()) {
    plan.mode = OnlinePlan::Mode::Join;
    plan.room = online.join;
  }
  // --server names the server; without it the environment does (a value it cannot use is
  // refused, not passed over).
  ServerSettings settings;
  const bool parsed = online.server.empty() ? ServerSettingsFromEnvironment(settings, error)
                                            : ParseServerSettings(online.server, settings, error);
  if (!parsed) {
    // The option is named only when the value came from it, so a bad environment value is not
    // blamed on the command line.
    err << "partyrace online: " << (online.server.empty() ? "" : "--server: ") << error << "\n";
    return start;
  }
  // Read after the server settings, because the ticket goes into the same object they fill.
  if (!online.ticketFile.empty() && !ReadTicketFile(online.ticketFile, settings.ticket, error)) {
    err << "partyrace online: --ticket: " << error << "\n";
    return start;
  }
  // A host that does not resolve will not answer later either.
  if (!ServerHostResolves(settings, error)) {
    err << "partyrace online: " << error << "\n";
    start.code = static_cast<int>(OnlineFailure::NoServer);
    return start;
  }
  start.device = MakeDevice(opt, error);
  if (!start.device) {
    err << "partyrace online: " << error << "\n";
    return start;
  }
  start.code = 0;
  Engine& engine = *start.device->engine;
  // The network has to be in place before the caller builds its driver on this engine.
  UseNetwork(engine, MakeOnlineNetwork(engine, settings));
  engine.log().SetSink([&err](LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) err << "error: " << text << "\n";
  });
  return start;
}

int FinishOnline(Device& d, const OnlineDriver& driver, std::ostream& err) {
  // The profile is saved even after a failed match. The driver's failure then takes precedence
  // over a failed save, whose code of 1 is returned only when the match itself went well.
  const bool saved = SaveProfileBeforeExit(d, err, "online");
  if (driver.failure() != OnlineFailure::None) {
    err << "partyrace online: " << driver.error() << "\n";
    return static_cast<int>(driver.failure());
  }
  return saved ? 0 : 1;
}

int RunOnline(const AppOptions& opt, const OnlineOptions& online, std::ostream& out, std::ostream& err) {
  if (opt.window || !opt.screenshotPath.empty()) return RunOnlineInWindow(opt, online, out, err);
  OnlineStart start = StartOnline(opt, online, err);
  if (!start.device) return start.code;
  Engine& engine = *start.device->engine;
  std::unique_ptr<Reporter> report =
      opt.json ? MakeJsonReporter(out) : MakeTextReporter(out, isatty(STDOUT_FILENO) != 0);
  // Peers agree on time only when each runs at the same pace.
  FramePacer pacer = FramePacer::AtSpeed(online.speed);
  OnlineDriver driver(engine, *report, start.plan);
  while (driver.Step()) pacer.Tick(engine);
  return FinishOnline(*start.device, driver, err);
}

}  // namespace pr
