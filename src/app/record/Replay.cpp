/*
 * Records the acts made on an engine as a file of JSON lines, and plays such a file back to see
 * whether the match goes the same way. A record is a header with the starting state, then acts in
 * frame order, then an end line. The recorder notes an act just before carrying it out; the player
 * repeats it before the tick of the same frame, finding the control by its path of names in the
 * scene. The header's seed, profile, scene and content hash put the replay in the starting state.
 * Playback gives up at the first act that does not fit, and the final frame must match too.
 */
#include "app/record/Replay.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include "app/offline/Autopilot.h"
#include "app/Commands.h"
#include "app/offline/MatchDriver.h"
#include "app/report/Report.h"
#include "platform/character/VirtualJoystick.h"
#include "platform/core/Component.h"
#include "platform/nav/NavMeshBuilder.h"
#include "platform/store/Prefs.h"

namespace pr {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Written into each header and required by Read(), whose refusal text spells the number out as
// well.
constexpr int kFormat = 1;
// A day of frames at 60 per second: more is not a record of a match.
constexpr std::uint64_t kMaxFrames = 24ull * 3600 * 60;

// Padded to 16 digits, so hashes have one length and compare as text: 255 becomes
// "00000000000000ff". The result is never empty, which leaves the empty string free to mean an
// error in ContentHash().
std::string Hex(std::uint64_t v) {
  char buf[17];
  snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Makes a path readable for error messages: ["Canvas", ["Row", 2]] becomes "Canvas/Row#2". Read()
// checks only that a path is a non-empty list, so a segment of another shape can get here and is
// shown as a question mark.
std::string KeyText(const json& key) {
  std::string s;
  for (const json& seg : key) {
    if (!s.empty()) s += '/';
    if (seg.is_string()) {
      s += seg.get<std::string>();
    } else if (seg.is_array() && seg.size() == 2 && seg[0].is_string() && seg[1].is_number_unsigned()) {
      s += seg[0].get<std::string>() + "#" + std::to_string(seg[1].get<unsigned>());
    } else {
      s += "?";
    }
  }
  return s;
}

// A segment is a name, or [name, rank] for the rank-th (from 0) of the siblings so named.
bool ReadSegment(const json& seg, std::string& name, std::size_t& rank) {
  rank = 0;
  if (seg.is_string()) return name = seg.get<std::string>(), true;
  if (seg.is_array() && seg.size() == 2 && seg[0].is_string() && seg[1].is_number_unsigned()) {
    name = seg[0].get<std::string>();
    rank = seg[1].get<std::size_t>();
    return true;
  }
  return false;
}

// The rank goes down only on siblings whose name matches, because the second half of the condition
// is not evaluated for the others. Among A, B, A with rank 1, the first A lowers it to 0 and the
// second is returned. Null when there are too few of that name.
template <typename List>
SceneObject* Nth(const List& list, const std::string& name, std::size_t rank) {
  for (const auto& o : list)
    if (o->name() == name && rank-- == 0) return o.get();
  return nullptr;
}

}  // namespace

void PlayerHands::Stick(VirtualJoystick& joystick, float horizontal, float vertical) {
  joystick.SetAxes(horizontal, vertical);
}

void PlayerHands::Steer(Autopilot& autopilot) { autopilot.Update(); }

// Hashes the relative path, size and bytes of each regular file under the directory. Where the
// directory lies does not matter, but renaming, adding or changing a file gives another hash. An
// empty result means failure, with the error set.
std::string ContentHash(const std::string& contentDir, std::string& error) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(contentDir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  if (ec) {
    error = "cannot list the content in '" + contentDir + "': " + ec.message();
    return {};
  }
  std::vector<std::pair<std::string, fs::path>> named;
  for (const auto& f : files) named.emplace_back(fs::relative(f, contentDir, ec).generic_string(), f);
  // A directory is listed in no promised order, so without sorting the same content could hash
  // differently on another machine.
  std::sort(named.begin(), named.end());
  std::uint64_t h = HashBytes(nullptr, 0);
  for (const auto& [name, path] : named) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A failed open leaves the stream in a failed state. Without this check an unreadable file
    // would be hashed as an empty one.
    if (!in.good() && !in.eof()) {
      error = "cannot read '" + path.string() + "'";
      return {};
    }
    // The size goes in ahead of the bytes, so bytes that look like the next file's name cannot be
    // taken for it.
    const std::uint64_t size = bytes.size();
    h = HashBytes(name.data(), name.size() + 1, h);  // the terminating zero separates name and bytes
    h = HashBytes(&size, sizeof size, h);
    h = HashBytes(bytes.data(), bytes.size(), h);
  }
  return Hex(h);
}

