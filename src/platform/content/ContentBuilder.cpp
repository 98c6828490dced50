#include "platform/content/ContentBuilder.h"

#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

namespace {

const char* const kObjectKeys[] = {"id", "name", "tag", "layer", "active", "position", "rotation", "scale",
                                   "children", "components"};
const char* const kInstanceKeys[] = {"id",       "template", "name",  "tag",      "layer",    "active",
                                     "position", "rotation", "scale", "children", "overrides"};
const char* const kOverrideKeys[] = {"name", "tag", "layer", "active", "position", "rotation", "scale", "components"};

template <std::size_t N>
bool Known(const std::string& key, const char* const (&keys)[N]) {
  return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; });
}

// Templates that nest many instances of each other multiply; past this a file is refused
// rather than left to exhaust memory.
constexpr std::size_t kMaxObjects = 1000000;

std::string Key(const std::string& prefix, const std::string& id) { return prefix.empty() ? id : prefix + "/" + id; }

// Object keys hold plain values: no reference can appear in them.
class NoRefs : public FieldContext {
 public:
  SceneObject* ResolveObject(const Value&, std::string& error) override {
    error = "a reference is not allowed here";
    return nullptr;
  }
  Component* ResolveComponent(const Value&, bool (*)(Component*), std::string_view, std::string& error) override {
    error = "a reference is not allowed here";
    return nullptr;
  }
};

template <typename T>
bool ReadPlain(const Value& v, T& out, std::string& err) {
  NoRefs ctx;
  return FieldTraits<T>::Read(v, out, ctx, err);
}

}  // namespace

// Resolves `{"ref": "<id>"}` against the ids of the file, seen from one scope.
class ContentBuilder::Context : public FieldContext {
 public:
  Context(const ContentBuilder& b, const Scope& s) : b_(b), s_(s) {}

  SceneObject* ResolveObject(const Value& v, std::string& error) override {
    const Value* r = v.IsObject() ? v.Find("ref") : nullptr;
    if (!r || !r->IsString()) {
      error = "expected a reference {\"ref\": \"<id>\"}, got " + v.Dump();
      return nullptr;
    }
    auto it = b_.ids_.find(Key(s_.prefix, r->AsString()));
    if (it == b_.ids_.end()) {
      error = "dangling reference: no object with id '" + r->AsString() + "'" +
              (s_.prefix.empty() ? "" : " in template instance '" + s_.prefix + "'");
      return nullptr;
    }
    return it->second;
  }

  Component* ResolveComponent(const Value& v, bool (*accepts)(Component*), std::string_view wanted,
                              std::string& error) override {
    SceneObject* o = ResolveObject(v, error);
    if (!o) return nullptr;
    const Value* type = v.Find("component");
    if (type && !type->IsString()) {
      error = "a reference's \"component\" must be a type name, got " + type->Dump();
      return nullptr;
    }
    const std::string& refId = v.Find("ref")->AsString();
    for (const auto& c : o->components()) {
      if (c->IsDestroyed()) continue;
      if (type && !c->type().IsA(type->AsString())) continue;
      if (accepts(c.get())) return c.get();
      if (type) {
        error = "object '" + refId + "': its " + type->AsString() + " is not a " + std::string(wanted);
        return nullptr;
      }
    }
    error = "dangling reference: object '" + refId + "' has no " + (type ? type->AsString() : std::string(wanted));
    return nullptr;
  }

 private:
  const ContentBuilder& b_;
  const Scope& s_;
};

ContentBuilder::ContentBuilder(ContentLibrary& library, Engine& engine, std::vector<std::string>& faults)
    : library_(library), engine_(engine), faults_(faults) {}

void ContentBuilder::Fault(const std::string& who, const std::string& what) {
  faults_.push_back(file_ + ": " + (who.empty() ? "" : "object '" + who + "': ") + what);
}

