/*
 * Hosts the Mono runtime in the process and carries calls, values and exceptions between native
 * and managed code. A Domain owns one appdomain, into which it loads the host-binding assembly and
 * then hot-fix assemblies; its DomainState holds the shared tables of collector handles, wrappers
 * and host references. A native call goes through InvokeIn, which enters the domain with
 * DomainScope, converts arguments with ConvertForType, and returns the result through ToValueIn or
 * throws through ThrowManaged. Managed code calls back through registered host calls, which find
 * their state with CurrentState. The runtime starts before the first domain is created, and
 * unloading waits until other threads have left the domain.
 */
#include "engine/il/IlRuntime.h"

#include <mono/jit/jit.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-debug.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/tokentype.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "engine/il/DomainState.h"
#include "engine/il/HostAssembly.h"
#include "engine/il/HostCalls.h"
#include "engine/il/HostObjects.h"
#include "engine/il/IlAdaptor.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"

// Mono keeps a few runtime allocations until the process exits; under LeakSanitizer every
// program that starts the runtime declares them here, so no test needs a suppression file.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  // Each line is one LeakSanitizer rule, matched against the names in an allocation's stack,
  // module included. There are two because the runtime library may carry either file name.
  return "leak:libmonosgen-2.0.so\nleak:libmono-2.0.so\n";
}
#endif

