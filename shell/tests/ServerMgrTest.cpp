/*
 * Exercises the static server registry from JSON text to selected entry: a fake resource supplies
 * the list, Init parses it, and the tests read back serverList, serverDic and curServerNode.
 * Selecting an entry also reaches the connection manager, Global::reportUrl and the preferences,
 * so the checks follow those effects too. Init does nothing once a list is loaded, so the fixture
 * resets the registry around each test and the text must be in place before Init. The last tests
 * reach the same registry from Lua and with random text.
 */
#include "shell/login/ServerMgr.h"

#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "engine/runtime/Log.h"
#include "net/ConnectServerManager.h"
#include "engine/testing/RandomInputs.h"
#include "shell/login/fuzz/ServerListFuzz.h"

namespace {

class ServerMgrTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    // Reset before as well as after, so a test starts unloaded even when something run earlier in
    // the process left static state behind.
    ServerMgr::ResetForTests();
    ConnectServerManager::ResetForTests();
    // The fixture keeps its own reference to the installed fake, so UseServerText can still change
    // the text afterwards.
    resources = std::make_shared<coretest::FakeResources>();
    Services::SetResources(resources);
  }
  void TearDown() override {
    ServerMgr::ResetForTests();
    ConnectServerManager::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  // Has an effect only until the next Init reads it; a registry that is already loaded ignores new
  // text until ResetForTests.
  void UseServerText(const std::string& text) { resources->builtin["server"] = text; }
  std::shared_ptr<coretest::FakeResources> resources;
};

// Each entry stands for one case: a and b share the key prod, authhost has "auth" in its host
// name, h is hidden and nokey has no key. Five entries therefore give four listed ones (0 a, 1
// authhost, 2 b, 3 nokey) and three keys (prod, Test, MasterTest).
const char* kList = R"({"serverList":[
  {"server":"a","port":8080,"key":"prod","name":"first","loginUrl":"http://$SERVER:$PORT/x/auth",
   "newUrl":"http://$SERVER:$PORT/x/new","createUrl":"ignored","agreementConfirmUrl":"ignored",
   "reportUrl":"http://r1/report"},
  {"server":"authhost","port":1,"key":"Test","loginUrl":"http://authhost/auth"},
  {"server":"b","port":9000,"key":"prod","name":"second","loginUrl":"http://b/auth","reportUrl":"http://r2/report"},
  {"server":"h","port":7,"key":"MasterTest","hideInEditor":true,"loginUrl":"http://h/auth"},
  {"server":"nokey","port":5,"loginUrl":"http://n/auth"}
]})";

TEST_F(ServerMgrTest, LoadingSubstitutesAndDerivesEveryEndpoint) {
  UseServerText(kList);
  ServerMgr::Init();
  ASSERT_TRUE(ServerMgr::serverList);
  const auto& list = *ServerMgr::serverList;
  ASSERT_EQ(list.size(), 4u);  // the hidden entry is not listed
  EXPECT_EQ(list[0]->loginUrl, "http://a:8080/x/auth");
  // createUrl and agreementConfirmUrl are derived from loginUrl by replacing "auth", so the
  // "ignored" values in the JSON are lost. newUrl and reportUrl come from the JSON, newUrl with
  // its placeholders filled in.
  EXPECT_EQ(list[0]->createUrl, "http://a:8080/x/create");
  EXPECT_EQ(list[0]->agreementConfirmUrl, "http://a:8080/x/confirm");
  EXPECT_EQ(list[0]->newUrl, "http://a:8080/x/new");
  EXPECT_EQ(list[0]->reportUrl, "http://r1/report");
  // Every "auth" is replaced, the host part included.
  EXPECT_EQ(list[1]->createUrl, "http://createhost/create");
  EXPECT_EQ(list[1]->agreementConfirmUrl, "http://confirmhost/confirm");
  // Index 3, not 4, because the hidden entry h before it is skipped.
  EXPECT_EQ(list[3]->server, "nokey");
  EXPECT_EQ(ServerMgr::serverDic.size(), 3u);  // the entry without a key is not reachable by key
}

TEST_F(ServerMgrTest, DuplicateKeysSelectTheLaterEntryAndListBoth) {
  UseServerText(kList);
  ServerMgr::Init();
  // Starts after Init, so the count covers the selection alone.
  engine::LogCapture log;
  ServerMgr::SetCurServerKey("prod");
  EXPECT_EQ(log.CountContaining("SetCurServerKey:prod"), 1u);
  EXPECT_EQ(ServerMgr::curServerNode()->name, "second");
  EXPECT_EQ((*ServerMgr::serverList)[0]->name, "first");
  EXPECT_EQ((*ServerMgr::serverList)[2]->name, "second");
  // A selection reaches beyond the registry: host and port arrive in the connection manager, the
  // port also under the preference PORT, and the report address in Global::reportUrl and R_URL.
  EXPECT_EQ(ConnectServerManager::Instance().IP(), "b");
  EXPECT_EQ(ConnectServerManager::Instance().PORT(), 9000);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("PORT"), 9000);
  ASSERT_TRUE(Global::reportUrl);
  EXPECT_EQ(*Global::reportUrl, "http://r2/report");
  EXPECT_EQ(engine::PlayerPrefs::GetString("R_URL"), "http://r2/report");
}

