// The asynchronous load queue: a load whose step or completion callback throws is finished as
// failed (done, no asset, error logged, completion delivered once, never stepped again) and
// the other loads of the tick go on.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/assets/tests/AssetTestUtil.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Coroutine.h"
#include "engine/runtime/TestSupport.h"

using namespace assettest;
using namespace engine;

namespace {

// A caller's stream (say, a decrypting one) whose reads start failing with its own exception
// type once broken is set: a bundle opened on it loads nothing afterwards.
class BreakableStream : public MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  int32_t Read(uint8_t* buf, size_t size, int32_t off, int32_t count) override {
    if (broken) throw std::runtime_error("storage went away");
    return MemoryStream::Read(buf, size, off, count);
  }
  bool broken = false;
};

// Counts its steps; throws what `thrower` throws at the first step.
class CountingOperation : public AsyncOperation {
 public:
  std::function<void()> thrower;
  int steps = 0;

 protected:
  bool Step() override {
    ++steps;
    if (thrower) thrower();
    return false;  // would stay pending forever if it did not throw
  }
  std::string Describe() const override { return "counting operation"; }
};

class AsyncQueueTest : public AssetFixture {
 protected:
  std::shared_ptr<AssetBundle> OpenBreakable() {
    stream = std::make_shared<BreakableStream>(bundle::WriteBundle(EveryKind()));
    return AssetBundle::LoadFromStream(stream, "breakable.ab");
  }
  std::shared_ptr<BreakableStream> stream;
};

TEST_F(AsyncQueueTest, AThrowingStepFailsOnlyItsLoad) {
  auto good = AssetBundle::LoadFromMemory(bundle::WriteBundle(EveryKind()));
  auto breakable = OpenBreakable();
  ASSERT_TRUE(good && breakable);
  auto before = good->LoadAssetAsync("assets/text/hello.txt", "TextAsset");
  before->priority = 1;  // stepped before the failing one
  auto failing = breakable->LoadAssetAsync("assets/ui/view.prefab");
  auto after = good->LoadAllAssetsAsync("Sprite");
  int delivered = 0;
  bool sawFailure = false;
  failing->OnCompleted([&](AsyncOperation& op) {
    ++delivered;
    sawFailure = op.isDone() && op.failed() && !failing->asset();
  });
  stream->broken = true;

  EXPECT_NO_THROW(AssetAsyncQueue::Instance().Tick());
  ASSERT_TRUE(failing->isDone());
  EXPECT_TRUE(failing->failed());
  EXPECT_FALSE(failing->asset());
  EXPECT_TRUE(failing->allAssets().empty());
  EXPECT_EQ(failing->error(), "storage went away");
  EXPECT_FLOAT_EQ(failing->progress(), 1.0f);
  EXPECT_EQ(delivered, 1);
  EXPECT_TRUE(sawFailure);
  EXPECT_TRUE(log.Has("Asynchronous load of asset 'assets/ui/view.prefab' from bundle 'breakable.ab' failed: "
                      "storage went away"));
  ASSERT_TRUE(before->isDone());
  EXPECT_TRUE(before->asset());
  ASSERT_TRUE(after->isDone());
  EXPECT_EQ(after->allAssets().size(), 1u);
  EXPECT_FALSE(before->failed() || after->failed());
  EXPECT_EQ(AssetAsyncQueue::Instance().pending(), 0u);

  AssetAsyncQueue::Instance().Tick();
  EXPECT_EQ(delivered, 1);
  // A callback added after the failure runs at once and sees the same outcome.
  bool late = false;
  failing->OnCompleted([&](AsyncOperation& op) { late = op.failed(); });
  EXPECT_TRUE(late);
}

