/*
 * Turns parsed scene and template documents into live objects, in two phases. BuildScene or
 * BuildTemplate first walks the tree, creates objects, poses and components, registers ids, and
 * queues component fields without setting them. Finish then sets the queued fields, when forward
 * references can be resolved, and on request validates the result. Problems are collected as texts
 * in faults_, and building goes on where it can, so one run reports many of them. The queue points
 * into the documents and scopes_, so both must stay in place until Finish is through. With
 * trusted_ set, the key, bounds and validation checks are left out.
 */
#include "platform/content/ContentBuilder.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

namespace {

using namespace std::string_view_literals;

// Views, so a key is told apart by its length before any byte is compared.
constexpr std::string_view kObjectKeys[] = {"id", "name", "tag", "layer", "active", "position", "rotation", "scale",
                                            "children", "components"};
// No "components" here: an instance changes the components of its template through "overrides".
constexpr std::string_view kInstanceKeys[] = {"id",       "template", "name",  "tag",      "layer",    "active",
                                              "position", "rotation", "scale", "children", "overrides"};
// An override cannot add children or change an id; it adjusts an object that the template already
// made.
constexpr std::string_view kOverrideKeys[] = {"name", "tag", "layer", "active", "position", "rotation", "scale",
                                              "components"};

template <std::size_t N>
bool Known(std::string_view key, const std::string_view (&keys)[N]) {
  return std::any_of(std::begin(keys), std::end(keys), [&](std::string_view k) { return key == k; });
}

// The budget of one scene (or template) with everything its instances bring: past it a
// course would not run at frame rate, and templates that nest many instances of each
// other multiply until memory runs out.
constexpr std::size_t kMaxObjects = 10000;
// Bodies over this number are still created and the excess is reported once, whereas objects over
// kMaxObjects are not built.
constexpr std::size_t kMaxBodies = 256;
// Template instances inside template instances: deeper than this is a fault (a chain of
// thousands would exhaust the stack of the builder).
constexpr std::size_t kMaxTemplateDepth = 32;
// The world: every position within this many metres of the origin on each axis, and every
// decimal field value (sizes, radii, speeds) within the same bound, so that Bullet and
// Recast never see a value that breaks them.
constexpr double kWorldExtent = 10000.0;
constexpr double kMaxRotation = 3600.0;  // degrees: ten turns
constexpr double kMaxScale = 100.0;       // per object
// The limit per object does not cover nesting: a parent and a child each scaled by 100 pass
// kMaxScale but multiply to 10000, which CheckWorldPlacement reports against this limit.
constexpr double kMaxWorldScale = 1000.0;  // down a chain of parents

// Goes through Value so that limits in fault texts are written the same way as the numbers dumped
// from the content.
std::string Number(double d) {
  Value v(d);
  return v.Dump();
}

// False with `bad` set to the first number that is not finite or lies outside `limit`.
bool NumbersWithin(const Value& v, double limit, std::string& bad) {
  // The limit itself is allowed: with 100, both 100 and -100 pass and 100.5 does not.
  if (v.IsNumber()) {
    const double d = v.AsNumber();
    if (std::isfinite(d) && std::fabs(d) <= limit) return true;
    bad = v.Dump();
    return false;
  }
  // Lists and objects are searched depth first and stop at the first bad number. Texts, booleans
  // and nulls pass, since a wrong kind of value is left for the field's own reader to report.
  if (v.IsArray())
    for (const Value& item : v.Items())
      if (!NumbersWithin(item, limit, bad)) return false;
  if (v.IsObject())
    for (const auto& [k, item] : v.Members())
      if (!NumbersWithin(item, limit, bad)) return false;
  return true;
}

// Decimal fields and vectors carry sizes and positions; integers (prices, counts) do not.
bool IsDecimalField(const std::string& typeName) {
  // Tested first, so that a reference type is left out even if the rest of its name holds one of
  // the words below.
  if (typeName.rfind("reference", 0) == 0) return false;
  return typeName.find("number") != std::string::npos || typeName.find("vector") != std::string::npos ||
         typeName.find("rotation") != std::string::npos;
}

// Builds the path under which ids_ knows an object: "door" at the top level stays "door", inside
// instance "gate" it becomes "gate/door". BuildObject refuses a '/' within an id so that two
// different paths cannot give the same key.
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
  // FieldTraits wants a context even for plain types; this one answers a lookup with an error
  // instead of an object.
  NoRefs ctx;
  return FieldTraits<T>::Read(v, out, ctx, err);
}

}  // namespace