// Builds the path from the object up to its root, putting each parent in front. The second "Row"
// under "Canvas" gives ["Canvas", ["Row", 1]]. FindObjectByKey() is the inverse, so the two must
// agree on how ranks are counted.
json ObjectKey(const SceneObject& o) {
  json key = json::array();
  for (const SceneObject* p = &o; p; p = p->parentObject()) {
    // The rank is the number of earlier siblings with the same name. It therefore depends on the
    // order of siblings, which has to be the same in the replay.
    std::size_t rank = 0;
    auto count = [&](const auto& siblings) {
      for (const auto& s : siblings) {
        if (s.get() == p) break;
        if (s->name() == p->name()) ++rank;
      }
    };
    if (const SceneObject* parent = p->parentObject())
      count(parent->children());
    else
      count(o.engine().roots());
    // Rank 0 is written as the bare name, which keeps the usual path short; ReadSegment() reads
    // both forms.
    key.insert(key.begin(), rank ? json::array({p->name(), rank}) : json(p->name()));
  }
  return key;
}

// Walks down from the roots one segment at a time. Null when the key is malformed, when a step
// finds nothing, or when the object found is not active in its hierarchy.
SceneObject* FindObjectByKey(const Engine& engine, const json& key) {
  if (!key.is_array() || key.empty()) return nullptr;
  SceneObject* o = nullptr;
  for (std::size_t i = 0; i < key.size(); ++i) {
    std::string name;
    std::size_t rank = 0;
    if (!ReadSegment(key[i], name, rank)) return nullptr;
    o = i == 0 ? Nth(engine.roots(), name, rank) : Nth(o->children(), name, rank);
    if (!o) return nullptr;
  }
  return o && o->activeInHierarchy() ? o : nullptr;
}

// --- recording -------------------------------------------------------------------------

bool ReplayRecorder::Open(const std::string& path, Engine& engine, const std::string& contentHash,
                          std::string_view driver, std::string& error) {
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) {
    error = "cannot create the record file '" + path + "'";
    return false;
  }
  path_ = path;
  // Write() drops lines while this is unset, so it has to come before the header is written.
  open_ = true;
  json profile = json::object();
  Prefs& prefs = engine.prefs();
  for (const std::string& k : prefs.Keys()) {
    // Tells texts from integers: the text is asked for with a fallback, and getting the fallback
    // back is taken to mean that the key holds an integer.
    const std::string sentinel = "\x01";
    const std::string text = prefs.GetString(k, sentinel);
    if (text != sentinel)
      profile[k] = text;
    else
      profile[k] = prefs.GetInt(k);
  }
  // The header has to be the first line, since Read() looks for it only there. It holds the state
  // before any act, so Open() belongs before the first recorded frame.
  Write({{"replay", kFormat},
         {"seed", engine.config().seed},
         {"content", contentHash},
         {"driver", std::string(driver)},
         {"profile", profile},
         {"scene", engine.sceneName()}});
  return true;
}

void ReplayRecorder::Write(const json& line) {
  if (open_) out_ << line.dump() << '\n';
}

