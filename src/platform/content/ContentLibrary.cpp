/*
 * Keeps scene and template documents by name, reads them from disk or takes them as given bytes,
 * and lets an engine build from them only after a check without faults. The functions Attach
 * installs go the same way for both kinds: Get finds or loads the document, Check builds it into a
 * scratch engine and caches the faults, then a ContentBuilder builds it into the live engine.
 * Given text or bytes fill the same entries Get looks up first, so they win over a file on disk.
 * The cached verdict lasts until the entry's text, or any template's given text, is replaced.
 */
#include "platform/content/ContentLibrary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/content/ContentBuilder.h"
#include "platform/content/ContentDocument.h"
#include "platform/content/Json.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

namespace pr {

namespace fs = std::filesystem;

namespace {

// Scene and template names arrive from content and from peers: they must name a file in
// its folder and nothing else.
bool UsableName(const std::string& name) {
  // A leading dot is refused, which rules out "." and ".." as well as hidden files.
  if (name.empty() || name.front() == '.') return false;
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and names with
  // UTF-8 letters would be refused as control characters.
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

const char* Folder(ContentLibrary::Kind kind) { return kind == ContentLibrary::Kind::Scene ? "scenes" : "templates"; }

// The outcome is left in two fields: a missing file clears `present`, while an unreadable or
// unparsable one keeps `present` and sets `readError`. Check turns either into a fault.
void ReadInto(ContentLibrary::Document& doc, const fs::path& path) {
  doc.root = Value();
  doc.readError.clear();
  doc.checked = false;
  doc.faults.clear();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    doc.present = false;
    doc.readError = doc.file + ": not found";
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  doc.present = true;
  // A failed open sets failbit without eofbit, so it ends here instead of being parsed as empty
  // text.
  if (!in.good() && !in.eof()) {
    doc.readError = doc.file + ": cannot read the file";
    return;
  }
  ParseJsonText(text.str(), doc.file, doc.root, doc.readError);
}

std::string Summary(const ContentLibrary::Document& doc) {
  return std::to_string(doc.faults.size()) + " fault(s) in " + doc.file + " (see the errors above)";
}

}  // namespace

ContentLibrary::ContentLibrary(std::string contentDir, const TypeRegistry& types)
    : dir_(std::move(contentDir)), types_(types) {}

// Defined here because destroying the owned documents needs the full definition of Document.
ContentLibrary::~ContentLibrary() = default;

// Finds or creates an entry. Each document is held by its own pointer, so its address stays the
// same as the map grows; the scene function made in Attach keeps such an address.
ContentLibrary::Document& ContentLibrary::Entry(Kind kind, const std::string& name) {
  auto& docs = kind == Kind::Scene ? scenes_ : templates_;
  auto& slot = docs[name];
  if (!slot) {
    slot = std::make_unique<Document>();
    slot->kind = kind;
    slot->name = name;
    slot->file = std::string(Folder(kind)) + "/" + name + ".json";
  }
  return *slot;
}

// Answers without parsing or adding an entry. A document already held answers from its own flag,
// and the disk is not asked.
bool ContentLibrary::Exists(Kind kind, const std::string& name) {
  auto& docs = kind == Kind::Scene ? scenes_ : templates_;
  if (auto it = docs.find(name); it != docs.end()) return it->second->present;
  if (!UsableName(name)) return false;
  std::error_code ec;
  return fs::is_regular_file(fs::path(dir_) / Folder(kind) / (name + ".json"), ec);
}

// Never returns null: a name that can't be loaded yields a shared placeholder with `present` false
// and the reason in `readError`. The next failed lookup overwrites that placeholder, so use it
// before calling Get again.
ContentLibrary::Document* ContentLibrary::Get(Kind kind, const std::string& name) {
  auto& docs = kind == Kind::Scene ? scenes_ : templates_;
  if (auto it = docs.find(name); it != docs.end()) {
    Document& doc = *it->second;
    if (doc.unparsed) {
      doc.unparsed = false;
      ParseJsonText(std::string_view(doc.text.get(), doc.textSize), doc.file, doc.root, doc.readError);
      doc.text.reset();
      doc.textSize = 0;
    }
    return &doc;
  }
  // Names can come from peers: only files that exist are kept, so unknown names do not
  // pile up; a missing one is looked for again next time.
  if (!missingSlot_) missingSlot_ = std::make_unique<Document>();
  Document& missing = *missingSlot_;
  missing = Document();
  missing.kind = kind;
  missing.name = name;
  missing.file = std::string(Folder(kind)) + "/" + name + ".json";
  if (!UsableName(name)) {
    missing.readError = missing.file + ": not a usable " + (kind == Kind::Scene ? "scene" : "template") + " name";
    return missingSlot_.get();
  }
  const fs::path path = fs::path(dir_) / Folder(kind) / (name + ".json");
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    missing.readError = missing.file + ": not found";
    return missingSlot_.get();
  }
  Document& doc = Entry(kind, name);
  ReadInto(doc, path);
  return &doc;
}

// The result refers to the document's own fault list, so a later check of the same document
// changes it.
const std::vector<std::string>& ContentLibrary::Check(Document& doc) {
  if (doc.checked) return doc.faults;
  doc.faults.clear();
  // Relies on Get having parsed the bytes already: if passed bytes don't parse, `readError` is set
  // and the next branch reports it as a fault.
  if (doc.passed && doc.readError.empty()) {
    // Judged clean on these very bytes by this program before.
  } else if (!doc.present || !doc.readError.empty()) {
    doc.faults.push_back(doc.readError.empty() ? doc.file + ": not found" : doc.readError);
  } else {
    // A scratch device: the objects are built under an inactive holder so no component
    // wakes, and they vanish with it.
    EngineConfig scratchConfig;
    scratchConfig.contentDir = dir_;  // checks may read content beside scenes (shop item files)
    Engine scratch(scratchConfig);
    SceneObject& holder = scratch.CreateObject("check");
    holder.SetActive(false);
    // Destruction runs in reverse order, so the builder and this scope, both given the scratch
    // engine, are gone before it is.
    Engine::BuildScope scope(scratch);
    ContentBuilder b(*this, scratch, doc.faults);
    if (doc.kind == Kind::Scene)
      b.BuildScene(doc, &holder.transform());
    else
      b.BuildTemplate(doc, &holder.transform());
    b.Finish(doc.kind == Kind::Scene || !doc.placed);
  }
  // Set last, so a build that throws leaves no verdict and the next call checks again from an
  // empty list.
  doc.checked = true;
  return doc.faults;
}

// Both functions capture this library, so it must outlive the engine's use of them.
void ContentLibrary::Attach(Engine& engine) {
  engine.SetSceneSource([this, &engine](const std::string& name, std::string& error) -> Engine::SceneBuilder {
    Document* doc = Get(Kind::Scene, name);
    if (!doc->present) {
      error = doc->readError;
      return {};
    }
    if (!Check(*doc).empty()) {
      for (const auto& f : doc->faults) engine.log().Error(f);
      error = Summary(*doc);
      return {};
    }
    // `doc` can't be the shared placeholder here, since that one is never present and was turned
    // away above. The tree is read when this function runs, not when it is made.
    return [this, doc](Engine& e) {
      std::vector<std::string> faults;
      ContentBuilder b(*this, e, faults);
      b.Trust();  // its check just passed
      b.BuildScene(*doc, nullptr);
      b.Finish(false);
      for (const auto& f : faults) e.log().Error(f);  // none after a clean check
    };
  });
  engine.SetTemplateSource(
      [this](Engine& e, const std::string& name, Transform* parent, std::string& error) -> SceneObject* {
        Document* doc = Get(Kind::Template, name);
        if (!doc->present) {
          error = doc->readError;
          return nullptr;
        }
        if (!Check(*doc).empty()) {
          for (const auto& f : doc->faults) e.log().Error(f);
          error = Summary(*doc);
          return nullptr;
        }
        std::vector<std::string> faults;
        ContentBuilder b(*this, e, faults);
        b.Trust();  // its check just passed
        SceneObject* root = b.BuildTemplate(*doc, parent);
        // Field values are set before the root is handed back, so the caller gets a finished
        // object.
        b.Finish(false);
        for (const auto& f : faults) e.log().Error(f);
        return root;
      });
}

namespace {
void SetText(ContentLibrary::Document& doc, const std::string& json) {
  doc.fromText = true;
  // With `unparsed` left set, Get would parse the old bytes over this text.
  doc.passed = doc.unparsed = false;
  doc.text.reset();
  doc.textSize = 0;
  doc.present = true;
  doc.checked = false;
  doc.faults.clear();
  doc.readError.clear();
  doc.root = Value();
  ParseJsonText(json, doc.file, doc.root, doc.readError);
}
}  // namespace

void ContentLibrary::AddSceneText(const std::string& name, const std::string& json) {
  SetText(Entry(Kind::Scene, name), json);
}

// A verdict also covers the templates a document places, and no list of users is kept, so both
// flags are dropped on every entry.
void ContentLibrary::AddTemplateText(const std::string& name, const std::string& json) {
  SetText(Entry(Kind::Template, name), json);
  // Whatever uses the template is checked again on next use.
  for (auto& docs : {&scenes_, &templates_})
    for (auto& [n, d] : *docs) d->checked = d->passed = false;
}

void ContentLibrary::AddPassed(const std::string& relative, std::string text) {
  // The buffer isn't zeroed first, as the copy fills every byte.
  auto bytes = std::make_unique_for_overwrite<char[]>(text.size());
  std::copy(text.begin(), text.end(), bytes.get());
  AddPassed(relative, std::move(bytes), text.size());
}

// "/scenes/arena.json" becomes scene "arena"; paths outside the two folders or without the
// extension are silently ignored. The bytes are only stored here, and Get parses them on first
// use.
void ContentLibrary::AddPassed(const std::string& relative, std::unique_ptr<char[]> bytes, std::size_t size) {
  std::string_view p = relative;
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  const std::size_t slash = p.find('/');
  if (slash == std::string_view::npos) return;
  const std::string_view folder = p.substr(0, slash), file = p.substr(slash + 1);
  if (folder != "scenes" && folder != "templates") return;
  const Kind kind = folder == "scenes" ? Kind::Scene : Kind::Template;
  constexpr std::string_view kExt = ".json";
  // The `<=` turns away a file named just ".json", whose name would be empty.
  if (file.size() <= kExt.size() || file.substr(file.size() - kExt.size()) != kExt) return;
  const std::string name(file.substr(0, file.size() - kExt.size()));
  if (!UsableName(name)) return;  // also a file in a deeper folder
  Document& doc = Entry(kind, name);
  if (doc.fromText) return;  // given text stands
  doc.present = true;
  doc.checked = false;
  doc.faults.clear();
  doc.readError.clear();
  doc.root = Value();
  doc.passed = true;
  doc.unparsed = true;
  doc.text = std::move(bytes);
  doc.textSize = size;
}

// Returns a copy, since the faults may sit in the shared placeholder. An unknown name gives one
// fault, its read error.
std::vector<std::string> ContentLibrary::CheckScene(const std::string& name) { return Check(*Get(Kind::Scene, name)); }

std::vector<std::string> ContentLibrary::CheckTemplate(const std::string& name) {
  return Check(*Get(Kind::Template, name));
}

std::vector<std::string> ContentLibrary::CheckAll() {
  std::vector<std::string> out;
  std::error_code ec;
  const bool there = fs::is_directory(dir_, ec);
  if (!there) out.push_back(dir_ + ": no content folder there");
  for (Kind kind : {Kind::Scene, Kind::Template}) {
    std::vector<std::string> names;
    const fs::path folder = fs::path(dir_) / Folder(kind);
    if (fs::is_directory(folder, ec)) {
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() != ".json" || !it->is_regular_file(ec)) continue;
        const std::string stem = p.stem().string();
        // Get would refuse such a name and report it as a fault, so hidden files are left out
        // here.
        if (!stem.empty() && stem.front() == '.') continue;
        names.push_back(stem);
      }
    }
    for (const auto& [n, d] : kind == Kind::Scene ? scenes_ : templates_)
      if (d->fromText) names.push_back(n);
    // A name both on disk and given as text is checked once, and sorting keeps the report order
    // independent of the directory listing.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // A folder with nothing to play is not content without faults.
    if (kind == Kind::Scene && names.empty() && there) out.push_back(dir_ + ": no scenes in " + folder.string());
    for (const auto& n : names) {
      const auto& faults = Check(*Get(kind, n));
      out.insert(out.end(), faults.begin(), faults.end());
    }
  }
  return out;
}

// The document is a local one, so a file anywhere can be checked without touching the library's
// entries. Only a parent folder called "templates" makes it a template; any other is taken as a
// scene.
std::vector<std::string> ContentLibrary::CheckFile(const std::string& path) {
  const fs::path p(path);
  Document doc;
  doc.kind = p.parent_path().filename() == "templates" ? Kind::Template : Kind::Scene;
  doc.name = p.stem().string();
  doc.file = path;
  ReadInto(doc, p);
  if (!doc.present) doc.readError = path + ": not found";
  return Check(doc);
}

}  // namespace pr
