#pragma once
// A per-Engine system that takes part in the frame (physics world, navigation, network).
// Services are created on first use through Engine::Service<T>() and called in creation
// order.
namespace pr {

class Engine;

class EngineService {
 public:
  virtual ~EngineService() = default;
  virtual void NetworkIn() {}                 // frame step 1
  virtual void PhysicsStep(float /*dt*/) {}   // inside each fixed step, after FixedUpdate
  virtual void NetworkOut() {}                // frame step 7
  virtual void SceneUnloading() {}            // before the objects of a scene are destroyed
  virtual void SceneLoaded() {}               // after a scene's objects have woken
};

}  // namespace pr