// Writes the joystick's position only when it has changed since the last line, so a stick held
// still costs nothing. Without a joystick in the scene there is nothing to write.
void ReplayRecorder::SampleStick(Engine& engine) {
  VirtualJoystick* j = engine.FindObjectOfType<VirtualJoystick>();
  if (!j) return;
  // The joystick itself is compared along with its axes: a new one gets a line even when it stands
  // at the old values.
  if (j == stick_.Get() && j->horizontal() == h_ && j->vertical() == v_) return;
  stick_ = Ref<VirtualJoystick>(j);
  h_ = j->horizontal();
  v_ = j->vertical();
  Write({{"f", engine.frameCount()}, {"stick", {h_, v_}}});
}

void ReplayRecorder::BeforeTick(Engine& engine) { SampleStick(engine); }

// The stick is sampled first, so that a move made before the press also comes before it in the
// file. The press is written before it is carried out, while the path still describes the scene it
// was made in, and it is written whether or not the button reacts.
bool ReplayRecorder::Press(Button& b) {
  SampleStick(b.engine());
  Write({{"f", b.engine().frameCount()}, {"press", ObjectKey(b.gameObject())}});
  return PlayerHands::Press(b);
}

bool ReplayRecorder::Press(Toggle& t) {
  SampleStick(t.engine());
  // Toggles have a key of their own, because the player looks for a different component on the
  // object than it does for a press.
  Write({{"f", t.engine().frameCount()}, {"toggle", ObjectKey(t.gameObject())}});
  return PlayerHands::Press(t);
}

bool ReplayRecorder::Type(InputField& f, const std::string& text) {
  SampleStick(f.engine());
  // The text is stored whole with the act, so the replay enters it in one call, as it was entered
  // here.
  Write({{"f", f.engine().frameCount()}, {"type", ObjectKey(f.gameObject())}, {"text", text}});
  return PlayerHands::Type(f, text);
}

// Closes the record with the frame it ended on. A file without this line is refused by Read() as
// incomplete. Calling it with no record open, or a second time, does nothing and succeeds.
bool ReplayRecorder::Finish(Engine& engine, std::string& error) {
  if (!open_) return true;
  Write({{"end", engine.frameCount()}});
  out_.flush();
  // A stream keeps its error state, so one check after the flush also covers the lines written
  // earlier.
  const bool ok = out_.good();
  out_.close();
  open_ = false;
  if (!ok) error = "could not write the record file '" + path_ + "' in full";
  return ok;
}

// --- reading ---------------------------------------------------------------------------