// Resolves `{"ref": "<id>"}` against the ids of the file, seen from one scope.
class ContentBuilder::Context : public FieldContext {
 public:
  Context(ContentBuilder& b, const Scope& s, const PendingField* field = nullptr) : b_(b), s_(s), field_(field) {}

  // Only notes the name; Finish looks the scene up after the field loop, and only when validating.
  // The noted pointer leads into pending_, so that list must not grow or be cleared before the
  // names are checked.
  void NeedScene(const std::string& name) override {
    if (field_) b_.neededScenes_.emplace_back(name, field_);
  }

  SceneObject* ResolveObject(const Value& v, std::string& error) override {
    const Value* r = v.IsObject() ? v.Find("ref") : nullptr;
    if (!r || !r->IsString()) {
      error = "expected a reference {\"ref\": \"<id>\"}, got " + v.Dump();
      return nullptr;
    }
    for (const auto& [key, value] : v.Members())
      if (key != "ref" && key != "component") {
        // A misspelt "component" would quietly take the first component of the type.
        error = "unknown key '" + key + "' in a reference (ref, component)";
        return nullptr;
      }
    // The scope's prefix decides what an id means. Inside instance "gate" a ref to "door" looks up
    // "gate/door" and cannot reach the outer file's "door"; the outer file, with its empty prefix,
    // can write "gate/door" to reach into the instance.
    auto it = b_.ids_.find(Key(s_.prefix, r->AsString()));
    if (it == b_.ids_.end()) {
      error = "dangling reference: no object with id '" + r->AsString() + "'" +
              (s_.prefix.empty() ? "" : " in template instance '" + s_.prefix + "'");
      return nullptr;
    }
    return it->second;
  }

