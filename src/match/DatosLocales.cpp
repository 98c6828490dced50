/*
 * Moves profile values between the store, the per-device cache and the labels. Start fills the
 * cache from the store and shows it; the static writers update store and cache together but leave
 * the labels alone, so a new total appears when a display next starts.
 */
#include "match/DatosLocales.h"

#include "match/ProfileKeys.h"
#include "platform/store/Prefs.h"

namespace pr {

void DatosLocales::Validate(const DatosLocales& c, Validation& v) {
  if (!c.scoreText) v.Fail("scoreText", "is not set");
  if (!c.NamePlayerText) v.Fail("NamePlayerText", "is not set");
  if (!c.CoinsCounter) v.Fail("CoinsCounter", "is not set");
}

void DatosLocales::SaveScore(Engine& e, std::int32_t score) {
  e.prefs().SetInt(kKeyScore, score);
  Statics(e).Score = score;
}

void DatosLocales::SaveScorePartidaGanada(Engine& e, std::int32_t points) {
  e.prefs().SetInt(kKeyScorePartidaGanada, points);
  Statics(e).ScorePartidaGanada = points;
}

std::int32_t DatosLocales::AddScore(Engine& e, std::int32_t delta) {
  // Caches the total that AddInt returns instead of adding delta to the cached Score, which may
  // lag behind the store: with 10 cached, 15 stored and a delta of 5, both end at 20.
  return Statics(e).Score = e.prefs().AddInt(kKeyScore, delta);
}

std::int32_t DatosLocales::AddScorePartidaGanada(Engine& e, std::int32_t delta) {
  return Statics(e).ScorePartidaGanada = e.prefs().AddInt(kKeyScorePartidaGanada, delta);
}

void DatosLocales::Start() {
  Cache& cache = Statics(engine());
  const Prefs& store = engine().prefs();
  cache.Score = store.GetInt(kKeyScore);
  cache.ScorePartidaGanada = store.GetInt(kKeyScorePartidaGanada);
  cache.NamePlayer = store.GetString(kKeyNamePlayer);
  Show(scoreText, std::to_string(cache.Score), "scoreText");
  Show(NamePlayerText, cache.NamePlayer, "NamePlayerText");
  Show(CoinsCounter, std::to_string(cache.ScorePartidaGanada), "CoinsCounter");
}

void DatosLocales::saveName(const std::string& namePlayer) {
  engine().prefs().SetString(kKeyNamePlayer, namePlayer);
  Show(NamePlayerText, engine().prefs().GetString(kKeyNamePlayer), "NamePlayerText");
}

void DatosLocales::saveNameFromEntry() {
  if (!nameEntry) {
    LogError("DatosLocales.nameEntry: is not set; no name saved");
    return;
  }
  saveName(nameEntry->text);
}

// A missing label is logged under its field name and the caller carries on, so the remaining
// labels are still filled.
void DatosLocales::Show(const Ref<Text>& text, const std::string& value, std::string_view field) const {
  if (text)
    text->text = value;
  else
    LogError("DatosLocales.", field, ": is not set");
}

}  // namespace pr
