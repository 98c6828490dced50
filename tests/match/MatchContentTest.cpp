/*
 * Checks that a scene whose SeleccionDeScena record cannot supply a match is reported as faulty
 * and not built, while a good one loads. HomeScene writes a small scene around two lists, the
 * library keeps these texts in memory, and CheckScene returns the faults as strings. The component
 * types have to be registered before the library can check or build them.
 */
#include <gtest/gtest.h>

#include "match/MatchTypes.h"
#include "match/SeleccionDeScena.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/UiTypes.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

// Both arguments are pasted in unescaped, so each must already be a valid JSON array, brackets and
// quotes included.
std::string HomeScene(const std::string& offline, const std::string& names) {
  return R"({ "objects": [ { "id": "record", "name": "CambioScena", "components": [
      { "type": "SeleccionDeScena", "seleccionScenaOffline": )" + offline + R"(,
        "numSkinIA": [0, 0, 0, 0, 0, 0], "nombresIA": )" + names + R"( } ] } ] })";
}

const char* kNames = R"(["Ana", "Beto", "Cira", "Dani", "Eli", "Fede", "Gus", "Hugo", "Ines", "Juan"])";

TEST(MatchContent, ImpossibleDrawsAreContentFaults) {
  TypeRegistry types;
  RegisterUiTypes(types);
  RegisterMatchTypes(types);
  // The folder does not exist, so the scenes come only from the AddSceneText calls below.
  ContentLibrary lib("/nonexistent", types);
  for (const char* course : {"A", "B", "C"}) lib.AddSceneText(course, R"({"objects": []})");
  lib.AddSceneText("Good", HomeScene(R"(["A", "B", "C"])", kNames));
  lib.AddSceneText("Gone", HomeScene(R"(["A", "B", "C", "Nowhere"])", kNames));
  // Four entries but only two different names, both of existing scenes, so the shortage is the
  // only fault.
  lib.AddSceneText("FewCourses", HomeScene(R"(["A", "B", "A", "B"])", kNames));
  // The ten entries hold just x, y, z, w and v: five different names where six are needed.
  lib.AddSceneText("FewNames", HomeScene(R"(["A", "B", "C"])", R"(["x", "y", "z", "x", "y", "z", "w", "v", "x", "y"])"));
  EXPECT_TRUE(lib.CheckScene("Good").empty());
  // A course the record may draw must exist, or the match would wait on it for ever.
  EXPECT_EQ(lib.CheckScene("Gone"),
            std::vector<std::string>{"scenes/Gone.json: object 'record': SeleccionDeScena.seleccionScenaOffline: "
                                     "scene 'Nowhere' does not exist (no scenes/Nowhere.json)"});
  const auto courses = lib.CheckScene("FewCourses");
  ASSERT_EQ(courses.size(), 1u);
  EXPECT_NE(courses[0].find("object 'record': SeleccionDeScena.seleccionScenaOffline: needs at least 3 different "
                            "course names for a match, has 2"),
            std::string::npos)
      << courses[0];
  const auto names = lib.CheckScene("FewNames");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_NE(names[0].find("SeleccionDeScena.nombresIA: entries 0 to 9 need at least 6 different names, have 5"),
            std::string::npos)
      << names[0];

  Engine e;
  lib.Attach(e);
  ASSERT_TRUE(e.LoadSceneNow("Good"));
  auto* record = e.FindObject("CambioScena")->GetComponent<SeleccionDeScena>();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->seleccionScenaOffline, (std::vector<std::string>{"A", "B", "C"}));
  // The scene text gives no CantMapas, so this value comes from the component itself.
  EXPECT_EQ(record->CantMapas, 3);
  EXPECT_FALSE(e.LoadSceneNow("FewCourses")) << "a faulty file never builds";
}

}  // namespace
}  // namespace pr
