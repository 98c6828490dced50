#include <cmath>

#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/physics/TriggerDispatch.h"

namespace pr {

using namespace physics_detail;

// 3. Trigger pairs: candidates from the bounds swept over the step, an exact shape test,
// then enter, stay and exit events in pair order. The step's lists live in the world and
// keep their room from step to step.
void PhysicsWorld::TrackTriggers() {
  Impl& m = *impl_;
  m.ListMovers();
  m.nowPairs.clear();
  m.passedPairs.clear();
  m.PairStaticTriggers(*this);
  m.PairMovingTriggers(*this);
  m.EndMoverPass();
  m.DiffPairs();
  m.DispatchEvents(*this);
}

// Every collider that moves with a body, at its pose now, with its bounds over the step.
void PhysicsWorld::Impl::ListMovers() {
  movers.clear();
  for (ColliderSlot* sp : moving) {
    ColliderSlot& s = *sp;
    if (!s.inBullet || !s.root || s.badPoseLogged) continue;
    if (!StampHolds(s)) CatchUpPose(s);  // moved by the bodies' step
    TriggerMover& mv = movers.emplace_back();
    mv.s = &s;
    mv.swept = false;
    mv.trigger = s.trigger;
    SweptBounds(s, mv);
  }
}

void PhysicsWorld::Impl::CatchUpPose(ColliderSlot& s) {
  if (s.object) {
    // Its Bullet object follows on the next step's sync, which takes the pose again.
    s.pose = ShapePose(*s.collider, WorldPose(s.collider->transform()));
    return;
  }
  // A body's own shape or a trigger on it: only its place and turn changed, so what the
  // next sync would find is kept now, and that sync has nothing left to do.
  const Pose w = TakePose(s);
  s.pose = ShapePose(*s.collider, w);
  if (IsFinite(w) && w.s == s.objectPose.s)
    s.objectPose = w;
  else
    s.stampLength = 0;  // the next sync looks at it whole
}

// The bounds at the pose now, grown over the motion since the last pass (unless placed).
void PhysicsWorld::Impl::SweptBounds(ColliderSlot& s, TriggerMover& mv) {
  const btTransform& pose = s.pose;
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

// Static triggers whose bounds meet each mover's, from the mover's list of triggers near
// it. Which order they come in does not matter: the pairs are sorted.
void PhysicsWorld::Impl::PairStaticTriggers(const PhysicsWorld& world) {
  if (!staticTriggers.m_root) return;
  for (const TriggerMover& mv : movers) {
    ColliderSlot& s = *mv.s;
    if (s.nearEpoch != staticTriggersEpoch || !Within(s.nearLo, s.nearHi, mv.lo, mv.hi)) FindNearTriggers(s, mv);
    const btDbvtVolume vol = btDbvtVolume::FromMM(mv.lo, mv.hi);
    for (ColliderSlot* t : s.nearTriggers)
      if (Intersect(t->leaf->volume, vol)) TestPair(world, *t, t->pose, mv, nullptr);
  }
}

// The mover's list renewed from the tree (without btDbvt::collideTV's allocation per call),
// for a box a little larger than its bounds, when it left the last box or the tree changed.
void PhysicsWorld::Impl::FindNearTriggers(ColliderSlot& s, const TriggerMover& mv) {
  constexpr btScalar kNearMargin = 1.0f;
  s.nearLo = mv.lo - btVector3(kNearMargin, kNearMargin, kNearMargin);
  s.nearHi = mv.hi + btVector3(kNearMargin, kNearMargin, kNearMargin);
  s.nearEpoch = staticTriggersEpoch;
  s.nearTriggers.clear();
  const btDbvtVolume near = btDbvtVolume::FromMM(s.nearLo, s.nearHi);
  std::vector<const btDbvtNode*>& stack = treeStack;
  stack.clear();
  stack.push_back(staticTriggers.m_root);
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

// Triggers that move with a body meet colliders of other bodies: each pair of movers with
// a trigger among them once (the movers come in id order: with two triggers, the older
// one is the trigger). Among many movers, the pairs whose bounds meet along one axis come
// from a sweep over the movers sorted along it, x or z, whichever they spread over more;
// the pairs' order does not matter (they are sorted).
void PhysicsWorld::Impl::PairMovingTriggers(const PhysicsWorld& world) {
  // `a` older than `b`.
  const auto consider = [&](const TriggerMover& a, const TriggerMover& b) {
    if (!(a.trigger || b.trigger) || a.hi.x() < b.lo.x() || b.hi.x() < a.lo.x() || a.hi.y() < b.lo.y() ||
        b.hi.y() < a.lo.y() || a.hi.z() < b.lo.z() || b.hi.z() < a.lo.z())
      return;
    if (a.s->root == b.s->root) return;
    if (a.trigger)
      TestPair(world, *a.s, a.s->pose, b, &a);
    else
      TestPair(world, *b.s, b.s->pose, a, &b);
  };
  const std::size_t count = movers.size();
  constexpr std::size_t kFewMovers = 64;  // every pair is looked at for less than a sort costs
  if (count <= kFewMovers) {
    for (std::size_t i = 0; i < count; ++i)
      for (std::size_t j = i + 1; j < count; ++j) consider(movers[i], movers[j]);
    return;
  }
  btVector3 lo = movers[0].lo, hi = movers[0].lo;
  for (const TriggerMover& mv : movers) {
    lo.setMin(mv.lo);
    hi.setMax(mv.lo);
  }
  const int axis = hi.z() - lo.z() > hi.x() - lo.x() ? 2 : 0;
  SortSweep(axis);
  const std::vector<std::pair<btScalar, std::uint32_t>>& order = sweepOrder;
  for (std::size_t k = 0; k < count; ++k) {
    const btScalar reach = movers[order[k].second].hi[axis];
    for (std::size_t l = k + 1; l < count && order[l].first <= reach; ++l) {
      const std::uint32_t x = std::min(order[k].second, order[l].second);
      const std::uint32_t y = std::max(order[k].second, order[l].second);
      consider(movers[x], movers[y]);
    }
  }
}

// The movers by their lower bound along `axis`, with their index. Movers move little in a
// step, so the last step's order (of as many movers, along the same axis) is sorted again
// in a few shifts; a bound or a key that is not a number sorts it anew. Bound and index
// together are unique, so either way gives the same order.
void PhysicsWorld::Impl::SortSweep(int axis) {
  std::vector<std::pair<btScalar, std::uint32_t>>& order = sweepOrder;
  const std::size_t count = movers.size();
  bool resort = axis == sweepAxis && order.size() == count;
  for (std::size_t k = 0; resort && k < count; ++k) {
    order[k].first = movers[order[k].second].lo[axis];
    resort = !std::isnan(order[k].first);
  }
  const std::size_t maxShifts = 8 * count;
  std::size_t shifts = 0;
  for (std::size_t k = 1; resort && k < count; ++k) {
    const std::pair<btScalar, std::uint32_t> v = order[k];
    std::size_t j = k;
    for (; j > 0 && v < order[j - 1] && shifts <= maxShifts; --j, ++shifts) order[j] = order[j - 1];
    order[j] = v;
    resort = shifts <= maxShifts;
  }
  sweepAxis = axis;
  if (resort) return;
  order.clear();
  for (std::size_t i = 0; i < count; ++i) order.emplace_back(movers[i].lo[axis], static_cast<std::uint32_t>(i));
  std::sort(order.begin(), order.end());
}

// `trig` against the mover `mv`: overlapping now, or passed through within the step;
// `trigMover` when the trigger moves as well (the sweep then follows whichever of the two
// moved farther).
void PhysicsWorld::Impl::TestPair(const PhysicsWorld& world, ColliderSlot& trig, const btTransform& trigPose,
                                  const TriggerMover& mv, const TriggerMover* trigMover) {
  if (!world.LayersCollide(trig.layer, mv.s->layer)) return;
  const Pair key(trig.id, mv.s->id);
  if (Overlap(*mv.s->shape, mv.s->pose, *trig.shape, trigPose)) {
    nowPairs.push_back(key);
    return;
  }
  if (WasOverlapping(key)) return;
  const auto travel = [](const ColliderSlot& c) { return (c.pose.getOrigin() - c.prevPose.getOrigin()).length2(); };
  if (trigMover && trigMover->swept && (!mv.swept || travel(trig) > travel(*mv.s))) {
    if (SweepHits(*trig.shape, trig.prevPose, trigPose, *mv.s->shape, mv.s->pose)) passedPairs.push_back(key);
  } else if (mv.swept && SweepHits(*mv.s->shape, mv.s->prevPose, mv.s->pose, *trig.shape, trigPose)) {
    passedPairs.push_back(key);
  }
}

// This pass's poses are where the next one's motion starts.
void PhysicsWorld::Impl::EndMoverPass() {
  for (const TriggerMover& mv : movers) {
    mv.s->prevPose = mv.s->pose;
    mv.s->havePrev = true;
    mv.s->boundsAtPrev = true;  // the last bounds taken were at `pose`
    mv.s->teleported = false;
  }
}

// Sorted, without repeats. Pairs of ids below 2^32 (every id in practice) are sorted as one
// number each: the same order, in about half the time.
void PhysicsWorld::Impl::SortPairs(std::vector<Pair>& v) {
  const bool narrow = std::all_of(v.begin(), v.end(), [](const Pair& p) { return ((p.first | p.second) >> 32) == 0; });
  if (!narrow) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return;
  }
  std::vector<std::uint64_t>& keys = pairKeys;
  keys.clear();
  for (const Pair& p : v) keys.push_back(p.first << 32 | p.second);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  v.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) v[i] = Pair(keys[i] >> 32, keys[i] & 0xffffffffu);
}

// Enter, stay and exit from the pairs now against those of the last step; the pairs now
// become the step's pairs.
void PhysicsWorld::Impl::DiffPairs() {
  std::vector<Pair>& now = nowPairs;
  std::vector<Pair>& passed = passedPairs;  // crossed completely within the step
  SortPairs(now);
  SortPairs(passed);

  // `events` is empty since the last dispatch. Both lists are sorted: what one holds and
  // the other does not is found in one walk over both.
  const auto add = [this](TriggerEvent::Kind kind) {
    return [this, kind](const Pair& p) { events.push_back({kind, p.first, p.second}); };
  };
  const auto onlyIn = [](const std::vector<Pair>& a, const std::vector<Pair>& b, const auto& fn) {
    auto j = b.begin();
    for (const Pair& p : a) {
      while (j != b.end() && *j < p) ++j;
      if (j == b.end() || p < *j) fn(p);
    }
  };
  onlyIn(now, pairs, add(TriggerEvent::Enter));
  std::for_each(passed.begin(), passed.end(), add(TriggerEvent::Enter));
  std::for_each(now.begin(), now.end(), add(TriggerEvent::Stay));
  onlyIn(pairs, now, add(TriggerEvent::Exit));
  std::for_each(passed.begin(), passed.end(), add(TriggerEvent::Exit));
  pairs.swap(now);
}

// The events in order; a pair ended by a removal during the dispatch sends nothing more.
void PhysicsWorld::Impl::DispatchEvents(PhysicsWorld& world) {
  const std::uint64_t ended = pairsEnded;
  for (std::size_t i = 0; i < events.size(); ++i) {
    TriggerEvent ev = events[i];
    if (ev.done) continue;
    events[i].done = true;
    Collider* t = ColliderById(ev.trigger);
    Collider* o = ColliderById(ev.other);
    if (!t || !o) continue;
    // (Until a removal ends a pair, every pair of an event holds.)
    if (pairsEnded != ended && ev.kind != TriggerEvent::Exit &&
        !std::binary_search(passedPairs.begin(), passedPairs.end(), Pair(ev.trigger, ev.other)) &&
        !std::binary_search(pairs.begin(), pairs.end(), Pair(ev.trigger, ev.other)))
      continue;  // ended by a removal during this dispatch
    switch (ev.kind) {
      case TriggerEvent::Enter: SendTriggerEnter(world, *t, *o); break;
      case TriggerEvent::Stay: SendTriggerStay(world, *t, *o); break;
      case TriggerEvent::Exit: SendTriggerExit(world, *t, *o); break;
    }
  }
  events.clear();
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> PhysicsWorld::OverlappingPairs() const { return impl_->pairs; }

}  // namespace pr
