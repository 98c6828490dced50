/*
 * Builds the device a command plays on, saves its profile, paces its frames and words its log
 * errors for a refusal. Set-up runs in a fixed order: types, content, content check, profile path,
 * engine, and only then the services attached to the engine. A failure on the way returns null
 * with the reason in the error string, and the partly built device is freed.
 */
#include <chrono>
#include <ostream>
#include <thread>

#include "app/AllTypes.h"
#include "app/check/CheckCache.h"
#include "app/Commands.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "platform/nav/NavSystem.h"
#include "platform/store/Prefs.h"

namespace pr {

Device::~Device() {
  engine.reset();  // objects go before the library and the types they came from
}

std::unique_ptr<Device> MakeDevice(const AppOptions& opt, std::string& error) {
  auto d = std::make_unique<Device>();
  d->types = std::make_unique<TypeRegistry>();
  RegisterAllTypes(*d->types);
  d->content = std::make_unique<ContentLibrary>(opt.contentDir, *d->types);
  // Broken content is refused before the profile is touched (content that passed with this
  // program before is not checked again up front: CheckCache.h).
  const std::vector<std::string> faults = CheckContentCached(*d->content, ResolveCheckCacheDir());
  if (!faults.empty()) {
    error = "the content in '" + opt.contentDir + "' has faults:";
    for (const auto& f : faults) error += "\n  " + f;
    return nullptr;
  }
  EngineConfig cfg;
  cfg.seed = opt.seed;
  cfg.contentDir = opt.contentDir;
  cfg.profilePath = ResolveProfilePath(opt.profilePath, error);
  // The reason is already in error, set by the resolver.
  if (cfg.profilePath.empty()) return nullptr;
  try {
    d->engine = std::make_unique<Engine>(cfg);
  } catch (const PrefsError& e) {
    error = e.what();
    return nullptr;
  }
  // A write that meets a lock waits in the store and is retried; the log says so at once.
  Engine* engine = d->engine.get();
  // The raw pointer stays good when the device is handed to the caller, since the engine keeps its
  // heap address.
  d->engine->prefs().SetErrorSink([engine](const std::string& text) { engine->log().Error(text); });
  d->content->Attach(*d->engine);
  d->engine->Service<NavSystem>().SetCacheDirectory(ResolveNavCacheDir());
  return d;
}

bool SaveProfileBeforeExit(Device& d, std::ostream& err, const char* command) {
  // Without an engine no profile was opened, so there is nothing to lose.
  if (!d.engine) return true;
  std::string problem;
  if (d.engine->prefs().Flush(problem)) return true;
  err << "partyrace " << command << ": " << problem << "\n";
  return false;
}

void FramePacer::Tick(Engine& engine) {
  if (realtime_) {
    using clock = std::chrono::steady_clock;
    const double now = std::chrono::duration<double>(clock::now().time_since_epoch()).count();
    if (!started_) {
      started_ = true;
      startWall_ = now;
      startSim_ = engine.time();
    }
    // At speed 2, 3 simulated seconds are due after 1.5 wall seconds; if 1 has passed, this sleeps
    // 0.5. The first frame never waits. A late loop gets a negative value and runs unpaced until
    // it catches up, because the start marks stay put.
    const double ahead = (engine.time() - startSim_) / speed_ - (now - startWall_);
    if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
  }
  if (beforeTick) beforeTick(engine);
  engine.Tick();
  if (afterTick) afterTick(engine);
}

}  // namespace pr

namespace pr {

std::string SeeTheLog(const Log& log) {
  std::vector<const std::string*> last;
  // Walks from the newest entry back, stopping at three errors, and inserts at the front so they
  // read oldest first.
  for (auto it = log.Recent().rbegin(); it != log.Recent().rend() && last.size() < 3; ++it)
    if (it->level == LogLevel::Error) last.insert(last.begin(), &it->text);
  if (!last.empty()) {
    std::string text = "(the log's last error" + std::string(last.size() > 1 ? "s" : "") + ": ";
    for (std::size_t i = 0; i < last.size(); ++i) text += (i ? "; " : "") + *last[i];
    return text + ")";
  }
  // Errors were counted, but the recent entries hold none to quote.
  if (log.ErrorCount() > 0) return "(the log's errors are the 'error:' lines above)";
  return "(the log holds no error)";
}

}  // namespace pr
