#include "platform/AndroidPlatformTool.h"

#include <memory>

#include "engine/runtime/Log.h"

namespace {
std::unique_ptr<AndroidPlatformTool>& Slot() {
  static std::unique_ptr<AndroidPlatformTool> instance;
  return instance;
}
}  // namespace

AndroidPlatformTool& AndroidPlatformTool::Instance() {
  auto& s = Slot();
  if (!s) s = std::make_unique<AndroidPlatformTool>();
  return *s;
}

void AndroidPlatformTool::ResetForTests() {
  if (Slot()) Slot()->Clear();
  Slot().reset();
  curCallClass.clear();
  curCallObject.clear();
}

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
    if (!h) throw engine::java::JavaException("java.lang.ClassNotFoundException", className);
    javaObjectDic[className] = h;
  }
  javaClass = h;
  engine::Debug::Log(className);
  return h;
}

AndroidPlatformTool::JavaHandle AndroidPlatformTool::GetAndroidJavaStaticObject(const std::string& className,
                                                                                const std::string& objName) {
  const std::string key = className + "." + objName;
  JavaHandle h;
  auto it = javaObjectDic.find(key);
  if (it != javaObjectDic.end()) {
    h = it->second;
  } else {
    h = GetAndroidJavaClass(className)->GetStatic<JavaHandle>(objName);
    if (h) javaObjectDic[key] = h;
  }
  javaObject = h;
  engine::Debug::Log(key);
  return h;
}

AndroidPlatformTool::JavaHandle AndroidPlatformTool::GetAndroidJavaObject(const std::string& className,
                                                                          const std::string& objName) {
  const std::string key = className + "." + objName;
  JavaHandle h;
  auto it = javaObjectDic.find(key);
  if (it != javaObjectDic.end()) {
    h = it->second;
  } else {
    h = GetAndroidJavaClass(className)->Get<JavaHandle>(objName);
    if (h) javaObjectDic[key] = h;
  }
  javaObject = h;
  engine::Debug::Log(key + (h ? h->describe() : std::string("null")));
  return h;
}

void AndroidPlatformTool::ClassCallStatic(const std::string& className, const std::string& methodName,
                                          const Args& args) {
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
  javaClass.reset();
  javaObject.reset();
}
