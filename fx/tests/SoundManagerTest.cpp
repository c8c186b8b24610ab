/*
 * Drives the sound manager singleton through plays, stops, frame steps and bundle arrivals, then
 * checks its live list, entity pool, waiting list, channel map and the audio sources behind them.
 * The fixture feeds it in-memory clips and a config table, so a test first adds clips or rows and
 * then plays. Stopping or evicting a sound just marks its entity; the following Update() takes it
 * off the live list, and an end callback runs there if the sound ended by itself. The live list is
 * kept in eviction order with the first to go at the front, which the cap and ordering tests rely
 * on.
 */
#include "fx/SoundManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "core/ConfigManager.h"
#include "core/Global.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/assets/BundleFormat.h"
#include "engine/audio/AudioSource.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "fx/tests/FxTestSupport.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceManager.h"

namespace {

using engine::LogType;
using Entity = SoundManager::Entity;

class SoundManagerTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    ResourcesManager::instance().SetLoader(std::make_shared<fxtest::RecordingLoader>());
    // The lambda reads rows when it is called, so a test may fill them in its body as long as it
    // does so before its first lookup. It captures this, so it is valid only while the fixture
    // lives; each SetUp installs a new one.
    ConfigManager::CreateInstance([this](const std::string& id) -> std::optional<ConfigText> {
      if (id != "SoundConfig") return std::nullopt;
      // Column names and column types come first, so an entry of rows is a data line of seven
      // fields in this order, split by bars.
      std::vector<std::string> lines{"id|name|len|loop|volume|priority|limit", "int|string|int|int|int|int|int"};
      for (const auto& r : rows) lines.push_back(r);
      return ConfigText(lines);
    });
  }
  SoundManager& sm() { return SoundManager::Instance(); }

  // A loaded sound resource `name` holding a clip of `seconds`.
  void AddClip(const std::string& name, float seconds = 1.0f) {
    auto rc = ResourceManager::Instance().Add(name, "", ".ab");
    rc->resType = ResourceType::Sound;
    auto map = std::make_shared<ResourceConfig::DataMap>();
    // Length is the sample count over the rate of 1000, so 2.0 seconds becomes 2000 samples. The
    // cast drops any fraction of a sample.
    auto clip = std::make_shared<engine::AudioClip>(name, 1000, 1, static_cast<int64_t>(seconds * 1000));
    clips.push_back(clip);  // the registry holds objects weakly, as a loaded bundle's would be
    (*map)[name] = Value(clip);
    rc->setData(map);
  }
  // `n` looping effects of one priority value, named fill0.. .
  std::vector<Entity> Fill(int n, int priority, float seconds = 5.0f) {
    std::vector<Entity> out;
    for (int i = 0; i < n; ++i) {
      const std::string name = "fill" + std::to_string(i);
      // Clips grow by one second, so n = 3 gives 5, 6 and 7 s. Among equal priorities fill0
      // therefore ends soonest and is the first to be evicted. Play applies no cap, which lets a
      // test fill past 20.
      AddClip(name, seconds + static_cast<float>(i));
      out.push_back(sm().Play(name, SoundType::Sound, false, 1.0f, 0.0f, priority, nullptr));
    }
    return out;
  }
  // Builds a row directly from its fields, without the config table, so a test can vary priority
  // or limit on the spot.
  std::shared_ptr<SoundConfig> RowOf(std::vector<std::string> fields) {
    auto row = std::make_shared<SoundConfig>();
    row->Init(fields);
    return row;
  }
  std::vector<std::string> rows;
  std::vector<std::shared_ptr<engine::AudioClip>> clips;
};

TEST_F(SoundManagerTest, RowsReadPositionallyAndShortOrBadFieldsReadAsZero) {
  struct Case {
    std::vector<std::string> fields;
    int id;
    std::string name;
    int len;
    bool loop;
    float volume;
    int priority, limit;
  };
  // Volume is a percentage, so 50 reads as 0.5. Loop is a comparison with 1 and not a nonzero
  // test: 2 reads as false.
  const Case cases[] = {
      {{"7", "boom", "3", "1", "50", "64", "2"}, 7, "boom", 3, true, 0.5f, 64, 2},
      {{"7", "boom", "3"}, 7, "boom", 3, false, 0, 0, 0},
      {{"1", "a", "1", "2", "100", "x", "5"}, 1, "a", 1, false, 1.0f, 0, 5},
      {{}, 0, "", 0, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = RowOf(c.fields);
    EXPECT_EQ(r->id, c.id);
    EXPECT_EQ(r->name, c.name);
    EXPECT_EQ(r->len, c.len);
    EXPECT_EQ(r->loop, c.loop);
    EXPECT_FLOAT_EQ(r->volume, c.volume);
    EXPECT_EQ(r->priority, c.priority);
    EXPECT_EQ(r->limit, c.limit);
  }
  // The same parsing reached through the table, with the row looked up by its integer id.
  rows = {"301|click|1|0|80|128|3"};
  auto row = ConfigManager::Instance()->GetConfigRow<int32_t, SoundConfig>(301);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->name, "click");
  // Pins two id constants by value, so a shift in their numbering fails here.
  EXPECT_EQ(SoundId::ErrorTip, 324);
  EXPECT_EQ(SoundId::ClickWaterSurface, 376);
}

