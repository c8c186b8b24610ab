/*
 * Checks that StartPing hands out simulated pings while a table is alive and real ones otherwise,
 * and that simulated answers arrive as Frame advances the clock. Constructing a table is enough to
 * take over StartPing, and destroying it gives control back to the one before, so tables have to
 * be nested by scope.
 */
#include "engine/web/PingFactory.h"

#include <gtest/gtest.h>

#include "engine/runtime/TestSupport.h"
#include "engine/web/testing/SimulatedPing.h"

namespace engine {
namespace {

class PingFactoryTest : public EngineTest {};

TEST_F(PingFactoryTest, SimulatedPingsFinishOnTheFrameClock) {
  testing::SimulatedPingTable table;
  table.Answer("10.0.0.1", 40);
  table.Answer("10.0.0.2", 20, 0.3);  // reports 20 ms but answers late
  table.Never("10.0.0.3");
  auto a = StartPing("10.0.0.1");
  auto b = StartPing("10.0.0.2");
  auto c = StartPing("10.0.0.3");
  auto d = StartPing("10.0.0.4");  // not in the table
  EXPECT_EQ(a->ip(), "10.0.0.1");
  EXPECT_FALSE(a->isDone());
  EXPECT_EQ(a->time(), -1);

  // At 0.05 s the 40 ms answer is due, but the one set for 0.3 s is not; that one shows after the
  // next frame, at 0.35 s.
  Frame(0.05);
  EXPECT_TRUE(a->isDone());
  EXPECT_EQ(a->time(), 40);
  EXPECT_FALSE(b->isDone());
  EXPECT_EQ(b->time(), -1);

  Frame(0.3);
  EXPECT_TRUE(b->isDone());
  EXPECT_EQ(b->time(), 20);
  Frame(100);
  EXPECT_FALSE(c->isDone());
  EXPECT_FALSE(d->isDone());
  EXPECT_EQ(c->time(), -1);

  ASSERT_EQ(table.started().size(), 4u);
  EXPECT_EQ(table.started()[1].host, "10.0.0.2");
  EXPECT_EQ(table.live(), 4u);
  a->DestroyPing();
  EXPECT_TRUE(a->isDone());  // keeps its result
  c.reset();                 // dropping a ping releases it
  // Down from 4 to 2: one released by DestroyPing, one by dropping the pointer.
  EXPECT_EQ(table.live(), 2u);
}

TEST_F(PingFactoryTest, ADestroyedPingNoLongerFinishes) {
  testing::SimulatedPingTable table;
  table.Answer("10.0.0.1", 40);
  auto a = StartPing("10.0.0.1");
  a->DestroyPing();
  // One second is far past the 40 ms answer, so only the destroy keeps the ping unfinished.
  Frame(1);
  EXPECT_FALSE(a->isDone());
}

TEST_F(PingFactoryTest, DroppingATableRestoresThePreviousFactory) {
  testing::SimulatedPingTable outer;
  {
    testing::SimulatedPingTable inner;
    (void)StartPing("10.0.0.1");
    EXPECT_EQ(inner.started().size(), 1u);
  }
  (void)StartPing("10.0.0.2");
  ASSERT_EQ(outer.started().size(), 1u);
  EXPECT_EQ(outer.started()[0].host, "10.0.0.2");
}

TEST_F(PingFactoryTest, WithoutAFactoryPingsAreReal) {
  // A real ping of something that is not an address gives up at once and never finishes.
  auto p = StartPing("not-an-address");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->ip(), "not-an-address");
  p->DestroyPing();
  EXPECT_FALSE(p->isDone());
  EXPECT_EQ(p->time(), -1);
}

}  // namespace
}  // namespace engine