bool ReplayRecord::Read(const std::string& path, ReplayRecord& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open the record file '" + path + "'";
    return false;
  }
  out = ReplayRecord{};
  std::string text;
  std::size_t n = 0;
  bool ended = false;
  std::uint64_t lastFrame = 0;
  auto fail = [&](const std::string& why) {
    error = path + ": line " + std::to_string(n) + ": " + why;
    return false;
  };
  while (std::getline(in, text)) {
    ++n;
    // Blank lines are passed over but still counted, so messages name the line as an editor shows
    // it.
    if (text.empty()) continue;
    // The last argument turns exceptions off; bad text comes back as a discarded value, tested on
    // the next line.
    json line = json::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object()) return fail("not a JSON object");
    if (ended) return fail("a line after the end line");
    if (n == 1) {
      if (!line.contains("replay")) return fail("not a partyrace record (no \"replay\" header)");
      if (line["replay"] != kFormat) return fail("a record of format " + line["replay"].dump() + ", this program reads 1");
      if (!line.contains("seed") || !line["seed"].is_number_unsigned()) return fail("the header has no seed");
      if (!line.contains("content") || !line["content"].is_string()) return fail("the header has no content hash");
      if (!line.contains("driver") || !line["driver"].is_string() ||
          (line["driver"] != kDriverMatch && line["driver"] != kDriverPlayer))
        return fail("the header's driver is neither \"match\" nor \"player\"");
      if (line.contains("profile") && !line["profile"].is_object()) return fail("the header's profile is not an object");
      if (line.contains("scene") && !line["scene"].is_string()) return fail("the header's scene is not a name");
      if (line.contains("scene")) out.scene = line["scene"].get<std::string>();
      out.seed = line["seed"].get<std::uint64_t>();
      out.content = line["content"].get<std::string>();
      out.driver = line["driver"].get<std::string>();
      if (line.contains("profile")) out.profile = line["profile"];
      // The profile goes back in through a text setter or an int setter, so anything else is
      // refused here. 2147483647 passes, 2147483648 does not.
      for (const auto& [k, v] : out.profile.items())
        if (!v.is_string() && !(v.is_number_integer() && v >= INT32_MIN && v <= INT32_MAX))
          return fail("profile value '" + k + "' is neither a text nor a 32-bit integer");
      continue;
    }
    if (line.contains("end")) {
      // The type test comes first, so negative or fractional numbers are refused before the value
      // is read as unsigned.
      if (!line["end"].is_number_unsigned() || line["end"].get<std::uint64_t>() > kMaxFrames)
        return fail("the end frame is not a frame number");
      out.endFrame = line["end"].get<std::uint64_t>();
      if (out.endFrame < lastFrame) return fail("the end frame comes before the last act");
      ended = true;
      continue;
    }
    if (!line.contains("f") || !line["f"].is_number_unsigned() || line["f"].get<std::uint64_t>() > kMaxFrames)
      return fail("an act without its frame number \"f\"");
    const std::uint64_t f = line["f"].get<std::uint64_t>();
    // Equal frames are allowed, as several acts can fall in one frame and keep the order of the
    // file. Frames 10, 10, 12 pass; 12 followed by 10 does not.
    if (f < lastFrame) return fail("frame " + std::to_string(f) + " comes after frame " + std::to_string(lastFrame));
    lastFrame = f;
    if (line.contains("stick")) {
      const json& s = line["stick"];
      if (!s.is_array() || s.size() != 2 || !s[0].is_number() || !s[1].is_number())
        return fail("\"stick\" is not two numbers");
    } else if (line.contains("press") || line.contains("toggle")) {
      const json& k = line.contains("press") ? line["press"] : line["toggle"];
      if (!k.is_array() || k.empty()) return fail("the object path is not a list of names");
    } else if (line.contains("type")) {
      if (!line["type"].is_array() || line["type"].empty() || !line.contains("text") || !line["text"].is_string())
        return fail("\"type\" needs an object path and a \"text\"");
    } else {
      return fail("an act that is none of stick, press, toggle, type");
    }
    // The frame was copied out above, so the line can be moved into the list instead of copied.
    out.acts.push_back({f, std::move(line)});
  }
  if (n == 0) {
    error = path + ": the file is empty";
    return false;
  }
  // The end line also gives the frame that the replay is measured against, so a record cut short
  // cannot be judged.
  if (!ended) {
    error = path + ": the record is incomplete (no end line): the recording did not finish";
    return false;
  }
  return true;
}

// --- playing back ----------------------------------------------------------------------

void ReplayPlayer::Fail(std::uint64_t frame, const std::string& why) {
  // Only the first failure is kept: later ones tend to follow from it and would hide where the
  // match parted from the record.
  if (error_.empty()) error_ = "the match went otherwise than recorded at frame " + std::to_string(frame) + ": " + why;
}