namespace engine::il {

namespace {

// These structs cross the border as raw bytes: mono_value_box copies them from a native address,
// and ToValueIn casts the unboxed bytes back. Padding or an added field on the native side would
// shift every member after it, so a size change has to stop the build.
static_assert(sizeof(engine::Vector2) == 8 && sizeof(engine::Vector3) == 12);
static_assert(sizeof(engine::Quaternion) == 16 && sizeof(engine::Color) == 16);

// ---------------------------------------------------------------- process-wide tables

std::mutex& RegistryMutex() {
  // A function-local static is built on first use, which lets these tables serve code that runs
  // during static initialisation. This mutex guards both Registry and HostCallNames.
  static std::mutex m;
  return m;
}
// The registry holds weak pointers so that it does not keep a state alive; StateOf gives null once
// the last owner has let go.
std::unordered_map<MonoDomain*, std::weak_ptr<DomainState>>& Registry() {
  static std::unordered_map<MonoDomain*, std::weak_ptr<DomainState>> r;
  return r;
}
// Names that have a real host call. InstallMissingMembers reads the set to decide which internal
// calls get the raiser instead.
std::set<std::string>& HostCallNames() {
  static std::set<std::string> names;
  return names;
}
// Tells RegisterHostCall whether the runtime still has to be started. It is atomic because
// registrations may come from several threads.
std::atomic<bool>& RuntimeReady() {
  static std::atomic<bool> ready{false};
  return ready;
}
// Numbers both image names and domain names. Callers increment before reading, so the first number
// handed out is 1 and no number comes twice.
std::atomic<uint64_t>& ImageCounter() {
  static std::atomic<uint64_t> n{0};
  return n;
}

// Domains the calling thread is inside (their life lock is held), so that nested calls on
// the same thread do not lock again.
thread_local std::vector<DomainState*> tEntered;

// Takes ownership of a string the runtime allocated: it copies the text, then releases the
// original with mono_free. Null gives an empty string.
std::string MonoText(char* s) {
  if (!s) return {};
  std::string r(s);
  mono_free(s);
  return r;
}

std::string TypeName(MonoType* t) { return MonoText(mono_type_get_name(t)); }

// UTF-8 of a managed string, embedded NULs included; a lone surrogate becomes U+FFFD (the
// runtime's own conversion stops at a NUL and gives nothing at all for a lone surrogate).
std::string Utf8Of(MonoString* str) {
  if (!str) return {};
  const mono_unichar2* c = mono_string_chars(str);
  // The length counts UTF-16 units, not bytes, so the reserve below is only a starting size; text
  // outside ASCII makes the output longer.
  const size_t n = static_cast<size_t>(std::max(0, mono_string_length(str)));
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = c[i];
    // A high surrogate counts as half of a pair only when a low one follows within the string.
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step of i skips the
    // low half.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && c[i + 1] >= 0xDC00 && c[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (c[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    // Encodes the code point in one to four bytes, with six payload bits in each trailing byte.
    // U+20AC takes the three-byte branch: E0|2, 80|02, 80|2C, which is E2 82 AC.
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// A managed string from UTF-8 text; ArgumentException when the text is not UTF-8 (the runtime
// would silently give null).
MonoString* NewString(MonoDomain* domain, const std::string& text) {
  // Managed string lengths are 32-bit signed, and the size is narrowed to unsigned int below, so
  // longer text is refused before the cast can cut it.
  if (text.size() > size_t(std::numeric_limits<int32_t>::max())) errors::Argument("The string is too long");
  MonoString* str = mono_string_new_len(domain, text.data(), static_cast<unsigned int>(text.size()));
  if (!str) errors::Argument("The string is not valid UTF-8");
  return str;
}

// Only primitive and string kinds get the "System." prefix; the other kinds print their own type
// name unchanged. The function does not return, which is why cases in ConvertForType can end with
// it instead of a break.
[[noreturn]] void CannotConvert(const Value& v, const std::string& target) {
  using K = Value::Kind;
  bool system = v.is(K::Bool) || v.is(K::Int32) || v.is(K::Int64) || v.is(K::Float) || v.is(K::Double) || v.is(K::String);
  errors::Argument("Object of type '" + (system ? "System." : std::string()) + v.typeName() +
                   "' cannot be converted to type '" + target + "'.");
}

// Accepts null on either side and answers false, so callers can pass the result of a failed class
// lookup straight in. Interfaces are not considered.
bool IsSubclassOrSame(MonoClass* k, MonoClass* base) {
  return k && base && (k == base || mono_class_is_subclass_of(k, base, false));
}

// ---------------------------------------------------------------- debug symbols

uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
  // Puts a little-endian word together byte by byte, so neither alignment nor the host's byte
  // order matters. It does no bounds check: the caller must know that at + 3 is inside the buffer.
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Checks that .mdb bytes are whole and belong to the image with this GUID, so that the
// runtime's reader never reads past them. Returns why they cannot be used, or "".
std::string CheckSymbols(const std::vector<uint8_t>& mdb, const char* imageGuid) {
  // The fixed part is 32 bytes of header (magic, two version words, GUID) followed by 80 bytes of
  // table, so anything under 112 bytes is refused. That test also covers the fixed-position reads
  // below.
  constexpr size_t kHeader = 8 + 4 + 4 + 16;
  constexpr size_t kTable = 20 * 4;
  if (mdb.size() < kHeader + kTable) return "symbol data is too short";
  uint64_t magic = uint64_t(ReadU32(mdb, 0)) | uint64_t(ReadU32(mdb, 4)) << 32;
  if (magic != 0x45e82623fd7fa614ULL) return "symbol data is not an .mdb file";
  if (ReadU32(mdb, 8) != 50) return "unsupported .mdb version";
  const uint8_t* g = mdb.data() + 16;
  char guid[40];
  // The first three GUID fields are stored little-endian and have to be reversed, while the last
  // eight bytes keep their order. Stored bytes 01 02 03 04 05 06 07 08 print as
  // 04030201-0605-0807. The 36 characters and the terminator fit the 40-byte buffer.
  std::snprintf(guid, sizeof guid, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", g[3], g[2],
                g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  if (!imageGuid || strcasecmp(guid, imageGuid) != 0) return "symbols do not match the assembly";
  const size_t t = kHeader;
  const uint64_t size = mdb.size();
  // The first table field is the file's own idea of its length. Comparing for equality catches
  // both a cut file and one with bytes added.
  if (ReadU32(mdb, t) != size) return "symbol data is truncated";
  // Tests off against size first, so that size - off cannot wrap below zero. With size 200 and off
  // 150, a length of 60 fails because only 50 bytes remain.
  auto within = [&](uint32_t off, uint64_t len) { return uint64_t(off) <= size && len <= size - off; };
  // (offset, size) pairs: data section, compile units, sources, methods, anonymous scopes.
  if (!within(ReadU32(mdb, t + 4), ReadU32(mdb, t + 8)) || !within(ReadU32(mdb, t + 16), ReadU32(mdb, t + 20)) ||
      !within(ReadU32(mdb, t + 28), ReadU32(mdb, t + 32)) || !within(ReadU32(mdb, t + 40), ReadU32(mdb, t + 44)) ||
      !within(ReadU32(mdb, t + 56), ReadU32(mdb, t + 60)))
    return "symbol data is damaged";
  uint32_t sourceCount = ReadU32(mdb, t + 24), sourceTable = ReadU32(mdb, t + 28), sourceSize = ReadU32(mdb, t + 32);
  uint32_t methodCount = ReadU32(mdb, t + 36), methodTable = ReadU32(mdb, t + 40), methodSize = ReadU32(mdb, t + 44);
  // A source entry takes 8 bytes and a method entry 12. The products are computed in 64 bits,
  // because a count of 0x20000000 times 8 would wrap to 0 in 32 bits and pass. Once this holds,
  // the two loops below stay inside tables already known to lie in the file.
  if (uint64_t(sourceCount) * 8 > sourceSize || uint64_t(methodCount) * 12 > methodSize) return "symbol data is damaged";
  for (uint32_t i = 0; i < sourceCount; ++i)
    if (ReadU32(mdb, sourceTable + i * 8 + 4) >= size) return "symbol data is damaged";
  // Each method entry carries two file offsets, at bytes 4 and 8, and both must point inside the
  // data.
  for (uint32_t i = 0; i < methodCount; ++i) {
    size_t e = methodTable + size_t(i) * 12;
    if (ReadU32(mdb, e + 4) >= size || ReadU32(mdb, e + 8) >= size) return "symbol data is damaged";
  }
  return {};
}

// Checks that a PE image's headers and section table lie within its bytes and that every
// section's data is present, so that a truncated file is refused before the runtime reads it.
std::string CheckImage(const uint8_t* d, size_t size) {
  // Little-endian readers without bounds checks of their own; each use below depends on a size
  // test made before it.
  auto u16 = [&](size_t at) { return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // The size test comes first in the condition, so d[0] and d[1] are read only when they exist.
  // 0x40 bytes also cover the four-byte field at 0x3c read next.
  if (size < 0x40 || d[0] != 'M' || d[1] != 'Z') return "not a PE image";
  size_t pe = u32(0x3c);
  // Comparing pe with size before subtracting keeps size - pe from wrapping. The 24 bytes are the
  // 4-byte signature and the 20-byte file header, which hold the section count and the optional
  // header size.
  if (pe > size || size - pe < 24 || std::memcmp(d + pe, "PE\0\0", 4) != 0) return "not a PE image";
  size_t sections = u16(pe + 6);
  size_t optional = u16(pe + 20);
  // The section table follows the optional header, with 40 bytes per row. The room left is divided
  // by 40 and compared with the count, after table > size has been ruled out, so the subtraction
  // cannot wrap.
  size_t table = pe + 24 + optional;
  if (table > size || sections == 0 || sections > 96 || (size - table) / 40 < sections) return "the image is truncated";
  for (size_t i = 0; i < sections; ++i) {
    size_t e = table + i * 40;
    // Both values are widened to 64 bits before they are added. In 32 bits, 0xFFFFFF00 + 0x200
    // would wrap to 0x100 and look as if it fitted in a small file.
    uint64_t raw = u32(e + 20), rawSize = u32(e + 16);
    if (raw + rawSize > size) return "the image is truncated";
  }
  return {};
}

// ---------------------------------------------------------------- exceptions

std::string StringProperty(MonoObject* obj, const char* name) {
  // The search runs from the object's own class up through its bases, so an override is found
  // before the property it overrides. A getter that throws gives an empty string, so describing
  // one exception cannot raise another. The property must be of string type, because the result is
  // cast without a check.
  MonoClass* k = mono_object_get_class(obj);
  MonoProperty* p = nullptr;
  for (MonoClass* c = k; c && !p; c = mono_class_get_parent(c)) p = mono_class_get_property_from_name(c, name);
  if (!p) return {};
  MonoObject* exc = nullptr;
  MonoObject* r = mono_property_get_value(p, obj, nullptr, &exc);
  if (exc || !r) return {};
  return Utf8Of(reinterpret_cast<MonoString*>(r));
}

// Turns a short type name into a real exception by trying the listed namespaces in order;
// "KeyNotFoundException", for one, is found under System.Collections.Generic. A name that matches
// no usable class becomes a plain System.Exception whose message starts with the wanted name, so
// the information is kept.
MonoException* MakeException(const std::string& typeName, const std::string& message) {
  static const char* kNamespaces[] = {"System", "System.Collections.Generic", "System.IO", "System.Reflection",
                                      "System.Threading"};
  MonoImage* corlib = mono_get_corlib();
  MonoClass* exceptionClass = mono_get_exception_class();
  for (const char* ns : kNamespaces) {
    MonoClass* k = mono_class_from_name(corlib, ns, typeName.c_str());
    // The runtime creates it with its parameterless constructor and aborts when there is none.
    if (k && IsSubclassOrSame(k, exceptionClass) && !(mono_class_get_flags(k) & MONO_TYPE_ATTR_ABSTRACT) &&
        mono_class_get_method_from_name(k, ".ctor", 0))
      return mono_exception_from_name_msg(corlib, ns, typeName.c_str(), message.c_str());
  }
  return mono_exception_from_name_msg(corlib, "System", "Exception", (typeName + ": " + message).c_str());
}

// ---------------------------------------------------------------- the missing-member raiser

mono_bool FirstFrame(MonoMethod* m, int32_t, int32_t, mono_bool, void* data) {
  *static_cast<MonoMethod**>(data) = m;
  // A nonzero result ends the walk at the first frame, which is the innermost managed method: the
  // internal call that has no host member.
  return 1;
}

// Builds the class part of an internal call name as the runtime spells it: nested classes are
// joined with "/", and the namespace comes from the outermost class. Class Inner inside Outer in
// namespace Game gives "Game.Outer/Inner". Any other spelling would bind a name the runtime does
// not look up.
std::string IcallClassName(MonoClass* k) {
  std::string name = mono_class_get_name(k);
  MonoClass* outer = k;
  while (MonoClass* n = mono_class_get_nesting_type(outer)) {
    name = std::string(mono_class_get_name(n)) + "/" + name;
    outer = n;
  }
  std::string ns = mono_class_get_namespace(outer);
  return ns.empty() ? name : ns + "." + name;
}

// Kept as a separate function that is not inlined, so its strings are destroyed on return.
// mono_raise_exception leaves the native frame without running C++ destructors, and any string
// still living in that frame would leak.
[[gnu::noinline]] MonoException* MissingMemberException() noexcept {
  MonoMethod* m = nullptr;
  mono_stack_walk(FirstFrame, &m);
  std::string name = m ? IcallClassName(mono_method_get_class(m)) + "::" + mono_method_get_name(m) : "(unknown)";
  return mono_get_exception_not_implemented(("Host member '" + name + "' is not implemented").c_str());
}

// Bound to every internal call of the host-binding assembly that has no host call. It never
// returns, so the parameters the caller passed do not matter.
[[gnu::no_sanitize_address]] void MissingMember() { mono_raise_exception(MissingMemberException()); }

// Runs once per process, since internal calls are bound by name for the whole runtime and each
// domain loads the same host-binding assembly. The lock is held throughout because HostCallNames
// is read for each method.
void InstallMissingMembers(MonoImage* image) {
  static std::once_flag once;
  std::call_once(once, [image] {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
    // Metadata rows are numbered from 1, and row 0 means "no type", so the loop starts at 1 and
    // includes the last row.
    for (int i = 1; i <= rows; ++i) {
      MonoClass* k = mono_class_get(image, MONO_TOKEN_TYPE_DEF | i);
      if (!k) continue;
      void* iter = nullptr;
      while (MonoMethod* m = mono_class_get_methods(k, &iter)) {
        uint32_t implFlags = 0;
        mono_method_get_flags(m, &implFlags);
        // Only methods marked as internal calls are resolved by name in native code; a method with
        // a managed body needs no binding.
        if (!(implFlags & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL)) continue;
        std::string name = IcallClassName(k) + "::" + mono_method_get_name(m);
        if (!HostCallNames().count(name)) mono_add_internal_call(name.c_str(), reinterpret_cast<const void*>(&MissingMember));
      }
    }
  });
}

// ---------------------------------------------------------------- built-in host calls

}  // namespace

// Asks the managed Environment.StackTrace property for the text. Any failure gives an empty
// string, so the log line that wants the trace is still written.
std::string detail::ManagedStackTrace() {
  MonoClass* env = mono_class_from_name(mono_get_corlib(), "System", "Environment");
  if (!env) return {};
  MonoProperty* p = mono_class_get_property_from_name(env, "StackTrace");
  if (!p) return {};
  MonoObject* exc = nullptr;
  MonoObject* r = mono_property_get_value(p, nullptr, nullptr, &exc);
  if (exc || !r) return {};
  std::string text = Utf8Of(reinterpret_cast<MonoString*>(r));
  // Drop the frames of the stack-trace query itself and of the host call.
  std::string out;
  size_t pos = 0;
  // Only leading lines are dropped. After the first kept line the flag stays false, so a deeper
  // frame that mentions System.Environment or a wrapper survives. Of the lines
  // "System.Environment...", "(wrapper ...", "Game.A", "(wrapper ...", the last two are kept.
  bool skipping = true;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may have no newline; end then becomes the text's size and pos moves past it,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (skipping && (line.find("System.Environment") != std::string::npos || line.find("(wrapper") != std::string::npos))
      continue;
    skipping = false;
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

// Runs the object's managed ToString. A null object, a null result and a ToString that throws all
// give the text "Null", so logging goes on in each case.
std::string detail::ObjectText(MonoObject* obj) {
  if (!obj) return "Null";
  MonoObject* exc = nullptr;
  MonoString* s = mono_object_to_string(obj, &exc);
  if (exc || !s) return "Null";
  return Utf8Of(s);
}

namespace {
using detail::ManagedStackTrace;
using detail::ObjectText;

void DebugLogInfo(MonoObject* message) {
  engine::Debug::Log(ObjectText(message) + "\n" + ManagedStackTrace());
}
void DebugLogError(MonoObject* message) {
  engine::Debug::LogError(ObjectText(message) + "\n" + ManagedStackTrace());
}
void DebugLogWarning(MonoObject* message) {
  engine::Debug::LogWarning(ObjectText(message) + "\n" + ManagedStackTrace());
}

// An id without an entry in the domain's table counts as not alive, the same answer as for an
// object that is gone.
bool ObjectIsAlive(int32_t id) {
  auto s = CurrentState();
  std::lock_guard<std::mutex> lock(s->mutex);
  auto it = s->objects.find(id);
  return it != s->objects.end() && static_cast<bool>(it->second);
}

// The engine object behind a wrapper, with the engine's errors for null and destroyed ones.
std::shared_ptr<engine::Object> RequireObject(MonoObject* self) {
  if (!self) errors::NullReference();
  auto s = CurrentState();
  int32_t id = 0;
  // The id stays 0 when the field has not been resolved, and is then looked up like any other.
  if (s->instanceIdField) mono_field_get_value(self, s->instanceIdField, &id);
  std::weak_ptr<engine::Object> weak;
  {
    // Only a weak reference is copied under the lock. It is promoted, and CheckAlive runs, with
    // the mutex free, so a last strong reference is not dropped while the table is locked.
    std::lock_guard<std::mutex> lock(s->mutex);
    auto it = s->objects.find(id);
    if (it == s->objects.end()) errors::NullReference();
    weak = it->second.weak();
  }
  auto p = weak.lock();
  // Here the id was known but its object has been freed, which gives a different error from the
  // null reference used for an unknown id. The wrapper's class name goes into the message.
  if (!p) errors::MissingReference(mono_class_get_name(mono_object_get_class(self)));
  p->CheckAlive();
  return p;
}

// A component's name is its GameObject's.
std::shared_ptr<engine::Object> NamedObject(MonoObject* self) {
  // A component without a GameObject falls back to itself, so the name calls still have an object
  // to work on.
  auto obj = RequireObject(self);
  if (auto c = std::dynamic_pointer_cast<engine::Component>(obj))
    if (auto go = c->gameObject()) return go;
  return obj;
}
std::string ObjectGetName(MonoObject* self) { return NamedObject(self)->name(); }
void ObjectSetName(MonoObject* self, std::string name) { NamedObject(self)->setName(std::move(name)); }

Value HostCallbackInvoke(int64_t id, Args args) {
  auto s = CurrentState();
  // FindHostRef returns a copy, so the callback stays alive for the whole call even if its id is
  // released meanwhile. An unknown id gives an empty HostRef, which the next line reports.
  HostRef ref = s->FindHostRef(id);
  if (!ref.callback) errors::InvalidOperation("The host callback has been released");
  return ref.callback(args);
}
// Only queues the id; the reference itself is dropped later by ReleaseCollected. It uses StateOf
// instead of CurrentState because a release in a domain without a state must pass quietly, not
// raise an exception.
void HostRefRelease(int64_t id) {
  if (auto s = StateOf(mono_domain_get())) s->QueueRelease(id);
}

std::mutex& SingletonMutex() {
  static std::mutex m;
  return m;
}
// One table for the process, shared by all domains and keyed by type name.
std::map<std::string, std::function<Value()>>& Singletons() {
  static std::map<std::string, std::function<Value()>> m;
  return m;
}
Value HostSingletonGet(std::string typeName) {
  // The provider is copied under the lock and called after it is released. A provider that
  // registers a singleton, or leads to another lookup, would otherwise block on a mutex this
  // thread already holds.
  std::function<Value()> fn;
  {
    std::lock_guard<std::mutex> lock(SingletonMutex());
    auto it = Singletons().find(typeName);
    if (it != Singletons().end()) fn = it->second;
  }
  if (!fn) throw ScriptError("NotImplementedException", "Host member 'Singleton<" + typeName + ">.Instance' is not implemented");
  return fn();
}

// Each name has the "Namespace.Class::Method" form that IcallClassName builds, or
// InstallMissingMembers would treat the member as unimplemented. The three Release members share
// one function, because ids for callbacks, script references and host objects come from a single
// counter.
void RegisterBuiltins() {
  AddHostCall<&ObjectIsAlive>("Engine.Object::IsAlive");
  AddHostCall<&ObjectGetName>("Engine.Object::get_name");
  AddHostCall<&ObjectSetName>("Engine.Object::set_name");
  AddHostCall<&DebugLogInfo>("Engine.Debug::Log");
  AddHostCall<&DebugLogError>("Engine.Debug::LogError");
  AddHostCall<&DebugLogWarning>("Engine.Debug::LogWarning");
  AddHostCall<&HostCallbackInvoke>("GameHost.HostCallback::Invoke");
  AddHostCall<&HostRefRelease>("GameHost.HostCallback::Release");
  AddHostCall<&HostRefRelease>("LuaTable::Release");
  AddHostCall<&HostRefRelease>("GameHost.HostObject::Release");
  AddHostCall<&HostSingletonGet>("GameHost.HostSingleton::Get");
  RegisterEngineHostCalls();
}

// ---------------------------------------------------------------- loading

MonoAssembly* LoadImage(DomainState& s, const uint8_t* data, size_t size, const std::vector<uint8_t>* symbols,
                        const std::string& hint, LoadedAssembly& info) {
  // Loading goes in a fixed order: check the bytes, open the image, attach symbols, then load the
  // assembly. Refusals are thrown as BadImageFormatException or FileLoadException, while unusable
  // symbols only leave a reason in info.symbolsError.
  if (!data || size == 0) throw ScriptError("BadImageFormatException", "The assembly data is empty");
  if (size > size_t(std::numeric_limits<int32_t>::max()))
    throw ScriptError("BadImageFormatException", "The assembly data is too large");
  if (std::string bad = CheckImage(data, size); !bad.empty())
    throw ScriptError("BadImageFormatException", "Could not load the assembly '" + hint + "': " + bad);
  info.imageName = "mem://" + hint + "#" + std::to_string(++ImageCounter()) + ".dll";
  MonoImageOpenStatus status = MONO_IMAGE_OK;
  // The argument 1 after the size asks the runtime to copy the bytes, so the caller's buffer may
  // go away after the load.
  MonoImage* image = mono_image_open_from_data_with_name(reinterpret_cast<char*>(const_cast<uint8_t*>(data)),
                                                         static_cast<uint32_t>(size), 1, &status, 0,
                                                         info.imageName.c_str());
  if (!image)
    throw ScriptError("BadImageFormatException",
                      "Could not load the assembly '" + hint + "': " + mono_image_strerror(status));
  if (symbols && !symbols->empty()) {
    info.symbolsError = CheckSymbols(*symbols, mono_image_get_guid(image));
    if (info.symbolsError.empty() && symbols->size() <= size_t(std::numeric_limits<int>::max())) {
      // Opened before the assembly load: afterwards the runtime would not use them.
      s.symbolBuffers.push_back(std::make_unique<std::vector<uint8_t>>(*symbols));
      // The copy belongs to the DomainState, so the memory handed to the runtime does not depend
      // on the caller's symbol vector.
      const auto& kept = *s.symbolBuffers.back();
      mono_debug_open_image_from_memory(image, kept.data(), static_cast<int>(kept.size()));
      info.symbolsLoaded = true;
    }
  }
  MonoAssembly* assembly = mono_assembly_load_from_full(image, info.imageName.c_str(), &status, 0);
  // Given an assembly name already loaded in the domain, the runtime returns that assembly
  // and drops the new image.
  const bool reused = assembly && mono_assembly_get_image(assembly) != image;
  if (reused || !assembly) {
    if (info.symbolsLoaded) {
      // The debug data is closed before the buffer behind it is dropped. back() is the one pushed
      // earlier in this call, and symbolsLoaded shows that the push took place.
      mono_debug_close_image(image);
      s.symbolBuffers.pop_back();
      info.symbolsLoaded = false;
    }
  }
  mono_image_close(image);  // the assembly keeps its own reference
  if (!assembly)
    throw ScriptError("BadImageFormatException",
                      "Could not load the assembly '" + hint + "': " + mono_image_strerror(status));
  // Read before the reuse test, because the error for an assembly that is already loaded quotes
  // this name.
  info.name = mono_assembly_name_get_name(mono_assembly_get_name(assembly));
  if (reused)
    throw ScriptError("FileLoadException", "Could not load the assembly '" + hint + "': an assembly named '" +
                                               info.name + "' is already loaded in this domain");
  return assembly;
}

// Looks only in the host-binding assembly and throws when the class is missing, so the Domain
// constructor can store the result without a test.
MonoClass* HostClass(DomainState& s, const char* ns, const char* name) {
  MonoClass* k = mono_class_from_name(s.hostImage, ns, name);
  if (!k) throw ScriptError("TypeLoadException", std::string("Host type '") + ns + "." + name + "' is missing");
  return k;
}

// Resolves references between the domain's in-memory assemblies (the hot-fix assembly refers
// to the host-binding assembly by name); other names go the runtime's usual way.
MonoAssembly* PreloadHook(MonoAssemblyName* name, char**, void*) {
  // The hook is installed once for the whole runtime and also fires for domains that have no state
  // here. Returning null lets the runtime continue with its own search. Names are compared by
  // simple name alone, so version and culture play no part.
  auto s = StateOf(mono_domain_get());
  if (!s) return nullptr;
  const char* wanted = mono_assembly_name_get_name(name);
  if (!wanted) return nullptr;
  std::lock_guard<std::mutex> lock(s->mutex);
  for (MonoAssembly* a : s->assemblies)
    if (std::strcmp(mono_assembly_name_get_name(mono_assembly_get_name(a)), wanted) == 0) return a;
  return nullptr;
}

// The method's signature; TypeLoadException when a type it uses cannot be loaded.
MonoMethodSignature* SignatureOf(MonoMethod* m) {
  MonoMethodSignature* sig = mono_method_signature(m);
  if (!sig)
    throw ScriptError("TypeLoadException", std::string("Could not load the signature of ") + mono_method_get_name(m));
  return sig;
}

}  // namespace

// ---------------------------------------------------------------- Runtime

Runtime& Runtime::Get() {
  static Runtime* runtime = new Runtime();  // never torn down: the runtime cannot start twice
  return *runtime;
}

Runtime::Runtime() {
  // The last argument 0 leaves a value already set in the environment alone. Both variables are
  // set before the runtime is initialised, because it reads them while starting.
  setenv("MONO_DEBUG", "no-gdb-backtrace", 0);
  // Preemptive suspension: the collector stops every thread by signal, wherever it is. Under
  // the default hybrid mode a thread waiting on a host lock (or inside a delegate's host
  // call) cannot be stopped, and a collection started meanwhile deadlocks or aborts.
  setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
  mono_config_parse(nullptr);
  // Debug support is initialised ahead of the JIT, so that symbols attached later can give file
  // names and line numbers in managed stack traces.
  mono_debug_init(MONO_DEBUG_FORMAT_MONO);
  root_ = mono_jit_init_version("gamecore", "v4.0.30319");
  if (!root_) {
    std::fprintf(stderr, "IL runtime failed to start\n");
    std::abort();
  }
  // Must be set before RegisterBuiltins: a registration reaching RegisterHostCall while it is
  // false would call Runtime::Get again in the middle of its own static initialisation, which C++
  // does not allow.
  RuntimeReady() = true;
  mono_install_assembly_preload_hook(&PreloadHook, nullptr);
  RegisterBuiltins();
}

namespace detail {

// Starts the runtime on demand, so a host call can be registered before any domain exists. The
// start happens outside the lock, because the runtime's own registrations take the same mutex.
// Recording the name keeps InstallMissingMembers from binding its raiser over it.
void RegisterHostCall(const std::string& name, const void* fn) {
  if (!RuntimeReady()) Runtime::Get();
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    HostCallNames().insert(name);
  }
  mono_add_internal_call(name.c_str(), fn);
}

// mono_raise_exception does not return and skips C++ destructors, so a caller should hold nothing
// at this point that needs cleaning up.
void Raise(MonoException* ex) {
  mono_raise_exception(ex);
  std::abort();  // not reached: the runtime unwinds to the managed handler
}

// Must be called from inside a catch handler, because the bare throw rethrows the exception being
// handled and ends the process when there is none. The outer try catches failures while the
// managed exception is being built, such as a failed allocation, and falls back to an engine
// exception, so nothing escapes the noexcept.
MonoException* ExceptionFromCurrent() noexcept {
  try {
    try {
      throw;
    } catch (const ManagedException& e) {
      if (e.object()) {
        // The original managed exception is passed on, with its own type and fields, if it is
        // still reachable and belongs to the current domain. An object of another domain cannot be
        // raised here, so a new one is made from its type name and message.
        if (MonoObject* o = e.object()->target(); o && mono_object_get_domain(o) == mono_domain_get())
          return reinterpret_cast<MonoException*>(o);
      }
      return MakeException(e.typeName(), e.what());
    } catch (const ScriptError& e) {
      return MakeException(e.typeName(), e.what());
    } catch (const std::exception& e) {
      return MakeException("Exception", e.what());
    } catch (...) {
      return MakeException("Exception", "Unknown native exception");
    }
  } catch (...) {
    return mono_get_exception_execution_engine("Native exception while raising a managed exception");
  }
}

// This and the conversions after it work on the calling thread's current domain. Those that go
// through CurrentState throw when that domain has no state, so they belong inside a host call or a
// DomainScope.
Value ToValue(MonoObject* obj) { return ToValueIn(*CurrentState(), obj); }
MonoObject* ToManaged(const Value& v) { return BoxIn(*CurrentState(), v); }
std::string ToStdString(MonoString* s) { return Utf8Of(s); }
MonoString* ToManagedString(const std::string& s) { return NewString(mono_domain_get(), s); }
// Goes through ToValue so that it shares the lookup by instance id. Null stays null; any other
// value that is not an engine object is a cast error.
std::shared_ptr<engine::Object> ToEngineObject(MonoObject* obj) {
  Value v = ToValue(obj);
  if (v.is(Value::Kind::Null)) return nullptr;
  if (!v.is(Value::Kind::Object)) errors::InvalidCast("Specified cast is not valid: not an engine object");
  return v.asObject();
}
MonoObject* ToManagedObject(const std::shared_ptr<engine::Object>& obj) {
  return obj ? WrapObject(*CurrentState(), obj) : nullptr;
}
// A null managed array and an empty one stay distinct: null becomes Args::Null(), while a
// zero-length array becomes Args with no items. ToManagedArray keeps the same difference on the
// way back.
Args ToArgs(MonoArray* arr) {
  if (!arr) return Args::Null();
  Value v = ToValue(reinterpret_cast<MonoObject*>(arr));
  return v.asArray();
}
MonoArray* ToManagedArray(const Args& args) {
  if (args.isNull()) return nullptr;
  return reinterpret_cast<MonoArray*>(BoxIn(*CurrentState(), Value(args)));
}
Callback ToCallback(MonoObject* del) {
  if (!del) return {};
  Value v = ToValue(del);
  if (!v.is(Value::Kind::Callback)) errors::InvalidCast("Specified cast is not valid: not a delegate");
  return v.asCallback();
}

// Keeps two things: a native callable, and a reference to the delegate itself. With the second,
// FromManagedDelegate returns the very same object instead of a new delegate around the callable,
// so identity survives the round trip.
ManagedDelegate ToManagedDelegate(MonoObject* del) {
  if (!del) return {};
  auto s = CurrentState();
  if (!mono_class_is_delegate(mono_object_get_class(del)))
    errors::InvalidCast("Specified cast is not valid: not a delegate");
  return ManagedDelegate{ToCallback(del), std::make_shared<GcRef>(s, del)};
}
MonoObject* FromManagedDelegate(const ManagedDelegate& d) {
  if (!d.object) return nullptr;
  MonoObject* o = d.object->target();
  // A delegate of another (or an unloaded) domain is not handed out.
  if (!o || mono_object_get_domain(o) != mono_domain_get()) return nullptr;
  return o;
}

// Accepts only types from the host-binding assembly. Engine types are shortened, so
// Engine.Transform gives "Transform", while a type in another namespace keeps its full name;
// WrapObject looks classes up by the same two forms.
std::string HostTypeName(MonoObject* systemType) {
  if (!systemType) errors::ArgumentNull("type");
  auto s = CurrentState();
  MonoType* t = mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(systemType));
  MonoClass* k = t ? mono_class_from_mono_type(t) : nullptr;
  if (!k || mono_class_get_image(k) != s->hostImage)
    errors::NotSupported("Only host component types can be used here" +
                         (k ? std::string(" (not ") + ClassFullName(k) + ")" : std::string()));
  const std::string ns = mono_class_get_namespace(k);
  return ns == "Engine" ? std::string(mono_class_get_name(k)) : ClassFullName(k);
}

}  // namespace detail

// ---------------------------------------------------------------- DomainState

int64_t DomainState::AddHostRef(HostRef ref) {
  // Ids only count up and are not used again within a domain, so a late or repeated release cannot
  // hit a newer reference.
  std::lock_guard<std::mutex> lock(mutex);
  int64_t id = nextHostRef++;
  hostRefs.emplace(id, std::move(ref));
  return id;
}

// Nothing is destroyed here, so no host code runs on the releasing thread. After the domain has
// died the request is ignored, since teardown takes the whole table.
void DomainState::QueueRelease(int64_t id) {
  std::lock_guard<std::mutex> lock(mutex);
  if (alive) pendingRelease.push_back(id);
}

void DomainState::ReleaseCollected() {
  std::vector<HostRef> dropped;  // destroyed outside the lock: they may run host code
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (int64_t id : pendingRelease) {
      auto it = hostRefs.find(id);
      // An id that was queued twice, or whose reference is already gone, is skipped.
      if (it == hostRefs.end()) continue;
      // A host object also has an entry for its wrapper. It goes only when it still carries this
      // id: if wrapper 5 was collected and WrapHostObject has since made wrapper 9 for the same
      // object, the late release of 5 must leave the entry of 9 in place.
      if (auto host = std::dynamic_pointer_cast<HostObjectRef>(it->second.script)) {
        auto w = hostObjectWrappers.find({host->object().get(), host->managedType()});
        if (w != hostObjectWrappers.end() && w->second.ref == id) {
          mono_gchandle_free(w->second.weak);
          hostObjectWrappers.erase(w);
        }
      }
      dropped.push_back(std::move(it->second));
      hostRefs.erase(it);
    }
    pendingRelease.clear();
  }
}

// Returns a copy, which keeps the callback or script alive after the lock is released. An unknown
// id gives an empty HostRef, so callers test the member they need.
HostRef DomainState::FindHostRef(int64_t id) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = hostRefs.find(id);
  return it == hostRefs.end() ? HostRef{} : it->second;
}

// Gives null for a null domain, for one not created through Domain, such as the root, and for one
// whose state has expired.
std::shared_ptr<DomainState> StateOf(MonoDomain* domain) {
  if (!domain) return nullptr;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find(domain);
  return it == Registry().end() ? nullptr : it->second.lock();
}

std::shared_ptr<DomainState> CurrentState() {
  auto s = StateOf(mono_domain_get());
  if (!s) errors::InvalidOperation("No hot-fix domain is current on this thread");
  return s;
}

DomainScope::DomainScope(DomainState& state) : state_(state) {
  // Only the outermost scope on a thread takes the life lock. A std::shared_mutex must not be
  // locked twice by one thread, and with an unload waiting for exclusive access a second shared
  // lock could block for good.
  if (std::find(tEntered.begin(), tEntered.end(), &state) == tEntered.end()) {
    state.life.lock_shared();
    locked_ = true;
    // alive is read after the lock is taken, because an unload may have finished while this thread
    // waited. The unlock is done by hand, since the destructor does not run for an object whose
    // constructor throws.
    if (!state.alive) {
      state.life.unlock_shared();
      throw ScriptError("ObjectDisposedException", "The hot-fix domain has been unloaded");
    }
    tEntered.push_back(&state);
  }
  // A thread the runtime does not know is attached here and detached at the end. One that is in
  // another domain is switched over and put back, so scopes of different domains can nest.
  previous_ = mono_domain_get();
  if (!previous_) {
    attached_ = mono_thread_attach(state.domain);
  } else if (previous_ != state.domain) {
    mono_domain_set(state.domain, false);
  }
}

// The thread leaves the domain first and gives up the life lock last. In the opposite order, an
// unload could begin while this thread was still in the domain.
DomainScope::~DomainScope() {
  if (attached_) {
    mono_thread_detach(attached_);
  } else if (previous_ && previous_ != state_.domain) {
    mono_domain_set(previous_, false);
  }
  if (locked_) {
    tEntered.erase(std::find(tEntered.begin(), tEntered.end(), &state_));
    state_.life.unlock_shared();
  }
}

// ---------------------------------------------------------------- GcRef

GcRef::GcRef(std::shared_ptr<DomainState> domain, MonoObject* obj) : domain_(std::move(domain)) {
  // When there is no object, or the domain is dead, the handle stays 0 and target() gives null, so
  // construction does not fail for these.
  if (!obj || !domain_) return;
  std::lock_guard<std::mutex> lock(domain_->mutex);
  if (!domain_->alive) return;
  // The handle is strong but not pinned: it keeps the object alive while the collector may still
  // move it, so the address has to be asked for through target(). Listing it in handles lets
  // ~Domain free it if this GcRef outlives the domain.
  handle_ = mono_gchandle_new(obj, false);
  domain_->handles.insert(handle_);
}

GcRef::~GcRef() {
  if (!handle_ || !domain_) return;
  std::lock_guard<std::mutex> lock(domain_->mutex);
  // Frees the handle only if it is still listed. ~Domain frees and clears all listed handles
  // itself, and by the time a leftover GcRef goes, the number may stand for something else.
  if (domain_->alive && domain_->handles.erase(handle_)) mono_gchandle_free(handle_);
}

// Gives null once the domain is dead or the handle has been freed. The result is a raw pointer, so
// the caller should fetch it when needed and not store it in native memory the collector does not
// scan.
MonoObject* GcRef::target() const {
  if (!handle_ || !domain_) return nullptr;
  std::lock_guard<std::mutex> lock(domain_->mutex);
  if (!domain_->alive || !domain_->handles.count(handle_)) return nullptr;
  return mono_gchandle_get_target(handle_);
}

// ---------------------------------------------------------------- conversions

std::string ClassFullName(MonoClass* k) {
  // A nested class has no namespace of its own, so the result is just its short name;
  // IcallClassName is the form that includes the enclosing classes.
  std::string ns = mono_class_get_namespace(k);
  std::string name = mono_class_get_name(k);
  return ns.empty() ? name : ns + "." + name;
}

namespace {

// Splits at the last dot, so "Game.Items.Kind" becomes namespace "Game.Items" and name "Kind".
// Loaded assemblies are searched first, then the host-binding assembly, then the core library, so
// a hot-fix type hides one of the same name further on.
MonoClass* FindClassByFullName(DomainState& s, const std::string& fullName) {
  auto dot = fullName.rfind('.');
  std::string ns = dot == std::string::npos ? "" : fullName.substr(0, dot);
  std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
  for (MonoImage* img : s.ImagesSnapshot())
    if (MonoClass* k = mono_class_from_name(img, ns.c_str(), name.c_str())) return k;
  if (MonoClass* k = mono_class_from_name(s.hostImage, ns.c_str(), name.c_str())) return k;
  return mono_class_from_name(mono_get_corlib(), ns.c_str(), name.c_str());
}

// Writes `value` as the enum's underlying type; OverflowException outside its range.
MonoObject* BoxEnum(DomainState& s, MonoClass* k, int64_t value) {
  MonoType* base = mono_class_enum_basetype(k);
  alignas(8) unsigned char buf[8] = {};
  // The first argument only carries the integer type; its value is overwritten. The range test
  // comes before the narrowing cast, so 300 for an enum based on byte raises an overflow instead
  // of becoming 44.
  auto put = [&](auto v, int64_t lo, int64_t hi) {
    if (value < lo || value > hi) errors::Overflow("Value was either too large or too small for " + ClassFullName(k) + ".");
    v = static_cast<decltype(v)>(value);
    std::memcpy(buf, &v, sizeof v);
  };
  switch (mono_type_get_type(base)) {
    case MONO_TYPE_I1: put(int8_t{}, INT8_MIN, INT8_MAX); break;
    case MONO_TYPE_U1: put(uint8_t{}, 0, UINT8_MAX); break;
    case MONO_TYPE_I2: put(int16_t{}, INT16_MIN, INT16_MAX); break;
    case MONO_TYPE_U2: put(uint16_t{}, 0, UINT16_MAX); break;
    case MONO_TYPE_I4: put(int32_t{}, INT32_MIN, INT32_MAX); break;
    case MONO_TYPE_U4: put(uint32_t{}, 0, UINT32_MAX); break;
    case MONO_TYPE_I8: put(int64_t{}, INT64_MIN, INT64_MAX); break;
    // The upper limit is INT64_MAX, not the type's full range, because the value arrives as a
    // signed 64-bit number.
    case MONO_TYPE_U8: put(uint64_t{}, 0, INT64_MAX); break;
    default: errors::NotSupported("Unsupported enumeration base type of " + ClassFullName(k));
  }
  return mono_value_box(s.domain, k, buf);
}

// The inverse of BoxEnum: reads exactly as many bytes as the underlying type has and widens them
// to 64 bits. Unsigned values above INT64_MAX cannot be represented and raise an overflow.
int64_t ReadEnum(MonoClass* k, const void* raw) {
  MonoType* base = mono_class_enum_basetype(k);
  switch (mono_type_get_type(base)) {
    case MONO_TYPE_I1: return *static_cast<const int8_t*>(raw);
    case MONO_TYPE_U1: return *static_cast<const uint8_t*>(raw);
    case MONO_TYPE_I2: return *static_cast<const int16_t*>(raw);
    case MONO_TYPE_U2: return *static_cast<const uint16_t*>(raw);
    case MONO_TYPE_I4: return *static_cast<const int32_t*>(raw);
    case MONO_TYPE_U4: return *static_cast<const uint32_t*>(raw);
    case MONO_TYPE_I8: return *static_cast<const int64_t*>(raw);
    case MONO_TYPE_U8: {
      uint64_t v = *static_cast<const uint64_t*>(raw);
      if (v > uint64_t(INT64_MAX)) errors::Overflow();
      return static_cast<int64_t>(v);
    }
    default: errors::NotSupported("Unsupported enumeration base type of " + ClassFullName(k));
  }
}

// Accepts the full name or the bare class name, so for a class Game.Kind both "Game.Kind" and
// "Kind" match.
bool EnumNameMatches(const EnumValue& e, MonoClass* k) {
  return e.typeName == ClassFullName(k) || e.typeName == mono_class_get_name(k);
}

// The managed wrapper of a host object: the live one when managed code still holds it, else
// a new instance of its class (no constructor runs) carrying a new host reference.
MonoObject* WrapHostObject(DomainState& s, const std::shared_ptr<HostObjectRef>& ref) {
  auto hostClass = [&](const std::string& fullName) {
    auto dot = fullName.rfind('.');
    std::string ns = dot == std::string::npos ? "" : fullName.substr(0, dot);
    std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
    return mono_class_from_name(s.hostImage, ns.c_str(), name.c_str());
  };
  MonoClass* k = nullptr;
  {
    auto slash = ref->managedType().rfind('/');
    // A type name with a slash stands for a nested class. "Game.Outer/Inner" is split into
    // "Game.Outer", which is looked up, and "Inner", which is sought among its nested types.
    if (slash == std::string::npos) {
      k = hostClass(ref->managedType());
    } else {
      if (MonoClass* outer = hostClass(ref->managedType().substr(0, slash))) {
        std::string inner = ref->managedType().substr(slash + 1);
        void* iter = nullptr;
        while (MonoClass* n = mono_class_get_nested_types(outer, &iter))
          if (inner == mono_class_get_name(n)) k = n;
      }
    }
  }
  if (!k || !IsSubclassOrSame(k, s.hostObjectClass))
    errors::Argument("'" + ref->managedType() + "' is not a host object class");
  // The key pairs the object's address with the class name, so one native object may have a
  // separate wrapper for each managed class it is shown as.
  const std::pair<const void*, std::string> key{ref->object().get(), ref->managedType()};
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto w = s.hostObjectWrappers.find(key);
    if (w != s.hostObjectWrappers.end())
      if (MonoObject* existing = mono_gchandle_get_target(w->second.weak)) return existing;
  }
  // The mutex was released above because AddHostRef takes it itself. The reference is added first,
  // so its id can go into the new wrapper's handle field.
  int64_t id = s.AddHostRef(HostRef{{}, ref, {}});
  MonoObject* wrapper = mono_object_new(s.domain, k);
  mono_field_set_value(wrapper, s.hostObjectHandleField, &id);
  std::lock_guard<std::mutex> lock(s.mutex);
  auto& entry = s.hostObjectWrappers[key];
  // An earlier wrapper for this key may have been collected while its entry stayed behind; its
  // weak handle is freed before being overwritten, or it would leak. The new handle is weak too,
  // so the table does not keep the wrapper alive.
  if (entry.weak) mono_gchandle_free(entry.weak);
  entry = {mono_gchandle_new_weakref(wrapper, false), id};
  return wrapper;
}

MonoObject* WrapScript(DomainState& s, const std::shared_ptr<ScriptRef>& ref) {
  // Host objects and managed references are recognised first. Any other script value becomes a new
  // LuaTable object with its own reference each time, so wrapping one table twice gives two
  // managed objects.
  if (auto host = std::dynamic_pointer_cast<HostObjectRef>(ref)) return WrapHostObject(s, host);
  if (auto managed = std::dynamic_pointer_cast<ManagedRef>(ref)) {
    // An object of one domain must not be handed to code of another, so a foreign reference is
    // refused. A reference of this domain unwraps to the original object, not to a wrapper around
    // it.
    if (managed->ref()->domain().get() != &s) errors::Argument("The managed object belongs to another domain");
    MonoObject* o = managed->ref()->target();
    if (!o) throw ScriptError("ObjectDisposedException", "The managed object's domain has been unloaded");
    return o;
  }
  int64_t id = s.AddHostRef(HostRef{{}, ref, {}});
  MonoObject* table = mono_object_new(s.domain, s.luaTableClass);
  mono_field_set_value(table, s.luaTableHandleField, &id);
  return table;
}

MonoObject* MakeDelegate(DomainState& s, MonoClass* delegateClass, const Callback& cb) {
  int64_t id = s.AddHostRef(HostRef{cb, {}, {}});
  MonoReflectionType* type = mono_type_get_object(s.domain, mono_class_get_type(delegateClass));
  // mono_runtime_invoke takes value types by address and references as they are, hence &id beside
  // the bare type object. The self argument is null because ToDelegate is called as a static
  // method.
  void* params[2] = {&id, type};
  MonoObject* exc = nullptr;
  MonoObject* d = mono_runtime_invoke(s.toDelegate, nullptr, params, &exc);
  if (exc || !d) {
    // No delegate came back to use the reference, so its id is queued here; otherwise it would
    // remain in hostRefs until the domain is unloaded.
    s.QueueRelease(id);
    if (exc) ThrowManaged(s, exc);
    errors::NotSupported("A host callback cannot be passed as '" + ClassFullName(delegateClass) + "'");
  }
  return d;
}

MonoArray* MakeArray(DomainState& s, MonoClass* elementClass, const Args& items) {
  MonoArray* arr = mono_array_new(s.domain, elementClass, items.size());
  MonoType* elementType = mono_class_get_type(elementClass);
  bool valueType = mono_class_is_valuetype(elementClass);
  uint32_t align = 0;
  // This is the size of one element stored inline, without an object header; the same size gives
  // both the stride and the number of bytes copied.
  int size = valueType ? mono_class_value_size(elementClass, &align) : 0;
  for (size_t i = 0; i < items.size(); ++i) {
    MonoObject* boxed = ConvertForType(s, elementType, items.items()[i]);
    if (valueType) {
      // Value types are copied out of their box into the array's storage. Object references go
      // through mono_array_setref in the other branch, since the collector has to be told about a
      // reference written into a heap object.
      if (boxed) std::memcpy(mono_array_addr_with_size(arr, size, i), mono_object_unbox(boxed), size_t(size));
    } else {
      mono_array_setref(arr, i, boxed);
    }
  }
  return arr;
}

}  // namespace

