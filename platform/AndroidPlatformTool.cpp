/*
 * Reaches Java classes and their members by name and calls methods on them. A call first asks
 * GetAndroidJavaClass or CachedMember for a handle, which comes from javaObjectDic when the name
 * is known and from JavaInterop or the owning class otherwise. The handle is stored for the next
 * call and then used. Clear disposes what the map holds, so a handle taken out before Clear must
 * not be used after it.
 */
#include "platform/AndroidPlatformTool.h"

#include <memory>

#include "engine/runtime/Log.h"

namespace {
std::unique_ptr<AndroidPlatformTool>& Slot() {
  static std::unique_ptr<AndroidPlatformTool> instance;
  return instance;
}
}  // namespace

// Created on first use, and again on the first use after ResetForTests; a reference kept from
// before that reset dangles.
AndroidPlatformTool& AndroidPlatformTool::Instance() {
  auto& s = Slot();
  if (!s) s = std::make_unique<AndroidPlatformTool>();
  return *s;
}

void AndroidPlatformTool::ResetForTests() {
  // Clear has to run first because it is what calls Dispose on the handles; resetting the slot
  // alone would only destroy the map.
  if (Slot()) Slot()->Clear();
  Slot().reset();
  // These two strings are static members, so they outlive the instance and need their own reset.
  curCallClass.clear();
  curCallObject.clear();
}

// Hands back the same reference so a call can be chained to it. When the argument is a temporary,
// the result is valid only until the end of that full expression.
const AndroidPlatformTool::JavaHandle& AndroidPlatformTool::NonNull(const JavaHandle& h) {
  if (!h) errors::NullReference();
  return h;
}

AndroidPlatformTool::JavaHandle AndroidPlatformTool::GetAndroidJavaClass(const std::string& className) {
  JavaHandle h;
  auto it = javaObjectDic.find(className);
  if (it != javaObjectDic.end()) {
    h = it->second;
  } else {
    h = engine::java::JavaInterop::FindClass(className);
    // Thrown before anything is stored, so a failed lookup leaves the map and javaClass as they
    // were and the next call tries again.
    if (!h) throw engine::java::JavaException("java.lang.ClassNotFoundException", className);
    javaObjectDic[className] = h;
  }
  javaClass = h;
  engine::Debug::Log(className);
  return h;
}

// A static or instance member of the class, looked up once and cached under "class.member".
AndroidPlatformTool::JavaHandle AndroidPlatformTool::CachedMember(const std::string& className,
                                                                  const std::string& objName, bool isStatic) {
  // For example, class "pkg.Main" and member "current" give "pkg.Main.current". Passing that key
  // back as className with "name" finds the cached member and reads "name" from it.
  const std::string key = className + "." + objName;
  JavaHandle h;
  auto it = javaObjectDic.find(key);
  if (it != javaObjectDic.end()) {
    h = it->second;
  } else {
    // Only a miss goes through the class, so a hit neither changes javaClass nor logs the class
    // name.
    auto cls = GetAndroidJavaClass(className);
    h = isStatic ? cls->GetStatic<JavaHandle>(objName) : cls->Get<JavaHandle>(objName);
    // A null member is not cached, so one that Java fills in later is found by a later call.
    if (h) javaObjectDic[key] = h;
  }
  javaObject = h;
  return h;
}

AndroidPlatformTool::JavaHandle AndroidPlatformTool::GetAndroidJavaStaticObject(const std::string& className,
                                                                                const std::string& objName) {
  JavaHandle h = CachedMember(className, objName, true);
  engine::Debug::Log(className + "." + objName);
  return h;
}

AndroidPlatformTool::JavaHandle AndroidPlatformTool::GetAndroidJavaObject(const std::string& className,
                                                                          const std::string& objName) {
  JavaHandle h = CachedMember(className, objName, false);
  // The handle can still be null here, since callers apply NonNull only afterwards; the log
  // therefore shows "null" before the exception.
  engine::Debug::Log(className + "." + objName + (h ? h->describe() : std::string("null")));
  return h;
}

void AndroidPlatformTool::ClassCallStatic(const std::string& className, const std::string& methodName,
                                          const Args& args) {
  // Needs no NonNull, as GetAndroidJavaClass throws instead of returning null.
  GetAndroidJavaClass(className)->CallStatic(methodName, args);
}

void AndroidPlatformTool::StaticObjectCallStatic(const std::string& className, const std::string& objName,
                                                 const std::string& methodName, const Args& args) {
  NonNull(GetAndroidJavaStaticObject(className, objName))->CallStatic(methodName, args);
}

void AndroidPlatformTool::StaticObjectCall(const std::string& className, const std::string& objName,
                                           const std::string& methodName, const Args& args) {
  NonNull(GetAndroidJavaStaticObject(className, objName))->Call(methodName, args);
}

void AndroidPlatformTool::ObjectCall(const std::string& className, const std::string& objName,
                                     const std::string& methodName, const Args& args) {
  engine::Debug::Log("javacall:" + className + "." + objName + "." + methodName);
  NonNull(GetAndroidJavaObject(className, objName))->Call(methodName, args);
}

void AndroidPlatformTool::Clear() {
  for (auto& [key, h] : javaObjectDic) {
    if (h) h->Dispose();
  }
  javaObjectDic.clear();
  // Both may share a handle that was just disposed, so they are dropped together with the map.
  javaClass.reset();
  javaObject.reset();
}
