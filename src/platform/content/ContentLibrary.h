#pragma once
// Scene and template files -> scene objects. The library reads each file once, checks it
// once against the type registry (in a private scratch engine, so no hook of the game runs
// while checking) and keeps both; loading a scene or instantiating a template then builds
// from the cached document. A file with faults never builds: the load fails with every
// fault logged and the current scene stays. The file format is docs/content.md.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Value.h"

namespace pr {

class Engine;
class TypeRegistry;

class ContentLibrary {
 public:
  ContentLibrary(std::string contentDir, const TypeRegistry& types);
  ~ContentLibrary();
  ContentLibrary(const ContentLibrary&) = delete;
  ContentLibrary& operator=(const ContentLibrary&) = delete;

  // Makes `engine` load scenes from <dir>/scenes/<name>.json and templates from
  // <dir>/templates/<name>.json. The library must outlive the engine's use of it.
  void Attach(Engine& engine);

  // Content given as text (tests, tools): takes the place of a file of that name.
  void AddSceneText(const std::string& name, const std::string& json);
  void AddTemplateText(const std::string& name, const std::string& json);
  // A file of the content dir that passed its check with this program before (a start-up
  // check record): `text` is its bytes as they were judged, so what builds is what passed;
  // it is parsed on first use and not checked again. `relative` is "scenes/<name>.json" or
  // "templates/<name>.json" (other files are not scenes or templates and are left out).
  void AddPassed(const std::string& relative, std::string text);
  // The same for bytes read into a buffer of `size` (no copy is made of them).
  void AddPassed(const std::string& relative, std::unique_ptr<char[]> bytes, std::size_t size);

  // Every fault of every scene and template file under the content dir (and of the texts
  // added above), each as `file: object 'id': Component.field: reason`. Empty: all good.
  std::vector<std::string> CheckAll();
  // The faults of one file; a file under a "templates" folder is checked as a template.
  std::vector<std::string> CheckFile(const std::string& path);
  // The faults of a scene or template by name (read from the content dir or added text).
  std::vector<std::string> CheckScene(const std::string& name);
  std::vector<std::string> CheckTemplate(const std::string& name);

  const std::string& contentDir() const { return dir_; }

  struct Document;
  enum class Kind { Scene, Template };

 private:
  friend class ContentBuilder;
  Document* Get(Kind kind, const std::string& name);
  // Whether a scene or template of that name is there, without reading it when it has not
  // been read yet (its own check reads it).
  bool Exists(Kind kind, const std::string& name);
  Document& Entry(Kind kind, const std::string& name);
  const std::vector<std::string>& Check(Document& doc);

  std::string dir_;
  const TypeRegistry& types_;
  std::map<std::string, std::unique_ptr<Document>> scenes_, templates_;
  std::unique_ptr<Document> missingSlot_;
};

}  // namespace pr