MonoObject* WrapObject(DomainState& s, const std::shared_ptr<engine::Object>& obj) {
  if (!obj) return nullptr;
  int id = obj->GetInstanceID();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The entry is refreshed on every wrap, even when a wrapper already exists, so later lookups by
  // id find this object.
  s.objects[id] = engine::Handle<engine::Object>(obj);
  // A wrapper that is still alive is returned again, so managed code sees one object per engine
  // object and reference comparison works. If it was collected, its weak handle is freed before a
  // new wrapper takes the place.
  if (auto w = s.wrappers.find(id); w != s.wrappers.end()) {
    if (MonoObject* existing = mono_gchandle_get_target(w->second)) return existing;
    mono_gchandle_free(w->second);
    s.wrappers.erase(w);
  }
  // Engine types by their short name; other host components by their full name
  // ("Framework.Core.View.UIEventListener"), or by their name alone when their class has no
  // namespace ("ReferenceCollector").
  const std::string typeName = obj->typeName();
  MonoClass* k = mono_class_from_name(s.hostImage, "Engine", typeName.c_str());
  if (!k) {
    if (auto dot = typeName.rfind('.'); dot != std::string::npos)
      k = mono_class_from_name(s.hostImage, typeName.substr(0, dot).c_str(), typeName.substr(dot + 1).c_str());
    else
      k = mono_class_from_name(s.hostImage, "", typeName.c_str());
  }
  // A class that is missing, or that does not derive from Engine.Object, falls back to
  // Engine.Object itself. Without this the id field written below might not exist in the instance.
  if (!IsSubclassOrSame(k, s.objectClass)) k = s.objectClass;
  MonoObject* wrapper = mono_object_new(s.domain, k);
  mono_field_set_value(wrapper, s.instanceIdField, &id);
  s.wrappers[id] = mono_gchandle_new_weakref(wrapper, false);
  // Cleaning on every 1024th new wrapper spreads the cost of walking the whole table, which would
  // otherwise grow with every object ever wrapped.
  if (++s.insertionsSinceSweep >= 1024) {
    s.insertionsSinceSweep = 0;
    for (auto it = s.objects.begin(); it != s.objects.end();) {
      auto w = s.wrappers.find(it->first);
      bool wrapperAlive = w != s.wrappers.end() && mono_gchandle_get_target(w->second);
      // An entry goes only when the engine object is gone, no wrapper is alive and no managed
      // instance is bound to the id. While a wrapper lives, the entry lets RequireObject report a
      // destroyed object instead of a null reference.
      if (!it->second && !wrapperAlive && !s.boundInstances.count(it->first)) {
        if (w != s.wrappers.end()) {
          mono_gchandle_free(w->second);
          s.wrappers.erase(w);
        }
        it = s.objects.erase(it);
      } else {
        ++it;
      }
    }
  }
  return wrapper;
}

