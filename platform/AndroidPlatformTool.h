#pragma once
// AndroidPlatformTool: the cache of Java class and object handles by name and the logged
// calls made through them. Classes and members share one key space: a class is cached under
// its name, a member under className + "." + objName, so a member key passed later as a class
// name returns that member (a caller walks a chain this way). A handle is opened once and
// kept until Clear. The cache writes to the engine log directly (not gated).
//
// A class that cannot be opened raises java.lang.ClassNotFoundException; a call through a
// Java null member raises NullReferenceException; Java failures reach the caller.
#include <map>
#include <string>

#include "engine/java/JavaInterop.h"
#include "engine/value/Value.h"

class AndroidPlatformTool {
 public:
  using JavaHandle = engine::java::JavaHandle;

  static AndroidPlatformTool& Instance();
  // Drops the instance (its handles are disposed) and the key pair.
  static void ResetForTests();

  // The key pair under which the publisher layer reaches its SDK object (stored only).
  static inline std::string curCallClass;
  static inline std::string curCallObject;

  std::map<std::string, JavaHandle> javaObjectDic;
  JavaHandle javaClass;   // most recently returned by GetAndroidJavaClass
  JavaHandle javaObject;  // most recently returned by GetAndroidJavaStaticObject / GetAndroidJavaObject

  JavaHandle GetAndroidJavaClass(const std::string& className);
  JavaHandle GetAndroidJavaStaticObject(const std::string& className, const std::string& objName);
  JavaHandle GetAndroidJavaObject(const std::string& className, const std::string& objName);

  void ClassCallStatic(const std::string& className, const std::string& methodName, const Args& args = Args::Empty());
  template <class T>
  T ClassCallStatic(const std::string& className, const std::string& methodName, const Args& args = Args::Empty()) {
    return GetAndroidJavaClass(className)->CallStatic<T>(methodName, args);
  }
  void StaticObjectCallStatic(const std::string& className, const std::string& objName, const std::string& methodName,
                              const Args& args = Args::Empty());
  template <class T>
  T StaticObjectCallStatic(const std::string& className, const std::string& objName, const std::string& methodName,
                           const Args& args = Args::Empty()) {
    return NonNull(GetAndroidJavaStaticObject(className, objName))->CallStatic<T>(methodName, args);
  }
  void StaticObjectCall(const std::string& className, const std::string& objName, const std::string& methodName,
                        const Args& args = Args::Empty());
  template <class T>
  T StaticObjectCall(const std::string& className, const std::string& objName, const std::string& methodName,
                     const Args& args = Args::Empty()) {
    return NonNull(GetAndroidJavaStaticObject(className, objName))->Call<T>(methodName, args);
  }
  // Writes "javacall:" + className + "." + objName + "." + methodName first.
  void ObjectCall(const std::string& className, const std::string& objName, const std::string& methodName,
                  const Args& args = Args::Empty());
  template <class T>
  T ObjectCall(const std::string& className, const std::string& objName, const std::string& methodName,
               const Args& args = Args::Empty()) {
    return NonNull(GetAndroidJavaObject(className, objName))->Call<T>(methodName, args);
  }

  // Disposes every cached handle and empties the cache.
  void Clear();

 private:
  JavaHandle CachedMember(const std::string& className, const std::string& objName, bool isStatic);
  static const JavaHandle& NonNull(const JavaHandle& h);
};
