#pragma once
// The built-in view registry: class name -> declaration (UIAttribute) and factory. The
// declarations of the built-in view classes are known from the start; each subsystem that
// owns one of these classes registers its factory here (RegisterView) at start-up. A name
// with a declaration but no factory yet, or with neither, cannot be created: the view
// manager reports that as an error.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/UIAttribute.h"

class View;

class ViewRegistry {
 public:
  using Factory = std::function<std::shared_ptr<View>()>;
  struct Entry {
    UIAttribute attribute;
    Factory factory;  // empty until the owning subsystem registers it
  };

  static ViewRegistry& Instance();

  // Registers (or replaces) the class with its declaration and factory.
  void Register(const std::string& className, UIAttribute attribute, Factory factory);
  // Registers the factory of a class declared in the built-in table, keeping its
  // declaration; ArgumentException for a class the table does not declare.
  void RegisterFactory(const std::string& className, Factory factory);
  template <class T>
  void RegisterFactory(const std::string& className) {
    RegisterFactory(className, [] { return std::static_pointer_cast<View>(std::make_shared<T>()); });
  }

  // The entry of the class; null when the class is neither declared nor registered.
  const Entry* Find(const std::string& className) const;
  // The class is a built-in view (declared or registered).
  bool Has(const std::string& className) const { return Find(className) != nullptr; }

  // Back to the built-in declarations without factories.
  void ResetForTests();

 private:
  ViewRegistry();
  std::map<std::string, Entry> entries_;
};