// Plays the acts due in the coming tick, in file order. It has to be called before each tick,
// since an act belongs to exactly one frame.
void ReplayPlayer::BeforeTick(Engine& engine) {
  const std::uint64_t frame = engine.frameCount();
  // Acts from frames already gone are let in as well, so that the check below can report them
  // instead of leaving them waiting. A failure ends the loop and keeps later calls from playing
  // anything.
  while (next_ < record_.acts.size() && record_.acts[next_].frame <= frame && !failed()) {
    // The position moves on before the act is tried, so an act that fails is not tried again.
    const ReplayRecord::Act& act = record_.acts[next_++];
    const json& a = act.line;
    if (act.frame < frame) {
      Fail(act.frame, "the act was not played in its frame");
    } else if (a.contains("stick")) {
      VirtualJoystick* j = engine.FindObjectOfType<VirtualJoystick>();
      if (!j) {
        Fail(frame, "the scene '" + engine.sceneName() + "' has no virtual joystick");
        continue;
      }
      j->SetAxes(a["stick"][0].get<float>(), a["stick"][1].get<float>());
    } else {
      const json& key = a.contains("press") ? a["press"] : a.contains("toggle") ? a["toggle"] : a["type"];
      SceneObject* o = FindObjectByKey(engine, key);
      if (!o) {
        Fail(frame, "no active object at '" + KeyText(key) + "'");
        continue;
      }
      // A missing component or a control that does not react is no failure in itself. If it
      // matters, the match drifts and a later path or the final frame shows it.
      bool acted = false;
      if (a.contains("press")) {
        Button* b = o->GetComponent<Button>();
        acted = b && b->Press();
      } else if (a.contains("toggle")) {
        Toggle* t = o->GetComponent<Toggle>();
        acted = t && t->Press();
      } else {
        InputField* f = o->GetComponent<InputField>();
        acted = f && f->Type(a["text"].get<std::string>());
      }
      // A control that did not act when recorded is written all the same; both sides agree.
      (void)acted;
    }
  }
}

// --- the command -----------------------------------------------------------------------

namespace {

// What the steps of a replay share: the record, the device it plays on, and where to say so.
struct Replay {
  const std::string& file;
  std::ostream& out;
  std::ostream& err;
  std::string error;
  ReplayRecord record;
  AppOptions opt;
  std::unique_ptr<Device> device;
  std::unique_ptr<WatchWindow> window;
  // Only a match played by the driver can set this to false; a player's record leaves it as it is.
  bool driverOk = true;

  Replay(const std::string& f, std::ostream& o, std::ostream& e) : file(f), out(o), err(e) {}

  // Says why the replay stops; false, for the step that stops it.
  bool Refuse(const std::string& why) {
    err << "partyrace replay: " << why << "\n";
    return false;
  }
};

// A record made with other content would not play as it was recorded.
bool CheckContent(Replay& r, const AppOptions& optIn) {
  const std::string hash = ContentHash(optIn.contentDir, r.error);
  // An empty hash means that the content could not be read, which is not the same as a mismatch
  // and gets its own message.
  if (hash.empty()) return r.Refuse(r.error);
  if (hash != r.record.content) {
    r.err << "partyrace replay: '" << r.file << "' was recorded with other content (content hash " << r.record.content
          << "); the content in '" << optIn.contentDir << "' hashes to " << hash
          << ". Replay it with the content it was recorded with.\n";
    return false;
  }
  return true;
}

// The match runs on a throwaway copy of the profile it started from: a replay neither
// depends on nor changes the player's own profile.
bool OpenDevice(Replay& r, const AppOptions& optIn) {
  r.opt = optIn;
  // The seed comes from the record, whatever the command line gave; with another seed the recorded
  // acts would meet a different match.
  r.opt.seed = r.record.seed;
  r.opt.profilePath = ":memory:";
  r.device = MakeDevice(r.opt, r.error);
  if (!r.device) return r.Refuse(r.error);
  Engine& engine = *r.device->engine;
  for (const auto& [k, v] : r.record.profile.items()) {
    // Read() let only texts and 32-bit integers through, so what is not a text here fits an int.
    if (v.is_string())
      engine.prefs().SetString(k, v.get<std::string>());
    else
      engine.prefs().SetInt(k, v.get<int>());
  }
  // Only errors reach the user. The sink keeps a reference to the caller's error stream, which
  // must outlive the engine's log.
  engine.log().SetSink([&err = r.err](LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) err << "error: " << text << "\n";
  });
  return true;
}