const Value* ContentBuilder::Objects(ContentLibrary::Document& doc) {
  if (!doc.present || !doc.readError.empty()) {
    faults_.push_back(doc.readError.empty() ? doc.file + ": not found" : doc.readError);
    return nullptr;
  }
  if (!doc.root.IsObject()) {
    faults_.push_back(doc.file + ": expected an object {\"objects\": [...]}, got " + doc.root.KindName());
    return nullptr;
  }
  for (const auto& [k, v] : doc.root.Members())
    if (k != "objects") faults_.push_back(doc.file + ": unknown key '" + k + "'");
  const Value* objects = doc.root.Find("objects");
  if (!objects || !objects->IsArray()) {
    faults_.push_back(doc.file + ": \"objects\" must be a list");
    return nullptr;
  }
  return objects;
}

void ContentBuilder::BuildScene(ContentLibrary::Document& doc, Transform* parent) {
  file_ = doc.file;
  const Value* objects = Objects(doc);
  if (!objects) return;
  const Scope& top = scopes_.emplace_back(Scope{"", &doc});
  for (std::size_t i = 0; i < objects->Items().size(); ++i)
    BuildObject(objects->Items()[i], parent, top, "objects entry " + std::to_string(i));
}

SceneObject* ContentBuilder::BuildTemplate(ContentLibrary::Document& doc, Transform* parent) {
  file_ = doc.file;
  const Value* objects = Objects(doc);
  if (!objects) return nullptr;
  if (objects->Items().size() != 1) {
    Fault("", "a template holds exactly one root object, found " + std::to_string(objects->Items().size()));
    return nullptr;
  }
  const Scope& top = scopes_.emplace_back(Scope{"", &doc});
  templateStack_.push_back(doc.name);
  SceneObject* root = BuildObject(objects->Items()[0], parent, top, "the root object");
  templateStack_.pop_back();
  return root;
}

void ContentBuilder::Register(const std::string& key, SceneObject& obj, const std::string& who) {
  if (!ids_.emplace(key, &obj).second) Fault(who, "duplicate id");
}

SceneObject* ContentBuilder::BuildObject(const Value& desc, Transform* parent, const Scope& scope,
                                         const std::string& where) {
  if (++objectCount_ > kMaxObjects) {
    if (objectCount_ == kMaxObjects + 1) Fault("", "more than " + std::to_string(kMaxObjects) + " objects");
    return nullptr;
  }
  if (!desc.IsObject()) {
    Fault("", where + ": expected an object, got " + std::string(desc.KindName()));
    return nullptr;
  }
  std::string id;
  std::string who;  // how faults name this object
  if (const Value* v = desc.Find("id")) {
    if (!v->IsString() || v->AsString().empty()) {
      Fault("", where + ": \"id\" must be a non-empty text, got " + v->Dump());
      who = where;
    } else if (v->AsString().find('/') != std::string::npos) {
      Fault(v->AsString(), "an id may not hold '/' (it separates template instances)");
      who = v->AsString();
    } else {
      id = v->AsString();
    }
  }
  const Value* nameValue = desc.Find("name");
  std::string key = id.empty() ? std::string() : Key(scope.prefix, id);
  if (!key.empty()) who = key;
  if (who.empty()) {
    if (nameValue && nameValue->IsString()) {
      who = Key(scope.prefix, "(" + nameValue->AsString() + ")");
    } else {
      Fault("", where + ": an object needs an \"id\" or a \"name\"");
      return nullptr;
    }
  }

  if (desc.Find("template")) return BuildInstance(desc, parent, scope, who);

  for (const auto& [k, v] : desc.Members())
    if (!Known(k, kObjectKeys)) Fault(who, "unknown key '" + k + "'");

  SceneObject& obj = engine_.CreateObject(id, parent);
  if (!key.empty()) Register(key, obj, who);
  ApplyPose(obj, desc, who);
  if (const Value* comps = desc.Find("components")) AddComponents(obj, *comps, scope, who);
  if (const Value* children = desc.Find("children")) {
    if (!children->IsArray()) {
      Fault(who, "\"children\" must be a list");
    } else {
      for (std::size_t i = 0; i < children->Items().size(); ++i)
        BuildObject(children->Items()[i], &obj.transform(), scope, who + ": children entry " + std::to_string(i));
    }
  }
  return &obj;
}

