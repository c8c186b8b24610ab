/*
 * Writes Exception messages to the engine log and reads back the file that LogReportManager keeps
 * in the persistent folder. While the component lives it turns an exception into one JSON object
 * followed by a fixed terminator; the hash of the stack and the current file size decide whether
 * the object is appended, dropped or starts the file anew. Entries() undoes that format and fails
 * on leftover text. The upload tests use no network: they pass prepared replies straight to
 * UpLoadComplete or call UploadExceptionLog on files of a chosen size.
 */
#include "platform/LogReportManager.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/HashUtils.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "platform/PlatformManager.h"
#include "platform/tests/PlatformTestSupport.h"
#include "resources/update/CheckVersionManager.h"

namespace {

namespace fs = std::filesystem;
using platformtest::PlatformTest;

// Hashes the raw bytes of the text, so line breaks and blank lines count towards the result.
std::string Md5(const std::string& s) {
  return HashUtils::MD5(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

class LogReportManagerTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dir = fs::temp_directory_path() / ("logreport_" + std::to_string(std::random_device{}()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    engine::ApplicationConfig cfg;
    cfg.persistentFolder = dir.string();
    // The folder is configured before the component is added, so the manager cannot start with
    // another path.
    engine::Application::Configure(cfg);
    CheckVersionManager::Instance().version = "1.2.3";
    holder = engine::GameObject::Create("LogReport");
    mgr = holder->AddComponent<LogReportManager>();
    file = dir / "ExceptionLogReport.txt";
  }
  void TearDown() override {
    // ADestroyedComponentStopsListening has already dropped the holder, hence the check.
    // Destroying the component before the folder is removed means no late exception can write into
    // it.
    if (holder) engine::Object::DestroyImmediate(holder);
    holder.reset();
    mgr.reset();
    CheckVersionManager::Instance().version.reset();
    engine::Application::ResetForTests();
    fs::remove_all(dir);
    PlatformTest::TearDown();
  }
  // Binary mode keeps the \r\n of the terminator intact on every platform. A missing file reads as
  // an empty string.
  std::string Text() {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Cuts the text at the six-byte terminator <br>\r\n, hence the + 6. A broken object makes parse
  // throw, and ordered_json keeps the keys in file order so that tests can check it.
  std::vector<nlohmann::ordered_json> Entries() {
    std::vector<nlohmann::ordered_json> out;
    const std::string text = Text();
    size_t start = 0, at;
    while ((at = text.find("<br>\r\n", start)) != std::string::npos) {
      out.push_back(nlohmann::ordered_json::parse(text.substr(start, at - start)));
      start = at + 6;
    }
    EXPECT_EQ(start, text.size()) << "trailing text after the last entry";
    return out;
  }
  void Exception(const std::string& condition, const std::string& stack) {
    engine::Debug::Write(engine::LogType::Exception, condition, stack);
  }
  // Replaces the file with a run of x, which makes old content easy to tell from a new entry.
  void FillTo(size_t bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << std::string(bytes, 'x');
  }

  fs::path dir, file;
  std::shared_ptr<engine::GameObject> holder;
  std::shared_ptr<LogReportManager> mgr;
};

TEST_F(LogReportManagerTest, AnExceptionBecomesOneEntryWithItsFieldsInOrder) {
  const std::string stack = "at A.B()\n\nat C.D()\n";
  Exception("NullReferenceException: boom", stack);
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = entries[0].begin(); it != entries[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"gameVersion", "condition", "stackTrace", "deviceModel", "md5", "logTime"}));
  EXPECT_EQ(entries[0]["gameVersion"], "1.2.3");
  EXPECT_EQ(entries[0]["condition"], "NullReferenceException: boom");
  // The blank line is dropped from the stored trace, while the hash checked below is taken from
  // the stack as it was logged.
  EXPECT_EQ(entries[0]["stackTrace"], "at A.B()\nat C.D()\n");
  EXPECT_EQ(entries[0]["deviceModel"], engine::SystemInfo::deviceModel());
  EXPECT_EQ(entries[0]["md5"], Md5(stack));
  EXPECT_FALSE(entries[0]["logTime"].get<std::string>().empty());
  EXPECT_EQ(LogReportManager::Instance(), mgr.get());
}

TEST_F(LogReportManagerTest, WithAPublisherPlatformTheEntryStartsWithItsUserId) {
  PlatformManager::Instance().SelectPlatfrom(PlatfromType::Pelorinc);
  PlatformManager::platfrom->account.userid = "sdk-user-7";
  Exception("with platform", "at P\n");
  // The entry is already written at this point, so the platform can be dropped before the file is
  // read and does not leak into later tests.
  PlatformManager::ResetForTests();
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].begin().key(), "userId");
  EXPECT_EQ(entries[0]["userId"], "sdk-user-7");
}