TEST_F(SoundManagerTest, PlayCoreMakesAnAudioObjectAndPoolsItWhenItEnds) {
  AddClip("hit", 2.0f);
  bool ended = false;
  // Volume 0.7, pitch 1.5, priority 40 and delay 0.5; the checks below read them back from the
  // source.
  auto e = sm().Play("hit", SoundType::Sound, false, 0.7f, 1.5f, 1.0f, 40, 0.5f, [&] { ended = true; });
  ASSERT_TRUE(e);
  // The entity holds its object through a handle that can go empty. The locked pointer keeps the
  // object reachable for the checks after pooling.
  auto obj = e->soundObj.lock();
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->name(), "Audio_hit");
  EXPECT_FLOAT_EQ(e->time, 2.5f);  // clip length + delay; pitch ignored
  auto src = e->source.lock();
  EXPECT_FLOAT_EQ(src->volume(), 0.7f);
  EXPECT_FLOAT_EQ(src->pitch(), 1.5f);
  EXPECT_EQ(src->priority(), 40);
  EXPECT_FLOAT_EQ(src->delayRemaining(), 0.5f);
  EXPECT_TRUE(sm().IsPlaying("hit"));
  // 2.0 s is short of the 2.5 s end, so this Update must leave the sound alone; the next 0.6 s
  // brings it to 2.6 and past the end.
  Frame(2.0);
  sm().Update();
  EXPECT_FALSE(ended);
  Frame(0.6);
  sm().Update();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(sm().sounds().empty());
  EXPECT_EQ(sm().pools().size(), 1u);
  // A pooled object stays alive but inactive, and its source lets go of the clip.
  EXPECT_FALSE(obj->activeSelf());
  EXPECT_FALSE(src->clip());
  // The pooled entity and its object are reused.
  auto again = sm().Play("hit", SoundType::Sound, true, 1.0f, 0.0f, 128, nullptr);
  EXPECT_EQ(again, e);
  EXPECT_EQ(again->soundObj.lock(), obj);
  // A time of -1 marks a looping sound, which has no end to compare against.
  EXPECT_FLOAT_EQ(again->time, -1.0f);
  Frames(10, 1.0);
  sm().Update();
  EXPECT_EQ(sm().sounds().size(), 1u);  // looping sounds never end by themselves
  // A destroyed object ends the entity with its callback; the next play makes a new object.
  bool gone = false;
  again->callBack = [&] { gone = true; };
  engine::Object::DestroyImmediate(obj);
  sm().Update();
  EXPECT_TRUE(gone);
  auto third = sm().Play("hit", SoundType::Sound, false, 1.0f, 0.0f, 128, nullptr);
  EXPECT_NE(third->soundObj.lock(), nullptr);
  // obj still owns the destroyed object, so its address cannot have been reused and a different
  // pointer proves a new object.
  EXPECT_NE(third->soundObj.lock(), obj);
}

