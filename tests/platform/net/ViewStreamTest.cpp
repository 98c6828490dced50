/*
 * Checks how a NetworkView collects the values of the stream hooks on its object, one part for
 * each hooked component, and hands such parts back to the components of another object. No network
 * is involved: what WriteStream returns on one engine goes straight into ReadStream on a second
 * one. Parts carry no names and are matched by position, so both objects must add their components
 * in the same order. The later tests change the components between writes, or feed in values and
 * parts that do not fit.
 */
#include <gtest/gtest.h>

#include "platform/net/NetworkView.h"
#include "NetTestComponents.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

using namespace nettest;

// A second hook on the same object: a pose.
class StreamedPose : public Component, public ViewStreamHook {
 public:
  static constexpr std::string_view kTypeName = "StreamedPose";
  // One method serves both directions, so the reads must follow the order of the sends: position,
  // then rotation.
  void OnViewStream(ViewStream& stream) override {
    if (stream.IsWriting()) {
      stream.SendNext(transform().position());
      stream.SendNext(transform().rotation());
      return;
    }
    // Read into locals first, so that a stream cut short after the position moves nothing.
    Vec3 p;
    Quat q;
    if (stream.ReceiveNext(p) && stream.ReceiveNext(q)) transform().SetPositionAndRotation(p, q);
  }
};

// The clock is added before the pose, which makes it part 0 and the pose part 1 in the tests
// below. The engine owns the components behind the pointers.
struct Peer {
  Engine engine;
  NetworkView* view;
  StreamedClock* clock;
  StreamedPose* pose;
  Peer() {
    SceneObject& o = engine.CreateObject("clock");
    view = &o.AddComponent<NetworkView>();
    clock = &o.AddComponent<StreamedClock>();
    pose = &o.AddComponent<StreamedPose>();
  }
};

TEST(ViewStream, ReaderTakesTheWritersValuesInOrder) {
  Peer writer, reader;
  writer.clock->s = 30;
  writer.clock->m = 2;
  writer.clock->finLobby = true;
  writer.pose->transform().SetPositionAndRotation(Vec3(4, 5, 6), QuatFromEuler(Vec3(0, 90, 0)));

  const NetworkView::StreamParts parts = writer.view->WriteStream();
  ASSERT_EQ(parts.size(), 2u);
  // The clock's three values: s, m and finLobby.
  EXPECT_EQ(parts[0].size(), 3u);
  EXPECT_TRUE(reader.view->ReadStream(parts));
  EXPECT_EQ(reader.clock->s, 30);
  EXPECT_EQ(reader.clock->m, 2);
  EXPECT_TRUE(reader.clock->finLobby);
  EXPECT_EQ(reader.clock->shown, "2:30");
  EXPECT_EQ(reader.pose->transform().position(), Vec3(4, 5, 6));
  // The rotation travels as a quaternion, so the angle is compared with a tolerance.
  EXPECT_NEAR(reader.pose->transform().eulerAngles().y, 90.0f, 1e-3);
}

// The view keeps its list of stream components between writes; one added or destroyed
// later is still seen.
TEST(ViewStream, ComponentsAddedOrDestroyedLaterChangeThePartsWritten) {
  Peer writer;
  ASSERT_EQ(writer.view->WriteStream().size(), 2u);
  writer.view->gameObject().AddComponent<StreamedPose>();
  EXPECT_EQ(writer.view->WriteStream().size(), 3u);
  writer.engine.Destroy(*writer.clock);
  // The tick lets the destruction take effect before the next write: three parts less the clock
  // leave two.
  writer.engine.Tick();
  EXPECT_EQ(writer.view->WriteStream().size(), 2u);
}

// A component that streams nothing.
class Plain : public Component {
 public:
  static constexpr std::string_view kTypeName = "Plain";
};

// One component goes and a stream component comes between two writes, so the object has
// as many components as before: the new one is still written.
TEST(ViewStream, AComponentSwappedForAStreamOneBetweenWritesIsSeen) {
  Peer writer;
  // The object now has four added components but still two parts. After the swap it has four
  // again, yet three parts, so a check of the component count alone would miss the change.
  Plain& plain = writer.view->gameObject().AddComponent<Plain>();
  ASSERT_EQ(writer.view->WriteStream().size(), 2u);
  writer.engine.Destroy(plain);
  writer.engine.Tick();
  writer.view->gameObject().AddComponent<StreamedPose>();
  EXPECT_EQ(writer.view->WriteStream().size(), 3u);
}

TEST(ViewStream, ValueOfAnotherKindEndsTheReadThere) {
  const struct {
    // What the clock is sent, then the s and m it must end with, and whether it got far enough to
    // refresh its text.
    std::vector<StreamValue> clockPart;
    int s, m;
    bool refreshed;
  } cases[] = {
      {{12, std::string("x"), true}, 12, 0, false},  // s read, m refused
      {{12.5f, 3, true}, 0, 0, false},                // no widening or narrowing
      {{12}, 12, 0, false},                           // cut short
      {{12, 1, false, 99}, 12, 1, true},              // extra values are left alone
  };
  for (const auto& c : cases) {
    Peer reader;
    // True even when the clock refuses a value, since the result tells whether the number of parts
    // matched. In the first case s takes 12, the text is refused for m, which stays 0, and `shown`
    // stays empty.
    EXPECT_TRUE(reader.view->ReadStream({c.clockPart, {Vec3(1, 1, 1), Quat(1, 0, 0, 0)}}));
    EXPECT_EQ(reader.clock->s, c.s);
    EXPECT_EQ(reader.clock->m, c.m);
    EXPECT_EQ(!reader.clock->shown.empty(), c.refreshed);
    EXPECT_EQ(reader.pose->transform().position(), Vec3(1, 1, 1)) << "the next component still gets its part";
  }
}

TEST(ViewStream, PartsThatDoNotMatchTheComponentsAreALoggedError) {
  Peer reader;
  // The one part that came is still applied, 5 to s and 1 to m, although the call reports failure.
  EXPECT_FALSE(reader.view->ReadStream({{5, 1, false}}));
  EXPECT_EQ(reader.clock->shown, "1:5");
  EXPECT_TRUE(reader.engine.log().Has("NetworkView on 'clock' (view 1): stream has 1 part(s) for 2 component(s)"));
}

TEST(ViewStream, StreamSidesIgnoreTheOtherSidesCalls) {
  ViewStream w = ViewStream::ForWriting();
  int i = 0;
  EXPECT_FALSE(w.ReceiveNext(i));
  w.SendNext(std::string("text"));
  // The written values pass to the reading side here. The SendNext that follows must not add to
  // them, so one value remains.
  ViewStream r = ViewStream::ForReading(w.TakeValues());
  r.SendNext(1);
  EXPECT_EQ(r.remaining(), 1u);
  EXPECT_STREQ(r.NextKind(), "text");
  std::string t;
  EXPECT_TRUE(r.ReceiveNext(t));
  EXPECT_EQ(t, "text");
  EXPECT_STREQ(r.NextKind(), "none");
}

}  // namespace
}  // namespace pr