// Makes a managed instance the wrapper of an engine object: it gets the object's id, and its weak
// handle replaces any earlier one in wrappers, so WrapObject returns this instance. The GcRef in
// boundInstances keeps it alive until UnbindInstance. It is created before the lock because its
// constructor takes the same mutex.
void BindInstance(DomainState& s, const std::shared_ptr<engine::Object>& obj, MonoObject* instance) {
  int id = obj->GetInstanceID();
  mono_field_set_value(instance, s.instanceIdField, &id);
  auto ref = std::make_shared<GcRef>(s.shared_from_this(), instance);
  std::lock_guard<std::mutex> lock(s.mutex);
  s.objects[id] = engine::Handle<engine::Object>(obj);
  if (auto w = s.wrappers.find(id); w != s.wrappers.end()) mono_gchandle_free(w->second);
  s.wrappers[id] = mono_gchandle_new_weakref(instance, false);
  s.boundInstances[id] = std::move(ref);
}

// Gives up the strong reference only; the weak entry stays, so the instance remains the object's
// wrapper while managed code holds it. An id that is not bound is ignored.
void UnbindInstance(DomainState& s, int instanceId) {
  std::shared_ptr<GcRef> ref;  // released after the lock: its destructor takes it
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.boundInstances.find(instanceId);
    if (it == s.boundInstances.end()) return;
    ref = std::move(it->second);
    s.boundInstances.erase(it);
  }
}