// The cap is 20 effects and a smaller priority value is more important. Twenty at 128 refuse
// another 128 but give up one place to a 64, while twenty at 10 refuse a 64.
TEST_F(SoundManagerTest, CapAndPriorityCases) {
  struct Case {
    int activePriority;
    int newPriority;
    bool plays;
    bool firstEvicted;
  };
  for (const Case& c : {Case{128, 128, false, false}, Case{128, 64, true, true}, Case{10, 64, false, false}}) {
    // The cases reuse the same clip names and count against the same cap, so the sounds of the
    // last case must go first.
    sm().Clear();
    auto active = Fill(20, c.activePriority);
    AddClip("new");
    engine::LogCapture log;
    // The row limit of 99 is far above the count, so a refusal here can come only from the cap.
    auto e = sm().PlaySound(RowOf({"1", "new", "1", "0", "100", std::to_string(c.newPriority), "99"}), false, nullptr);
    EXPECT_EQ(e != nullptr, c.plays) << c.activePriority << "/" << c.newPriority;
    EXPECT_EQ(active[0]->isRemove, c.firstEvicted);
    for (size_t i = 1; i < active.size(); ++i) EXPECT_FALSE(active[i]->isRemove);
    EXPECT_EQ(log.CountContaining("  Stopped Sound Effect: fill0, Count: 20"), c.firstEvicted ? 1u : 0u);
    if (!c.plays) {
      // A refused play must leave nothing registered under its name.
      EXPECT_EQ(sm().Registered("new"), nullptr);
    }
  }
}

TEST_F(SoundManagerTest, EvictionOrderPutsLargerPriorityValuesAndSoonerEndsFirst) {
  AddClip("a", 3);
  AddClip("b", 1);
  AddClip("c", 2);
  AddClip("loop", 1);
  AddClip("imp", 1);
  auto loop = sm().Play("loop", SoundType::Sound, true, 1, 0, 200, nullptr);
  auto a = sm().Play("a", SoundType::Sound, false, 1, 0, 200, nullptr);
  auto imp = sm().Play("imp", SoundType::Sound, false, 1, 0, 5, nullptr);
  auto b = sm().Play("b", SoundType::Sound, false, 1, 0, 200, nullptr);
  auto c = sm().Play("c", SoundType::Sound, false, 1, 0, 250, nullptr);
  // c leads with 250. Among the 200s b ends after 1 s and a after 3 s, and the loop follows the
  // timed ones. imp, with 5, is the last to be evicted.
  EXPECT_EQ(sm().sounds(), (std::vector<Entity>{c, b, a, loop, imp}));
}

// The live list after each play is what a stable sort of the list before it, with the new
// sound appended, gives: gone sources first, then larger priority values, timed before
// looping, earlier ends first. Random plays with ties, loops and sources destroyed between them.
TEST_F(SoundManagerTest, LiveListAfterEachPlayIsTheStableSortOfTheListBeforeWithTheNewSoundLast) {
  // Two gone sources compare as equal, which keeps the order strict and leaves them where they
  // were. Looping is tested before the times are compared, because its -1 would otherwise sort
  // ahead of every timed sound.
  auto evictsBefore = [](const Entity& a, const Entity& b) {
    auto* sa = a->source.get();
    auto* sb = b->source.get();
    if (!sa || !sb) return !sa && sb;
    if (sa->priority() != sb->priority()) return sa->priority() > sb->priority();
    const bool ta = a->time != -1, tb = b->time != -1;
    if (ta != tb) return ta;
    return ta && a->time < b->time;
  };
  // Three lengths and three priorities over 30 plays force many ties, so an unstable sort would
  // show.
  for (int i = 0; i < 3; ++i) AddClip("len" + std::to_string(i), static_cast<float>(i + 1));
  // The fixed seed repeats the same sequence on every run, so a failing round and play can be
  // reproduced.
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    sm().Clear();
    for (int k = 0; k < 30; ++k) {
      // There is no Update in the loop, so entries with destroyed objects stay in the list and the
      // next play has to sort around them.
      if (!sm().sounds().empty() && rng() % 5 == 0) {
        auto& victim = sm().sounds()[rng() % sm().sounds().size()];
        // An earlier draw may already have destroyed this entry's object, so the handle can be
        // empty.
        if (auto obj = victim->soundObj.lock()) engine::Object::DestroyImmediate(obj);
      }
      // Copied before the play, because the play itself reorders the live list.
      std::vector<Entity> expected = sm().sounds();
      const std::string clip = "len" + std::to_string(rng() % 3);
      const int priorities[] = {10, 128, 200};
      auto e = sm().Play(clip, SoundType::Sound, rng() % 4 == 0, 1, 0, priorities[rng() % 3], nullptr);
      ASSERT_TRUE(e);
      expected.push_back(e);
      std::stable_sort(expected.begin(), expected.end(), evictsBefore);
      ASSERT_EQ(sm().sounds(), expected) << "round " << round << ", play " << k;
    }
  }
}