bool LoadFirstScene(Replay& r) {
  Engine& engine = *r.device->engine;
  // A header without a scene leaves the engine as the device made it.
  if (r.record.scene.empty() || engine.LoadSceneNow(r.record.scene)) return true;
  r.err << "partyrace replay: cannot load the scene '" << r.record.scene << "' the record starts in "
        << SeeTheLog(engine.log()) << "\n";
  return false;
}

bool OpenWindow(Replay& r) {
  if (!r.opt.window) return true;
  r.window = OpenWatchWindow(r.opt, r.error);
  if (!r.window) return r.Refuse("cannot open the window: " + r.error);
  return true;
}

// Plays the record to its end, the way it was made; false when the window was closed first.
bool PlayRecord(Replay& r, ReplayPlayer& player) {
  Engine& engine = *r.device->engine;
  FramePacer pacer(r.opt.realtime || r.window);
  // Acts go in ahead of the tick, the same point at which the recorder samples the stick, so they
  // take effect in the frame they were recorded in.
  pacer.beforeTick = [&player](Engine& e) { player.BeforeTick(e); };
  if (r.window)
    pacer.afterTick = [&window = r.window](Engine& e) {
      // The exception gets out of the driver's own loop as well as the plain one below, and both
      // end in the same catch.
      if (!window->Show(e)) throw StopRequested{};
    };
  try {
    // A match record runs the match driver again, with the player standing in as its hands. The
    // other kind has no driver to say when it is over, so frames are ticked up to the recorded end
    // or the first failure.
    if (r.record.driver == kDriverMatch) {
      std::unique_ptr<Reporter> report = r.opt.json ? MakeJsonReporter(r.out) : MakeTextReporter(r.out, false);
      MatchDriver driver(engine, *report, pacer);
      driver.SetHands(player);
      r.driverOk = driver.Play(r.opt.name, r.error);
    } else {
      while (engine.frameCount() < r.record.endFrame && !player.failed()) pacer.Tick(engine);
      r.out << "replayed " << engine.frameCount() << " frames, to scene '" << engine.sceneName() << "'\n";
    }
  } catch (const StopRequested&) {
    // Not played to its end: nothing was shown to match the record.
    r.err << "partyrace replay: stopped at frame " << engine.frameCount() << " of " << r.record.endFrame
          << " (the window was closed)\n";
    return false;
  }
  return true;
}

// 0 when the match went as recorded, else 1 with what differed.
int Verdict(Replay& r, const ReplayPlayer& player) {
  const Engine& engine = *r.device->engine;
  if (player.failed()) {
    r.Refuse(player.error());
    return 1;
  }
  // Without a failed act the lengths can still differ: a record that ends at frame 900 is not
  // matched by a run that ends at 880.
  if (!player.allPlayed() || engine.frameCount() != r.record.endFrame) {
    r.err << "partyrace replay: the match went otherwise than recorded: it ended at frame " << engine.frameCount()
          << ", the record at frame " << r.record.endFrame << "\n";
    return 1;
  }
  // The recorded match failed the same way; say so as play did.
  if (!r.driverOk) {
    r.Refuse(r.error);
    return 1;
  }
  return 0;
}

}  // namespace

// Exit code 2 means that the replay never began, for a bad record, other content, or a device,
// scene or window that did not open. 1 means that it was stopped, went differently or ended in the
// driver's error, and 0 that it matched.
int RunReplay(const AppOptions& optIn, const std::string& file, std::ostream& out, std::ostream& err) {
  Replay r(file, out, err);
  if (!ReplayRecord::Read(file, r.record, r.error)) {
    r.Refuse(r.error);
    return 2;
  }
  // The order counts: the content is checked before a device is made, and the scene needs the
  // device. The first step that fails has already said why, and the rest are skipped.
  if (!CheckContent(r, optIn) || !OpenDevice(r, optIn) || !LoadFirstScene(r) || !OpenWindow(r)) return 2;
  ReplayPlayer player(r.record);
  if (!PlayRecord(r, player)) return 1;
  return Verdict(r, player);
}

}  // namespace pr
