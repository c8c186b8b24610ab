/*
 * Steps managed components and routines through engine frames and compares the text their managed
 * side recorded. AddManagedComponent or StartManagedRoutine attaches the managed part, Frame
 * advances the engine, and Drain reads the record through a static managed method. Drain also
 * empties the record, so an expectation covers only what happened since the previous Drain of that
 * type.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/il/IlAdaptor.h"
#include "engine/il/tests/IlTestSupport.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/TestSupport.h"

using engine::il::AddManagedComponent;
using engine::il::StartManagedRoutine;
using ::testing::HasSubstr;

namespace {

// The engine with a manual clock, plus a fresh domain with the test assembly.
class IlAdaptorTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    domain = std::make_unique<engine::il::Domain>();
    domain->Load(iltest::TestBuild("v1").dll, &iltest::TestBuild("v1").mdb, "Battle_Project");
  }
  void TearDown() override {
    engine::EngineTest::TearDown();  // destroys the objects (and their adaptors) first
    domain.reset();
  }
  // The name must exist in the loaded assembly, because the optional is dereferenced directly.
  engine::il::Type TypeOf(const std::string& name) { return *domain->FindType(name); }
  std::string Drain(const std::string& type) {
    return domain->FindType(type)->GetStaticMethod("Drain", 0)->Invoke(Args::Empty()).asString();
  }

  std::unique_ptr<engine::il::Domain> domain;
};

TEST_F(IlAdaptorTest, AdaptorForwardsAwakeStartAndUpdateInTheEnginesOrder) {
  auto go = engine::GameObject::Create("spin");
  auto adaptor = AddManagedComponent(go, TypeOf("Battle_Project.Spinner"));
  EXPECT_EQ(Drain("Battle_Project.Spinner"), "Awake:spin");  // at once on an active object
  EXPECT_EQ(adaptor->managedTypeName(), "Battle_Project.Spinner");
  Frame();
  // Start is held back until the first frame and runs before that frame's Update.
  EXPECT_EQ(Drain("Battle_Project.Spinner"), "Start,Update1");
  Frame();
  Frame();
  EXPECT_EQ(Drain("Battle_Project.Spinner"), "Update2,Update3");
  adaptor->setEnabled(false);
  Frame();
  EXPECT_EQ(Drain("Battle_Project.Spinner"), "");
}

TEST_F(IlAdaptorTest, AwakeWaitsForActivationAndBaseClassMethodsAreFound) {
  auto go = engine::GameObject::Create("later");
  go->SetActive(false);
  AddManagedComponent(go, TypeOf("Battle_Project.Derived"));
  Frame();
  // On an inactive object even Awake is held back, however many frames pass. The record is read
  // through Spinner because GetStaticMethod does not search the bases of Derived.
  EXPECT_EQ(Drain("Battle_Project.Spinner"), "");
  go->SetActive(true);
  EXPECT_EQ(Drain("Battle_Project.Spinner"), "Awake:later");
  Frame();
  EXPECT_EQ(Drain("Battle_Project.Spinner"), "Start,Update1");
}

TEST_F(IlAdaptorTest, ManagedCodeSeesItsComponentAsTheManagedInstance) {
  auto go = engine::GameObject::Create("self");
  auto adaptor = AddManagedComponent(go, TypeOf("Battle_Project.Spinner"));
  Value inst = adaptor->instance();
  ASSERT_TRUE(inst.is(Value::Kind::Script));
  EXPECT_EQ(inst.asScript()->describe(), "Battle_Project.Spinner");
  // Handing the adaptor to managed code gives the instance itself.
  auto typeOf = domain->FindType("Battle_Project.Kinds")->GetStaticMethod("TypeOf", 1);
  // The cast turns the adaptor into an ordinary engine object Value, so the conversion itself has
  // to swap it for the managed instance.
  EXPECT_EQ(typeOf->Invoke(Args{Value(std::static_pointer_cast<engine::Object>(adaptor))}),
            Value("Battle_Project.Spinner"));
}

TEST_F(IlAdaptorTest, NonComponentClassesAreRefused) {
  auto go = engine::GameObject::Create("x");
  // Both classes exist in the assembly, so the error comes from AddManagedComponent and not from a
  // failed lookup.
  for (const char* name : {"Battle_Project.Unit", "Battle_Project.Kinds"}) {
    try {
      AddManagedComponent(go, TypeOf(name));
      FAIL() << name;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.typeName(), "ArgumentException");
    }
  }
}

TEST_F(IlAdaptorTest, ManagedRoutinesStepWithTheFrames) {
  auto go = engine::GameObject::Create("walker");
  AddManagedComponent(go, TypeOf("Battle_Project.Walker"));
  Frame();  // Start starts the routine, which runs to its first yield at once
  EXPECT_EQ(Drain("Battle_Project.Walker"), "walk0");
  Frame();
  EXPECT_EQ(Drain("Battle_Project.Walker"), "walk1:2");
  // Three steps of 0.3 make 0.9 seconds, short of the one-second wait; the fourth makes 1.2 and
  // ends it.
  Frames(3, 0.3);
  EXPECT_EQ(Drain("Battle_Project.Walker"), "");
  Frame(0.3);  // one second of game time has passed; the nested routine ends at frame end
  EXPECT_EQ(Drain("Battle_Project.Walker"), "walk2,inner0,inner1,walk3");
  Frame();
  EXPECT_EQ(Drain("Battle_Project.Walker"), "");
}

TEST_F(IlAdaptorTest, ManagedCodeStopsOnlyRoutinesItsComponentStarted) {
  // The record joins the object's name and a count, as in a0 and a1, which shows whose routine
  // ran.
  auto a = AddManagedComponent(engine::GameObject::Create("a"), TypeOf("Battle_Project.Ticker"));
  auto b = AddManagedComponent(engine::GameObject::Create("b"), TypeOf("Battle_Project.Ticker"));
  auto stop = domain->FindType("Battle_Project.Ticker")->GetStaticMethod("Stop", 2);
  auto object = [](const auto& c) { return Value(std::static_pointer_cast<engine::Object>(c)); };
  Frame();
  EXPECT_EQ(Drain("Battle_Project.Ticker"), "a0,b0");
  stop->Invoke(Args{object(b), object(a)});  // not b's routine: it keeps running
  Frame();
  EXPECT_EQ(Drain("Battle_Project.Ticker"), "a1,b1");
  // Asked through its own component the stop works: the next frame records b2 and no a2.
  stop->Invoke(Args{object(a), object(a)});
  Frame();
  EXPECT_EQ(Drain("Battle_Project.Ticker"), "b2");
}

TEST_F(IlAdaptorTest, HostStartedRoutinesStopAndReportFailures) {
  auto go = engine::GameObject::Create("host");
  // A plain native MonoBehaviour can run a managed routine; no adaptor is needed.
  auto host = go->AddComponent<engine::MonoBehaviour>();
  auto routines = *domain->FindType("Battle_Project.Routines");
  Value counting = routines.GetStaticMethod("Count", 1)->Invoke(Args{Value(3)});
  auto c = StartManagedRoutine(host, counting);
  EXPECT_TRUE(c.running());
  EXPECT_EQ(Drain("Battle_Project.Routines"), "tick0");  // runs to its first yield at once
  Frame();
  EXPECT_EQ(Drain("Battle_Project.Routines"), "tick1");
  engine::Routines::Stop(c);
  Frame();
  EXPECT_EQ(Drain("Battle_Project.Routines"), "");

  engine::LogCapture capture;
  // The failure leaves neither this call nor Frame as an exception. The text written before it is
  // kept, and a single log entry reports it.
  StartManagedRoutine(host, routines.GetStaticMethod("Failing", 0)->Invoke(Args::Empty()));
  Frame();
  EXPECT_EQ(Drain("Battle_Project.Routines"), "before");
  EXPECT_EQ(capture.CountContaining("routine failed"), 1u);

  try {
    // A value that is no routine is refused at the start, with an error to the caller instead of a
    // log entry.
    StartManagedRoutine(host, Value(3));
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.typeName(), "ArgumentException");
  }
}

}  // namespace