  // Finds the object first, then picks one of its live components. Without "component" the first
  // one that `accepts` takes is used. With it, the first component of the named type decides: if
  // that one is not accepted the lookup fails rather than trying the next.
  Component* ResolveComponent(const Value& v, bool (*accepts)(Component*), std::string_view wanted,
                              std::string& error) override {
    SceneObject* o = ResolveObject(v, error);
    if (!o) return nullptr;
    const Value* type = v.Find("component");
    if (type && !type->IsString()) {
      error = "a reference's \"component\" must be a type name, got " + type->Dump();
      return nullptr;
    }
    // "ref" is known to be a text here, because ResolveObject would have failed otherwise.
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
  ContentBuilder& b_;
  const Scope& s_;
  const PendingField* field_;
};

ContentBuilder::ContentBuilder(ContentLibrary& library, Engine& engine, std::vector<std::string>& faults)
    : library_(library), engine_(engine), faults_(faults) {}

// The empty scope makes the text name file_, the document the build started from.
void ContentBuilder::Fault(const std::string& who, const std::string& what) {
  faults_.push_back(FaultText(Scope{}, who, what));
}

void ContentBuilder::Fault(const Scope& scope, const std::string& who, const std::string& what) {
  faults_.push_back(FaultText(scope, who, what));
}

std::string ContentBuilder::FaultText(const Scope& scope, const std::string& who, const std::string& what) const {
  if (scope.prefix.empty() || !scope.doc) return file_ + ": " + (who.empty() ? "" : "object '" + who + "': ") + what;
  // Inside an instance the value is written in the template's file; name the object by
  // its id there and the instance it was found in.
  std::string local = who;
  // For who "gate/door" in the instance "gate" the text reads: template file, then object 'door'
  // (in instance 'gate' of the outer file), then the reason. If who is the instance itself, there
  // is no "gate/" to cut and it stays whole.
  if (local.rfind(scope.prefix + "/", 0) == 0) local = local.substr(scope.prefix.size() + 1);
  const std::string in = "(in instance '" + scope.prefix + "' of " + file_ + ")";
  return scope.doc->file + ": " + (local.empty() ? in : "object '" + local + "' " + in) + ": " + what;
}

// Checks the outer shape of a document and returns its object list, or nullptr once a fault is
// recorded. An unknown key beside "objects" is reported but does not stop the build.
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

// Creates the objects and leaves their component fields queued; the fields keep their defaults
// until Finish runs. An entry that fails is skipped and its siblings are still built.
void ContentBuilder::BuildScene(ContentLibrary::Document& doc, Transform* parent) {
  file_ = doc.file;
  const Value* objects = Objects(doc);
  if (!objects) return;
  // References to this scope are held while nested instances append more, and the queued fields
  // keep pointers to it, so scopes_ must be a container whose elements do not move when it grows.
  const Scope& top = scopes_.emplace_back(Scope{"", &doc});
  for (std::size_t i = 0; i < objects->Items().size(); ++i)
    BuildObject(objects->Items()[i], parent, top, Where{nullptr, "objects entry ", i});
}

SceneObject* ContentBuilder::BuildTemplate(ContentLibrary::Document& doc, Transform* parent) {
  file_ = doc.file;
  const Value* objects = Objects(doc);
  if (!objects) return nullptr;
  // The caller gets a single object back, so an empty list or a second root is refused before
  // anything is created.
  if (objects->Items().size() != 1) {
    Fault("", "a template holds exactly one root object, found " + std::to_string(objects->Items().size()));
    return nullptr;
  }
  const Scope& top = scopes_.emplace_back(Scope{"", &doc});
  // The template's own name goes on the stack first, so that an instance of itself anywhere below
  // is caught as a cycle.
  templateStack_.push_back(doc.name);
  SceneObject* root = BuildObject(objects->Items()[0], parent, top, Where{nullptr, "the root object"});
  templateStack_.pop_back();
  return root;
}

// On a duplicate the first object keeps the key, and references go on resolving to that one.
void ContentBuilder::Register(const std::string& key, SceneObject& obj, const std::string& who) {
  if (!ids_.emplace(key, &obj).second) Fault(who, "duplicate id");
}

// Joins the pieces only when a fault needs the text, which spares building strings for objects
// without faults. With head "gate", text ": children entry " and index 2 it gives "gate: children
// entry 2". Where only points at its head and name, so it must not outlive the call it is passed
// to.
std::string ContentBuilder::Where::Text() const {
  std::string s = head ? *head : std::string();
  s += text;
  if (index != kNone) s += std::to_string(index);
  if (name) s += *name;
  if (tail) s += tail;
  return s;
}

SceneObject* ContentBuilder::BuildObject(const Value& desc, Transform* parent, const Scope& scope,
                                         const Where& at) {
  // The count keeps rising past the limit, so the fault is recorded only at object 10001 while
  // later ones are dropped silently. An instance's entry takes one count and its template's root
  // another.
  if (++objectCount_ > kMaxObjects) {
    if (objectCount_ == kMaxObjects + 1) Fault("", "more than " + std::to_string(kMaxObjects) + " objects (the budget of one scene, with what its instances bring)");
    return nullptr;
  }
  if (!desc.IsObject()) {
    Fault(scope, "", at.Text() + ": expected an object, got " + std::string(desc.KindName()));
    return nullptr;
  }
  std::string id;
  std::string who;  // how faults name this object
  // A bad id is reported but leaves `id` empty: a plain object is still built, without an entry in
  // ids_, so that faults further down show up in the same run.
  if (const Value* v = desc.Find("id")) {
    if (!v->IsString() || v->AsString().empty()) {
      Fault(scope, "", at.Text() + ": \"id\" must be a non-empty text, got " + v->Dump());
      who = at.Text();
    } else if (v->AsString().find('/') != std::string::npos) {
      Fault(scope, Key(scope.prefix, v->AsString()), "an id may not hold '/' (it separates template instances)");
      who = v->AsString();
    } else {
      id = v->AsString();
    }
  }
  const Value* nameValue = desc.Find("name");
  std::string key = id.empty() ? std::string() : Key(scope.prefix, id);
  if (!key.empty()) who = key;
  // An object without an id is named by its name in brackets, such as "gate/(Lamp)". With neither
  // there is nothing to name it by in faults, so it is not built.
  if (who.empty()) {
    if (nameValue && nameValue->IsString()) {
      who = Key(scope.prefix, "(" + nameValue->AsString() + ")");
    } else {
      Fault(scope, "", at.Text() + ": an object needs an \"id\" or a \"name\"");
      return nullptr;
    }
  }

  // Branches off before the key check below, because an instance allows a different set of keys.
  if (desc.Find("template")) return BuildInstance(desc, parent, scope, who);

  if (!trusted_)
    for (const auto& [k, v] : desc.Members())
      if (!Known(k, kObjectKeys)) Fault(scope, who, "unknown key '" + k + "'");

  // The engine gets the bare id; the path with the instance prefix lives only in ids_ and in fault
  // texts.
  SceneObject& obj = engine_.CreateObject(id, parent);
  if (!key.empty()) Register(key, obj, who);
  // Remembered for CheckWorldPlacement, which therefore has nothing to look at in a trusted build.
  if (!trusted_) built_.push_back({&obj, &scope, who});
  ApplyPose(obj, desc, scope, who);
  if (const Value* comps = desc.Find("components")) AddComponents(obj, *comps, scope, who);
  if (const Value* children = desc.Find("children")) {
    if (!children->IsArray()) {
      Fault(scope, who, "\"children\" must be a list");
    } else {
      for (std::size_t i = 0; i < children->Items().size(); ++i)
        BuildObject(children->Items()[i], &obj.transform(), scope, Where{&who, ": children entry ", i});
    }
  }
  return &obj;
}

SceneObject* ContentBuilder::BuildInstance(const Value& desc, Transform* parent, const Scope& scope,
                                           const std::string& who) {
  if (!trusted_)
    for (const auto& [k, v] : desc.Members())
      if (!Known(k, kInstanceKeys)) Fault(scope, who, "unknown key '" + k + "' on a template instance");
  // Present for certain: BuildObject comes here only after finding this key.
  const Value* t = desc.Find("template");
  if (!t->IsString()) {
    Fault(scope, who, "\"template\" must be a template name, got " + t->Dump());
    return nullptr;
  }
  const std::string& name = t->AsString();
  // The id becomes the prefix for what the template holds, so without one its objects could not be
  // told from those of other instances.
  if (!desc.Find("id") || !desc.Find("id")->IsString()) {
    Fault(scope, who, "a template instance needs an \"id\"");
    return nullptr;
  }
  // Looks only at templates still being built, so using a template twice side by side is fine.
  // With a and b open, an instance of a inside b gives "a -> b -> a".
  if (std::find(templateStack_.begin(), templateStack_.end(), name) != templateStack_.end()) {
    std::string chain;
    for (const auto& s : templateStack_) chain += s + " -> ";
    Fault(scope, who, "template cycle: " + chain + name);
    return nullptr;
  }
  // Open templates are counted, so with 32 on the stack the next one is refused. The cycle test
  // comes first because it gives the more telling message.
  if (templateStack_.size() >= kMaxTemplateDepth) {
    std::string chain;
    for (const auto& s : templateStack_) chain += s + " -> ";
    Fault(scope, who, "templates nested more than " + std::to_string(kMaxTemplateDepth) + " deep: " + chain + name);
    return nullptr;
  }
  ContentLibrary::Document* doc = library_.Get(ContentLibrary::Kind::Template, name);
  if (!doc || !doc->present) {
    Fault(scope, who, "template '" + name + "' not found");
    return nullptr;
  }
  if (!doc->readError.empty()) {
    Fault(scope, who, "template '" + name + "' cannot be read: " + doc->readError);
    return nullptr;
  }
  if (!doc->placed) {
    doc->placed = true;
    doc->checked = false;  // a check made before it was placed judged its bare defaults
  }
  // The shape is tested again here rather than through Objects, so that the fault names the
  // instance that uses the template.
  const Value* objects = doc->root.IsObject() ? doc->root.Find("objects") : nullptr;
  if (!objects || !objects->IsArray() || objects->Items().size() != 1) {
    Fault(scope, who, "template '" + name + "' has no single root object");
    return nullptr;
  }

  // Inside the instance, ids are the template's own, seen under the instance's id; values
  // written in the template resolve there, values of the overrides in the outer file.
  const Scope& inner = scopes_.emplace_back(Scope{who, doc});
  templateStack_.push_back(name);
  // The template's root hangs directly under the instance's parent; there is no extra object for
  // the instance itself. The name stays on the stack just for this call, as the children added
  // below belong to the outer file.
  SceneObject* root = BuildObject(objects->Items()[0], parent, inner, Where{&who, ": template '", Where::kNone, &name, "' root"});
  templateStack_.pop_back();
  if (!root) return nullptr;
  // The root now has two keys: "gate" for the outer file and, if it has an id of its own such as
  // "frame", "gate/frame".
  Register(who, *root, who);
  // Runs after the template's own pose, and only for keys the instance writes: with just
  // "position" given, the template's rotation and scale stay.
  ApplyPose(*root, desc, scope, who);
  if (const Value* o = desc.Find("overrides")) ApplyOverrides(*o, inner, scope, who, name);
  if (const Value* children = desc.Find("children")) {
    if (!children->IsArray()) {
      Fault(scope, who, "\"children\" must be a list");
    } else {
      // Extra children are parented to the template's root but built in the outer scope, so their
      // ids and references are those of the outer file.
      for (std::size_t i = 0; i < children->Items().size(); ++i)
        BuildObject(children->Items()[i], &root->transform(), scope, Where{&who, ": children entry ", i});
    }
  }
  return root;
}

// Applies the name, tag, layer, active and pose keys that are present and passes over the others,
// so objects, instances and overrides can share it. Each key stands alone: a bad one is reported
// and leaves its old value, and the rest are still applied.
void ContentBuilder::ApplyPose(SceneObject& obj, const Value& desc, const Scope& scope, const std::string& who) {
  std::string err;
  for (const auto& [key, v] : desc.Members()) {
    const std::string_view k = key;
    bool ok = true;
    if (k == "name"sv) {
      std::string s;
      if ((ok = ReadPlain(v, s, err))) obj.SetName(s);
    } else if (k == "tag"sv) {
      std::string s;
      if ((ok = ReadPlain(v, s, err))) obj.SetTag(s);
    } else if (k == "layer"sv) {
      int l = 0;
      if ((ok = ReadPlain(v, l, err))) obj.SetLayer(l);
    } else if (k == "active"sv) {
      bool a = true;
      if ((ok = ReadPlain(v, a, err))) obj.SetActive(a);
    } else if (k == "position"sv || k == "rotation"sv || k == "scale"sv) {
      // These bounds hold for the local values as written; what they add up to in the world is
      // checked by CheckWorldPlacement.
      const double limit = k == "position"sv ? kWorldExtent : k == "rotation"sv ? kMaxRotation : kMaxScale;
      Vec3 p;
      std::string bad;
      // The empty branch is deliberate: a failed read has already set `ok` and `err`, and must not
      // fall through to the setters with a half-read vector.
      if (!(ok = ReadPlain(v, p, err))) {
      } else if (!trusted_ && !NumbersWithin(v, limit, bad)) {
        ok = false;
        err = bad + " is outside the world's bounds (each value from -" + Number(limit) + " to " + Number(limit) + ")";
      } else if (k == "position"sv) {
        obj.transform().SetLocalPosition(p);
      } else if (k == "rotation"sv) {
        obj.transform().SetLocalRotation(QuatFromEuler(p));
      } else {
        obj.transform().SetLocalScale(p);
      }
    }
    if (!ok) Fault(scope, who, key + ": " + err);
  }
}

// Creates the listed components in order and queues their fields. An entry with a missing, unknown
// or unplaceable type is reported and skipped, and the others still go on the object.
void ContentBuilder::AddComponents(SceneObject& obj, const Value& list, const Scope& scope, const std::string& who) {
  if (!list.IsArray()) {
    Fault(scope, who, "\"components\" must be a list");
    return;
  }
  for (std::size_t i = 0; i < list.Items().size(); ++i) {
    const Value& desc = list.Items()[i];
    const Value* type = desc.IsObject() ? desc.Find("type") : nullptr;
    if (!type || !type->IsString()) {
      Fault(scope, who, "components entry " + std::to_string(i) + ": needs a \"type\" text");
      continue;
    }
    const TypeInfo* info = library_.types_.Find(type->AsString());
    if (!info) {
      Fault(scope, who, "unknown component type '" + type->AsString() + "'");
      continue;
    }
    Component* c = obj.AddComponent(*info);
    if (!c) {
      Fault(scope, who, type->AsString() + ": this type cannot be placed on an object");
      continue;
    }
    if (!trusted_) created_.push_back({c, who, &scope});
    // Comparing for equality with 257 reports the excess once, however many more bodies follow.
    if (info->IsA("Rigidbody") && ++bodyCount_ == kMaxBodies + 1)
      Fault(scope, who, "more than " + std::to_string(kMaxBodies) + " rigid bodies (the budget of one scene)");
    // "type" chose the component and is not one of its fields, hence the skip.
    QueueFields(*c, desc, scope, who, true);
  }
}

void ContentBuilder::QueueFields(Component& c, const Value& desc, const Scope& scope, const std::string& who,
                                 bool skipType) {
  for (const auto& [k, v] : desc.Members()) {
    if (skipType && k == "type") continue;
    const FieldInfo* f = c.type().FindField(k);
    if (!f) {
      Fault(scope, who, c.type().name + "." + k + ": unknown field");
      continue;
    }
    // The order of this list matters: a template's fields are queued before the overrides of its
    // instance, so if the template sets maxHealth to 100 and the override to 150, Finish sets both
    // and 150 stays. With nested instances the outermost override comes last.
    pending_.push_back({&c, f, &v, &scope, who});
  }
}

// Works with two scopes: `inner` finds the objects the template made, while values, their
// references and the faults belong to `outer`, the file that wrote the overrides.
void ContentBuilder::ApplyOverrides(const Value& overrides, const Scope& inner, const Scope& outer,
                                    const std::string& who, const std::string& templateName) {
  if (!overrides.IsObject()) {
    Fault(outer, who, "\"overrides\" must be an object keyed by ids in the template");
    return;
  }
  for (const auto& [id, entry] : overrides.Members()) {
    // In instance "gate" the key "door" means "gate/door". A longer key such as "door/handle"
    // reaches into an instance nested in the template.
    auto it = ids_.find(Key(inner.prefix, id));
    if (it == ids_.end()) {
      Fault(outer, who, "overrides: no object '" + id + "' in template '" + templateName + "'");
      continue;
    }
    SceneObject& obj = *it->second;
    const std::string target = Key(inner.prefix, id);
    if (!entry.IsObject()) {
      Fault(outer, target, "overrides: expected an object, got " + std::string(entry.KindName()));
      continue;
    }
    if (!trusted_)
      for (const auto& [k, v] : entry.Members())
        if (!Known(k, kOverrideKeys)) Fault(outer, target, "overrides: unknown key '" + k + "'");
    // Comes after the instance's own pose, so an override that names the template's root has the
    // last word.
    ApplyPose(obj, entry, outer, target);
    const Value* comps = entry.Find("components");
    if (!comps) continue;
    if (!comps->IsObject()) {
      Fault(outer, target, "overrides: \"components\" must be an object keyed by component type");
      continue;
    }
    for (const auto& [type, fields] : comps->Members()) {
      Component* c = nullptr;
      // Takes the first component that is of the named type; further ones of that type on the same
      // object cannot be reached by an override.
      for (const auto& owned : obj.components())
        if (owned->type().IsA(type)) {
          c = owned.get();
          break;
        }
      if (!c) {
        Fault(outer, target, "overrides: no component '" + type + "'");
        continue;
      }
      if (!fields.IsObject()) {
        Fault(outer, target, "overrides: " + type + ": expected an object of fields");
        continue;
      }
      // Here the type is the key above the fields, so a "type" inside them is looked up like a
      // field of that name.
      QueueFields(*c, fields, outer, target, false);
    }
  }
}

// Must run after the whole tree is built, since setting a field may look up an object that stands
// later in the file. Without `validate` the fields are still set and only the checks after them
// are skipped.
void ContentBuilder::Finish(bool validate) {
  for (const PendingField& p : pending_) {
    Context ctx(*this, *p.scope, &p);
    std::string err, bad;
    // Tested before the setter runs, so a value out of bounds never reaches the component, which
    // keeps what it had.
    if (!trusted_ && IsDecimalField(p.field->typeName) && !NumbersWithin(*p.value, kWorldExtent, bad)) {
      Fault(*p.scope, p.objectId,
            p.component->type().name + "." + p.field->name + ": " + bad + " is outside the world's bounds (from -" +
                Number(kWorldExtent) + " to " + Number(kWorldExtent) + ")");
      continue;
    }
    if (!p.field->set(*p.component, *p.value, ctx, err))
      Fault(*p.scope, p.objectId, p.component->type().name + "." + p.field->name + ": " + err);
  }
  if (validate) {
    // Has to come before pending_ is cleared: each entry points at the queued field that asked for
    // the scene, which supplies the scope and object for the fault.
    for (const auto& [name, p] : neededScenes_) {
      const ContentLibrary::Document* doc = library_.Get(ContentLibrary::Kind::Scene, name);
      if (!doc || !doc->present)
        Fault(*p->scope, p->objectId,
              p->component->type().name + "." + p->field->name + ": scene '" + name + "' does not exist (no scenes/" +
                  name + ".json)");
    }
  }
  pending_.clear();
  neededScenes_.clear();
  if (!validate) return;
  for (const Created& c : created_) {
    const TypeInfo& t = c.component->type();
    if (!t.validate) continue;
    Validation v;
    // Runs once the whole queue is applied, so a component is judged by its final values,
    // overrides included, and not by its defaults.
    t.validate(*c.component, v);
    for (const auto& f : v.faults()) {
      const std::string field = t.name + (f.field.empty() ? "" : "." + f.field);
      if (f.file.empty()) {
        Fault(*c.scope, c.objectId, field + ": " + f.reason);
        continue;
      }
      // Named against the file that holds the value, then where it is used.
      std::string file = f.file;
      // File names are shown relative to the content folder, like the others: with the folder
      // "content", "content/a.json" becomes "a.json".
      const std::string dir = library_.contentDir() + "/";
      if (file.rfind(dir, 0) == 0) file = file.substr(dir.size());
      faults_.push_back(file + ": " + f.reason + " (named by " + FaultText(*c.scope, c.objectId, field) + ")");
    }
    CheckNeeds(v, c, t.name);
  }
  CheckWorldPlacement();
}

// Checks the scenes and templates that a component's validate step asked for: the named file must
// exist and, if a root component was asked for, the template's first object must carry it.
void ContentBuilder::CheckNeeds(const Validation& v, const Created& c, const std::string& typeName) {
  for (const Validation::Need& n : v.needs()) {
    const auto kind = n.scene ? ContentLibrary::Kind::Scene : ContentLibrary::Kind::Template;
    if (library_.Exists(kind, n.name)) {
      if (!n.rootComponent.empty() && !RootCarries(n.name, n.rootComponent))
        Fault(*c.scope, c.objectId,
              typeName + "." + n.field + ": template '" + n.name + "' has no " + n.rootComponent +
                  " on its first object (templates/" + n.name + ".json)");
      continue;
    }
    const char* what = n.scene ? "scene" : "template";
    Fault(*c.scope, c.objectId,
          typeName + "." + n.field + ": " + what + " '" + n.name + "' does not exist (no " +
              (n.scene ? "scenes/" : "templates/") + n.name + ".json)");
  }
}

// Reads the documents only and builds nothing. The type name must match exactly; a derived type
// does not count.
bool ContentBuilder::RootCarries(const std::string& templateName, const std::string& type) {
  // Follows a first object that is itself an instance, a few levels at most.
  std::string name = templateName;
  // The fixed number of levels also ends the walk when templates refer to each other in a circle,
  // in which case the answer is false.
  for (int depth = 0; depth < 8; ++depth) {
    const ContentLibrary::Document* doc = library_.Get(ContentLibrary::Kind::Template, name);
    if (!doc || !doc->present) return true;  // unreadable: its own check reports it
    const Value* objects = doc->root.Find("objects");
    if (!objects || objects->Items().empty()) return true;
    const Value& first = objects->Items().front();
    if (const Value* comps = first.Find("components"))
      for (const Value& comp : comps->Items())
        if (const Value* t = comp.Find("type"); t && t->AsString() == type) return true;
    const Value* inner = first.Find("template");
    if (!inner || !inner->IsString()) return false;
    // The components may come from the template that this first object is made from, so the search
    // goes on there.
    name = inner->AsString();
  }
  return false;
}

// Looks at final world values, which the limits on single values cannot cover: a parent at x 8000
// with a child at local x 5000 passes ApplyPose twice, yet the child lies at 13000, past 10000.
void ContentBuilder::CheckWorldPlacement() {
  for (const Built& b : built_) {
    const Vec3 p = b.object->transform().position();
    const Vec3 s = b.object->transform().lossyScale();
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(p[i]) || std::fabs(p[i]) > kWorldExtent) {
        Fault(*b.scope, b.who,
              "position: lies at " + Number(p[i]) + " on axis " + "xyz"[i] + " in the world, past the world's bounds (from -" +
                  Number(kWorldExtent) + " to " + Number(kWorldExtent) + ")");
        // One fault per object is enough; the other axes and the scale are not looked at after the
        // first.
        break;
      }
      if (!std::isfinite(s[i]) || std::fabs(s[i]) > kMaxWorldScale) {
        Fault(*b.scope, b.who,
              "scale: the scales down its parents multiply to " + Number(s[i]) + " on axis " + "xyz"[i] +
                  ", past " + Number(kMaxWorldScale));
        break;
      }
    }
  }
}

}  // namespace pr
