/*
 * Runs the preference store against real files in a fresh temporary folder, checking both the
 * values it returns and what is left on disk. Most tests set values, save them with Save or by
 * running a frame, then call Reopen, which drops the in-memory state so that later reads can come
 * only from the file. A LogCapture counts the warnings and errors logged along the way. Failures
 * are produced with damaged files, odd file types, a hook that fails a chosen write step, and a
 * child process killed while saving. The store is static, so state left by one case would reach
 * the next unless it is reset.
 */
#include "engine/runtime/PlayerPrefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "engine/value/ScriptError.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/TestSupport.h"
#include "engine/runtime/fuzz/RuntimeFuzz.h"
#include "engine/testing/RandomInputs.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Returns an empty string for a file that cannot be opened, so a comparison with non-empty text
// also proves that the file exists.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole content. Binary mode and the string's own length keep NUL and other raw bytes
// as given.
void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

class PlayerPrefsTest : public EngineTest {
 protected:
  // The base fixture is set up first and torn down last, so the engine surrounds everything done
  // here.
  void SetUp() override {
    EngineTest::SetUp();
    Debug::ResetForTests();
    PlayerPrefs::ResetForTests();
    Application::ResetForTests();
    std::string tmpl = (fs::temp_directory_path() / "prefs-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the real
    // folder name can be read from tmpl only after the call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    PlayerPrefs::ResetForTests();
    Application::ResetForTests();
    Debug::ResetForTests();
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, so the base TearDown
    // still runs.
    fs::remove_all(dir_, ec);
    EngineTest::TearDown();
  }
  fs::path file() const { return dir_ / PlayerPrefs::kFileName; }
  // Re-reads the store from disk, as a new process would.
  void Reopen() {
    // The reset must come first: it discards unsaved values, so a value found after Open was
    // really read from the file.
    PlayerPrefs::ResetForTests();
    PlayerPrefs::Open(dir_.string());
  }

  fs::path dir_;
};

}  // namespace

TEST_F(PlayerPrefsTest, ValuesSurviveAReopenWithTheirTypes) {
  {
    // The first Open of an empty folder logs a warning about the missing file. The inner scope
    // keeps it out of the later capture, which expects no entries.
    LogCapture quiet;
    PlayerPrefs::Open(dir_.string());
  }
  PlayerPrefs::SetInt("count", -7);
  PlayerPrefs::SetInt("max", std::numeric_limits<int>::max());
  // 0.1f has no exact decimal form in a few digits, so the exact comparison below needs the file
  // to keep enough precision to give back the same float.
  PlayerPrefs::SetFloat("tenth", 0.1f);
  // JSON has no literal for NaN or infinity, so these two need a special form in the file. NaN
  // differs even from itself, hence the isnan check below.
  PlayerPrefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  PlayerPrefs::SetFloat("inf", -std::numeric_limits<float>::infinity());
  PlayerPrefs::SetString("Language", "中文 \"quoted\"\nline");
  PlayerPrefs::SetString("empty", "");
  ASSERT_TRUE(PlayerPrefs::Save());

  LogCapture cap;
  Reopen();
  EXPECT_EQ(cap.entries().size(), 0u);
  EXPECT_EQ(PlayerPrefs::GetInt("count"), -7);
  EXPECT_EQ(PlayerPrefs::GetInt("max"), std::numeric_limits<int>::max());
  EXPECT_EQ(PlayerPrefs::GetFloat("tenth"), 0.1f);
  EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan")));
  EXPECT_EQ(PlayerPrefs::GetFloat("inf"), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(PlayerPrefs::GetString("Language"), "中文 \"quoted\"\nline");
  // GetString would return "" for a missing key too; only HasKey shows that the empty value was
  // stored.
  EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
  // An int stays an int: read as another type it yields the default.
  EXPECT_EQ(PlayerPrefs::GetFloat("count", 2.5f), 2.5f);
  EXPECT_EQ(PlayerPrefs::GetString("count", "d"), "d");
  EXPECT_EQ(PlayerPrefs::GetInt("tenth", 9), 9);
  // Neither loading nor reading, even with the wrong type, marks the store as changed.
  EXPECT_FALSE(PlayerPrefs::dirty());
}

TEST_F(PlayerPrefsTest, MissingKeysGiveDefaultsAndDeletesArePersisted) {
  LogCapture quiet;
  PlayerPrefs::Open(dir_.string());
  EXPECT_FALSE(PlayerPrefs::HasKey("x"));
  EXPECT_EQ(PlayerPrefs::GetInt("x"), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("x", 4), 4);
  EXPECT_EQ(PlayerPrefs::GetString("x"), "");
  EXPECT_EQ(PlayerPrefs::GetFloat("x"), 0.0f);

  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::SetInt("b", 2);
  PlayerPrefs::SetString("a", "now text");  // a key holds one value of one type
  ASSERT_TRUE(PlayerPrefs::Save());
  // Key b is already on disk from the first save, so the second save has to write a file without
  // it.
  PlayerPrefs::DeleteKey("b");
  ASSERT_TRUE(PlayerPrefs::Save());
  Reopen();
  EXPECT_EQ(PlayerPrefs::GetString("a"), "now text");
  // The default of -1 comes back because setting text under the same key replaced the int 1.
  EXPECT_EQ(PlayerPrefs::GetInt("a", -1), -1);
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));

  PlayerPrefs::DeleteAll();
  ASSERT_TRUE(PlayerPrefs::Save());
  Reopen();
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
}

