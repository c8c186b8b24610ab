// Allocations made by a bus send, counted by a replaced global operator new. This program
// holds only these tests, so the hook counts nothing but what they do.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/tests/CoreFakes.h"

// GCC cannot see that the replaced operator new pairs with the replaced delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long long> g_news{0};
}

void* operator new(std::size_t n) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
    const long long before = g_news.load();
    for (int i = 0; i < sends; ++i) bus.Send(1, data);
    return g_news.load() - before;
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