// Chooses the managed type from the value's kind alone, for places where no target type is known.
// ConvertForType is the variant that follows a parameter's type. Arrays become object[], and
// callbacks are refused because a delegate cannot be made without its type.
MonoObject* BoxIn(DomainState& s, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: {
      MonoBoolean b = v.asBool() ? 1 : 0;
      return mono_value_box(s.domain, mono_get_boolean_class(), &b);
    }
    case Value::Kind::Int32: {
      int32_t i = v.asInt32();
      return mono_value_box(s.domain, mono_get_int32_class(), &i);
    }
    case Value::Kind::Int64: {
      int64_t i = v.asInt64();
      return mono_value_box(s.domain, mono_get_int64_class(), &i);
    }
    case Value::Kind::Float: {
      float f = v.asFloat();
      return mono_value_box(s.domain, mono_get_single_class(), &f);
    }
    case Value::Kind::Double: {
      double d = v.asDouble();
      return mono_value_box(s.domain, mono_get_double_class(), &d);
    }
    case Value::Kind::String: {
      return reinterpret_cast<MonoObject*>(NewString(s.domain, v.asString()));
    }
    case Value::Kind::Enum: {
      const EnumValue& e = v.asEnum();
      // The enum travels by name, so its class has to be found again in this domain. The is-enum
      // test comes before BoxEnum, which asks for an underlying type that only enums have.
      MonoClass* k = FindClassByFullName(s, e.typeName);
      if (!k || !mono_class_is_enum(k)) errors::Argument("Unknown enumeration type '" + e.typeName + "'");
      return BoxEnum(s, k, e.value);
    }
    case Value::Kind::Vector2: {
      engine::Vector2 x = v.asVector2();
      return mono_value_box(s.domain, s.vector2Class, &x);
    }
    case Value::Kind::Vector3: {
      engine::Vector3 x = v.asVector3();
      return mono_value_box(s.domain, s.vector3Class, &x);
    }
    case Value::Kind::Quaternion: {
      engine::Quaternion x = v.asQuaternion();
      return mono_value_box(s.domain, s.quaternionClass, &x);
    }
    case Value::Kind::Color: {
      engine::Color x = v.asColor();
      return mono_value_box(s.domain, s.colorClass, &x);
    }
    case Value::Kind::Callback:
      errors::Argument("A host callback can only be passed where a delegate type is expected");
    case Value::Kind::Object: {
      auto o = v.asObject();
      return o ? WrapObject(s, o) : nullptr;
    }
    case Value::Kind::Script: return WrapScript(s, v.asScript());
    case Value::Kind::Array: return reinterpret_cast<MonoObject*>(MakeArray(s, mono_get_object_class(), v.asArray()));
  }
  errors::Argument("Unsupported value");
}