TEST_F(PlayerPrefsTest, AMissingFileStartsEmptyWithOneWarningAndWritesNothingUntilASet) {
  LogCapture cap;
  PlayerPrefs::Open(dir_.string());
  EXPECT_EQ(cap.Count(LogType::Warning), 1u);
  EXPECT_EQ(cap.entries().size(), 1u);
  // With nothing changed, Save succeeds without creating a file, and the end of a frame does the
  // same.
  EXPECT_TRUE(PlayerPrefs::Save());
  Frame();
  EXPECT_FALSE(fs::exists(file()));
  PlayerPrefs::SetInt("k", 1);
  Frame();
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_EQ(cap.Count(LogType::Warning), 1u);
}

TEST_F(PlayerPrefsTest, ACorruptFileIsSetAsideWithOneWarningAndNeverOverwritten) {
  // Each text is refused at a different point: broken syntax, a root that is not an object,
  // another format number, a fraction in an int, an int out of range (4294967296 is 2^32, the int
  // maximum is 2147483647), a word that is no float, an unknown type, a missing value and raw
  // bytes. The last one passes its length because a plain literal would end at the NUL.
  const std::string cases[] = {
      "{not json",
      "[1, 2, 3]",
      R"({"format": 2, "values": {}})",
      R"({"format": 1, "values": {"a": {"type": "int", "value": 1.5}}})",
      R"({"format": 1, "values": {"a": {"type": "int", "value": 4294967296}}})",
      R"({"format": 1, "values": {"a": {"type": "float", "value": "fast"}}})",
      R"({"format": 1, "values": {"a": {"type": "bool", "value": true}}})",
      R"({"format": 1, "values": {"a": {"type": "string"}}})",
      std::string("\0\xff\xfe", 3),
  };
  for (const auto& text : cases) {
    PlayerPrefs::ResetForTests();
    // Frees the plain .corrupt name; otherwise the file of this round would get a numbered one and
    // the comparison below would read the previous round's text.
    fs::remove(dir_ / (std::string(PlayerPrefs::kFileName) + ".corrupt"));
    WriteFile(file(), text);
    LogCapture cap;
    PlayerPrefs::Open(dir_.string());
    EXPECT_EQ(cap.Count(LogType::Warning), 1u) << text;
    EXPECT_EQ(cap.entries().size(), 1u) << text;
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    // The damaged file is kept aside, byte for byte; nothing stands at the store's path
    // until a value is written.
    EXPECT_EQ(ReadFile(dir_ / (std::string(PlayerPrefs::kFileName) + ".corrupt")), text);
    EXPECT_TRUE(PlayerPrefs::Save());
    EXPECT_FALSE(fs::exists(file())) << text;
    PlayerPrefs::SetInt("fresh", 3);
    ASSERT_TRUE(PlayerPrefs::Save());
    // The value written after the refusal must load again, so the replacement file is a valid
    // store.
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("fresh"), 3);
  }
}

