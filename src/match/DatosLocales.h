#pragma once
// The profile display and the per-device profile cache. The display loads the cache from
// the store when it starts and shows it; saving a name stores it and shows it at once.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/ui/Widgets.h"

namespace pr {

class DatosLocales : public Component {
 public:
  static constexpr std::string_view kTypeName = "DatosLocales";
  static void Reflect(TypeBuilder<DatosLocales>& t) {
    t.Field("scoreText", &DatosLocales::scoreText)
        .Field("NamePlayerText", &DatosLocales::NamePlayerText)
        .Field("CoinsCounter", &DatosLocales::CoinsCounter)
        .Field("nameEntry", &DatosLocales::nameEntry)
        .Method("saveName", &DatosLocales::saveNameFromEntry);
  }
  static void Validate(const DatosLocales& c, Validation& v);

  // The profile cache, one per device (the game's "static" values).
  struct Cache {
    std::int32_t Score = 0;
    std::int32_t ScorePartidaGanada = 0;
    std::string NamePlayer = "Quorvix";
  };
  static Cache& Statics(Engine& e) { return e.Statics<Cache>(); }

  // Store writes of the awarded totals that keep the cache in step, so that a component
  // starting later from the cache never writes back an older total.
  static void SaveScore(Engine& e, std::int32_t score);
  static void SaveScorePartidaGanada(Engine& e, std::int32_t points);
  // Awards as atomic increments of the stored totals, which another process on the same
  // profile may raise at the same time; they return the new total.
  static std::int32_t AddScore(Engine& e, std::int32_t delta);
  static std::int32_t AddScorePartidaGanada(Engine& e, std::int32_t delta);

  Ref<Text> scoreText;
  Ref<Text> NamePlayerText;
  Ref<Text> CoinsCounter;
  Ref<InputField> nameEntry;  // the name entry whose text "saveName" stores when called by name

  void Start() override;
  // Stores `namePlayer` under "NamePlayer" and shows the stored value; the cached name
  // keeps its value until the display starts again.
  void saveName(const std::string& namePlayer);
  void saveName(const Text& namePlayer) { saveName(namePlayer.text); }

 private:
  void saveNameFromEntry();
  void Show(const Ref<Text>& text, const std::string& value, std::string_view field) const;
};

}  // namespace pr