TEST_F(SoundManagerTest, DestroyedSourceIsSkippedByPauseAndEvictedFirstAtTheCap) {
  // One above the cap, so that 20 live sounds remain once fill7 loses its object.
  auto active = Fill(21, 128);
  engine::Object::DestroyImmediate(active[7]->soundObj.lock());
  sm().Pause(SoundType::Sound);  // must not touch the gone source
  EXPECT_FALSE(active[7]->isPause);
  EXPECT_TRUE(active[0]->isPause);
  // These calls have no checks of their own; they have to get through while the entry without a
  // source is still listed.
  sm().Play(SoundType::Sound);
  sm().Volume(SoundType::Sound, 0.3f);
  sm().SetMusicVolume(true);
  AddClip("new");
  auto e = sm().PlaySound(RowOf({"1", "new", "1", "0", "100", "64", "99"}), false, nullptr);
  ASSERT_TRUE(e);
  EXPECT_EQ(sm().sounds().front(), active[7]);  // gone sources sort first
  EXPECT_TRUE(active[7]->isRemove);
  EXPECT_TRUE(active[0]->isRemove);  // the gone one was not counted: one live sound made room
  // 21 sounds less the gone one and the evicted fill0 leave 19, and the new one makes 20. The list
  // itself has 22 entries until Update drops the two marked ones.
  EXPECT_EQ(sm().ActiveSoundCount(), 20);
  sm().Update();
  EXPECT_EQ(sm().sounds().size(), 20u);
}

TEST_F(SoundManagerTest, VariantsShareOneLimitAndLimitOneRefusesASecondPlay) {
  for (int i = 1; i <= 3; ++i) AddClip("step_" + std::to_string(i));
  // A len of 3 makes the row stand for step_1 to step_3, and a play picks one of them.
  auto row = RowOf({"5", "step", "3", "0", "100", "128", "999"});
  std::set<std::string> seen;
  // With even picks, the chance that 60 draws miss a variant is below one in ten billion.
  for (int i = 0; i < 60; ++i) {
    auto e = sm().PlaySound(row, false, nullptr);
    ASSERT_TRUE(e);
    seen.insert(e->id);
    // Stopping and updating after each play empties the live list, so neither the cap nor a limit
    // can refuse the next one.
    sm().Stop(e);
    sm().Update();
  }
  EXPECT_EQ(seen, (std::set<std::string>{"step_1", "step_2", "step_3"}));
  row->limit = 2;
  EXPECT_TRUE(sm().PlaySound(row, false, nullptr));
  EXPECT_TRUE(sm().PlaySound(row, false, nullptr));
  EXPECT_FALSE(sm().PlaySound(row, false, nullptr));  // two variants fill the shared limit
  AddClip("one");
  // With a len of 1 the clip name is used as it stands, without a number suffix.
  auto once = RowOf({"6", "one", "1", "0", "100", "128", "1"});
  EXPECT_TRUE(sm().PlaySound(once, false, nullptr));
  // A row at its limit refuses the new play and leaves the running one, unlike a play by name,
  // which restarts the sound.
  EXPECT_FALSE(sm().PlaySound(once, false, nullptr));
}

TEST_F(SoundManagerTest, PlayByNameRestartsAndSwitchesMarkWithoutCallbacks) {
  AddClip("basic_hit_1");
  auto first = sm().PlaySound("basic_hit_1", false);
  ASSERT_TRUE(first);
  // Played without a row, this name gets 255, so it gives way before sounds with lower values.
  EXPECT_FLOAT_EQ(first->source.lock()->priority(), 255);
  auto second = sm().PlaySound("basic_hit_1", true);
  EXPECT_TRUE(first->isRemove);
  EXPECT_TRUE(second->source.lock()->loop);
  bool called = false;
  second->callBack = [&] { called = true; };
  // Switching sound off marks the live effects as removed. The Update below then drops the entity
  // without its callback, since it was stopped and did not end by itself.
  sm().SetIsSound(false);
  EXPECT_TRUE(second->isRemove);
  EXPECT_FALSE(sm().PlaySound("basic_hit_1", false));
  EXPECT_TRUE(sm().waitLoadSounds().empty());  // refused, not recorded
  sm().Update();
  EXPECT_FALSE(called);
  EXPECT_TRUE(sm().sounds().empty());
}