TEST_F(PlayerPrefsTest, EverySetAsideFileIsKeptUnderItsOwnNumberedName) {
  const std::string aside = file().string() + ".corrupt";
  // A folder already holding the first free name is skipped, not replaced.
  const std::string texts[] = {"{first", "[\"second\"]", R"({"format": 9})", "fourth"};
  // Round 0 takes .corrupt and round 1 takes .corrupt.1. Before round 2 a folder occupies
  // .corrupt.2, so that round moves on to .3, and round 3 finds .4.
  const std::string want[] = {aside, aside + ".1", aside + ".3", aside + ".4"};
  for (int i = 0; i < 4; ++i) {
    if (i == 2) fs::create_directory(aside + ".2");
    PlayerPrefs::ResetForTests();
    WriteFile(file(), texts[i]);
    LogCapture cap;
    PlayerPrefs::Open(dir_.string());
    ASSERT_EQ(cap.Count(LogType::Warning), 1u) << i;
    // The comma after the name matters: without it, ".corrupt" would also match a message that
    // names ".corrupt.1".
    EXPECT_EQ(cap.CountContaining("moved to " + want[i] + ","), 1u) << cap.lines()[0];
    EXPECT_FALSE(fs::exists(file()));
  }
  // Read back only after all four rounds, so a later move that replaced an earlier file would show
  // up here.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadFile(want[i]), texts[i]) << want[i];
  EXPECT_TRUE(fs::is_directory(aside + ".2"));
  EXPECT_TRUE(fs::is_empty(aside + ".2"));
}

TEST_F(PlayerPrefsTest, AnythingButARegularFileAtTheStorePathIsLeftAloneWithAnError) {
  // What each entry looks like afterwards must be what it was before.
  struct Case {
    // Also the exact wording expected in the logged error.
    const char* kind;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::path&)> unchanged;
  };
  const fs::path target = dir_ / "elsewhere.json";
  const Case cases[] = {
      {"a folder",
       [](const fs::path& p) {
         fs::create_directory(p);
         WriteFile(p / "inside.txt", "keep me");
       },
       [](const fs::path& p) { return fs::is_directory(p) && ReadFile(p / "inside.txt") == "keep me"; }},
      {"a symbolic link",
       [&](const fs::path& p) {
         WriteFile(target, R"({"format": 1, "values": {"a": {"type": "int", "value": 1}}})");
         fs::create_symlink(target, p);
       },
       [&](const fs::path& p) {
         return fs::is_symlink(p) && fs::read_symlink(p) == target &&
                ReadFile(target) == R"({"format": 1, "values": {"a": {"type": "int", "value": 1}}})";
       }},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }},
  };
  for (const Case& c : cases) {
    PlayerPrefs::ResetForTests();
    std::error_code ec;
    // The entry of the previous case may be a folder with content, which a plain remove would
    // refuse. A symbolic link is removed itself, not its target.
    fs::remove_all(file(), ec);
    c.make(file());
    LogCapture cap;
    PlayerPrefs::Open(dir_.string());
    EXPECT_EQ(cap.Count(LogType::Error), 1u) << c.kind;
    EXPECT_EQ(cap.entries().size(), 1u) << c.kind;
    EXPECT_EQ(cap.CountContaining(file().string() + " is " + c.kind + ", not a regular file; it is left alone"), 1u)
        << (cap.lines().empty() ? "" : cap.lines()[0]);
    // For the link, the target holds a valid store with key a, so a found key would mean that the
    // link had been followed.
    EXPECT_FALSE(PlayerPrefs::HasKey("a")) << c.kind;
    EXPECT_TRUE(c.unchanged(file())) << c.kind;
    EXPECT_FALSE(fs::exists(file().string() + ".corrupt")) << c.kind;
    // Saving does not replace it either; the values stay in memory, the failure is reported.
    PlayerPrefs::SetInt("b", 2);
    EXPECT_FALSE(PlayerPrefs::Save()) << c.kind;
    // The first error came from Open, the second from this Save.
    EXPECT_EQ(cap.Count(LogType::Error), 2u) << c.kind;
    EXPECT_TRUE(c.unchanged(file())) << c.kind;
    EXPECT_FALSE(fs::exists(file().string() + ".tmp")) << c.kind;
    EXPECT_EQ(PlayerPrefs::GetInt("b"), 2);
    EXPECT_TRUE(PlayerPrefs::dirty());
  }
  // Once it is gone, the next save writes the file.
  fs::remove(file());
  EXPECT_TRUE(PlayerPrefs::Save());
  Reopen();
  EXPECT_EQ(PlayerPrefs::GetInt("b"), 2);
}