SceneObject* ContentBuilder::BuildInstance(const Value& desc, Transform* parent, const Scope& scope,
                                           const std::string& who) {
  for (const auto& [k, v] : desc.Members())
    if (!Known(k, kInstanceKeys)) Fault(who, "unknown key '" + k + "' on a template instance");
  const Value* t = desc.Find("template");
  if (!t->IsString()) {
    Fault(who, "\"template\" must be a template name, got " + t->Dump());
    return nullptr;
  }
  const std::string& name = t->AsString();
  if (!desc.Find("id") || !desc.Find("id")->IsString()) {
    Fault(who, "a template instance needs an \"id\"");
    return nullptr;
  }
  if (std::find(templateStack_.begin(), templateStack_.end(), name) != templateStack_.end()) {
    std::string chain;
    for (const auto& s : templateStack_) chain += s + " -> ";
    Fault(who, "template cycle: " + chain + name);
    return nullptr;
  }
  ContentLibrary::Document* doc = library_.Get(ContentLibrary::Kind::Template, name);
  if (!doc || !doc->present) {
    Fault(who, "template '" + name + "' not found");
    return nullptr;
  }
  if (!doc->readError.empty()) {
    Fault(who, "template '" + name + "' cannot be read: " + doc->readError);
    return nullptr;
  }
  if (!doc->placed) {
    doc->placed = true;
    doc->checked = false;  // a check made before it was placed judged its bare defaults
  }
  const Value* objects = doc->root.IsObject() ? doc->root.Find("objects") : nullptr;
  if (!objects || !objects->IsArray() || objects->Items().size() != 1) {
    Fault(who, "template '" + name + "' has no single root object");
    return nullptr;
  }

  // Inside the instance, ids are the template's own, seen under the instance's id; values
  // written in the template resolve there, values of the overrides in the outer file.
  const Scope& inner = scopes_.emplace_back(Scope{who, doc});
  templateStack_.push_back(name);
  SceneObject* root = BuildObject(objects->Items()[0], parent, inner, who + ": template '" + name + "' root");
  templateStack_.pop_back();
  if (!root) return nullptr;
  Register(who, *root, who);
  ApplyPose(*root, desc, who);
  if (const Value* o = desc.Find("overrides")) ApplyOverrides(*o, inner, scope, who, name);
  if (const Value* children = desc.Find("children")) {
    if (!children->IsArray()) {
      Fault(who, "\"children\" must be a list");
    } else {
      for (std::size_t i = 0; i < children->Items().size(); ++i)
        BuildObject(children->Items()[i], &root->transform(), scope, who + ": children entry " + std::to_string(i));
    }
  }
  return root;
}

void ContentBuilder::ApplyPose(SceneObject& obj, const Value& desc, const std::string& who) {
  std::string err;
  for (const auto& [k, v] : desc.Members()) {
    bool ok = true;
    if (k == "name") {
      std::string s;
      if ((ok = ReadPlain(v, s, err))) obj.SetName(s);
    } else if (k == "tag") {
      std::string s;
      if ((ok = ReadPlain(v, s, err))) obj.SetTag(s);
    } else if (k == "layer") {
      int l = 0;
      if ((ok = ReadPlain(v, l, err))) obj.SetLayer(l);
    } else if (k == "active") {
      bool a = true;
      if ((ok = ReadPlain(v, a, err))) obj.SetActive(a);
    } else if (k == "position") {
      Vec3 p;
      if ((ok = ReadPlain(v, p, err))) obj.transform().SetLocalPosition(p);
    } else if (k == "rotation") {
      Quat q;
      if ((ok = ReadPlain(v, q, err))) obj.transform().SetLocalRotation(q);
    } else if (k == "scale") {
      Vec3 s;
      if ((ok = ReadPlain(v, s, err))) obj.transform().SetLocalScale(s);
    }
    if (!ok) Fault(who, k + ": " + err);
  }
}