TEST_F(SoundManagerTest, MusicVolumesAndDuckingRestoreOnlyWhenTheSoundEndsByItself) {
  // M_Login resolves to row 101, whose volume of 60 gives the 0.6 below. Row 900 is the voice that
  // lowers the music.
  rows = {"101|bgm|1|1|60|0|1", "900|voice|1|0|100|0|5"};
  AddClip("bgm", 100);
  AddClip("voice", 1);
  AddClip("bgm_loading", 100);
  auto byName = sm().PlayMusic("bgm_loading");
  ASSERT_TRUE(byName);
  EXPECT_FLOAT_EQ(byName->source.lock()->volume(), 0.2f);
  EXPECT_TRUE(byName->source.lock()->loop);
  auto byId = sm().PlayMusic(MusicId::M_Login, nullptr);
  EXPECT_TRUE(byName->isRemove);  // one music at a time
  ASSERT_TRUE(byId);
  EXPECT_FLOAT_EQ(byId->source.lock()->volume(), 0.6f);
  // Drops the replaced track, so that bgm is the one music left when the voice starts.
  sm().Update();
  auto duck = sm().PlayDucking(900, nullptr);
  ASSERT_TRUE(duck);
  EXPECT_FLOAT_EQ(byId->source.lock()->volume(), 0.3f);
  // 1.5 s is past the 1 s voice, so it ends by itself and this Update puts the music back to 0.6.
  Frame(1.5);
  sm().Update();
  EXPECT_FLOAT_EQ(byId->source.lock()->volume(), 0.6f);
  // Stopped before its end: no callback, the music stays low.
  auto duck2 = sm().PlayDucking(900, nullptr);
  sm().Stop(duck2);
  sm().Update();
  EXPECT_FLOAT_EQ(byId->source.lock()->volume(), 0.3f);
}

TEST_F(SoundManagerTest, MissingClipWaitsAndPlaysAtPitchOneWhenItsBundleArrives) {
  engine::LogCapture log;
  Global::isLog = true;
  // The play returns null and is put on the waiting list. The numbers passed here are not kept:
  // once the clip arrives it plays at pitch 1 with no delay.
  EXPECT_FALSE(sm().PlaySound("late", 0.5f, 2.0f));
  EXPECT_FALSE(sm().PlaySound("late", false));
  ASSERT_EQ(sm().waitLoadSounds().size(), 2u);
  EXPECT_EQ(log.CountContaining("Can not found sound: late"), 2u);
  std::vector<engine::bundle::EntryInput> entries;
  entries.push_back({"late", engine::bundle::AssetKind::AudioClip, engine::bundle::TextEncoding::None, "",
                     engine::EncodeAudioClip(1000, 1, 3000, {})});
  auto ab = engine::AssetBundle::LoadFromMemory(engine::bundle::WriteBundle(std::move(entries)));
  ASSERT_TRUE(ab);
  // Adding the bundle makes its clip available and plays one waiting request for that name. The
  // bundle is built in memory with a single 3 s clip.
  sm().AddAB(ab, "late");
  ASSERT_EQ(sm().sounds().size(), 1u);
  EXPECT_FLOAT_EQ(sm().sounds()[0]->source.lock()->pitch(), 1.0f);
  EXPECT_FLOAT_EQ(sm().sounds()[0]->source.lock()->delayRemaining(), 0.0f);
  EXPECT_EQ(sm().waitLoadSounds().size(), 1u);  // the second request of the name still waits
  sm().Clear();
  EXPECT_TRUE(sm().waitLoadSounds().empty());
}

TEST_F(SoundManagerTest, ManifestBundlePlaysTheFirstWaitingRequestOfEachListedName) {
  EXPECT_FALSE(sm().PlaySound("x1", false));
  EXPECT_FALSE(sm().PlaySound("x2", false));
  // The clips come after the requests, so both requests had to go on the waiting list first.
  AddClip("x1");
  AddClip("x2");
  std::vector<engine::bundle::EntryInput> entries;
  // The manifest only lists names and carries no audio; the clips come from the resources added
  // above. Nobody asked for x3, so it starts nothing.
  const std::string json = R"({"datas": [{"name": "x1"}, {"name": "x2"}, {"name": "x3"}]})";
  entries.push_back({"manifest", engine::bundle::AssetKind::Data, engine::bundle::TextEncoding::Utf8, "AssetAB",
                     std::vector<uint8_t>(json.begin(), json.end())});
  auto ab = engine::AssetBundle::LoadFromMemory(engine::bundle::WriteBundle(std::move(entries)));
  sm().AddAB(ab, "pack");
  EXPECT_EQ(sm().sounds().size(), 2u);
  EXPECT_TRUE(sm().waitLoadSounds().empty());
}

