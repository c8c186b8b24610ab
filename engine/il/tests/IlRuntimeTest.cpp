/*
 * Exercises the bridge to managed code in both directions: loading, lookup, conversion,
 * exceptions, host calls, delegates and reload. A test starts with the v1 build in the fixture's
 * domain, and Call runs a static managed method there with native Values and returns its converted
 * result. In the other direction managed code reaches the Host functions below, which are
 * registered once per process and share one HostState with the tests. SetUp points that state at
 * the current domain and TearDown clears it first. Some tests drop or replace the domain
 * themselves to see what becomes of values that came from it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mono/metadata/mono-gc.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "engine/il/HostCalls.h"
#include "engine/il/IlRuntime.h"
#include "engine/il/tests/IlTestSupport.h"
#include "engine/runtime/Log.h"

using engine::il::Domain;
using engine::il::ManagedException;
using iltest::DomainTest;
using iltest::TestBuild;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

const std::string kBattle = "Battle_Project.Match3BattleManager";
const std::string kKinds = "Battle_Project.Kinds";
const std::string kProbes = "Battle_Project.Probes";

// An engine object that shows up in managed code as an Engine.GameObject.
class TestObject : public engine::Object {
 public:
  // The type name picks the managed class: "GameObject" arrives as Engine.GameObject, while
  // "Texture" arrives as the plain Engine.Object.
  explicit TestObject(std::string name, std::string type = "GameObject")
      : engine::Object(std::move(name)), type_(std::move(type)) {}
  std::string typeName() const override { return type_; }
  // Marks the object destroyed while shared_ptrs still hold it, which is the state where managed
  // null tests must already be true.
  void Kill() { MarkDestroyed(); }

 private:
  std::string type_;
};

// A ScriptRef that is not a ManagedRef: it has no managed object behind it, so managed code gets a
// wrapper that holds a host reference to it. The text of describe() is what the managed side
// prints.
class TestTable : public ScriptRef {
 public:
  std::string describe() const override { return "table"; }
};

// State the test host calls share with the tests.
struct HostState {
  // Guards the members below, because a kept callback can run on a worker thread and add records
  // from there.
  std::mutex mutex;
  // Not owned. It is valid only while the domain given to Reset lives.
  Domain* domain = nullptr;
  Callback kept;
  std::vector<std::string> records;
  // Holds one object per name, so asking twice for a name gives the same object.
  std::map<std::string, std::shared_ptr<TestObject>> objects;
  void Reset(Domain* d) {
    std::lock_guard<std::mutex> lock(mutex);
    domain = d;
    kept = nullptr;
    records.clear();
    objects.clear();
  }
};
// AddHostCall takes its function as a template argument, which leaves no room for captured state.
// The host functions therefore reach the running test through this one instance.
HostState& Host() {
  static HostState s;
  return s;
}

int32_t HostAdd(int32_t a, int32_t b) { return a + b; }
std::string HostGreet(const std::string& name) { return "hello " + name; }
engine::Vector3 HostScale(engine::Vector3 v, float s) { return v * s; }
// The type is the short name of the managed exception to raise. A name that cannot be created
// arrives as System.Exception with the name put in front of the message.
void HostFail(const std::string& type, const std::string& message) { throw ScriptError(type, message); }
// Throws something that is not a ScriptError and has no managed type name; it must still cross as
// a managed exception with its message.
void HostFailNative(const std::string& message) { throw std::runtime_error(message); }
// Enters managed code again from inside a host call. Throw raises there, the error passes through
// this frame as a ManagedException, and the outer managed caller must get the original exception
// object back.
void HostReenter(const std::string& why) {
  auto m = Host().domain->FindType(kBattle)->GetStaticMethod("Throw", 1);
  m->Invoke(Args{Value(why)});
}
void HostKeep(Callback cb) {
  std::lock_guard<std::mutex> lock(Host().mutex);
  Host().kept = std::move(cb);
}
void HostRecord(int32_t n, const std::string& text) {
  std::lock_guard<std::mutex> lock(Host().mutex);
  Host().records.push_back(std::to_string(n) + ":" + text);
}
Value HostEcho(const Value& v) { return v; }
std::shared_ptr<engine::Object> HostMakeObject(const std::string& name) {
  std::lock_guard<std::mutex> lock(Host().mutex);
  // A reference into the map, so the object created on the next line is stored as well as
  // returned. The map then keeps it alive until Reset.
  auto& o = Host().objects[name];
  if (!o) o = std::make_shared<TestObject>(name);
  return o;
}

// SetUp calls this for each test, but the runtime lives as long as the process, so one
// registration is enough. The names take the "Namespace.Type::Method" form that Mono uses for
// internal calls and must match the managed declarations.
void RegisterTestHostCalls() {
  static std::once_flag once;
  std::call_once(once, [] {
    using engine::il::AddHostCall;
    AddHostCall<&HostAdd>("Battle_Project.TestHost::Add");
    AddHostCall<&HostGreet>("Battle_Project.TestHost::Greet");
    AddHostCall<&HostScale>("Battle_Project.TestHost::Scale");
    AddHostCall<&HostFail>("Battle_Project.TestHost::Fail");
    AddHostCall<&HostFailNative>("Battle_Project.TestHost::FailNative");
    AddHostCall<&HostReenter>("Battle_Project.TestHost::Reenter");
    AddHostCall<&HostKeep>("Battle_Project.TestHost::Keep");
    AddHostCall<&HostRecord>("Battle_Project.TestHost::Record");
    AddHostCall<&HostEcho>("Battle_Project.TestHost::Echo");
    AddHostCall<&HostMakeObject>("Battle_Project.TestHost::MakeObject");
  });
}

class IlRuntimeTest : public DomainTest {
 protected:
  // The order matters. Host calls are registered before the assembly that uses them is loaded,
  // singletons left by an earlier test are forgotten so that their absence can be tested, and the
  // host state is set last because the domain exists only after the base SetUp.
  void SetUp() override {
    RegisterTestHostCalls();
    engine::Debug::ResetForTests();
    engine::il::ResetHostSingletonsForTests();
    DomainTest::SetUp();
    Host().Reset(domain.get());
  }
  void TearDown() override {
    // Lets go of the kept callback and the domain pointer before the base class tears down.
    Host().Reset(nullptr);
    DomainTest::TearDown();
  }

  // Runs f and returns the ScriptError it raised.
  template <class F>
  static ScriptError ErrorOf(F&& f) {
    try {
      f();
    } catch (const ScriptError& e) {
      // Copies the error as a plain ScriptError. For a ManagedException this drops the stack trace
      // and the exception object; ManagedErrorOf keeps them.
      return e;
    }
    // ADD_FAILURE notes the failure and goes on. FAIL would not compile here, since it returns
    // without a value.
    ADD_FAILURE() << "no ScriptError";
    return ScriptError("", "");
  }
  // Catches only exceptions that managed code raised. An argument refused before the call is a
  // plain ScriptError, which passes through and fails the test.
  ManagedException ManagedErrorOf(const std::string& type, const std::string& name, const Args& args) {
    try {
      Call(type, name, args);
    } catch (const ManagedException& e) {
      return e;
    }
    ADD_FAILURE() << "no ManagedException from " << name;
    return ManagedException("", "", "", "", nullptr);
  }
};

// ---------------------------------------------------------------- load

TEST_F(IlRuntimeTest, LoadsFromMemoryWithSymbolsAndTracesCarryFileAndLine) {
  EXPECT_EQ(loaded.name, "Battle_Project");
  EXPECT_TRUE(loaded.symbolsLoaded);
  EXPECT_EQ(loaded.symbolsError, "");
  auto e = ManagedErrorOf(kBattle, "Throw", Args{Value("why")});
  EXPECT_EQ(e.typeName(), "InvalidOperationException");
  EXPECT_EQ(e.fullTypeName(), "System.InvalidOperationException");
  EXPECT_STREQ(e.what(), "bad: why");
  EXPECT_THAT(e.stackTrace(), HasSubstr("Battle_Project.Match3BattleManager.Inner"));
  // The colon leads to the line number, which is there only when the symbols were used. The next
  // test loads without them and expects no file name at all.
  EXPECT_THAT(e.stackTrace(), HasSubstr("Battle.cs:"));
}

TEST_F(IlRuntimeTest, LoadsWithoutSymbolsAndTracesHaveNoLines) {
  Domain plain;
  auto info = plain.Load(TestBuild("v1").dll, nullptr, "Battle_Project");
  EXPECT_FALSE(info.symbolsLoaded);
  // The same bytes and the same name hint are loaded while the fixture's copy is still alive, yet
  // each load must get its own image name.
  EXPECT_NE(info.imageName, loaded.imageName);
  try {
    plain.FindType(kBattle)->GetStaticMethod("Throw", 1)->Invoke(Args{Value("x")});
    FAIL() << "no exception";
  } catch (const ManagedException& e) {
    EXPECT_EQ(e.typeName(), "InvalidOperationException");
    EXPECT_THAT(e.stackTrace(), HasSubstr("Inner"));
    EXPECT_THAT(e.stackTrace(), Not(HasSubstr("Battle.cs")));
  }
}

TEST_F(IlRuntimeTest, BadAssemblyBytesAreBadImageFormatAndTheDomainStaysUsable) {
  const auto& dll = TestBuild("v1").dll;
  // Covers no bytes, 4096 bytes of filler, and a real assembly cut after 64 bytes, after a
  // quarter, after half and 1024 bytes before its end. The cut ones start like a valid file, so
  // looking at the first bytes alone would not catch them.
  std::vector<std::vector<uint8_t>> cases = {
      {},
      std::vector<uint8_t>(4096, 0x5a),
      std::vector<uint8_t>(dll.begin(), dll.begin() + 64),
      std::vector<uint8_t>(dll.begin(), dll.begin() + dll.size() / 4),
      std::vector<uint8_t>(dll.begin(), dll.begin() + dll.size() / 2),
      std::vector<uint8_t>(dll.begin(), dll.end() - 1024),
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto e = ErrorOf([&] { domain->Load(cases[i], nullptr, "Broken"); });
    EXPECT_EQ(e.typeName(), "BadImageFormatException") << "case " << i;
  }
  // The domain must still run v1 after six failed loads: 41 comes back as 42.
  EXPECT_EQ(Call(kKinds, "Int", Args{Value(41)}), Value(42));
}

TEST_F(IlRuntimeTest, ASecondAssemblyOfTheSameNameInOneDomainIsRefused) {
  // The runtime would hand back the assembly already loaded under that name, so the new
  // bytes would silently not be used.
  for (const std::vector<uint8_t>* symbols : {&TestBuild("v2").mdb, static_cast<const std::vector<uint8_t>*>(nullptr)}) {
    // Tried with and without symbols, because the name clash must be found on both paths.
    auto e = ErrorOf([&] { domain->Load(TestBuild("v2").dll, symbols, "Battle_Project"); });
    EXPECT_EQ(e.typeName(), "FileLoadException");
    EXPECT_THAT(e.what(), HasSubstr("'Battle_Project' is already loaded"));
  }
  // Version 1 shows that the v1 code is still in use, and the line numbers in the trace below show
  // that its symbols were not displaced by the refused ones.
  EXPECT_EQ(Call("Battle_Project.BuildInfo", "Version"), Value(1));
  auto e = ManagedErrorOf(kBattle, "Throw", Args{Value("why")});
  EXPECT_THAT(e.stackTrace(), HasSubstr("Battle.cs:"));
}

TEST_F(IlRuntimeTest, UnusableSymbolsAreDroppedWithAWarning) {
  const auto& mdb = TestBuild("v1").mdb;
  struct Case {
    std::vector<uint8_t> symbols;
    std::string error;
  };
  // Each case should fail a different check: a complete file from another build, a file without
  // its last 16 bytes, its first 40 bytes only, and a buffer of the right size with the wrong
  // content.
  std::vector<Case> cases = {
      {TestBuild("v2").mdb, "symbols do not match the assembly"},
      {std::vector<uint8_t>(mdb.begin(), mdb.end() - 16), "symbol data is truncated"},
      {std::vector<uint8_t>(mdb.begin(), mdb.begin() + 40), "symbol data is too short"},
      {std::vector<uint8_t>(mdb.size(), 0x11), "symbol data is not an .mdb file"},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps the count at one warning per load instead of adding up
    // over the loop.
    engine::LogCapture capture;
    Domain d;
    auto info = d.Load(TestBuild("v1").dll, &c.symbols, "Battle_Project");
    EXPECT_FALSE(info.symbolsLoaded);
    EXPECT_EQ(info.symbolsError, c.error);
    EXPECT_EQ(capture.CountContaining(c.error), 1u);
    // Dropping the symbols must not affect the code: Int still turns 1 into 2.
    EXPECT_EQ(d.FindType(kKinds)->GetStaticMethod("Int", 1)->Invoke(Args{Value(1)}), Value(2));
  }
}

// ---------------------------------------------------------------- lookup

TEST_F(IlRuntimeTest, LookupFindsTypesByFullNameAndStaticMethodsByExactCount) {
  EXPECT_TRUE(domain->FindType(kBattle));
  EXPECT_TRUE(domain->FindType("MainManager"));
  EXPECT_TRUE(domain->FindType("HomeUnitManager"));
  EXPECT_FALSE(domain->FindType("Match3BattleManager"));  // not its full name
  EXPECT_FALSE(domain->FindType("Battle_Project.Nope"));
  EXPECT_FALSE(domain->FindType(""));
  EXPECT_FALSE(domain->FindType("Engine.GameObject"));  // host types are not the assembly's
  EXPECT_TRUE(domain->FindHostType("Engine.GameObject"));

  auto battle = *domain->FindType(kBattle);
  EXPECT_EQ(battle.fullName(), kBattle);
  EXPECT_TRUE(battle.GetStaticMethod("StartBattle", 2));
  EXPECT_FALSE(battle.GetStaticMethod("StartBattle", 1));
  EXPECT_FALSE(battle.GetStaticMethod("StartBattle", 3));
  // Mono's own lookup by name takes -1 as "any number of parameters". Here it must find nothing,
  // since the count has to be exact.
  EXPECT_FALSE(battle.GetStaticMethod("StartBattle", -1));
  EXPECT_FALSE(battle.GetStaticMethod("Missing", 0));
  EXPECT_FALSE(battle.GetStaticMethod("Instance0", 0));
  EXPECT_FALSE(battle.GetStaticMethod("ToString", 0));  // bases are not searched
  auto pick = battle.GetStaticMethod("Pick", 1);        // the static one, not the instance one
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->Invoke(Args{Value("a")}), Value("static:a"));
  auto log = battle.GetStaticMethod("GetDefaultBattleLog", 5);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->parameterCount(), 5);
  EXPECT_EQ(log->name(), "GetDefaultBattleLog");
}

// ---------------------------------------------------------------- entry shapes

TEST_F(IlRuntimeTest, EntryShapesOfTheBattleAssembly) {
  auto root = std::make_shared<TestObject>("root");
  auto camera = std::make_shared<TestObject>("cam", "Camera");
  auto sweet = std::make_shared<TestObject>("sweet");
  // GetLastCall returns the name and arguments of the latest entry call, joined by colons, so each
  // check reads what managed code really received.
  auto last = [&] { return Call(kBattle, "GetLastCall").asString(); };

  Call(kBattle, "ConfigInit");
  EXPECT_EQ(last(), "ConfigInit");
  Call(kBattle, "StartBattle", Args{Value(root), Value(camera)});
  EXPECT_EQ(last(), "StartBattle:root:cam");
  Call(kBattle, "StartBattleBeauty", Args{Value(root), Value(camera), Value()});
  EXPECT_EQ(last(), "StartBattleBeauty:root:cam:null");
  Call(kBattle, "StartBattleBeauty", Args{Value(root), Value(camera), Value(sweet)});
  EXPECT_EQ(last(), "StartBattleBeauty:root:cam:sweet");
  Call(kBattle, "PreLoadRes", Args{Value(), Value(7)});
  EXPECT_EQ(last(), "PreLoadRes:null:7");
  int done = 0;
  // The callback runs before the call returns, so done is already 1 below, and capturing it by
  // reference is fine.
  Call(kBattle, "PreLoadRes", Args{Value(Callback([&](const Args&) { ++done; return Value(); })), Value(11)});
  EXPECT_EQ(last(), "PreLoadRes:callback:11");
  EXPECT_EQ(done, 1);
  EXPECT_EQ(Call(kBattle, "GetDefaultBattleLog",
                 Args{Value(false), Value("tok"), Value(1), Value(2), Value(std::make_shared<TestTable>())}),
            Value("False|tok|1|2|table"));
  // The null string prints as nothing between the bars, while the null table prints as "null".
  EXPECT_EQ(Call(kBattle, "GetDefaultBattleLog", Args{Value(true), Value(), Value(0), Value(-5), Value()}),
            Value("True||0|-5|null"));
  Call(kBattle, "RefreshRallyBtn", Args{Value(false)});
  EXPECT_EQ(last(), "RefreshRallyBtn:False");
  Call(kBattle, "SetScreenBattlePos", Args{Value(engine::Vector2(5000, 0))});
  EXPECT_EQ(last(), "SetScreenBattlePos:5000,0");
  Call(kBattle, "OnCloseBattle");
  EXPECT_EQ(last(), "OnCloseBattle");
  EXPECT_EQ(Call(kBattle, "ConfigInit", Args::Null()), Value());  // a null array for no parameters

  Call("MainManager", "OnInit");
  EXPECT_EQ(Call("MainManager", "GetInitCount"), Value(1));
  Call("HomeUnitManager", "OnInit", Args{Value(root)});
  Call("HomeUnitManager", "OnDestroy");
}

// ---------------------------------------------------------------- arguments and results

TEST_F(IlRuntimeTest, EveryArgumentKindConvertsBothWays) {
  struct Case {
    const char* method;
    Value arg;
    Value expected;
  };
  // Each row gives a method, its argument and the expected result. The methods change what they
  // get, so a lost or swapped field shows: Int adds one, Float halves, Double triples, Quat and
  // Col reverse their components. Numbers may widen from int to long or float and from float to
  // double. An enum may come as a full name, a short name or a plain int, and returns under its
  // full name. Strings cross from UTF-8 to UTF-16, where the four-byte character becomes a
  // surrogate pair that must return whole.
  std::vector<Case> cases = {
      {"Int", Value(41), Value(42)},
      {"Long", Value(int64_t(1) << 40), Value(int64_t(1) << 41)},
      {"Long", Value(21), Value(int64_t(42))},  // int widens to long
      {"Float", Value(3.0f), Value(1.5f)},
      {"Float", Value(3), Value(1.5f)},
      {"Double", Value(1.5), Value(4.5)},
      {"Double", Value(2.0f), Value(6.0)},
      {"Bool", Value(false), Value(true)},
      {"Str", Value("abc"), Value("ABC")},
      {"Str", Value(), Value("<null>")},
      {"Str", Value(""), Value("")},
      {"Str", Value("h\xC3\xA9llo \xF0\x9F\x98\x80"), Value("H\xC3\x89LLO \xF0\x9F\x98\x80")},
      {"Str", Value(std::string("a\0b", 3)), Value(std::string("A\0B", 3))},  // embedded NUL kept
      {"V2", Value(engine::Vector2(1, -2)), Value(engine::Vector2(2, -4))},
      {"V3", Value(engine::Vector3(1, 2, 3)), Value(engine::Vector3(2, 3, 4))},
      {"Quat", Value(engine::Quaternion(1, 2, 3, 4)), Value(engine::Quaternion(4, 3, 2, 1))},
      {"Col", Value(engine::Color(0.1f, 0.2f, 0.3f, 0.4f)), Value(engine::Color(0.4f, 0.3f, 0.2f, 0.1f))},
      {"Day", Value(EnumValue{"Battle_Project.Weekday", 2}), Value(EnumValue{"Battle_Project.Weekday", 3})},
      {"Day", Value(EnumValue{"Weekday", 7}), Value(EnumValue{"Battle_Project.Weekday", 1})},
      {"Day", Value(1), Value(EnumValue{"Battle_Project.Weekday", 2})},
      {"SmallEnum", Value(EnumValue{"Battle_Project.Small", 200}), Value(EnumValue{"Battle_Project.Small", 200})},
      {"Any", Value(int64_t(-9)), Value(int64_t(-9))},
      {"Any", Value(2.5f), Value(2.5f)},
      {"Any", Value("s"), Value("s")},
      {"Any", Value(engine::Vector3(1, 2, 3)), Value(engine::Vector3(1, 2, 3))},
      {"Any", Value(), Value()},
      {"Any", Value(Args{Value(1), Value("two"), Value()}), Value(Args{Value(1), Value("two"), Value()})},
      {"TypeOf", Value(true), Value("System.Boolean")},
      {"TypeOf", Value(EnumValue{"Battle_Project.Weekday", 1}), Value("Battle_Project.Weekday")},
      {"TypeOf", Value(engine::Quaternion()), Value("Engine.Quaternion")},
      {"TypeOf", Value(Args{}), Value("System.Object[]")},
      {"SumInts", Value(Args{Value(1), Value(2), Value(39)}), Value(42)},
      {"Split", Value("a,b"), Value(Args{Value("a"), Value("b")})},
      {"Obj", Value(), Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + "(" + c.arg.toString() + ")");
    EXPECT_EQ(Call(kKinds, c.method, Args{c.arg}), c.expected);
  }
  // The float is cut to 2, the string counts by its length, true counts as 1 and the vector gives
  // its z: 1 + 2 + 3 + 1 + 4 = 11.
  EXPECT_EQ(Call(kKinds, "Sum5", Args{Value(1), Value(2.9f), Value("abc"), Value(true), Value(engine::Vector3(0, 0, 4))}),
            Value(11));
  EXPECT_EQ(Call(kKinds, "Wrap", Args{Value(1), Value("x")}), Value(Args{Value(1), Value("x")}));
  EXPECT_EQ(Call(kKinds, "Nothing"), Value());
}

TEST_F(IlRuntimeTest, ConvertedArgumentsSurviveCollectionsDuringCalls) {
  // Enough allocation for several nursery collections while arguments are being converted.
  const std::string pad(4096, 'p');
  const int collections = mono_gc_collection_count(0);
  // A round converts three strings of more than 4096 characters, about 8 KB each in UTF-16, so
  // 2000 rounds allocate over 48 MB. An argument converted early must stay reachable while later
  // ones are allocated, or a collection in between would corrupt or lose it.
  for (int i = 0; i < 2000; ++i) {
    std::string text = pad + std::to_string(i);
    Args inner{Value(i), Value(engine::Vector3(float(i), 1, 2)), Value(text)};
    Value r = Call(kKinds, "Wrap", Args{Value(text), Value(inner)});
    ASSERT_EQ(r, Value(Args{Value(text), Value(inner)})) << i;
    // The false adds nothing and the vector adds its z of 1, which leaves i, 1 for the float, the
    // text length and 1.
    ASSERT_EQ(Call(kKinds, "Sum5", Args{Value(i), Value(1.0f), Value(text), Value(false), Value(engine::Vector3(0, 0, 1))}),
              Value(i + 1 + int32_t(text.size()) + 1));
  }
  // Without at least one collection during the loop the checks above would prove nothing.
  EXPECT_GT(mono_gc_collection_count(0), collections);
}

TEST_F(IlRuntimeTest, EngineObjectsKeepIdentityAndTestNullOnceDestroyed) {
  auto obj = std::make_shared<TestObject>("hero");
  Value back = Call(kKinds, "Obj", Args{Value(obj)});
  ASSERT_TRUE(back.is(Value::Kind::Object));
  // Compares the pointers: the same native object must come back, not a new one with the same
  // name.
  EXPECT_EQ(back.asObject(), obj);
  EXPECT_EQ(Call(kKinds, "ObjName", Args{Value(obj)}), Value("hero"));
  EXPECT_EQ(Call(kProbes, "NameOfMade", Args{Value("made")}), Value("made:True"));

  // A wrapper handed out once is the same object the next time.
  Value a = Call(kKinds, "Any", Args{Value(obj)});
  EXPECT_EQ(a, back);

  obj->Kill();
  // The shared_ptr keeps obj in memory, so only the destroyed mark can make this true. The managed
  // side must look at the current state even though its wrapper was made while the object was
  // alive.
  EXPECT_EQ(Call(kKinds, "IsNull", Args{Value(obj)}), Value(true));
  EXPECT_EQ(Call(kKinds, "ObjName", Args{Value(obj)}), Value("null"));

  // A plain Object is not a GameObject.
  auto other = std::make_shared<TestObject>("thing", "Texture");
  // Obj accepts a GameObject, and this object arrives as the plain Engine.Object. TypeOf accepts
  // it and shows the class it was given.
  EXPECT_EQ(ErrorOf([&] { Call(kKinds, "Obj", Args{Value(other)}); }).typeName(), "ArgumentException");
  EXPECT_EQ(Call(kKinds, "TypeOf", Args{Value(other)}), Value("Engine.Object"));
}

TEST_F(IlRuntimeTest, ManagedObjectsAndScriptTablesPassThroughUnchanged) {
  Value unit = Call(kKinds, "MakeUnit", Args{Value(17)});
  ASSERT_TRUE(unit.is(Value::Kind::Script));
  EXPECT_EQ(unit.asScript()->describe(), "Battle_Project.Unit");
  EXPECT_EQ(Call(kKinds, "UnitHp", Args{unit}), Value(17));
  // A table and a Unit are both Script values, so the kind alone does not decide. The conversion
  // has to compare the managed class as well.
  EXPECT_EQ(ErrorOf([&] { Call(kKinds, "UnitHp", Args{Value(std::make_shared<TestTable>())}); }).typeName(),
            "ArgumentException");

  auto table = std::make_shared<TestTable>();
  // Taken as a baseline, because wrappers made earlier in the domain may still hold references.
  size_t before = domain->hostReferenceCount();
  Value back = Call(kKinds, "Table", Args{Value(table)});
  EXPECT_EQ(back.asScript(), table);
  EXPECT_GE(domain->hostReferenceCount(), before + 1);
  // Wrappers disposed by managed code hand their references back at once; the collector
  // finalizes the others whenever it runs.
  for (int i = 0; i < 10; ++i) Call(kProbes, "ReleaseTable", Args{Value(table)});
  domain->ReleaseCollected();
  // Ten more passes must not leave ten more references. The bound is an upper one, since the
  // collector may also have finalized the first wrapper by now.
  EXPECT_LE(domain->hostReferenceCount(), before + 1);
}

TEST_F(IlRuntimeTest, WrongArgumentsAreScriptErrorsAndTheRuntimeStaysUsable) {
  struct Case {
    const char* method;
    Args args;
    const char* type;
  };
  // Rows hold a method, its arguments and the expected error type. Conversions that could lose
  // data are refused even if the value would fit, such as the long 1 for Int or the double 1.0 for
  // Float. 300 for SmallEnum is an acceptable kind but out of range, hence the overflow, whereas
  // 200 passes in the test above. ByRef fails because of its signature, whatever is passed. The
  // byte FF cannot occur in UTF-8, so that string has no valid conversion.
  std::vector<Case> cases = {
      {"Int", Args{Value("1")}, "ArgumentException"},
      {"Int", Args{Value(int64_t(1))}, "ArgumentException"},  // no narrowing
      {"Int", Args{Value(1.0f)}, "ArgumentException"},
      {"Bool", Args{Value(1)}, "ArgumentException"},
      {"Str", Args{Value(1)}, "ArgumentException"},
      {"Float", Args{Value(1.0)}, "ArgumentException"},
      {"V3", Args{Value(engine::Vector2(1, 2))}, "ArgumentException"},
      {"Day", Args{Value(EnumValue{"Battle_Project.Small", 1})}, "ArgumentException"},
      {"SmallEnum", Args{Value(300)}, "OverflowException"},
      {"Obj", Args{Value("hero")}, "ArgumentException"},
      {"Any", Args{Value(EnumValue{"No.Such", 1})}, "ArgumentException"},
      {"Any", Args{Value(Callback([](const Args&) { return Value(); }))}, "ArgumentException"},
      {"SumInts", Args{Value(Args{Value(1), Value("2")})}, "ArgumentException"},
      {"CallAction", Args{Value(3)}, "ArgumentException"},
      {"Table", Args{Value(7)}, "ArgumentException"},
      {"ByRef", Args{Value(1)}, "NotSupportedException"},
      {"Str", Args{Value("bad \xFF utf-8")}, "ArgumentException"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    auto e = ErrorOf([&] { Call(kKinds, c.method, c.args); });
    EXPECT_EQ(e.typeName(), c.type) << e.what();
    // The message has to name the method, so that the failing call can be found from the error
    // alone.
    EXPECT_THAT(e.what(), HasSubstr(c.method));
  }
  // A result that cannot be converted is an error too, not a crash.
  EXPECT_EQ(ErrorOf([&] { Call(kProbes, "SelfHolding"); }).typeName(), "NotSupportedException");
  auto m = Method(kKinds, "Int", 1);
  // For a method with one parameter, a null array, an empty one and one with two values are all
  // count errors. A null array is accepted only where there are no parameters, as with ConfigInit
  // above.
  for (const Args& args : {Args::Null(), Args::Empty(), Args{Value(1), Value(2)}})
    EXPECT_EQ(ErrorOf([&] { m.Invoke(args); }).typeName(), "TargetParameterCountException");
  EXPECT_EQ(ErrorOf([&] { Method(kKinds, "Nothing", 0).Invoke(Args{Value(1)}); }).typeName(),
            "TargetParameterCountException");
  // The Method that just refused three calls is used again and must still work.
  EXPECT_EQ(m.Invoke(Args{Value(1)}), Value(2));
}

// ---------------------------------------------------------------- exceptions

TEST_F(IlRuntimeTest, ManagedExceptionsCarryTypeMessageAndStack) {
  struct Case {
    const char* method;
    Args args;
    const char* type;
    const char* message;
  };
  std::vector<Case> cases = {
      {"Throw", Args{Value("x")}, "InvalidOperationException", "bad: x"},
      {"Divide", Args{Value(1), Value(0)}, "DivideByZeroException", "Attempted to divide by zero."},
      {"NullDeref", Args{Value()}, "NullReferenceException", "Object reference not set to an instance of an object"},
  };
  for (const auto& c : cases) {
    auto e = ManagedErrorOf(kBattle, c.method, c.args);
    EXPECT_EQ(e.typeName(), c.type);
    EXPECT_STREQ(e.what(), c.message);
    // The trace must name the method that was called, which shows that the exception came from
    // inside managed code and not from the argument checks.
    EXPECT_THAT(e.stackTrace(), HasSubstr(std::string("Match3BattleManager.") + c.method));
    EXPECT_THAT(e.describe(), StartsWith(std::string(c.type) + ": "));
  }
  EXPECT_EQ(Call(kBattle, "Divide", Args{Value(9), Value(3)}), Value(3));
}

// ---------------------------------------------------------------- host calls

TEST_F(IlRuntimeTest, HostCallsConvertArgumentsAndResults) {
  EXPECT_EQ(Call(kProbes, "AddViaHost", Args{Value(40), Value(2)}), Value(42));
  EXPECT_EQ(Call(kProbes, "GreetViaHost", Args{Value("bob")}), Value("hello bob"));
  EXPECT_EQ(Call(kProbes, "ScaleViaHost", Args{Value(engine::Vector3(1, 2, 3)), Value(2.0f)}),
            Value(engine::Vector3(2, 4, 6)));
  for (const Value& v : {Value(), Value(5), Value("t"), Value(engine::Vector2(1, 2)), Value(Args{Value(1)})})
    EXPECT_EQ(Call(kProbes, "EchoViaHost", Args{v}), v);
  // The lengths are given because a plain literal would end at the NUL. The greeting adds the 6
  // bytes of "hello " to the 3 passed, which makes 9.
  EXPECT_EQ(Call(kProbes, "GreetViaHost", Args{Value(std::string("b\0b", 3))}), Value(std::string("hello b\0b", 9)));
  // A lone surrogate has no UTF-8 form: it arrives as U+FFFD instead of emptying the string.
  EXPECT_EQ(Call(kProbes, "LoneSurrogate"), Value("x\xEF\xBF\xBDy"));
}

TEST_F(IlRuntimeTest, HostCallFailuresBecomeManagedExceptions) {
  struct Case {
    int which;
    const char* expected;
  };
  // The number picks a failure inside Catch, which returns the full type name and the message of
  // what it caught. Cases 0 and 1 turn short names into full types, 2 is an unknown name folded
  // into the message, and 3 is a native exception. Case 4 comes through HostReenter with its own
  // type and text intact. Cases 5 to 8 use members that have no host implementation, and each
  // message names the member.
  std::vector<Case> cases = {
      {0, "System.Collections.Generic.KeyNotFoundException:no key"},
      {1, "System.ArgumentNullException:no value"},
      {2, "System.Exception:NoSuchException: strange"},
      {3, "System.Exception:native failure"},
      {4, "System.InvalidOperationException:bad: again"},  // the managed original, raised again
      {5, "System.NotImplementedException:Host member 'SysModelLogic::get_Instance' is not implemented"},
      {6, "System.NotImplementedException:Host member 'GameConfigManager/GameConfig::get_TestPattern' is not "
          "implemented"},
      {7, "System.NotImplementedException:Host member 'Singleton<LayerManager>.Instance' is not implemented"},
      {8, "System.NotImplementedException:Host member 'Framework.Core.View.UIEventListener::set_onClick' is not "
          "implemented"},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(kProbes, "Catch", Args{Value(c.which)}), Value(c.expected));

  // Exception types the runtime cannot create without arguments fall back to System.Exception
  // instead of stopping the process.
  struct Named {
    const char* type;
    const char* expected;
  };
  // In the fallback the requested name moves into the message. "Exception" itself needs no
  // fallback and so gets no prefix, and "IOException" shows that a type in another namespace is
  // found by its short name.
  std::vector<Named> named = {
      {"TargetInvocationException", "System.Exception:TargetInvocationException: boom"},
      {"ReflectionTypeLoadException", "System.Exception:ReflectionTypeLoadException: boom"},
      {"Exception", "System.Exception:boom"},
      {"IOException", "System.IO.IOException:boom"},
  };
  for (const auto& c : named) EXPECT_EQ(Call(kProbes, "FailAs", Args{Value(c.type), Value("boom")}), Value(c.expected));

  // Uncaught, the exception reaches the host caller.
  auto e = ManagedErrorOf(kProbes, "FailUncaught", Args::Empty());
  // The error started in a host function, crossed managed code and came back out with its short
  // type name and message unchanged. The managed frame it passed through is in the trace.
  EXPECT_EQ(e.typeName(), "KeyNotFoundException");
  EXPECT_STREQ(e.what(), "uncaught");
  EXPECT_THAT(e.stackTrace(), HasSubstr("Probes.FailUncaught"));
}

TEST_F(IlRuntimeTest, RegisteredHostSingletonsAreReturned) {
  auto layer = std::make_shared<TestObject>("layers");
  // A null from the registered function counts as an answer, so case 7 of Catch no longer raises
  // NotImplementedException.
  engine::il::RegisterHostSingleton("LayerManager", [] { return Value(); });
  EXPECT_EQ(Call(kProbes, "Catch", Args{Value(7)}), Value("no exception True"));
  // Registering the same name again replaces the function. The number it returns cannot be cast to
  // LayerManager, and managed code sees that as an ordinary exception.
  engine::il::RegisterHostSingleton("LayerManager", [] { return Value(7); });  // not a LayerManager
  EXPECT_EQ(Call(kProbes, "Catch", Args{Value(7)}), Value("System.InvalidCastException:Specified cast is not valid."));
}

TEST_F(IlRuntimeTest, EngineLogRedirectionsAppendTheManagedStack) {
  engine::LogCapture capture;
  Call(kProbes, "LogBoth", Args{Value("hi")});
  auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].type, engine::LogType::Log);
  EXPECT_THAT(entries[0].condition, StartsWith("hi\n"));
  EXPECT_THAT(entries[0].condition, HasSubstr("Battle_Project.Probes.LogBoth"));
  // Reading the stack in managed code adds frames of System.Environment. They must be cut, so that
  // the trace shows the code that logged.
  EXPECT_THAT(entries[0].condition, Not(HasSubstr("System.Environment")));
  EXPECT_EQ(entries[1].type, engine::LogType::Error);
  EXPECT_THAT(entries[1].condition, StartsWith("42\n"));
}

// ---------------------------------------------------------------- delegates

TEST_F(IlRuntimeTest, HostCallbacksArriveAsDelegatesOfTheListedShapes) {
  // The result depends on the order: 4 and 2 give 42, while swapped arguments would give 24.
  Callback add = [](const Args& a) { return Value(a[0].asInt32() * 10 + a[1].asInt32()); };
  EXPECT_EQ(Call(kKinds, "CallFunc", Args{Value(add), Value(4), Value(2)}), Value(42));
  Callback text = [](const Args& a) { return Value("#" + a[0].toString()); };
  EXPECT_EQ(Call(kKinds, "CallIntToString", Args{Value(text), Value(5)}), Value("#5"));
  int calls = 0;
  Call(kKinds, "CallAction", Args{Value(Callback([&](const Args& a) {
         EXPECT_EQ(a.size(), 0u);
         ++calls;
         return Value();
       }))});
  EXPECT_EQ(calls, 1);
  auto obj = std::make_shared<TestObject>("clicked");
  Value seen;
  Call(kKinds, "CallObjects", Args{Value(Callback([&](const Args& a) {
         seen = a[0];
         return Value();
       })),
                                  Value(obj)});
  EXPECT_EQ(seen.asObject(), obj);
  // Second minus first puts larger numbers in front, and the expected 321 shows that order.
  Callback descending = [](const Args& a) { return Value(a[1].asInt32() - a[0].asInt32()); };
  EXPECT_EQ(Call(kKinds, "SortDescending", Args{Value(descending)}), Value(321));
  std::vector<std::string> seenArgs;
  // Notes each argument as type=value, so a number of the wrong width is caught even when its
  // value is right: the long 5 must arrive as "Int64=5;" and not as "Int32=5;".
  auto record = [&](const Args& a) {
    std::string text;
    for (const Value& v : a.items()) text += v.typeName() + "=" + v.toString() + ";";
    seenArgs.push_back(text);
    return Value();
  };
  // This shape has to give a result. AllShapes hands it on as its own, which is where the expected
  // -1 comes from.
  Callback compareUnits = [&](const Args& a) {
    record(a);
    return Value(-1);
  };
  EXPECT_EQ(Call(kKinds, "AllShapes", Args{Value(Callback(record)), Value(Callback(record)), Value(Callback(record)),
                                           Value(Callback(record)), Value(compareUnits)}),
            Value(-1));
  // Five callbacks, each called once and in the order they were passed.
  ASSERT_EQ(seenArgs.size(), 5u);
  EXPECT_EQ(seenArgs[0], "Int32=1;");
  EXPECT_EQ(seenArgs[1], "Single=2.5;");
  EXPECT_EQ(seenArgs[2], "Int32=3;Int32=4;");
  EXPECT_EQ(seenArgs[3], "Int64=5;");
  EXPECT_THAT(seenArgs[4], HasSubstr("Battle_Project.Unit"));
  // Does not fit in 32 bits: cut to an int it would be 0, so the check fails if the result is
  // narrowed on the way.
  Callback getter = [](const Args&) { return Value(int64_t(1) << 33); };
  EXPECT_EQ(Call(kKinds, "CallLongGetter", Args{Value(getter)}), Value(int64_t(1) << 33));
  // A host callback failing: the managed caller sees the exception.
  Callback failing = [](const Args&) -> Value { errors::KeyNotFound("k"); };
  EXPECT_EQ(Call(kKinds, "CallStringAction", Args{Value(failing), Value("t")}),
            Value("KeyNotFoundException:The given key 'k' was not present in the dictionary."));
  // Func<string, string> has no forwarding shape.
  EXPECT_EQ(ErrorOf([&] { Call(kKinds, "CallStringFunc", Args{Value(getter)}); }).typeName(), "NotSupportedException");
}

TEST_F(IlRuntimeTest, ManagedDelegatesBecomeHostCallbacksCallableFromAnyThread) {
  Value adder = Call(kKinds, "MakeAdder", Args{Value(100)});
  ASSERT_TRUE(adder.is(Value::Kind::Callback));
  // The delegate keeps the 100 it was made with: 100 + 1 + 2 = 103.
  EXPECT_EQ(adder.call(Args{Value(1), Value(2)}), Value(103));
  // Delegates check their arguments like methods do, before managed code runs.
  EXPECT_EQ(ErrorOf([&] { adder.call(Args{Value("1"), Value(2)}); }).typeName(), "ArgumentException");

  std::atomic<int> sum{0};
  std::vector<std::thread> threads;
  // These threads are started natively and are unknown to Mono, so the callback has to attach each
  // of them before it can run managed code.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) sum += adder.call(Args{Value(t), Value(i)}).asInt32();
    });
  for (auto& th : threads) th.join();
  // Over the 200 calls the fixed 100 gives 20000, t gives 50 * 6 = 300 and i gives 4 * 1225 =
  // 4900, together 25200.
  EXPECT_EQ(sum.load(), 4 * 50 * 100 + 50 * (0 + 1 + 2 + 3) + 4 * (49 * 50 / 2));

  // A delegate handed to a host call, run on another thread; its body makes a host call.
  Call(kProbes, "KeepRecorder");
  // Copied under the lock and called outside it. The delegate's body calls HostRecord, which takes
  // the same mutex, and std::mutex is not recursive, so calling it with the lock held would
  // deadlock.
  Callback kept;
  {
    std::lock_guard<std::mutex> lock(Host().mutex);
    kept = Host().kept;
  }
  ASSERT_TRUE(kept);
  kept(Args{Value(1), Value("main")});
  // Joined at once, so the worker's record is complete and in second place when the list is read.
  std::thread([&] { kept(Args{Value(2), Value("worker")}); }).join();
  std::lock_guard<std::mutex> lock(Host().mutex);
  EXPECT_EQ(Host().records, (std::vector<std::string>{"10:main!", "20:worker!"}));
}

TEST_F(IlRuntimeTest, ManagedDelegateExceptionsAndUnloadedDomains) {
  Value thrower = Call(kKinds, "MakeThrower");
  try {
    thrower.call(Args{Value("x")});
    FAIL() << "no exception";
  } catch (const ManagedException& e) {
    EXPECT_EQ(e.typeName(), "ArgumentException");
    EXPECT_STREQ(e.what(), "thrown: x");
  }
  Value adder = Call(kKinds, "MakeAdder", Args{Value(1)});
  // The callback outlives its domain here. It must notice the unload and raise an error instead of
  // using a handle that died with the domain.
  domain.reset();
  EXPECT_EQ(ErrorOf([&] { adder.call(Args{Value(1), Value(2)}); }).typeName(), "ObjectDisposedException");
}

// ---------------------------------------------------------------- reload

TEST_F(IlRuntimeTest, ReloadGivesFreshStaticsAndTheNewVersion) {
  // Called twice, so that the count of 2 differs clearly from the 0 expected after a reload.
  Call("MainManager", "OnInit");
  Call("MainManager", "OnInit");
  EXPECT_EQ(Call("MainManager", "GetInitCount"), Value(2));
  EXPECT_EQ(Call("Battle_Project.BuildInfo", "Version"), Value(1));

  // Goes forward, back and forward again, so builds whose bytes were loaded before must also start
  // fresh.
  for (const char* version : {"v2", "v1", "v2"}) {
    // The old domain is unloaded before the new one is made. Assigning the new one directly would
    // create it while the old one still existed.
    domain.reset();
    domain = std::make_unique<Domain>();
    auto info = domain->Load(TestBuild(version).dll, &TestBuild(version).mdb, "Battle_Project");
    EXPECT_TRUE(info.symbolsLoaded);
    EXPECT_EQ(Call("Battle_Project.BuildInfo", "Version"), Value(version == std::string("v1") ? 1 : 2));
    EXPECT_EQ(Call("MainManager", "GetInitCount"), Value(0));
    Call("MainManager", "OnInit");
    EXPECT_EQ(Call("MainManager", "GetInitCount"), Value(1));
    // HomeUnitManager exists only in v1. Finding it under v2 would mean that lookup still reached
    // the old assembly.
    EXPECT_EQ(domain->FindType("HomeUnitManager").has_value(), version == std::string("v1"));
  }
}

TEST_F(IlRuntimeTest, ValuesFromAnUnloadedDomainAreRefused) {
  Value unit = Call(kKinds, "MakeUnit", Args{Value(3)});
  domain.reset();
  domain = std::make_unique<Domain>();
  domain->Load(TestBuild("v1").dll, nullptr, "Battle_Project");
  // The new domain has a Unit class of the same name, but this instance died with the old domain.
  // It must be refused as an argument before the call, not matched by its name.
  EXPECT_EQ(ErrorOf([&] { Call(kKinds, "UnitHp", Args{unit}); }).typeName(), "ArgumentException");
}

}  // namespace
