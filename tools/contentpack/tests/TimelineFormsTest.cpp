// contentpack packs timeline files (.playable) and video clip files (.video), refusing a
// malformed one and any reference to or from them that the build cannot satisfy, naming the
// file and the field.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Stream.h"
#include "engine/runtime/TestSupport.h"
#include "tools/contentpack/ContentPack.h"

namespace fs = std::filesystem;

namespace {

// Writes by the string's length and in binary mode, so the zero bytes of WriteWav's data reach the
// file unchanged.
void WriteText(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// A mono PCM16 WAV file of two samples.
void WriteWav(const fs::path& p) {
  std::string b;
  // Appends the low byte first whatever the host's byte order, as WAV requires: 8000 (0x1f40)
  // becomes 40 1f 00 00.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](uint32_t v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>((v >> 8) & 0xff));
  };
  b += "RIFF";
  // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the fmt chunk, 8 of the
  // data chunk's header and 4 of samples, 40 in all. It must change along with the samples.
  u32(36 + 4);
  b += "WAVEfmt ";
  // The fmt chunk's 16 bytes: PCM, one channel, 8000 samples a second, 16000 bytes a second (8000
  // x 2), 2 bytes per frame, 16 bits per sample.
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  b += "data";
  // Two samples of 2 bytes each.
  u32(4);
  u16(0);
  u16(100);
  WriteText(p, b);
}

// Gives the message of a refused build, or "accepted". The tests search the text for the file and
// the field, so it is returned whole.
std::string BuildError(const contentpack::Options& o) {
  try {
    contentpack::Build(o);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "accepted";
}

// %CLIP% stands where a JSON value goes, without quotes, and Describe puts a complete reference
// object there. With a single track and a single clip, errors about it read "track 0 clip 0".
const char* kTimeline = R"({"durationMode": "FixedLength", "fixedDuration": 6, "tracks": [
  {"type": "TrackAsset", "name": "sound", "clips": [
    {"type": "PlayAudioAsset", "start": 0, "duration": 3,
     "fields": {"audioClip": %CLIP%, "loop": false}}]}]})";

class TimelineFormsTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Named by process and test, so tests running at the same time do not overwrite each other's
    // files.
    root = fs::temp_directory_path() / ("gc_contentpack_timeline_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    src = root / "src";
    WriteWav(src / "voice.wav");
    WriteText(src / "other.txt", "x");
    engine::AssetBundle::ResetForTests();
  }
  void TearDown() override {
    engine::AssetBundle::ResetForTests();
    fs::remove_all(root);
    EngineTest::TearDown();
  }
  // story.ab holds the timeline story.playable (its sound clip naming `clipRef`), the video
  // intro.video and the template story.prefab whose director names `timelineRef`.
  contentpack::Options Describe(const std::string& clipRef, const std::string& timelineRef,
                                const std::string& video = R"({"frameCount": 90, "frameRate": 30})",
                                const std::string& timeline = kTimeline) {
    std::string tl = timeline;
    // Replaces the first placeholder only; 6 is the length of "%CLIP%". A timeline without one is
    // written as it stands, and clipRef then has no effect, as in the last two refusal cases.
    if (auto at = tl.find("%CLIP%"); at != std::string::npos) tl.replace(at, 6, clipRef);
    WriteText(src / "story.playable", tl);
    WriteText(src / "intro.video", video);
    WriteText(src / "story.prefab", R"({"name": "story", "components": [{"type": "PlayableDirector", "fields": {
      "playOnAwake": false, "playableAsset": )" + timelineRef + "}}]}");
    // The sound, the timeline, the video and the template share story.ab, so the references
    // between them need no declared dependency. lone.ab is there to be out of reach.
    WriteText(src / "d.json", R"({"bundles": [
      {"name": "story.ab", "assets": ["voice.wav", "story.playable", "intro.video", "story.prefab"]},
      {"name": "lone.ab", "assets": ["other.txt"]}]})");
    contentpack::Options o;
    o.source = src.string();
    o.description = "d.json";
    o.server = (root / "srv").string();
    o.packageData = (root / "pkg").string();
    return o;
  }
  fs::path root, src;
};

const char* kClip = R"({"asset": "audioclip", "bundle": "story.ab", "name": "assets/voice.wav"})";
const char* kStory = R"({"asset": "timeline", "bundle": "story.ab", "name": "assets/story.playable"})";