TEST_F(SoundManagerTest, ChannelsRememberOneSoundEach) {
  AddClip("A");
  AddClip("B");
  auto a = sm().PlayInChannel("A", 2620);
  // A second play in the same channel stops the sound the channel remembers.
  auto b = sm().PlayInChannel("B", 2620);
  EXPECT_TRUE(a->isRemove);
  EXPECT_FALSE(b->isRemove);
  // Stopping a channel marks its sound and also erases the channel's entry from the map.
  sm().StopChannel(2620);
  EXPECT_TRUE(b->isRemove);
  EXPECT_TRUE(sm().chDic().empty());
  auto c = sm().PlayInChannel("A", 0);  // no channel: only plays
  EXPECT_TRUE(c);
  EXPECT_TRUE(sm().chDic().empty());
}

TEST_F(SoundManagerTest, PauseAndResumeByTypeAndName) {
  AddClip("m", 100);
  AddClip("s", 100);
  auto m = sm().PlayMusic("m");
  auto s = sm().PlaySound("s", false);
  // Pausing by type deactivates the object of the music and leaves the effect running; a paused
  // sound does not count as playing.
  sm().Pause(SoundType::Music);
  EXPECT_TRUE(m->isPause);
  EXPECT_FALSE(m->soundObj.lock()->activeSelf());
  EXPECT_FALSE(sm().IsPlaying("m"));
  EXPECT_TRUE(sm().IsPlaying("s"));
  sm().Pause("s");
  EXPECT_TRUE(s->isPause);
  // Resuming by type touches that type alone, so the effect paused by name stays paused.
  sm().Play(SoundType::Music);
  EXPECT_FALSE(m->isPause);
  EXPECT_TRUE(m->source.lock()->isPlaying());
  EXPECT_TRUE(s->isPause);
  sm().Volume("s", 0.25f);
  EXPECT_FLOAT_EQ(s->source.lock()->volume(), 0.25f);
  // Setting a volume changes the source and leaves originalVolume at the value the sound was
  // played with.
  EXPECT_FLOAT_EQ(s->originalVolume, 1.0f);
}

TEST_F(SoundManagerTest, CallbacksMayClearOrPlayDuringUpdate) {
  AddClip("a", 1);
  AddClip("b", 1);
  AddClip("c", 5);
  bool bCalled = false;
  // Equal ends: a is walked first; its callback clears everything, b included.
  sm().Play("a", SoundType::Sound, false, 1, 0, 128, [&] { sm().Clear(); });
  auto b = sm().Play("b", SoundType::Sound, false, 1, 0, 128, [&] { bCalled = true; });
  Frame(2);
  sm().Update();
  EXPECT_TRUE(sm().sounds().empty());
  EXPECT_FALSE(bCalled);
  // Clear destroyed b's object while Update was still walking, so b's handle is empty and its
  // callback must not run.
  EXPECT_FALSE(b->soundObj.lock());
  // A callback that plays adds to the list being walked; the new sound stays.
  sm().Play("a", SoundType::Sound, false, 1, 0, 128, [&] { sm().PlaySound("c", false); });
  sm().Play("b", SoundType::Sound, false, 1, 0, 128, [&] { bCalled = true; });
  // Both sounds end in this Update. Playing c from a's callback changes the live list mid-walk,
  // and b must still be reached.
  Frame(2);
  sm().Update();
  EXPECT_TRUE(bCalled);
  ASSERT_EQ(sm().sounds().size(), 1u);
  EXPECT_EQ(sm().sounds()[0]->id, "c");
}

TEST_F(SoundManagerTest, ClearDestroysEveryObjectButKeepsPooledEntities) {
  AddClip("a", 1);
  AddClip("b", 1);
  auto a = sm().PlaySound("a", false);
  auto b = sm().PlaySound("b", false);
  sm().Stop(a);
  sm().Update();
  // Taken before Clear, because the entities' handles are empty afterwards and destroyed() could
  // not be asked.
  auto aObj = a->soundObj.lock();
  auto bObj = b->soundObj.lock();
  bool called = false;
  b->callBack = [&] { called = true; };
  sm().Clear();
  EXPECT_TRUE(aObj->destroyed());
  EXPECT_TRUE(bObj->destroyed());
  EXPECT_FALSE(called);
  EXPECT_TRUE(sm().sounds().empty());
  EXPECT_EQ(sm().pools().size(), 1u);
  auto again = sm().PlaySound("a", false);
  // The earlier Update had pooled a, so its entity is reused even though Clear destroyed its
  // object; the play gives it a new one.
  EXPECT_EQ(again, a);
  EXPECT_TRUE(again->soundObj.lock());
}

}  // namespace
