// Allocations made by a bus send, counted by the replaced global operator new of engine_alloc_counter. This program
// holds only these tests, so the hook counts nothing but what they do.
#include <memory>

#include "core/tests/CoreFakes.h"
#include "engine/testing/AllocationCounter.h"

using namespace coretest;

namespace {

struct Counter : IMessage {
  long long n = 0;
  void RecvMsg(int32_t, const Args&) override { ++n; }
};

class BusAllocationTest : public CoreTest {
 protected:
  // Allocations of `sends` sends of command 1 with one int argument (after one warm-up send).
  long long AllocationsOfSends(int sends) {
    Args data{Value(int32_t{5})};
    bus.Send(1, data);
    const long long before = static_cast<long long>(engine::testing::AllocationCount());
    for (int i = 0; i < sends; ++i) bus.Send(1, data);
    return static_cast<long long>(engine::testing::AllocationCount()) - before;
  }
  Message& bus = Message::Instance();
};

TEST_F(BusAllocationTest, SendWithoutAnOpenScriptHostAllocatesNothing) {
  auto c = std::make_shared<Counter>();
  bus.Add(1, c);
  EXPECT_EQ(AllocationsOfSends(100), 0) << "default (closed) script host";
  UseScript(false);
  EXPECT_EQ(AllocationsOfSends(100), 0) << "registered but closed script host";
  EXPECT_EQ(c->n, 202);
  EXPECT_TRUE(script->calls.empty());
}

TEST_F(BusAllocationTest, SendToAnOpenScriptHostBuildsTheForward) {
  auto c = std::make_shared<Counter>();
  bus.Add(1, c);
  auto& lua = UseScript(true);
  EXPECT_GT(AllocationsOfSends(10), 0);
  ASSERT_EQ(lua.calls.size(), 11u);
  EXPECT_EQ(lua.calls.back().data, (Args{Value(int32_t{1}), Value(int32_t{5})}));
}

}  // namespace
