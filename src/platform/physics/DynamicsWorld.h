#pragma once
// Contact algorithms for spheres (barrels) and the dynamics world that steps them; for the
// physics sources only.
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btSphereSphereCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <type_traits>

namespace pr::physics_detail {

// A sphere touches a convex shape at one point. Bullet's manifold keeps the points of
// earlier steps while a rolling sphere's surface barely lifts off them, so the solver would
// work through up to four contacts for one touch: only the newest is kept. A point that
// continues the last one replaces it in place and keeps its impulse for warm starting.
inline void KeepNewestPoint(btManifoldResult& out) {
  btPersistentManifold* m = out.getPersistentManifold();  // the algorithm's own, set as it ran
  if (!m) return;
  // The newest point is the last: points are appended, and a removal moves the last down.
  for (int i = m->getNumContacts() - 2; i >= 0; --i) m->removeContactPoint(i);
}

// Bullet's direct sphere-box and sphere-sphere tests, keeping only the newest point. For the
// box, the test sees the same rounded box as the general convex solver the default
// configuration uses for that pair.
template <class Base>
class NewestPointContact : public Base {
 public:
  using Base::Base;
  void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                        const btDispatcherInfo& info, btManifoldResult* out) override {
    Base::processCollision(a, b, info, out);
    KeepNewestPoint(*out);
  }
  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override {
      void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(NewestPointContact));
      if constexpr (std::is_same_v<Base, btSphereBoxCollisionAlgorithm>)
        return new (mem) NewestPointContact(nullptr, ci, a, b, m_swapped);
      else
        return new (mem) NewestPointContact(nullptr, ci, a, b);
    }
  };
};
using SphereBoxContact = NewestPointContact<btSphereBoxCollisionAlgorithm>;
using SphereSphereContact = NewestPointContact<btSphereSphereCollisionAlgorithm>;

// Bullet's dynamics world with searches left out while they can find nothing:
// - predictive contacts, while no body asks for continuous collision (none sets a motion
//   threshold): the search would only integrate every body once more per step;
// - simulation islands, while there are no joints and no body may sleep: every body and
//   contact are solved in one batch anyway, and building islands walks all the course's
//   static objects every step;
// - the walks over all objects for bounds and kinematic states: static and kinematic
//   objects are not Bullet bodies here, and their bounds are updated by hand when they
//   move, so only the bodies are visited.
class DynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

 protected:
  void createPredictiveContacts(btScalar dt) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
      if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0) {
        btDiscreteDynamicsWorld::createPredictiveContacts(dt);
        return;
      }
    releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1.0f);
  }

  void updateAabbs() override {
    if (m_forceUpdateAllAabbs) {
      btDiscreteDynamicsWorld::updateAabbs();
      return;
    }
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
      if (m_nonStaticRigidBodies[i]->isActive()) updateSingleAabb(m_nonStaticRigidBodies[i]);
  }

  void saveKinematicState(btScalar dt) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* b = m_nonStaticRigidBodies[i];
      if (b->getActivationState() != ISLAND_SLEEPING && b->isKinematicObject()) b->saveKinematicState(dt);
    }
  }

  void calculateSimulationIslands() override {
    if (!OneBatch()) btDiscreteDynamicsWorld::calculateSimulationIslands();
  }

  void solveConstraints(btContactSolverInfo& info) override {
    if (!OneBatch()) {
      btDiscreteDynamicsWorld::solveConstraints(info);
      return;
    }
    batchBodies_.resize(0);
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) batchBodies_.push_back(m_nonStaticRigidBodies[i]);
    batchContacts_.resize(0);
    for (int i = 0; i < m_dispatcher1->getNumManifolds(); ++i) {
      btPersistentManifold* m = m_dispatcher1->getManifoldByIndexInternal(i);
      if (m_dispatcher1->needsResponse(m->getBody0(), m->getBody1())) batchContacts_.push_back(m);
    }
    if (batchBodies_.size() == 0) return;
    m_constraintSolver->prepareSolve(batchBodies_.size(), batchContacts_.size());
    m_constraintSolver->solveGroup(&batchBodies_[0], batchBodies_.size(),
                                   batchContacts_.size() ? &batchContacts_[0] : nullptr, batchContacts_.size(),
                                   nullptr, 0, info, m_debugDrawer, m_dispatcher1);
    m_constraintSolver->allSolved(info, m_debugDrawer);
  }

 private:
  bool OneBatch() const {
    if (m_constraints.size() != 0) return false;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
      if (m_nonStaticRigidBodies[i]->getActivationState() != DISABLE_DEACTIVATION) return false;
    return true;
  }

  btAlignedObjectArray<btCollisionObject*> batchBodies_;
  btAlignedObjectArray<btPersistentManifold*> batchContacts_;
};

}  // namespace pr::physics_detail
