#pragma once
// Something a character does that overrides its normal movement. Abilities are owned by
// their Locomotion; the ragdoll is always at index 0.
#include <string_view>

namespace pr {

class Locomotion;

class Ability {
 public:
  explicit Ability(Locomotion& owner) : owner_(owner) {}
  virtual ~Ability() = default;
  Ability(const Ability&) = delete;
  Ability& operator=(const Ability&) = delete;

  virtual std::string_view name() const = 0;
  bool IsActive() const { return active_; }
  // Starts at once; there are no start conditions. Starting an active ability keeps it on.
  void StartAbility();
  // Stops it; `force` stops it even where the ability would rather go on.
  void StopAbility(bool force = true);

 protected:
  virtual void OnStarted() {}
  virtual void OnStopped() {}
  // Whether an unforced stop may end it now.
  virtual bool CanStop() const { return true; }
  Locomotion& owner() const { return owner_; }

 private:
  Locomotion& owner_;
  bool active_ = false;
};

// While active the character takes no input: forces throw it, gravity pulls it and the
// ground slows it; it does not steer.
class RagdollAbility : public Ability {
 public:
  using Ability::Ability;
  std::string_view name() const override { return "Ragdoll"; }
};

}  // namespace pr
