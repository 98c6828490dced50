#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/physics/TriggerDispatch.h"

namespace pr {

using namespace physics_detail;

// 3. Trigger pairs: candidates from the bounds swept over the step, an exact shape test,
// then enter, stay and exit events in pair order.
void PhysicsWorld::TrackTriggers() {
  Impl& m = *impl_;
  // The step's lists live in the world and keep their room from step to step.
  std::vector<TriggerMover>& movers = m.movers;
  movers.clear();
  for (ColliderSlot* sp : m.moving) {
    ColliderSlot& s = *sp;
    if (!s.inBullet || !s.root || s.badPoseLogged) continue;
    if (!StampHolds(s)) {  // moved by the bodies' step
      if (s.object) {
        // Its Bullet object follows on the next step's sync, which takes the pose again.
        s.pose = ShapePose(*s.collider, WorldPose(s.collider->transform()));
      } else {
        // A body's own shape or a trigger on it: only its place and turn changed, so what
        // the next sync would find is kept now, and that sync has nothing left to do.
        const Pose w = TakePose(s);
        s.pose = ShapePose(*s.collider, w);
        if (IsFinite(w) && w.s == s.objectPose.s)
          s.objectPose = w;
        else
          s.stampLength = 0;  // the next sync looks at it whole
      }
    }
    const btTransform& pose = s.pose;
    TriggerMover& mv = movers.emplace_back();
    mv.s = &s;
    mv.swept = false;
    mv.trigger = s.trigger;
    // The bounds kept from the last pass are those at `prevPose` (SlotAabb would find them).
    const bool boundsAtPrev = s.havePrev && s.boundsAtPrev && s.boundsShape == s.shape.get();
    const bool same = s.havePrev && SameTransform(s.prevPose, pose);
    // (The same matrix is the same pose, without taking the rotations out of both.)
    if (s.havePrev && !s.teleported && !same && !SamePose(s.prevPose, pose)) {
      btVector3 lo, hi;
      if (boundsAtPrev) {
        lo = s.boundsLo;
        hi = s.boundsHi;
      } else {
        SlotAabb(s, s.prevPose, lo, hi);
      }
      SlotAabb(s, pose, mv.lo, mv.hi);
      mv.lo.setMin(lo);
      mv.hi.setMax(hi);
      mv.swept = true;
    } else if (same && boundsAtPrev) {
      mv.lo = s.boundsLo;
      mv.hi = s.boundsHi;
    } else {
      SlotAabb(s, pose, mv.lo, mv.hi);
    }
  }

  std::vector<Impl::Pair>& now = m.nowPairs;
  std::vector<Impl::Pair>& passed = m.passedPairs;  // crossed completely within the step
  now.clear();
  passed.clear();
  const auto wasOverlapping = [&](const Impl::Pair& p) {
    return std::binary_search(m.pairs.begin(), m.pairs.end(), p);
  };
  // `trig` against the mover `mv`; `trigMover` when the trigger moves as well (the sweep
  // then follows whichever of the two moved farther).
  const auto test = [&](ColliderSlot& trig, const btTransform& trigPose, const TriggerMover& mv,
                        const TriggerMover* trigMover) {
    if (!LayersCollide(trig.layer, mv.s->layer)) return;
    const Impl::Pair key(trig.id, mv.s->id);
    if (Overlap(*mv.s->shape, mv.s->pose, *trig.shape, trigPose)) {
      now.push_back(key);
      return;
    }
    if (wasOverlapping(key)) return;
    const auto travel = [](const ColliderSlot& c) { return (c.pose.getOrigin() - c.prevPose.getOrigin()).length2(); };
    if (trigMover && trigMover->swept && (!mv.swept || travel(trig) > travel(*mv.s))) {
      if (SweepHits(*trig.shape, trig.prevPose, trigPose, *mv.s->shape, mv.s->pose)) passed.push_back(key);
    } else if (mv.swept && SweepHits(*mv.s->shape, mv.s->prevPose, mv.s->pose, *trig.shape, trigPose)) {
      passed.push_back(key);
    }
  };

  // Static triggers whose bounds meet each mover's: from the mover's list of triggers
  // near it, renewed from the tree (without btDbvt::collideTV's allocation per call) when
  // the mover left the box the list was made for or the tree changed. Which order they
  // come in does not matter: the pairs are sorted.
  constexpr btScalar kNearMargin = 1.0f;
  std::vector<const btDbvtNode*>& stack = m.treeStack;
  for (const TriggerMover& mv : movers) {
    if (!m.staticTriggers.m_root) break;
    ColliderSlot& s = *mv.s;
    const btDbvtVolume vol = btDbvtVolume::FromMM(mv.lo, mv.hi);
    if (s.nearEpoch != m.staticTriggersEpoch || !Within(s.nearLo, s.nearHi, mv.lo, mv.hi)) {
      s.nearLo = mv.lo - btVector3(kNearMargin, kNearMargin, kNearMargin);
      s.nearHi = mv.hi + btVector3(kNearMargin, kNearMargin, kNearMargin);
      s.nearEpoch = m.staticTriggersEpoch;
      s.nearTriggers.clear();
      const btDbvtVolume near = btDbvtVolume::FromMM(s.nearLo, s.nearHi);
      stack.clear();
      stack.push_back(m.staticTriggers.m_root);
      while (!stack.empty()) {
        const btDbvtNode* n = stack.back();
        stack.pop_back();
        if (!Intersect(n->volume, near)) continue;
        if (n->isinternal()) {
          stack.push_back(n->childs[0]);
          stack.push_back(n->childs[1]);
        } else {
          s.nearTriggers.push_back(static_cast<ColliderSlot*>(n->data));
        }
      }
    }
    for (ColliderSlot* t : s.nearTriggers)
      if (Intersect(t->leaf->volume, vol)) test(*t, t->pose, mv, nullptr);
  }
  // Triggers that move with a body meet colliders of other bodies: each pair of movers with
  // a trigger among them once (the movers come in id order: with two triggers, the older
  // one is the trigger).
  const std::size_t count = movers.size();
  for (std::size_t i = 0; i < count; ++i) {
    const TriggerMover& a = movers[i];
    for (std::size_t j = i + 1; j < count; ++j) {
      const TriggerMover& b = movers[j];
      if (!(a.trigger || b.trigger) || a.hi.x() < b.lo.x() || b.hi.x() < a.lo.x() || a.hi.y() < b.lo.y() ||
          b.hi.y() < a.lo.y() || a.hi.z() < b.lo.z() || b.hi.z() < a.lo.z())
        continue;
      if (a.s->root == b.s->root) continue;
      if (a.trigger)
        test(*a.s, a.s->pose, b, &a);
      else
        test(*b.s, b.s->pose, a, &b);
    }
  }
  for (const TriggerMover& mv : movers) {
    mv.s->prevPose = mv.s->pose;
    mv.s->havePrev = true;
    mv.s->boundsAtPrev = true;  // the last bounds taken were at `pose`
    mv.s->teleported = false;
  }

  std::sort(now.begin(), now.end());
  now.erase(std::unique(now.begin(), now.end()), now.end());
  std::sort(passed.begin(), passed.end());
  passed.erase(std::unique(passed.begin(), passed.end()), passed.end());

  std::vector<TriggerEvent>& events = m.events;  // empty since the last dispatch
  for (const auto& p : now)
    if (!wasOverlapping(p)) events.push_back({TriggerEvent::Enter, p.first, p.second});
  for (const auto& p : passed) events.push_back({TriggerEvent::Enter, p.first, p.second});
  for (const auto& p : now) events.push_back({TriggerEvent::Stay, p.first, p.second});
  for (const auto& p : m.pairs)
    if (!std::binary_search(now.begin(), now.end(), p)) events.push_back({TriggerEvent::Exit, p.first, p.second});
  for (const auto& p : passed) events.push_back({TriggerEvent::Exit, p.first, p.second});

  m.pairs.swap(now);
  const auto lookup = [&](std::uint64_t id) -> Collider* {
    auto it = m.colliders.find(id);
    return it == m.colliders.end() ? nullptr : it->second->collider;
  };
  for (std::size_t i = 0; i < m.events.size(); ++i) {
    TriggerEvent ev = m.events[i];
    if (ev.done) continue;
    m.events[i].done = true;
    Collider* t = lookup(ev.trigger);
    Collider* o = lookup(ev.other);
    if (!t || !o) continue;
    const bool passedPair = std::binary_search(passed.begin(), passed.end(), Impl::Pair(ev.trigger, ev.other));
    if (ev.kind != TriggerEvent::Exit && !passedPair &&
        !std::binary_search(m.pairs.begin(), m.pairs.end(), Impl::Pair(ev.trigger, ev.other)))
      continue;  // ended by a removal during this dispatch
    switch (ev.kind) {
      case TriggerEvent::Enter: SendTriggerEnter(*this, *t, *o); break;
      case TriggerEvent::Stay: SendTriggerStay(*this, *t, *o); break;
      case TriggerEvent::Exit: SendTriggerExit(*this, *t, *o); break;
    }
  }
  m.events.clear();
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> PhysicsWorld::OverlappingPairs() const { return impl_->pairs; }

}  // namespace pr