namespace {
// The text depends on n alone, so the expected blob can be rebuilt from the counter found on disk,
// and a mix of two saves would not match. For n = 30 it is "30:" followed by 20030 letters 'e'.
std::string Blob(int n) { return std::to_string(n) + ":" + std::string(20000 + n % 997, static_cast<char>('a' + n % 26)); }
}  // namespace

// A process killed at any moment of a save leaves a whole file: the values of the last save
// that returned true (or a later one), never a torn or empty file.
TEST_F(PlayerPrefsTest, KillingTheProcessDuringSavesNeverLosesASavedValue) {
  // A fixed seed repeats the chosen waits, though the exact moment of each kill still depends on
  // scheduling.
  std::mt19937 rng(20240611);
  int lastSeen = 0;
  for (int round = 0; round < 200; ++round) {
    PlayerPrefs::ResetForTests();
    {
      LogCapture quiet;
      PlayerPrefs::Open(dir_.string());
    }
    // The counter carries on from the file the previous round left behind; in the first round it
    // is 0.
    const int start = PlayerPrefs::GetInt("counter");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child saves new values without pause and reports each save that succeeded.
      ::close(fds[0]);
      for (int n = start + 1; n < start + 100000; ++n) {
        PlayerPrefs::SetInt("counter", n);
        PlayerPrefs::SetString("blob", Blob(n));
        // _exit ends the child without running the test framework's cleanup inherited from the
        // parent. The codes 3 and 4 tell a failed save from a failed report when the parent prints
        // the status.
        if (!PlayerPrefs::Save()) ::_exit(3);
        // Reported only after Save returned true, so each number the parent reads stands for a
        // save that must survive the kill.
        if (::write(fds[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) ::_exit(4);
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    // Wait for a random number (1 to 3) of good saves, then let the child run on for a
    // random stretch of work before the kill, so that it lands anywhere in a save.
    int confirmed = start;
    const int wantSaves = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < wantSaves; ++i) {
      int n = 0;
      ASSERT_EQ(::read(fds[0], &n, sizeof n), static_cast<ssize_t>(sizeof n)) << "round " << round;
      confirmed = n;
    }
    // volatile keeps the compiler from removing a loop whose result is never used.
    volatile uint64_t spin = 0;
    const uint64_t spins = rng() % 2000000;
    for (uint64_t i = 0; i < spins; ++i) spin = spin + i;
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child that ended by itself with an exit code fails here, since then no save was
    // interrupted.
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << " status " << status;
    // Reports sent before the kill may still wait in the pipe, so they are drained to find the
    // last confirmed save. The loop ends because the parent closed its own write end and the child
    // is dead, which makes read return 0.
    int n = 0;
    while (::read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) confirmed = n;
    ::close(fds[0]);

    LogCapture cap;
    Reopen();
    // A temporary file left by the kill must not cause a log entry either.
    EXPECT_EQ(cap.entries().size(), 0u) << "round " << round << ": " << (cap.lines().empty() ? "" : cap.lines()[0]);
    const int found = PlayerPrefs::GetInt("counter");
    // If the last report was 57, the file may hold 57, or 58 when the kill fell after the file was
    // replaced but before the report was sent.
    EXPECT_GE(found, confirmed) << "round " << round;
    EXPECT_LE(found, confirmed + 1) << "round " << round;  // at most the save under way
    EXPECT_EQ(PlayerPrefs::GetString("blob"), Blob(found)) << "round " << round;
    EXPECT_FALSE(fs::exists(file().string() + ".corrupt")) << "round " << round;
    if (HasFailure()) break;
    lastSeen = found;
  }
  EXPECT_GE(lastSeen, 200);  // every round saved at least once
}

TEST_F(PlayerPrefsTest, AWriteInterruptedAtAnyStepLeavesTheOldValues) {
  using Step = PlayerPrefs::WriteStep;
  for (Step failing : {Step::Open, Step::Write, Step::Sync, Step::Rename}) {
    // The reset also has to clear the failure hook of the previous step, or the first Save of this
    // round would fail.
    PlayerPrefs::ResetForTests();
    fs::remove(file());
    {
      LogCapture quiet;
      PlayerPrefs::Open(dir_.string());
    }
    PlayerPrefs::SetInt("level", 1);
    PlayerPrefs::SetString("name", "old");
    ASSERT_TRUE(PlayerPrefs::Save());
    const std::string before = ReadFile(file());

    PlayerPrefs::SetInt("level", 2);
    // Much longer than the old value, so even a partly replaced file would differ from the saved
    // bytes.
    PlayerPrefs::SetString("name", std::string(5000, 'n'));
    // Returning true makes that step fail; the other steps run normally.
    PlayerPrefs::SetWriteFailureHookForTests([failing](Step s) { return s == failing; });
    LogCapture cap;
    EXPECT_FALSE(PlayerPrefs::Save());
    EXPECT_EQ(cap.Count(LogType::Error), 1u);
    EXPECT_EQ(ReadFile(file()), before);
    EXPECT_FALSE(fs::exists(file().string() + ".tmp"));
    // The new values are still unsaved, so the store must stay dirty for a later retry.
    EXPECT_TRUE(PlayerPrefs::dirty());

    // A crash now: the next run reads the old values.
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetInt("level"), 1) << static_cast<int>(failing);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "old");
  }
}