void ContentBuilder::AddComponents(SceneObject& obj, const Value& list, const Scope& scope, const std::string& who) {
  if (!list.IsArray()) {
    Fault(who, "\"components\" must be a list");
    return;
  }
  for (std::size_t i = 0; i < list.Items().size(); ++i) {
    const Value& desc = list.Items()[i];
    const Value* type = desc.IsObject() ? desc.Find("type") : nullptr;
    if (!type || !type->IsString()) {
      Fault(who, "components entry " + std::to_string(i) + ": needs a \"type\" text");
      continue;
    }
    const TypeInfo* info = library_.types_.Find(type->AsString());
    if (!info) {
      Fault(who, "unknown component type '" + type->AsString() + "'");
      continue;
    }
    Component* c = obj.AddComponent(*info);
    if (!c) {
      Fault(who, type->AsString() + ": this type cannot be placed on an object");
      continue;
    }
    created_.push_back({c, who});
    QueueFields(*c, desc, scope, who, true);
  }
}

void ContentBuilder::QueueFields(Component& c, const Value& desc, const Scope& scope, const std::string& who,
                                 bool skipType) {
  for (const auto& [k, v] : desc.Members()) {
    if (skipType && k == "type") continue;
    const FieldInfo* f = c.type().FindField(k);
    if (!f) {
      Fault(who, c.type().name + "." + k + ": unknown field");
      continue;
    }
    pending_.push_back({&c, f, &v, &scope, who});
  }
}

void ContentBuilder::ApplyOverrides(const Value& overrides, const Scope& inner, const Scope& outer,
                                    const std::string& who, const std::string& templateName) {
  if (!overrides.IsObject()) {
    Fault(who, "\"overrides\" must be an object keyed by ids in the template");
    return;
  }
  for (const auto& [id, entry] : overrides.Members()) {
    auto it = ids_.find(Key(inner.prefix, id));
    if (it == ids_.end()) {
      Fault(who, "overrides: no object '" + id + "' in template '" + templateName + "'");
      continue;
    }
    SceneObject& obj = *it->second;
    const std::string target = Key(inner.prefix, id);
    if (!entry.IsObject()) {
      Fault(target, "overrides: expected an object, got " + std::string(entry.KindName()));
      continue;
    }
    for (const auto& [k, v] : entry.Members())
      if (!Known(k, kOverrideKeys)) Fault(target, "overrides: unknown key '" + k + "'");
    ApplyPose(obj, entry, target);
    const Value* comps = entry.Find("components");
    if (!comps) continue;
    if (!comps->IsObject()) {
      Fault(target, "overrides: \"components\" must be an object keyed by component type");
      continue;
    }
    for (const auto& [type, fields] : comps->Members()) {
      Component* c = nullptr;
      for (const auto& owned : obj.components())
        if (owned->type().IsA(type)) {
          c = owned.get();
          break;
        }
      if (!c) {
        Fault(target, "overrides: no component '" + type + "'");
        continue;
      }
      if (!fields.IsObject()) {
        Fault(target, "overrides: " + type + ": expected an object of fields");
        continue;
      }
      QueueFields(*c, fields, outer, target, false);
    }
  }
}

void ContentBuilder::Finish(bool validate) {
  for (const PendingField& p : pending_) {
    Context ctx(*this, *p.scope);
    std::string err;
    if (!p.field->set(*p.component, *p.value, ctx, err))
      Fault(p.objectId, p.component->type().name + "." + p.field->name + ": " + err);
  }
  pending_.clear();
  if (!validate) return;
  for (const Created& c : created_) {
    const TypeInfo& t = c.component->type();
    if (!t.validate) continue;
    Validation v;
    t.validate(*c.component, v);
    for (const auto& f : v.faults())
      Fault(c.objectId, t.name + (f.field.empty() ? "" : "." + f.field) + ": " + f.reason);
  }
}

}  // namespace pr
