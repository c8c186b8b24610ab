/*
 * Checks how native objects wrapped by HostObjectValue enter managed code and are read back with
 * HostObjectAs. One test follows a single object through Kinds methods and compares its class and
 * identity; the other feeds in a wrong C++ type, a null and a class name that managed code does
 * not accept.
 */
#include "engine/il/HostObjects.h"

#include <gtest/gtest.h>

#include "engine/il/tests/IlTestSupport.h"

namespace {

const std::string kKinds = "Battle_Project.Kinds";

struct Ratio {
  float value = 1.5f;
};
struct Other {};

// Gives "none" when f finishes without an error, so a missing exception shows as a plain mismatch.
// Exceptions other than ScriptError pass through.
std::string ErrorType(const std::function<void()>& f) {
  try {
    f();
  } catch (const ScriptError& e) {
    return e.typeName();
  }
  return "none";
}

using HostObjectsTest = iltest::DomainTest;

TEST_F(HostObjectsTest, AHostObjectCrossesAsItsManagedClassAndComesBackUnchanged) {
  auto ratio = std::make_shared<Ratio>();
  Value v = engine::il::HostObjectValue(ratio, "AspectRatioInfo");
  EXPECT_EQ(Call(kKinds, "TypeOf", Args{v}), Value("AspectRatioInfo"));
  Value back = Call(kKinds, "Any", Args{v});
  ASSERT_TRUE(back.is(Value::Kind::Script));
  // Compares addresses: the result must be the Ratio made above, not an equal copy.
  EXPECT_EQ(&engine::il::HostObjectAs<Ratio>(back), ratio.get());
  // While managed code holds a wrapper, the same object gives the same wrapper.
  EXPECT_TRUE(Call(kKinds, "Same", Args{v, engine::il::HostObjectValue(ratio, "AspectRatioInfo")}).asBool());
  // Nested classes by "Outer/Inner".
  EXPECT_EQ(Call(kKinds, "TypeOf", Args{engine::il::HostObjectValue(ratio, "GameConfigManager/GameConfig")}),
            Value("GameConfigManager+GameConfig"));
}

TEST_F(HostObjectsTest, WrongTypesAndClassesAreRefused) {
  Value v = engine::il::HostObjectValue(std::make_shared<Ratio>(), "AspectRatioInfo");
  EXPECT_EQ(ErrorType([&] { engine::il::HostObjectAs<Other>(v); }), "InvalidCastException");
  EXPECT_EQ(ErrorType([&] { engine::il::HostObjectAs<Ratio>(Value()); }), "NullReferenceException");
  EXPECT_TRUE(engine::il::HostObjectValue(std::shared_ptr<Ratio>(), "AspectRatioInfo").isNull());
  // Only subclasses of GameHost.HostObject in the host-binding assembly stand for host objects.
  Value notHost = engine::il::HostObjectValue(std::make_shared<Ratio>(), "Engine.GameObject");
  // Building the value raised nothing; the class is refused only when the call converts it.
  EXPECT_EQ(ErrorType([&] { Call(kKinds, "Any", Args{notHost}); }), "ArgumentException");
}

}  // namespace