MonoObject* ConvertForType(DomainState& s, MonoType* t, const Value& v) {
  // Applies the conversion rules for parameters and array elements. Numbers only widen or become
  // floating point, null turns into the default value, and everything else must match. An Int64 is
  // refused for an int even when its value would fit.
  if (mono_type_is_byref(t)) errors::NotSupported("ref and out parameters are not supported (" + TypeName(t) + ")");
  using K = Value::Kind;
  const K kind = v.kind();
  MonoClass* k = mono_class_from_mono_type(t);
  // The value is taken by copy so that it has an address to box from. Its C++ type must have the
  // same size as class c, which is why the callers spell out MonoBoolean, int32_t and int64_t.
  auto box = [&](MonoClass* c, auto x) { return mono_value_box(s.domain, c, &x); };
  switch (mono_type_get_type(t)) {
    case MONO_TYPE_BOOLEAN:
      if (kind == K::Bool) return box(k, MonoBoolean(v.asBool() ? 1 : 0));
      if (kind == K::Null) return box(k, MonoBoolean(0));
      CannotConvert(v, TypeName(t));
    case MONO_TYPE_I4:
      if (kind == K::Int32) return box(k, v.asInt32());
      if (kind == K::Null) return box(k, int32_t(0));
      CannotConvert(v, TypeName(t));
    case MONO_TYPE_I8:
      if (kind == K::Int32 || kind == K::Int64) return box(k, v.toInt64());
      if (kind == K::Null) return box(k, int64_t(0));
      CannotConvert(v, TypeName(t));
    case MONO_TYPE_R4:
      if (kind == K::Int32) return box(k, static_cast<float>(v.asInt32()));
      // A 64-bit or large 32-bit integer may lose digits here: 16777217 becomes 16777216. A
      // Double, on the other hand, is refused for a float parameter.
      if (kind == K::Int64) return box(k, static_cast<float>(v.asInt64()));
      if (kind == K::Float) return box(k, v.asFloat());
      if (kind == K::Null) return box(k, 0.0f);
      CannotConvert(v, TypeName(t));
    case MONO_TYPE_R8:
      if (kind == K::Int32 || kind == K::Int64 || kind == K::Float || kind == K::Double) return box(k, v.toDouble());
      if (kind == K::Null) return box(k, 0.0);
      CannotConvert(v, TypeName(t));
    case MONO_TYPE_STRING:
      if (kind == K::String || kind == K::Null) return BoxIn(s, v);
      CannotConvert(v, TypeName(t));
    case MONO_TYPE_OBJECT: return BoxIn(s, v);
    case MONO_TYPE_SZARRAY:
      if (kind == K::Null) return nullptr;
      if (kind == K::Array)
        return reinterpret_cast<MonoObject*>(MakeArray(s, mono_class_get_element_class(k), v.asArray()));
      CannotConvert(v, TypeName(t));
    default: break;
  }
  if (mono_class_is_valuetype(k)) {
    if (kind == K::Null) return mono_object_new(s.domain, k);  // the default value
    // An enum parameter takes an enum value whose type name matches, or a plain Int32. Both go
    // through BoxEnum, which checks the range of the underlying type.
    if (mono_class_is_enum(k)) {
      if (kind == K::Enum && EnumNameMatches(v.asEnum(), k)) return BoxEnum(s, k, v.asEnum().value);
      if (kind == K::Int32) return BoxEnum(s, k, v.asInt32());
      CannotConvert(v, TypeName(t));
    }
    // The struct kinds are compared one to one with their classes, so a Vector2 is not stretched
    // into a Vector3. Value types without a case, such as byte or char, accept only null and
    // otherwise end in the error below.
    if ((k == s.vector2Class && kind == K::Vector2) || (k == s.vector3Class && kind == K::Vector3) ||
        (k == s.quaternionClass && kind == K::Quaternion) || (k == s.colorClass && kind == K::Color))
      return BoxIn(s, v);
    CannotConvert(v, TypeName(t));
  }
  // A reference type: null, a delegate made from a callback, or any value whose managed
  // form is an instance of the parameter's class.
  if (kind == K::Null) return nullptr;
  if (kind == K::Callback) {
    if (!mono_class_is_delegate(k)) CannotConvert(v, TypeName(t));
    return MakeDelegate(s, k, v.asCallback());
  }
  MonoObject* boxed = BoxIn(s, v);
  if (!boxed && v.isNull()) return nullptr;  // a destroyed engine object is null
  // mono_object_isinst accepts derived classes and implemented interfaces, so the value may be
  // more specific than the parameter.
  if (!boxed || !mono_object_isinst(boxed, k)) CannotConvert(v, TypeName(t));
  return boxed;
}

