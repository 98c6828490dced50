// Messages the fuzz targets turned up, and the cases around them.
#include <gtest/gtest.h>

#include "platform/net/wire/Wire.h"

namespace pr {
namespace {

using namespace pr::server;

std::vector<std::byte> Hex(std::initializer_list<int> bytes) {
  std::vector<std::byte> out;
  for (int b : bytes) out.push_back(std::byte(b));
  return out;
}

template <typename T>
const T& As(const std::optional<ClientMessage>& m) {
  EXPECT_TRUE(m.has_value());
  return std::get<T>(*m);
}

// A float that happens to hold a whole number is still a float on the other side: a reader
// that asks for a float must get one, and a vector or a rotation of whole numbers (the
// origin, the identity) must decode at all.
TEST(WireRegression, WholeNumberFloatsStayFloats) {
  const wire::StreamParts parts{{0.0f, 1.0f, -3.0f, 2.5f, 7, Vec3{0, 0, 0}, Vec3{1, -2, 3}, QuatIdentity()}};
  std::string error;
  auto m = wire::DecodeClientMessage(wire::Encode(StreamRequest{1000001, wire::StreamPayload(parts)}), error,
                                     wire::PayloadForm::Values);
  ASSERT_TRUE(m) << error;
  const auto* got = As<StreamRequest>(m).state.Get<wire::StreamParts>();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, parts);

  const Args args{2.0f, 0.0f, 3, Vec3{0, 0, 0}};
  m = wire::DecodeClientMessage(wire::Encode(RpcRequest{1000001, CallTarget::AllBuffered, "ChangeCaracter",
                                                        wire::ArgsPayload(args)}),
                                error, wire::PayloadForm::Values);
  ASSERT_TRUE(m) << error;
  ASSERT_TRUE(As<RpcRequest>(m).args.Get<Args>());
  EXPECT_EQ(*As<RpcRequest>(m).args.Get<Args>(), args);

  // A creation at the origin with no rotation, the most common one.
  auto created = wire::DecodeServerMessage(wire::Encode(CreatedEvent{2, "Obstaculo", {2000001}, wire::CreationPayload({})}),
                                           error, wire::PayloadForm::Values);
  ASSERT_TRUE(created) << error;
  const auto* data = std::get<CreatedEvent>(*created).data.Get<wire::CreationData>();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->position, Vec3(0));
  EXPECT_EQ(data->rotation, QuatIdentity());
}

// From libFuzzer: a call whose third argument is a 64-bit float of a whole value far
// outside the int range. Accepted as a float, it came back from a re-encode as an integer
// the decoder refuses, so a relayed message did not decode.
TEST(WireRegression, AcceptedCallSurvivesReencoding) {
  const auto input = Hex({0x50, 0x01, 0x0b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x42, 0x0f, 0x00, 0x93, 0x01, 0xae,
                          0x43, 0x68, 0x61, 0x6e, 0x67, 0x65, 0x43, 0x61, 0x72, 0x61, 0x63, 0x74, 0x65, 0x72, 0xc4,
                          0x0e, 0x95, 0x03, 0x3f, 0xcb, 0xc3, 0x00, 0xa1, 0x00, 0xc0, 0x78, 0x51, 0x00, 0x00, 0x00});
  std::string error;
  auto first = wire::DecodeClientMessage(input, error, wire::PayloadForm::Values);
  ASSERT_TRUE(first) << error;
  auto again = wire::DecodeClientMessage(wire::Encode(*first), error, wire::PayloadForm::Values);
  ASSERT_TRUE(again) << error;
  const Args& args = *As<RpcRequest>(again).args.Get<Args>();
  ASSERT_EQ(args.size(), 5u);
  ASSERT_TRUE(std::holds_alternative<float>(args[2]));
  EXPECT_EQ(args, *As<RpcRequest>(first).args.Get<Args>());
}

}  // namespace
}  // namespace pr
