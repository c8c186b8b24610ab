/*
 * Reads the v1 and v2 builds of the test assembly from disk and lets tests call its static methods
 * by type name, method name and argument count. SetUp loads v1 into the new domain, Method
 * resolves a target there and Call invokes it. The file bytes are shared by the tests of a
 * process; the domain is not.
 */
#pragma once
// Shared fixture of the IL tests: a fresh child domain per test with the test assembly loaded,
// so that the tests also pass when they all run in one process.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/il/IlRuntime.h"

// Readable values in test failures.
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.typeName() << "(" << v.toString() << ")"; }

namespace iltest {

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be read fails the test without stopping it; the caller goes on with an
  // empty vector.
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string AssemblyPath(const std::string& version) {
  return std::string(IL_TEST_ASSEMBLY_DIR) + "/" + version + "/Battle_Project.dll";
}

struct Build {
  std::vector<uint8_t> dll;
  std::vector<uint8_t> mdb;
};

inline const Build& TestBuild(const std::string& version) {
  // Both builds are read on the first call, whichever version is asked for, and stay in memory
  // until the process ends, so references and pointers to them remain valid.
  static Build v1{ReadFile(AssemblyPath("v1")), ReadFile(AssemblyPath("v1") + ".mdb")};
  static Build v2{ReadFile(AssemblyPath("v2")), ReadFile(AssemblyPath("v2") + ".mdb")};
  return version == "v2" ? v2 : v1;
}

class DomainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    domain = std::make_unique<engine::il::Domain>();
    loaded = domain->Load(TestBuild("v1").dll, &TestBuild("v1").mdb, "Battle_Project");
  }
  void TearDown() override { domain.reset(); }

  engine::il::Method Method(const std::string& type, const std::string& name, int count) {
    auto t = domain->FindType(type);
    if (!t) throw std::runtime_error("no type " + type);
    auto m = t->GetStaticMethod(name, count);
    if (!m) throw std::runtime_error("no method " + type + "." + name);
    return *m;
  }
  Value Call(const std::string& type, const std::string& name, const Args& args) {
    // The lookup gets the number of arguments, not their kinds.
    return Method(type, name, static_cast<int>(args.size())).Invoke(args);
  }
  Value Call(const std::string& type, const std::string& name) { return Call(type, name, Args::Empty()); }

  std::unique_ptr<engine::il::Domain> domain;
  engine::il::LoadedAssembly loaded;
};

}  // namespace iltest