Value ToValueIn(DomainState& s, MonoObject* obj) {
  // Works from exact classes to wider families: primitives and strings, enums, engine structs,
  // engine objects, host objects, tables, delegates, one-dimensional arrays. What matches none of
  // them becomes a ManagedRef.
  if (!obj) return Value();
  MonoClass* k = mono_object_get_class(obj);
  void* raw = mono_class_is_valuetype(k) ? mono_object_unbox(obj) : nullptr;
  if (k == mono_get_boolean_class()) return Value(*static_cast<MonoBoolean*>(raw) != 0);
  if (k == mono_get_int32_class()) return Value(*static_cast<int32_t*>(raw));
  if (k == mono_get_int64_class()) return Value(*static_cast<int64_t*>(raw));
  if (k == mono_get_single_class()) return Value(*static_cast<float*>(raw));
  if (k == mono_get_double_class()) return Value(*static_cast<double*>(raw));
  if (k == mono_get_string_class())
    return Value(Utf8Of(reinterpret_cast<MonoString*>(obj)));
  // The small integer types widen to Int32, and a char becomes its code, so 'A' gives 65. uint
  // goes to Int64 because 4294967295 would not fit in an Int32.
  if (k == mono_get_byte_class()) return Value(int32_t(*static_cast<uint8_t*>(raw)));
  if (k == mono_get_sbyte_class()) return Value(int32_t(*static_cast<int8_t*>(raw)));
  if (k == mono_get_int16_class()) return Value(int32_t(*static_cast<int16_t*>(raw)));
  if (k == mono_get_uint16_class()) return Value(int32_t(*static_cast<uint16_t*>(raw)));
  if (k == mono_get_char_class()) return Value(int32_t(*static_cast<uint16_t*>(raw)));
  if (k == mono_get_uint32_class()) return Value(int64_t(*static_cast<uint32_t*>(raw)));
  if (k == mono_get_uint64_class()) {
    uint64_t u = *static_cast<uint64_t*>(raw);
    if (u > uint64_t(INT64_MAX)) errors::Overflow("Value was either too large or too small for an Int64.");
    return Value(static_cast<int64_t>(u));
  }
  // Enums are reported with their full class name and a widened number, so BoxIn can find the
  // class again and rebuild the same value.
  if (raw && mono_class_is_enum(k)) return Value(EnumValue{ClassFullName(k), ReadEnum(k, raw)});
  if (k == s.vector2Class) return Value(*static_cast<engine::Vector2*>(raw));
  if (k == s.vector3Class) return Value(*static_cast<engine::Vector3*>(raw));
  if (k == s.quaternionClass) return Value(*static_cast<engine::Quaternion*>(raw));
  if (k == s.colorClass) return Value(*static_cast<engine::Color*>(raw));
  if (IsSubclassOrSame(k, s.objectClass)) {
    int32_t id = 0;
    mono_field_get_value(obj, s.instanceIdField, &id);
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.objects.find(id);
    if (it != s.objects.end()) return Value(it->second);
    // A managed-only object the host never saw: kept as a managed reference.
  }
  if (IsSubclassOrSame(k, s.hostObjectClass)) {
    int64_t id = 0;
    mono_field_get_value(obj, s.hostObjectHandleField, &id);
    // Zero means that no host object has been attached yet. A nonzero id whose reference has been
    // released gives a null value instead.
    if (id != 0) {
      HostRef ref = s.FindHostRef(id);
      return ref.script ? Value(ref.script) : Value();
    }
    // An interpreted subclass the host never attached: kept as a managed reference.
  }
  if (k == s.luaTableClass) {
    int64_t id = 0;
    mono_field_get_value(obj, s.luaTableHandleField, &id);
    HostRef ref = s.FindHostRef(id);
    return ref.script ? Value(ref.script) : Value();
  }
  if (mono_class_is_delegate(k)) {
    auto ref = std::make_shared<GcRef>(s.shared_from_this(), obj);
    MonoMethod* invoke = mono_get_delegate_invoke(k);
    // The callback shares ownership of the GcRef, which keeps the delegate and the DomainState
    // alive. Each call enters the domain through its own DomainScope, so it may come from a thread
    // the runtime has not met. Once the domain is unloaded, the call throws
    // ObjectDisposedException.
    return Value(Callback([ref, invoke](const Args& args) -> Value {
      DomainState& state = *ref->domain();
      DomainScope scope(state);
      MonoObject* target = ref->target();
      if (!target) throw ScriptError("ObjectDisposedException", "The delegate's domain has been unloaded");
      return InvokeIn(state, invoke, target, args);
    }));
  }
  // Only one-dimensional arrays are copied into Args; one with more dimensions stays an opaque
  // managed reference.
  if (mono_class_get_rank(k) == 1) {
    // An object[] may hold itself; the nesting is bounded so that such an array cannot
    // exhaust the native stack.
    thread_local int depth = 0;
    constexpr int kMaxDepth = 64;
    // The test precedes the increment, so 64 nested levels pass and the 65th is refused. Nest
    // lowers the counter on every way out, exceptions included, so a failed conversion does not
    // use up depth for the next one.
    if (depth >= kMaxDepth)
      errors::NotSupported("Arrays nested more than " + std::to_string(kMaxDepth) +
                           " deep (or holding themselves) cannot be converted");
    struct Nest {
      int& d;
      explicit Nest(int& x) : d(x) { ++d; }
      ~Nest() { --d; }
    } nest(depth);
    MonoArray* arr = reinterpret_cast<MonoArray*>(obj);
    MonoClass* element = mono_class_get_element_class(k);
    bool valueType = mono_class_is_valuetype(element);
    uint32_t align = 0;
    int size = valueType ? mono_class_value_size(element, &align) : 0;
    std::vector<Value> items;
    uintptr_t n = mono_array_length(arr);
    items.reserve(n);
    for (uintptr_t i = 0; i < n; ++i) {
      if (valueType) {
        // The element is boxed only so that ToValueIn can be reused; there is no separate
        // conversion for raw array storage.
        MonoObject* boxed = mono_value_box(s.domain, element, mono_array_addr_with_size(arr, size, i));
        items.push_back(ToValueIn(s, boxed));
      } else {
        items.push_back(ToValueIn(s, mono_array_get(arr, MonoObject*, i)));
      }
    }
    return Value(Args(std::move(items)));
  }
  return Value(std::shared_ptr<ScriptRef>(
      std::make_shared<ManagedRef>(std::make_shared<GcRef>(s.shared_from_this(), obj), ClassFullName(k))));
}

// Copies names, message and stack trace into native strings while the object is still reachable,
// so they can be read after the domain is gone. The GcRef lets ExceptionFromCurrent raise the same
// object again. The property getters run managed code, so the caller must be inside the domain.
void ThrowManaged(DomainState& s, MonoObject* exc) {
  MonoClass* k = mono_object_get_class(exc);
  std::string shortName = mono_class_get_name(k);
  std::string fullName = ClassFullName(k);
  std::string message = StringProperty(exc, "Message");
  std::string stack = StringProperty(exc, "StackTrace");
  throw ManagedException(shortName, fullName, message, stack, std::make_shared<GcRef>(s.shared_from_this(), exc));
}

Value InvokeIn(DomainState& s, MonoMethod* method, MonoObject* self, const Args& args) {
  DomainScope scope(s);
  // Collected references are dropped only on the thread that created the domain, because
  // destroying them may run host code. Calls from other threads leave the queue alone.
  if (std::this_thread::get_id() == s.owner) s.ReleaseCollected();
  MonoMethodSignature* sig = SignatureOf(method);
  uint32_t count = mono_signature_get_param_count(sig);
  // The count must match exactly; default values and variable argument lists are not filled in.
  // The test also keeps args.items()[i] in range in the loop below.
  if (args.size() != count)
    throw ScriptError("TargetParameterCountException", "Parameter count mismatch: " +
                                                           std::string(mono_method_get_name(method)) + " takes " +
                                                           std::to_string(count) + ", got " +
                                                           std::to_string(args.size()));
  constexpr uint32_t kMaxParams = 32;
  // The three buffers below have this fixed size, so the limit is checked before anything is
  // written to them.
  if (count > kMaxParams) errors::NotSupported("Methods with more than 32 parameters are not supported");
  // Arguments are kept on this stack: the collector scans it conservatively, so every object
  // referenced from here stays put until the call returns. Numbers and booleans need no box.
  void* argv[kMaxParams] = {};
  MonoObject* refs[kMaxParams] = {};
  alignas(8) unsigned char raw[kMaxParams][8] = {};
  void* iter = nullptr;
  uint32_t i = 0;
  while (MonoType* t = mono_signature_get_params(sig, &iter)) {
    const Value& v = args.items()[i];
    // Five primitive types skip boxing when the value's kind is exactly the parameter's. An Int32
    // for an int is written into raw and passed by address; an Int32 for a double goes through
    // ConvertForType. By-reference parameters also go there and are refused.
    bool direct = !mono_type_is_byref(t);
    if (direct) {
      switch (mono_type_get_type(t)) {
        case MONO_TYPE_I4:
          direct = v.is(Value::Kind::Int32);
          if (direct) { int32_t x = v.asInt32(); std::memcpy(raw[i], &x, sizeof x); }
          break;
        case MONO_TYPE_R4:
          direct = v.is(Value::Kind::Float);
          if (direct) { float x = v.asFloat(); std::memcpy(raw[i], &x, sizeof x); }
          break;
        case MONO_TYPE_BOOLEAN:
          direct = v.is(Value::Kind::Bool);
          if (direct) raw[i][0] = v.asBool() ? 1 : 0;
          break;
        case MONO_TYPE_R8:
          direct = v.is(Value::Kind::Double);
          if (direct) { double x = v.asDouble(); std::memcpy(raw[i], &x, sizeof x); }
          break;
        case MONO_TYPE_I8:
          direct = v.is(Value::Kind::Int64);
          if (direct) { int64_t x = v.asInt64(); std::memcpy(raw[i], &x, sizeof x); }
          break;
        default: direct = false;
      }
    }
    if (direct) {
      argv[i] = raw[i];
    } else {
      try {
        refs[i] = ConvertForType(s, t, v);
      } catch (const ManagedException&) {
        // A managed exception passes through unchanged, since rewrapping it would lose the object
        // it carries. Other script errors get the position added, such as "(argument 2 of Foo)",
        // counted from 1.
        throw;
      } catch (const ScriptError& e) {
        throw ScriptError(e.typeName(), std::string(e.what()) + " (argument " + std::to_string(i + 1) + " of " +
                                            mono_method_get_name(method) + ")");
      }
      // The runtime expects a pointer to the bare data for a value type and the object pointer
      // itself for a reference. A null reference is passed on as null.
      bool valueType = !mono_type_is_reference(t) && mono_class_is_valuetype(mono_class_from_mono_type(t));
      argv[i] = (valueType && refs[i]) ? mono_object_unbox(refs[i]) : refs[i];
    }
    ++i;
  }
  MonoObject* exc = nullptr;
  MonoObject* result = mono_runtime_invoke(method, self, argv, &exc);
  if (exc) ThrowManaged(s, exc);
  asm volatile("" : : "r"(refs) : "memory");  // keeps the references on the stack until here
  MonoType* ret = mono_signature_get_return_type(sig);
  // A void method gives a null Value. For other return types the runtime hands back value types
  // boxed, which ToValueIn expects.
  if (mono_type_get_type(ret) == MONO_TYPE_VOID) return Value();
  return ToValueIn(s, result);
}

// ---------------------------------------------------------------- Method and Type

Method::Method(std::shared_ptr<DomainState> domain, MonoMethod* method)
    : domain_(std::move(domain)),
      method_(method),
      name_(mono_method_get_name(method)),
      paramCount_(static_cast<int>(mono_signature_get_param_count(SignatureOf(method)))) {}

// The flag 1 asks the runtime to include the parameter types, which tells overloads apart in
// messages.
std::string Method::fullName() const { return MonoText(mono_method_full_name(method_, 1)); }

// Passes no instance, so it suits static methods, the kind GetStaticMethod hands out.
Value Method::Invoke(const Args& args) const { return InvokeIn(*domain_, method_, nullptr, args); }

Type::Type(std::shared_ptr<DomainState> domain, MonoClass* klass) : domain_(std::move(domain)), class_(klass) {}

std::string Type::fullName() const { return ClassFullName(class_); }