TEST_F(PlayerPrefsTest, AFailedSaveKeepsTheValuesAndTheNextSaveWritesThem) {
  {
    LogCapture quiet;
    PlayerPrefs::Open(dir_.string());
  }
  int attempts = 0;
  // Open is the first step of a write, so counting it counts the attempts. Failing only at Rename
  // lets each attempt go through the earlier steps.
  PlayerPrefs::SetWriteFailureHookForTests([&](PlayerPrefs::WriteStep s) {
    if (s == PlayerPrefs::WriteStep::Open) ++attempts;
    return s == PlayerPrefs::WriteStep::Rename;
  });
  PlayerPrefs::SetInt("gold", 100);
  LogCapture cap;
  Frames(3);
  EXPECT_EQ(attempts, 3);                       // retried at the end of every frame
  EXPECT_EQ(cap.Count(LogType::Error), 1u);     // but reported once
  PlayerPrefs::SetWriteFailureHookForTests(nullptr);
  // With the hook removed, the pending value is written by the ordinary end-of-frame save; nothing
  // sets it again.
  Frame();
  EXPECT_FALSE(PlayerPrefs::dirty());
  Reopen();
  EXPECT_EQ(PlayerPrefs::GetInt("gold"), 100);
}

TEST_F(PlayerPrefsTest, ALeftoverTemporaryFileFromACrashIsIgnored) {
  {
    LogCapture quiet;
    PlayerPrefs::Open(dir_.string());
  }
  PlayerPrefs::SetInt("v", 1);
  ASSERT_TRUE(PlayerPrefs::Save());
  // Cut off in the middle of a word, as an interrupted write would leave it. Loading has to ignore
  // it, and the next save has to succeed although the name is taken.
  WriteFile(file().string() + ".tmp", R"({"format": 1, "values": {"v": {"type": "int", "va)");
  LogCapture cap;
  Reopen();
  EXPECT_EQ(PlayerPrefs::GetInt("v"), 1);
  EXPECT_EQ(cap.entries().size(), 0u);
  PlayerPrefs::SetInt("v", 2);
  ASSERT_TRUE(PlayerPrefs::Save());
  Reopen();
  EXPECT_EQ(PlayerPrefs::GetInt("v"), 2);
}

TEST_F(PlayerPrefsTest, TheStoreIsSavedAtTheEndOfAFrameWithAChangeOnly) {
  {
    LogCapture quiet;
    PlayerPrefs::Open(dir_.string());
  }
  int writes = 0;
  // Returns false for every step, so nothing fails and the hook serves only as a counter of
  // writes.
  PlayerPrefs::SetWriteFailureHookForTests([&](PlayerPrefs::WriteStep s) {
    if (s == PlayerPrefs::WriteStep::Open) ++writes;
    return false;
  });
  Frame();
  EXPECT_EQ(writes, 0);
  PlayerPrefs::SetFloat("volume", 0.5f);
  // A Set changes memory only; the file appears at the end of the frame.
  EXPECT_FALSE(fs::exists(file()));
  Frame();
  EXPECT_EQ(writes, 1);
  Frames(2);
  EXPECT_EQ(writes, 1);
  PlayerPrefs::DeleteKey("absent");  // deleting nothing changes nothing
  Frame();
  EXPECT_EQ(writes, 1);
  Reopen();
  EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.5f);
}

