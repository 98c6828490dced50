#pragma once
// Turns content documents into scene objects in an Engine, in two passes: first every
// object and component (so references may point forward or into template instances),
// then every field value. Faults are collected, never thrown; the caller decides whether
// a build with faults may stand (checks build into a scratch engine and throw it away).
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/content/ContentDocument.h"

namespace pr {

class Component;
class Engine;
class SceneObject;
class Transform;
class Validation;
struct FieldInfo;

class ContentBuilder {
 public:
  ContentBuilder(ContentLibrary& library, Engine& engine, std::vector<std::string>& faults);

  // Every object of a scene document, as roots (or under `parent`).
  void BuildScene(ContentLibrary::Document& doc, Transform* parent);
  // A template document's root object (with its subtree) under `parent`; nullptr when the
  // document has no usable root.
  SceneObject* BuildTemplate(ContentLibrary::Document& doc, Transform* parent);
  // Sets the field values (resolving references) and, when `validate`, runs each type's
  // validation hook.
  void Finish(bool validate);
  // For content this program has judged clean (a passed check of the same bytes): the
  // build skips the tests that can only find faults. Such a build finishes without
  // validating.
  void Trust() { trusted_ = true; }

 private:
  struct Scope {
    std::string prefix;                      // "" in the file itself, "bot3" inside instance bot3
    ContentLibrary::Document* doc = nullptr;  // where the values of this scope are written
  };
  struct PendingField {
    Component* component;
    const FieldInfo* field;
    const Value* value;
    const Scope* scope;  // where references in the value resolve, and where it is written
    std::string objectId;
  };
  struct Created {
    Component* component;
    std::string objectId;
    const Scope* scope;  // where the component is declared
  };
  class Context;

  const Value* Objects(ContentLibrary::Document& doc);
  // Where an object without a usable id stands, for faults: spelt out only when one is found.
  struct Where {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    const std::string* head = nullptr;
    const char* text = "";
    std::size_t index = kNone;
    const std::string* name = nullptr;
    const char* tail = nullptr;
    std::string Text() const;
  };
  SceneObject* BuildObject(const Value& desc, Transform* parent, const Scope& scope, const Where& at);
  SceneObject* BuildInstance(const Value& desc, Transform* parent, const Scope& scope, const std::string& key);
  void ApplyPose(SceneObject& obj, const Value& desc, const Scope& scope, const std::string& who);
  void AddComponents(SceneObject& obj, const Value& list, const Scope& scope, const std::string& who);
  void ApplyOverrides(const Value& overrides, const Scope& inner, const Scope& outer, const std::string& who,
                      const std::string& templateName);
  void QueueFields(Component& c, const Value& desc, const Scope& scope, const std::string& who, bool skipType);
  void Register(const std::string& key, SceneObject& obj, const std::string& who);
  // A fault of the file being built, or, given a scope, of the file where the value is
  // written (a template's own file, naming the instance it was found in).
  void Fault(const std::string& who, const std::string& what);
  void Fault(const Scope& scope, const std::string& who, const std::string& what);
  // The fault line Fault(scope, who, what) records.
  std::string FaultText(const Scope& scope, const std::string& who, const std::string& what) const;
  void CheckNeeds(const Validation& v, const Created& c, const std::string& typeName);
  // Whether the first object of a template (through the templates it is an instance of)
  // carries a component of `type`.
  bool RootCarries(const std::string& templateName, const std::string& type);
  void CheckWorldPlacement();

  ContentLibrary& library_;
  Engine& engine_;
  std::vector<std::string>& faults_;
  std::string file_;  // the file being built, as faults name it
  std::deque<Scope> scopes_;  // stable addresses for PendingField::scope
  std::unordered_map<std::string, SceneObject*> ids_;
  std::vector<PendingField> pending_;
  std::vector<Created> created_;
  bool trusted_ = false;
  std::size_t objectCount_ = 0;
  std::size_t bodyCount_ = 0;
  struct Built {
    SceneObject* object;
    const Scope* scope;
    std::string who;
  };
  std::vector<Built> built_;  // every object, for the world check
  std::vector<std::pair<std::string, const PendingField*>> neededScenes_;  // from UI actions
  std::vector<std::string> templateStack_;  // templates being expanded, for cycles
};

}  // namespace pr
