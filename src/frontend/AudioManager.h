#pragma once
// Holds the shop's sound clip; nothing plays it yet.
#include <string>
#include <string_view>

#include "platform/core/Component.h"

namespace pr {

class AudioManager : public Component {
 public:
  static constexpr std::string_view kTypeName = "AudioManager";
  static void Reflect(TypeBuilder<AudioManager>& t) { t.Field("audio", &AudioManager::audio); }
  std::string audio;  // clip name
};

}  // namespace pr