TEST_F(ServerMgrTest, HiddenEntryIsSelectableButNotListed) {
  UseServerText(kList);
  ServerMgr::Init();
  // hideInEditor keeps h out of serverList but not out of serverDic. LoginView::OnNewClick selects
  // this same key.
  ServerMgr::SetCurServerKey("MasterTest");
  EXPECT_EQ(ServerMgr::curServerNode()->server, "h");
  for (const auto& n : *ServerMgr::serverList) EXPECT_NE(n->server, "h");
}

TEST_F(ServerMgrTest, DefaultEntryStandsInAndNullSelectionChangesNothingElse) {
  UseServerText(kList);
  ServerMgr::Init();
  // With nothing selected after Init the result is the default entry, not null, so callers can
  // read its fields without a check.
  ASSERT_TRUE(ServerMgr::curServerNode());
  EXPECT_EQ(ServerMgr::curServerNode(), ServerMgr::_defNode);
  EXPECT_EQ(ServerMgr::curServerNode()->loginUrl, "");

  ServerMgr::SetCurServerKey("prod");
  ServerMgr::SetCurServerKey("unknown");  // an unknown key leaves the selection
  EXPECT_EQ(ServerMgr::curServerNode()->name, "second");

  // Null clears the selection, so the default entry shows through again, while the host, report
  // address and preference set by "prod" stay as they were.
  ServerMgr::SetCurServerNode(nullptr);
  EXPECT_EQ(ServerMgr::curServerNode(), ServerMgr::_defNode);
  EXPECT_EQ(ConnectServerManager::Instance().IP(), "b");
  EXPECT_EQ(*Global::reportUrl, "http://r2/report");
  EXPECT_EQ(engine::PlayerPrefs::GetString("R_URL"), "http://r2/report");
}

TEST_F(ServerMgrTest, CheckAuthURLWithTheSameUrlOnlyDerivesCreate) {
  UseServerText(kList);
  ServerMgr::Init();
  ServerMgr::SetCurServerKey("prod");
  auto selected = ServerMgr::curServerNode();
  selected->createUrl = "changed";
  ServerMgr::CheckAuthURL("http://b/auth");
  EXPECT_EQ(ServerMgr::curServerNode(), selected);
  EXPECT_EQ(selected->createUrl, "http://b/create");
  EXPECT_EQ(ServerMgr::_defNode->loginUrl, "");
}

TEST_F(ServerMgrTest, CheckAuthURLWithAnotherUrlSwitchesToTheDefaultEntry) {
  UseServerText(kList);
  ServerMgr::Init();
  ServerMgr::SetCurServerKey("prod");
  ServerMgr::CheckAuthURL("http://typed:1/auth");
  auto cur = ServerMgr::curServerNode();
  // A url that differs from the selected loginUrl is written into the default entry, and the other
  // addresses follow from it by replacing "auth". Here newUrl is derived as well, with "renew",
  // whereas loading takes it from the list.
  EXPECT_EQ(cur, ServerMgr::_defNode);
  EXPECT_EQ(cur->loginUrl, "http://typed:1/auth");
  EXPECT_EQ(cur->newUrl, "http://typed:1/renew");
  EXPECT_EQ(cur->createUrl, "http://typed:1/create");
  EXPECT_EQ(cur->agreementConfirmUrl, "http://typed:1/confirm");
  // The default entry's (empty) host is not applied.
  EXPECT_EQ(ConnectServerManager::Instance().IP(), "b");
  EXPECT_EQ(*Global::reportUrl, "http://r2/report");

  // A second Init changes nothing, also after the default entry was rewritten.
  UseServerText(R"({"serverList":[]})");
  ServerMgr::Init();
  EXPECT_EQ(ServerMgr::serverList->size(), 4u);
  EXPECT_EQ(ServerMgr::curServerNode()->loginUrl, "http://typed:1/auth");
}

TEST_F(ServerMgrTest, MissingOrEmptyResourceLeavesAnEmptyRegistry) {
  // No resource, an object without serverList and a serverList that is not an array all count as
  // loaded: serverList is set but empty. Text that is not JSON, tested below, leaves it unset.
  for (const std::optional<std::string>& text :
       {std::optional<std::string>(), std::optional<std::string>("{}"), std::optional<std::string>(R"({"serverList":5})")}) {
    // Without this reset the second and third pass would find a loaded registry, and Init would
    // not read their text.
    ServerMgr::ResetForTests();
    resources->builtin.clear();
    if (text) UseServerText(*text);
    ServerMgr::Init();
    ASSERT_TRUE(ServerMgr::serverList);
    EXPECT_TRUE(ServerMgr::serverList->empty());
    EXPECT_TRUE(ServerMgr::serverDic.empty());
    ServerMgr::SetCurServerKey("prod");
    EXPECT_EQ(ServerMgr::curServerNode(), ServerMgr::_defNode);
  }
}