TEST_F(AsyncQueueTest, AFailedOperationIsNeverSteppedAgain) {
  struct Case {
    const char* label;
    std::function<void()> thrower;
    std::string error;
  };
  std::vector<Case> cases = {
      {"std exception", [] { throw std::logic_error("bad state"); }, "bad state"},
      {"engine error", [] { errors::InvalidOperation("not now"); }, "not now"},
      {"anything else", [] { throw 42; }, "unknown exception"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto op = std::make_shared<CountingOperation>();
    op->thrower = c.thrower;
    auto pending = std::make_shared<CountingOperation>();  // never finishes, never throws
    AssetAsyncQueue::Instance().Enqueue(op);
    AssetAsyncQueue::Instance().Enqueue(pending);
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(AssetAsyncQueue::Instance().Tick());
    EXPECT_EQ(op->steps, 1);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed());
    EXPECT_NE(op->error().find(c.error), std::string::npos) << op->error();
    EXPECT_EQ(pending->steps, 3);
    EXPECT_FALSE(pending->isDone());
    EXPECT_EQ(AssetAsyncQueue::Instance().pending(), 1u);
    AssetAsyncQueue::Instance().ResetForTests();
  }
}

TEST_F(AsyncQueueTest, AThrowingCallbackOfABundleOpenDropsTheBundle) {
  auto bytes = bundle::WriteBundle(EveryKind());
  auto path = std::filesystem::temp_directory_path() / ("gcab_asyncfail_" + std::to_string(::getpid()) + ".ab");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto open = AssetBundle::LoadFromFileAsync(path.string());
  auto other = AssetBundle::LoadFromFileAsync(path.string() + ".none");
  bool hadBundle = false;
  open->OnCompleted([&](AsyncOperation&) {
    hadBundle = open->assetBundle() != nullptr;
    throw std::runtime_error("listener broke");
  });
  AssetAsyncQueue::Instance().Tick();
  EXPECT_TRUE(hadBundle);
  ASSERT_TRUE(open->isDone());
  EXPECT_TRUE(open->failed());
  EXPECT_FALSE(open->assetBundle());
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());  // nothing else held it
  EXPECT_TRUE(log.Has("Asynchronous load of asset bundle '" + path.string() + "' failed"));
  EXPECT_TRUE(other->isDone());
  EXPECT_FALSE(other->failed());  // a missing file is a plain unsuccessful load
  std::filesystem::remove(path);
}

Routine AwaitLoad(std::shared_ptr<AssetBundleRequest> req, int* resumedAt, bool* hadAsset) {
  WaitUntil w{[req] { return req->isDone(); }};
  co_await w;
  *resumedAt = 1;
  *hadAsset = req->asset() != nullptr;
}

class AsyncQueueEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    AssetBundle::ResetForTests();
    AssetAsyncQueue::Instance().ResetForTests();
  }
  void TearDown() override {
    AssetBundle::ResetForTests();
    AssetAsyncQueue::Instance().ResetForTests();
    EngineTest::TearDown();
  }
  AssetLogCapture log;
};

// A routine waiting on a load whose step throws resumes with the load done and no asset.
TEST_F(AsyncQueueEngineTest, AWaiterSeesTheFailedLoadDoneWithNoAsset) {
  auto stream = std::make_shared<BreakableStream>(bundle::WriteBundle(EveryKind()));
  auto b = AssetBundle::LoadFromStream(stream, "breakable.ab");
  ASSERT_TRUE(b);
  auto req = b->LoadAssetAsync("assets/text/hello.txt");
  stream->broken = true;
  auto go = GameObject::Create("waiter");
  auto host = go->AddComponent<MonoBehaviour>();
  int resumed = 0;
  bool hadAsset = true;
  host->StartCoroutine(AwaitLoad(req, &resumed, &hadAsset));
  for (int i = 0; i < 10 && !resumed; ++i) Frame();
  EXPECT_EQ(resumed, 1);
  EXPECT_FALSE(hadAsset);
  EXPECT_TRUE(req->failed());
  EXPECT_EQ(AssetAsyncQueue::Instance().pending(), 0u);
  EXPECT_TRUE(log.Has("storage went away"));
}

}  // namespace