TEST_F(LogReportManagerTest, OnlyExceptionsAndEachStackOnce) {
  engine::Debug::Write(engine::LogType::Error, "error", "at A\n");
  engine::Debug::Write(engine::LogType::Warning, "warning", "at B\n");
  engine::Debug::Write(engine::LogType::Assert, "assert", "at C\n");
  engine::Debug::Log("plain");
  // Messages of the other log types do not even create the file.
  EXPECT_FALSE(fs::exists(file));
  Exception("first", "at X\n");
  // Duplicates are found by the stack alone, so a different condition does not make this a new
  // entry.
  Exception("again, same stack", "at X\n");
  Exception("other", "at Y\n");
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["condition"], "first");
  EXPECT_EQ(entries[1]["condition"], "other");
  EXPECT_EQ(mgr->exceptionHashList, (std::vector<std::string>{Md5("at X\n"), Md5("at Y\n")}));
}

TEST_F(LogReportManagerTest, KeepsTheFirstTwentyLinesButHashesTheWholeStack) {
  std::string stack, kept;
  for (int i = 0; i < 25; ++i) {
    const std::string line = "at Frame" + std::to_string(i) + "()";
    stack += line + "\n";
    if (i < 20) kept += line + "\n";
  }
  Exception("deep", stack);
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["stackTrace"], kept);
  EXPECT_EQ(entries[0]["md5"], Md5(stack));
}

TEST_F(LogReportManagerTest, FileSizeDecidesAppendDropOrReplace) {
  struct Case {
    size_t size;
    size_t expectedPrefix;  // bytes of the old content kept
    bool written;
  };
  // Each limit is tested on both sides. Up to 102400 bytes (100 * 1024) the entry is appended,
  // from 102401 to 1048576 it is dropped, and from 1048577 the old content is thrown away and the
  // entry starts a new file.
  const std::vector<Case> cases = {
      {0, 0, true}, {102400, 102400, true}, {102401, 102401, false}, {1048576, 1048576, false}, {1048577, 0, true}};
  int n = 0;
  for (const auto& c : cases) {
    if (c.size == 0) fs::remove(file);
    else FillTo(c.size);
    // The number makes each stack unique; a repeated stack would be dropped as a duplicate
    // whatever the file size.
    const std::string stack = "at Case" + std::to_string(n++) + "\n";
    Exception("sized", stack);
    const std::string text = Text();
    if (!c.written) {
      EXPECT_EQ(text.size(), c.size) << c.size;
      continue;
    }
    ASSERT_GT(text.size(), c.expectedPrefix) << c.size;
    EXPECT_EQ(text.substr(0, c.expectedPrefix), std::string(c.expectedPrefix, 'x')) << c.size;
    const std::string entry = text.substr(c.expectedPrefix);
    EXPECT_NE(entry.find(Md5(stack)), std::string::npos) << c.size;
    EXPECT_EQ(entry.substr(entry.size() - 6), "<br>\r\n") << c.size;
  }
}

TEST_F(LogReportManagerTest, TenPiecesAddPairsButNeverOverwriteTheFixedFields) {
  // Ten " | " pieces over two lines: one pair, whose key "md5" is already in the entry.
  const std::string stack = "md5 | forged | k2 | v2 | k3 | v3 | k4 | v4 | k5 | v5\nat B()\n";
  Exception("pairs", stack);
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["md5"], Md5(stack));
  // Six is the count of fixed fields when no platform is selected, so the pair was discarded and
  // not stored under another key.
  EXPECT_EQ(entries[0].size(), 6u);
}