TEST_F(ServerMgrTest, NonJsonTextRaisesAndStaysUnloaded) {
  UseServerText("{not json");
  EXPECT_EQ(coretest::ErrorType([] { ServerMgr::Init(); }), "ArgumentException");
  EXPECT_FALSE(ServerMgr::serverList);
}

TEST_F(ServerMgrTest, FieldsOfAnotherTypeKeepTheirDefaults) {
  UseServerText(R"({"serverList":[{"server":1,"port":"80","key":"k","hideInEditor":"yes","loginUrl":null}]})");
  ServerMgr::Init();
  ASSERT_EQ(ServerMgr::serverList->size(), 1u);
  // A field is read only when its JSON type fits: the number 1 is not turned into "1", nor "80"
  // into 80. The entry itself is still listed and no error is raised.
  const auto& n = *(*ServerMgr::serverList)[0];
  EXPECT_EQ(n.server, "");
  EXPECT_EQ(n.port, 0);
  EXPECT_FALSE(n.hideInEditor);
  EXPECT_EQ(n.loginUrl, "");
}

TEST(ServerNodeTest, PatchStr) {
  ServerNode n;
  n.server = "s";
  n.port = 12;
  EXPECT_EQ(n.PatchStr(std::optional<std::string>()), std::nullopt);
  // Every occurrence is replaced and case counts: two $SERVER give "ss", $PORT gives 12 and $port
  // stays.
  EXPECT_EQ(n.PatchStr(std::string("$SERVER$SERVER:$PORT/$port")), "ss:12/$port");
}

}  // namespace

#include "engine/lua/LuaState.h"
#include "shell/login/LoginBindings.h"

namespace {

TEST_F(ServerMgrTest, ScriptsReachTheRegistryByName) {
  UseServerText(kList);
  engine::lua::BindingSets sets;
  AddLoginBindings(sets);
  engine::lua::LuaState lua;
  // Must come before the script, which finds ServerMgr by its global name.
  sets.RegisterAll(lua);
  // Lua counts from 1, so list[1] is the entry a that C++ reads at index 0. The loginUrl in before
  // is empty because nothing is selected yet; n is the later prod entry, b, so "$SERVER-$PORT"
  // becomes b-9000.
  Args r = lua.doString(R"(
    ServerMgr.Init()
    local before = ServerMgr.curServerNode.loginUrl
    ServerMgr.SetCurServerKey("prod")
    local list = ServerMgr.serverList
    local n = ServerMgr.curServerNode
    return before, n.name, n.port, #list, list[1].createUrl, n:PatchStr("$SERVER-$PORT"), n:PatchStr(nil)
  )");
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0].asString(), "");
  EXPECT_EQ(r[1].asString(), "second");
  EXPECT_EQ(r[2].toInt32(), 9000);
  EXPECT_EQ(r[3].toInt32(), 4);
  EXPECT_EQ(r[4].asString(), "http://a:8080/x/create");
  EXPECT_EQ(r[5].asString(), "b-9000");
  EXPECT_TRUE(r[6].isNull());
  // A field written from Lua is the entry's own.
  lua.doString(R"(ServerMgr.curServerNode.name = "renamed"; ServerMgr.CheckAuthURL("http://t/auth"))");
  // Read through the key, because CheckAuthURL has just made the default entry the current one;
  // the rename before it went to the prod entry.
  EXPECT_EQ(ServerMgr::serverDic["prod"]->name, "renamed");
  EXPECT_EQ(ServerMgr::curServerNode()->newUrl, "http://t/renew");
}

}  // namespace

namespace {
// Bounded random-input run of the list reader (the libFuzzer program's entry): a text that is
// not JSON leaves the registry unloaded, any other loads it with every key reachable.
TEST_F(ServerMgrTest, RandomListsLoadOrAreRefusedWhole) {
  // Besides the full list, the seeds hold a port of the wrong type, array elements that are not
  // objects, an entry without a key and an object in place of the array.
  const std::vector<std::string> seeds = {kList, R"({"serverList":[{"key":"k","port":"x"},null,[1],{"server":5}]})",
                                          R"({"serverList":{}})"};
  for (const auto& in : enginetest::RandomInputs(seeds, 2000, 61)) {
    // Adds the input text to a failure message, so a failing case can be repeated.
    SCOPED_TRACE(in);
    shellfuzz::ServerList(reinterpret_cast<const uint8_t*>(in.data()), in.size());
  }
}
}  // namespace