// Opens the packed bundle with BundleReader rather than loading its assets, because the kind
// recorded for each entry is what is under test.
TEST_F(TimelineFormsTest, TimelinesAndVideoClipsArePackedWithTheirKinds) {
  ASSERT_GT(contentpack::Run(Describe(kClip, kStory)), 0u);
  std::string error;
  auto reader = engine::bundle::BundleReader::Open(
      std::make_shared<engine::FileStream>((root / "srv/1/android/assetbundles/story.ab").string()), &error);
  ASSERT_TRUE(reader) << error;
  // Both start false, so an entry missing from the bundle fails the test just as one of the wrong
  // kind does.
  bool timeline = false, video = false;
  for (const auto& e : reader->entries()) {
    if (e.name == "assets/story.playable") timeline = e.kind == engine::bundle::AssetKind::Timeline;
    if (e.name == "assets/intro.video") video = e.kind == engine::bundle::AssetKind::VideoClip;
  }
  EXPECT_TRUE(timeline);
  EXPECT_TRUE(video);
}

// Each case changes one input of Describe and keeps the others valid, then looks for the error
// text and for the name of the file at fault.
TEST_F(TimelineFormsTest, BadTimelinesVideosAndReferencesAreRefusedNamingTheFileAndField) {
  struct Case {
    const char* name;
    std::string clipRef, timelineRef, video, timeline;
    // The file that must be blamed is the one holding the bad value, not the one it points to: a
    // template naming a missing timeline is reported against story.prefab.
    const char* file;
    const char* error;
  };
  const std::string missingClip = R"({"asset": "audioclip", "bundle": "story.ab", "name": "assets/none.wav"})";
  // The cases fall into three groups: references out of the timeline, references to it from the
  // template, and malformed values within the video or timeline file. Naming intro.video as an
  // audioclip shows that an entry which exists is still refused for its kind.
  const std::vector<Case> cases = {
      {"clip field names a missing entry", missingClip, kStory, R"({"frameCount": 1, "frameRate": 30})", kTimeline,
       "story.playable", "track 0 clip 0 field 'audioClip': the audioclip 'assets/none.wav' of bundle 'story.ab' is missing"},
      {"clip field names another kind", R"({"asset": "audioclip", "bundle": "story.ab", "name": "assets/intro.video"})",
       kStory, R"({"frameCount": 1, "frameRate": 30})", kTimeline, "story.playable",
       "field 'audioClip': 'assets/intro.video' of bundle 'story.ab' is a videoclip, not a audioclip"},
      {"clip field names a scene object", R"({"object": "story"})", kStory, R"({"frameCount": 1, "frameRate": 30})",
       kTimeline, "story.playable", "field 'audioClip': a timeline holds no scene objects"},
      {"clip field outside the bundle's reach", R"({"asset": "audioclip", "bundle": "lone.ab", "name": "assets/other.txt"})",
       kStory, R"({"frameCount": 1, "frameRate": 30})", kTimeline, "story.playable", "is not a dependency"},
      {"template names a missing timeline", kClip,
       R"({"asset": "timeline", "bundle": "story.ab", "name": "assets/none.playable"})",
       R"({"frameCount": 1, "frameRate": 30})", kTimeline, "story.prefab", "field 'playableAsset': the timeline"},
      {"template names a video as a timeline", kClip,
       R"({"asset": "timeline", "bundle": "story.ab", "name": "assets/intro.video"})",
       R"({"frameCount": 1, "frameRate": 30})", kTimeline, "story.prefab", "is a videoclip, not a timeline"},
      {"video without a frame rate", kClip, kStory, R"({"frameCount": 1, "frameRate": 0})", kTimeline, "intro.video",
       "\"frameRate\" must be a number > 0"},
      {"video with a negative count", kClip, kStory, R"({"frameCount": -1, "frameRate": 30})", kTimeline,
       "intro.video", "\"frameCount\" must be an integer >= 0"},
      {"clip without a type", kClip, kStory, R"({"frameCount": 1, "frameRate": 30})",
       R"({"tracks": [{"type": "TrackAsset", "clips": [{"start": 0}]}]})", "story.playable",
       "track 0 clip 0: a clip needs a \"type\" string"},
      {"negative clip start", kClip, kStory, R"({"frameCount": 1, "frameRate": 30})",
       R"({"tracks": [{"type": "TrackAsset", "clips": [{"type": "PauseAsset", "start": -1}]}]})", "story.playable",
       "\"start\" and \"duration\" must be numbers >= 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string err = BuildError(Describe(c.clipRef, c.timelineRef, c.video, c.timeline));
    // Also fails when the build is wrongly accepted, since "accepted" matches no expected text.
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_NE(err.find(c.file), std::string::npos) << err;
  }
}

}  // namespace
