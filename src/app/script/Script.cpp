/*
 * Runs a list of JSON steps against a live engine. The shape of the whole list is checked first;
 * then the steps run in order, each named by its first key, until one fails. Steps already run are
 * not undone. The two readers at the top supply the text for the print and profile steps and can
 * also be called on their own.
 */
#include "app/script/Script.h"

#include <ostream>

#include "app/Commands.h"
#include "platform/core/Component.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Widgets.h"

namespace pr {

bool ReadWidgetText(Engine& engine, const std::string& path, std::string& text) {
  SceneObject* o = engine.FindObject(path);
  if (!o) return false;
  // Where an object has several of these widgets, the first in this order is read. The comma
  // expression assigns the text and then returns true; when nothing matches, `text` is left as it
  // was.
  if (auto* t = o->GetComponent<Text>()) return text = t->text, true;
  if (auto* t = o->GetComponent<TextMesh>()) return text = t->text, true;
  if (auto* t = o->GetComponent<InputField>()) return text = t->text, true;
  return false;
}

std::string ProfileValueText(Engine& engine, const std::string& key) {
  Prefs& p = engine.prefs();
  // The default is a marker that tells a missing text from a stored empty one: an empty text is
  // returned as it is, and only when the marker comes back is the key read as an integer.
  const std::string s = p.GetString(key, "\x01");
  if (s != "\x01") return s;
  return std::to_string(p.GetInt(key));
}

namespace {

struct Step {
  const Value& v;
  std::string kind;
};

// Always returns false, so a caller can set the message and leave in one statement. Steps count
// from 1, as in "step 3 (press): needs an object path"; 0 stands for the script as a whole.
bool Fail(std::string& error, std::size_t n, const std::string& kind, const std::string& why) {
  error = "step " + std::to_string(n) + " (" + kind + "): " + why;
  return false;
}

// This list, the branches in RunScript() and the kinds named in the error messages have to be kept
// in step.
bool IsStepKind(const std::string& key) {
  for (const char* k : {"load", "press", "type", "run", "print", "profile"})
    if (key == k) return true;
  return false;
}

// Null for both a missing member and one that is not a string. The result points into `v`, so it
// lasts only as long as the script's value does.
const std::string* TextMember(const Value& v, const char* key) {
  const Value* m = v.Find(key);
  return m && m->IsString() ? &m->AsString() : nullptr;
}

}  // namespace

// Looks at keys, not at their values: {"run": "x"} passes here and fails only when RunScript()
// reaches it, after earlier steps have taken effect.
bool CheckScriptShape(const Value& steps, std::string& error) {
  if (!steps.IsArray()) return Fail(error, 0, "script", "a script is a list of steps");
  std::size_t n = 0;
  for (const Value& step : steps.Items()) {
    ++n;
    if (!step.IsObject() || step.Members().empty())
      return Fail(error, n, "?", "a step is an object such as {\"run\": 1}");
    // The first key names the kind, so a typing step with "text" ahead of "type" is refused as an
    // unknown kind.
    const std::string& kind = step.Members().front().first;
    if (!IsStepKind(kind)) return Fail(error, n, kind, "unknown step kind (load, press, type, run, print, profile)");
    // Every key belongs to the step's kind: a second kind or a misspelt key must not be
    // dropped without a word.
    for (const auto& [key, value] : step.Members()) {
      // "text" is accepted beside "type" alone; {"press": "A", "text": "B"} is reported as having
      // an unknown key.
      if (key == kind || (kind == "type" && key == "text")) continue;
      if (IsStepKind(key)) return Fail(error, n, kind, "also names the step kind '" + key + "'; one kind per step");
      return Fail(error, n, kind, "unknown key '" + key + "'");
    }
  }
  return true;
}

bool RunScript(Engine& engine, const Value& steps, std::ostream& out, std::string& error) {
  if (!CheckScriptShape(steps, error)) return false;
  std::size_t n = 0;
  for (const Value& step : steps.Items()) {
    ++n;
    if (!step.IsObject() || step.Members().empty())
      return Fail(error, n, "?", "a step is an object such as {\"run\": 1}");
    const std::string kind = step.Members().front().first;
    if (kind == "load") {
      const std::string* name = TextMember(step, "load");
      if (!name) return Fail(error, n, kind, "needs a scene name");
      if (!engine.LoadSceneNow(*name)) return Fail(error, n, kind, "cannot load scene '" + *name + "' " + SeeTheLog(engine.log()));
    } else if (kind == "press") {
      const std::string* path = TextMember(step, "press");
      if (!path) return Fail(error, n, kind, "needs an object path");
      SceneObject* o = engine.FindObject(*path);
      if (!o) return Fail(error, n, kind, "no active object at '" + *path + "'");
      // On an object with both widgets the Button is pressed and the Toggle is left alone.
      if (auto* b = o->GetComponent<Button>()) {
        if (!b->Press()) return Fail(error, n, kind, "the button at '" + *path + "' is not interactable");
      } else if (auto* t = o->GetComponent<Toggle>()) {
        if (!t->Press()) return Fail(error, n, kind, "the toggle at '" + *path + "' is not interactable");
      } else {
        return Fail(error, n, kind, "'" + *path + "' has no Button or Toggle");
      }
    } else if (kind == "type") {
      const std::string* path = TextMember(step, "type");
      const std::string* text = TextMember(step, "text");
      // The test is for presence, not content, so an empty "text" is accepted and handed to
      // Type().
      if (!path || !text) return Fail(error, n, kind, "needs an object path and a \"text\"");
      SceneObject* o = engine.FindObject(*path);
      if (!o) return Fail(error, n, kind, "no active object at '" + *path + "'");
      auto* f = o->GetComponent<InputField>();
      if (!f) return Fail(error, n, kind, "'" + *path + "' has no InputField");
      if (!f->Type(*text)) return Fail(error, n, kind, "the field at '" + *path + "' is not interactable");
    } else if (kind == "run") {
      const Value* s = step.Find("run");
      // Both ends are allowed: 0 is valid, and so is 24 * 3600 = 86400, one simulated day.
      if (!s || !s->IsNumber() || s->AsNumber() < 0 || s->AsNumber() > 24 * 3600)
        return Fail(error, n, kind, "needs a number of seconds from 0 to 86400");
      engine.RunFor(s->AsNumber());
    } else if (kind == "print") {
      const std::string* path = TextMember(step, "print");
      if (!path) return Fail(error, n, kind, "needs an object path");
      std::string text;
      if (!ReadWidgetText(engine, *path, text)) return Fail(error, n, kind, "no text widget at '" + *path + "'");
      out << *path << ": " << text << "\n";
    } else if (kind == "profile") {
      const Value* keys = step.Find("profile");
      std::vector<std::string> list;
      if (keys && keys->IsString()) list.push_back(keys->AsString());
      if (keys && keys->IsArray())
        for (const Value& k : keys->Items())
          if (k.IsString()) list.push_back(k.AsString());
      // Entries that are not strings were passed over above, so ["Score", 5] prints only Score;
      // the step fails when no key is left at all.
      if (list.empty()) return Fail(error, n, kind, "needs a key or a list of keys");
      for (const auto& k : list) out << k << " = " << ProfileValueText(engine, k) << "\n";
    } else {
      // The shape check already refuses unknown kinds. This catches a kind added to IsStepKind()
      // without a branch here, which would otherwise be skipped silently.
      return Fail(error, n, kind, "unknown step kind (load, press, type, run, print, profile)");
    }
  }
  return true;
}

}  // namespace pr