// Searches the class's own methods, not those of its bases, by name and parameter count. If two
// overloads take the same number of parameters, the first one the runtime lists is returned.
std::optional<Method> Type::GetStaticMethod(const std::string& name, int parameterCount) const {
  if (parameterCount < 0) return std::nullopt;
  DomainScope scope(*domain_);  // signatures resolve their types in the owning domain
  void* iter = nullptr;
  while (MonoMethod* m = mono_class_get_methods(class_, &iter)) {
    uint32_t implFlags = 0;
    if (!(mono_method_get_flags(m, &implFlags) & MONO_METHOD_ATTR_STATIC)) continue;
    if (name != mono_method_get_name(m)) continue;
    // Asks the runtime directly instead of using SignatureOf, which would throw. One overload with
    // an unloadable type is then logged and skipped while the search goes on.
    MonoMethodSignature* sig = mono_method_signature(m);
    if (!sig) {
      engine::Debug::LogError(std::string("Could not load the signature of ") + ClassFullName(class_) + "." + name);
      continue;
    }
    if (int(mono_signature_get_param_count(sig)) != parameterCount) continue;
    return Method(domain_, m);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- Domain

Domain::Domain(const std::string& friendlyName) {
  Runtime& runtime = Runtime::Get();
  // The shared counter keeps domain names distinct even when the same friendly name is used again.
  std::string name = friendlyName + "-" + std::to_string(++ImageCounter());
  MonoDomain* d = mono_domain_create_appdomain(const_cast<char*>(name.c_str()), nullptr);
  if (!d) errors::InvalidOperation("Could not create the hot-fix domain");
  state_ = std::make_shared<DomainState>();
  state_->domain = d;
  // The creating thread becomes the owner, the one on which InvokeIn drops collected references.
  state_->owner = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    // The state has to be registered before anything is loaded: PreloadHook and CurrentState reach
    // it only through this table.
    Registry()[d] = state_;
  }
  try {
    DomainScope scope(*state_);
    DomainState& s = *state_;
    LoadedAssembly info;
    std::vector<uint8_t> hostSymbols(kHostAssemblySymbols, kHostAssemblySymbols + kHostAssemblySymbolsSize);
    MonoAssembly* host = LoadImage(s, kHostAssembly, kHostAssemblySize, &hostSymbols, "GameHost", info);
    s.hostImage = mono_assembly_get_image(host);
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      // The host-binding assembly joins assemblies but not images. PreloadHook can therefore
      // resolve references to it, while FindType does not search it; FindHostType is the way to
      // its classes.
      s.assemblies.push_back(host);
    }
    s.objectClass = HostClass(s, "Engine", "Object");
    s.componentClass = HostClass(s, "Engine", "Component");
    s.monoBehaviourClass = HostClass(s, "Engine", "MonoBehaviour");
    s.vector2Class = HostClass(s, "Engine", "Vector2");
    s.vector3Class = HostClass(s, "Engine", "Vector3");
    s.quaternionClass = HostClass(s, "Engine", "Quaternion");
    s.colorClass = HostClass(s, "Engine", "Color");
    s.coroutineClass = HostClass(s, "Engine", "Coroutine");
    s.waitForSecondsClass = HostClass(s, "Engine", "WaitForSeconds");
    s.waitForEndOfFrameClass = HostClass(s, "Engine", "WaitForEndOfFrame");
    s.luaTableClass = HostClass(s, "", "LuaTable");
    s.hostObjectClass = HostClass(s, "GameHost", "HostObject");
    s.hostCallbackClass = HostClass(s, "GameHost", "HostCallback");
    // Field and method lookups give null when a name is missing, unlike HostClass. They are tested
    // together below because the conversions use them later without checking.
    s.instanceIdField = mono_class_get_field_from_name(s.objectClass, "m_InstanceID");
    s.luaTableHandleField = mono_class_get_field_from_name(s.luaTableClass, "m_Handle");
    s.hostObjectHandleField = mono_class_get_field_from_name(s.hostObjectClass, "m_Handle");
    s.coroutineHandleField = mono_class_get_field_from_name(s.coroutineClass, "m_Handle");
    s.waitSecondsField = mono_class_get_field_from_name(s.waitForSecondsClass, "seconds");
    s.toDelegate = mono_class_get_method_from_name(s.hostCallbackClass, "ToDelegate", 2);
    if (!s.instanceIdField || !s.luaTableHandleField || !s.hostObjectHandleField || !s.coroutineHandleField || !s.waitSecondsField || !s.toDelegate)
      throw ScriptError("TypeLoadException", "The host-binding assembly is incomplete");
    // Comes after the host image is loaded, since it goes through that image's types. Names
    // registered up to this moment keep their host calls.
    InstallMissingMembers(s.hostImage);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the teardown is repeated here in short
    // form. alive is cleared first so that remaining GcRefs leave their handles alone, and the
    // thread moves to the root domain because a domain cannot be unloaded while it is current.
    state_->alive = false;
    mono_domain_set(runtime.rootDomain(), false);
    mono_domain_unload(d);
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().erase(d);
    throw;
  }
}

Domain::~Domain() {
  DomainState& s = *state_;
  if (std::find(tEntered.begin(), tEntered.end(), &s) != tEntered.end()) {
    // Unloading from inside one of the domain's own calls cannot work; leave it loaded.
    s.alive = false;
    engine::Debug::LogError("A hot-fix domain cannot be unloaded from inside one of its calls");
    return;
  }
  // The tables are swapped into these locals instead of being cleared under the locks. A GcRef's
  // destructor takes the same mutex, and a host reference may run host code when it goes.
  std::unordered_map<int64_t, HostRef> refs;
  std::unordered_map<int, std::shared_ptr<GcRef>> bound;
  {
    // The exclusive lock waits for every thread that is inside a DomainScope. It is taken before
    // the mutex because those threads take the mutex while holding life; the opposite order could
    // deadlock.
    std::unique_lock<std::shared_mutex> life(s.life);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.alive = false;
    // Handles are freed before the unload: the runtime frees what is left with the domain,
    // and a handle freed twice could hit a reused slot.
    for (uint32_t h : s.handles) mono_gchandle_free(h);
    s.handles.clear();
    for (auto& [id, h] : s.wrappers) mono_gchandle_free(h);
    s.wrappers.clear();
    for (auto& [key, w] : s.hostObjectWrappers) mono_gchandle_free(w.weak);
    s.hostObjectWrappers.clear();
    refs.swap(s.hostRefs);
    bound.swap(s.boundInstances);
    s.pendingRelease.clear();
  }
  MonoDomain* root = Runtime::Get().rootDomain();
  // The unloading thread must not be in the domain that is going away. A thread with no current
  // domain is also put into the root, so the unload has one to run in.
  if (mono_domain_get() == s.domain || !mono_domain_get()) mono_domain_set(root, false);
  mono_domain_unload(s.domain);
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    // Erased after the unload, so that a Release arriving while the domain winds down still finds
    // the state, where QueueRelease ignores it because alive is false. Removing the entry also
    // keeps a later domain at the same address from meeting it.
    Registry().erase(s.domain);
  }
  // refs and bound go here, after the unload, on this thread.
}

LoadedAssembly Domain::Load(const std::vector<uint8_t>& assembly, const std::vector<uint8_t>* symbols,
                            const std::string& nameHint) {
  // The assembly is listed only after LoadImage has succeeded, so a failed load leaves images and
  // assemblies as they were. Load order also sets the search order of FindType.
  DomainScope scope(*state_);
  LoadedAssembly info;
  MonoAssembly* a = LoadImage(*state_, assembly.data(), assembly.size(), symbols, nameHint, info);
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->images.push_back(mono_assembly_get_image(a));
    state_->assemblies.push_back(a);
  }
  if (!info.symbolsError.empty())
    engine::Debug::LogWarning("Debug symbols of " + nameHint + " not used: " + info.symbolsError);
  return info;
}

std::optional<Type> Domain::FindType(const std::string& fullName) const {
  auto dot = fullName.rfind('.');
  std::string ns = dot == std::string::npos ? "" : fullName.substr(0, dot);
  std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
  // A name that ends in a dot, such as "Game.", leaves nothing to look up and gives no type.
  if (name.empty()) return std::nullopt;
  DomainScope scope(*state_);
  // Searches hot-fix assemblies in the order they were loaded and returns the first match, so a
  // later assembly cannot replace a type that an earlier one already defines.
  for (MonoImage* img : state_->ImagesSnapshot())
    if (MonoClass* k = mono_class_from_name(img, ns.c_str(), name.c_str())) return Type(state_, k);
  return std::nullopt;
}

// The counterpart of FindType for the host-binding assembly, which FindType leaves out.
std::optional<Type> Domain::FindHostType(const std::string& fullName) const {
  auto dot = fullName.rfind('.');
  std::string ns = dot == std::string::npos ? "" : fullName.substr(0, dot);
  std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
  DomainScope scope(*state_);
  if (MonoClass* k = mono_class_from_name(state_->hostImage, ns.c_str(), name.c_str())) return Type(state_, k);
  return std::nullopt;
}

// Lets the host drop released references without making a managed call. They are destroyed on the
// calling thread, so it should be one on which their host code may run.
void Domain::ReleaseCollected() { state_->ReleaseCollected(); }

// References already queued for release still count until ReleaseCollected has run.
size_t Domain::hostReferenceCount() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->hostRefs.size();
}

MonoDomain* Domain::raw() const { return state_->domain; }

// ---------------------------------------------------------------- host objects

void AttachHostObject(MonoObject* self, std::shared_ptr<void> object, const std::type_info& type,
                      const std::string& managedType) {
  // Gives an object created by managed code its native counterpart. All checks come before
  // anything is changed, so a refused call leaves the managed object as it was.
  if (!self) errors::NullReference();
  auto s = CurrentState();
  if (!IsSubclassOrSame(mono_object_get_class(self), s->hostObjectClass))
    errors::Argument("The object is not a host object");
  int64_t current = 0;
  mono_field_get_value(self, s->hostObjectHandleField, &current);
  // A second attachment would overwrite the stored id, and the first reference would then have no
  // object left to release it.
  if (current != 0) errors::InvalidOperation("The object already stands for a host object");
  auto ref = std::make_shared<HostObjectRef>(std::move(object), type, managedType);
  int64_t id = s->AddHostRef(HostRef{{}, ref, {}});
  mono_field_set_value(self, s->hostObjectHandleField, &id);
  std::lock_guard<std::mutex> lock(s->mutex);
  // Recording the weak handle makes WrapHostObject return this same object when the native one is
  // passed to managed code again. The lock is taken only now because AddHostRef above needs the
  // mutex for itself.
  auto& entry = s->hostObjectWrappers[{ref->object().get(), managedType}];
  if (entry.weak) mono_gchandle_free(entry.weak);
  entry = {mono_gchandle_new_weakref(self, false), id};
}

// ---------------------------------------------------------------- singletons

void RegisterHostSingleton(const std::string& typeName, std::function<Value()> fn) {
  // A later registration under the same name replaces the earlier one. The function runs when
  // managed code asks for the instance, not here.
  std::lock_guard<std::mutex> lock(SingletonMutex());
  Singletons()[typeName] = std::move(fn);
}

void ResetHostSingletonsForTests() {
  std::lock_guard<std::mutex> lock(SingletonMutex());
  Singletons().clear();
}

}  // namespace engine::il