namespace {
// Writes its preference only while the application quits, so the value reaches the disk only if
// the store is saved after the quit handlers.
class SavesOnQuit : public MonoBehaviour {
 public:
  void OnApplicationQuit() override { PlayerPrefs::SetString("quitAt", "end"); }
};
}  // namespace

TEST_F(PlayerPrefsTest, QuitSavesWhatTheQuitHandlersWrote) {
  ApplicationConfig cfg;
  cfg.persistentFolder = dir_.string();
  {
    LogCapture quiet;
    // Opens the store through the persistent folder; the test itself never calls PlayerPrefs::Open
    // before the quit.
    Application::Configure(cfg);
  }
  auto go = GameObject::Create("saver");
  go->AddComponent<SavesOnQuit>();
  Frame();
  Application::Quit();
  // The quit handler and the final save must both be done when this frame returns, because Reopen
  // drops everything held in memory.
  Frame();
  EXPECT_TRUE(Engine::Instance().quitRequested());
  Reopen();
  EXPECT_EQ(PlayerPrefs::GetString("quitAt"), "end");
}

TEST_F(PlayerPrefsTest, InvalidUtf8IsRefusedAndChangesNothing) {
  // Each string is tried as a key and as a value. The refusal must come before any change, so no
  // key appears and the store stays clean.
  const std::string bad[] = {"\xff", "a\xc0\xaf", "\xed\xa0\x80", "\xe4\xb8"};
  for (const auto& b : bad) {
    EXPECT_THROW(PlayerPrefs::SetInt(b, 1), ScriptError);
    EXPECT_THROW(PlayerPrefs::SetString("k", b), ScriptError);
  }
  EXPECT_FALSE(PlayerPrefs::HasKey("k"));
  EXPECT_FALSE(PlayerPrefs::dirty());
  EXPECT_THROW(PlayerPrefs::Open(""), ScriptError);
}

TEST_F(PlayerPrefsTest, SavingWithoutAFolderFailsLoudlyOnce) {
  LogCapture cap;
  PlayerPrefs::SetInt("k", 1);
  EXPECT_FALSE(PlayerPrefs::Save());
  // The second failure still returns false but adds no log entry.
  EXPECT_FALSE(PlayerPrefs::Save());
  EXPECT_EQ(cap.Count(LogType::Error), 1u);
  EXPECT_EQ(PlayerPrefs::GetInt("k"), 1);
  // Opening a folder later keeps those values and writes them.
  PlayerPrefs::Open(dir_.string());
  EXPECT_EQ(PlayerPrefs::GetInt("k"), 1);
  EXPECT_TRUE(PlayerPrefs::Save());
  Reopen();
  EXPECT_EQ(PlayerPrefs::GetInt("k"), 1);
}

// Bounded random-input run of the preference file (the libFuzzer program's entry): whatever
// the file holds, the store opens, and a value saved afterwards reads back after a reopen.
TEST_F(PlayerPrefsTest, RandomFilesOpenAndASavedValueReadsBack) {
  LogCapture quiet;
  // Starting points for the random inputs: a valid store with all three types, floats stored as
  // words, and a refused format number.
  const std::vector<std::string> seeds = {
      R"({"format": 1, "values": {"Language": {"type": "string", "value": "English"},
          "volume": {"type": "float", "value": 0.5}, "guide": {"type": "int", "value": 3}}})",
      R"({"format": 1, "values": {"v": {"type": "float", "value": "NaN"}, "w": {"type": "float", "value": "-Infinity"}}})",
      R"({"format": 2, "values": []})",
  };
  for (const auto& in : enginetest::RandomInputs(seeds, 400, 12)) {
    // Prints the input that was in use when a check fails.
    SCOPED_TRACE(in);
    runtimefuzz::PreferenceFileIn(dir_, reinterpret_cast<const uint8_t*>(in.data()), in.size());
  }
}