TEST_F(LogReportManagerTest, PairsAreAddedOnePerTwoKeptLinesUpToFive) {
  // Ten pieces: a, 1, b, "2\nc", 3, d, "4\ne", 5, f, "6\n<rest>".
  const std::string head = "a | 1 | b | 2\nc | 3 | d | 4\ne | 5 | f | 6\n";
  struct Case {
    std::string tail;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  // The number of pairs is half the kept lines, rounded down: 3 lines give 1, 4 lines give 2, and
  // 12 lines would give 6 but stop at 5. The split runs over the whole text and not line by line,
  // so a key or value can contain a line break.
  const std::vector<Case> cases = {
      {"", {{"a", "1"}}},  // three lines
      {"at M()\n", {{"a", "1"}, {"b", "2\nc"}}},
      {"L1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\n",
       {{"a", "1"}, {"b", "2\nc"}, {"3", "d"}, {"4\ne", "5"}, {"f", "6\nL1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\n"}}},
  };
  for (const auto& c : cases) {
    // Starting without a file leaves exactly one entry to read. The stacks differ between cases,
    // so none is taken for a duplicate.
    fs::remove(file);
    Exception("pairs", head + c.tail);
    auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u) << c.tail;
    EXPECT_EQ(entries[0].size(), 6u + c.pairs.size()) << c.tail;
    // The default turns an absent key into a readable mismatch.
    for (const auto& [k, v] : c.pairs) EXPECT_EQ(entries[0].value(k, std::string("<missing>")), v) << c.tail;
  }
  // One line of ten pieces, or nine pieces, add nothing.
  for (const std::string stack : {"a | 1 | b | 2 | c | 3 | d | 4 | e | 5\n", "a | 1 | b | 2\nc | 3 | d | 4\ne | 5\n"}) {
    fs::remove(file);
    Exception("no pairs", stack);
    auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u) << stack;
    EXPECT_EQ(entries[0].size(), 6u) << stack;
  }
}

TEST_F(LogReportManagerTest, InvalidUtf8InTheExceptionStillWritesAnEntry) {
  // The bytes FF and FE never occur in valid UTF-8, and nlohmann's dump throws on such text by
  // default, so the writer has to cope with it. Only the readable part is checked, leaving the
  // replacement open.
  Exception(std::string("bad \xff\xfe text"), "at Z\n");
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0]["condition"].get<std::string>().find("bad "), std::string::npos);
}

TEST_F(LogReportManagerTest, UploadReplyDeletesTheFileOnlyForResultTrue) {
  mgr->uploadUrl = "https://logs.test/upload";
  mgr->SetToken("secret-token");
  // Only an object whose result is the boolean true counts as accepted. The string "true", an
  // array and unparsable text are all refusals, and the file is kept for them.
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {std::nullopt, false}, {"", false},          {"{}", false}, {"[true]", false}, {"{\"result\":false}", false},
      {"not json", false},   {"{\"result\":\"true\"}", false}, {"{\"result\":true}", true}};
  for (const auto& [reply, deletes] : cases) {
    // Written anew for each case, because an accepted reply deletes the file.
    FillTo(10);
    engine::LogCapture log;
    mgr->UpLoadComplete(reply);
    EXPECT_EQ(fs::exists(file), !deletes) << reply.value_or("<null>");
    // A refusal is logged once with the upload address but without the token.
    EXPECT_EQ(log.CountContaining("日志提交失败，提交地址 ======https://logs.test/upload"), deletes ? 0u : 1u)
        << reply.value_or("<null>");
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
  }
}

TEST_F(LogReportManagerTest, UploadExceptionLogDeletesOnlyAFileAboveOneMebibyte) {
  // Exactly 1 MiB is still kept; one byte more is deleted.
  FillTo(1048576);
  mgr->UploadExceptionLog();
  EXPECT_TRUE(fs::exists(file));
  FillTo(1048577);
  mgr->UploadExceptionLog();
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(LogReportManagerTest, ADestroyedComponentStopsListening) {
  // Immediate destruction matters: the exception is written in the same frame, and the listener
  // must be gone by then.
  engine::Object::DestroyImmediate(holder);
  holder.reset();
  Exception("after", "at Q\n");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(LogReportManager::Instance(), nullptr);
}

}  // namespace
