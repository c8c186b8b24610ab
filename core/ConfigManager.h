#pragma once
// Configuration tables: '|'-separated text turned into typed rows on first request, by the
// row class's registered name, and cached under that name.
//
// Table text (as lines from the provider, empty lines already dropped): line 0 the column
// keys separated by "|", line 1 not read, every further line one row. A provider hands over
// either its line list or, faster, the whole text (ConfigText::Split), which is split once
// and kept: column-named rows view their fields in it instead of copying them.
//
// Row classes are registered in engine::TypeRegistry (name and factory); a keyed table names
// its key property with the type attribute "ConfigAttribute" (the key's member name), and the
// key is registered as a property ({"member": "property"}). The rows of one parse are built in
// place in one ConfigRowBlock; the registered factory tells whether the class can be created.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ConfigBase.h"
#include "core/Reflection.h"
#include "core/ShareUtils.h"
#include "engine/value/ScriptError.h"
#include "engine/object/TypeRegistry.h"

// The type attribute naming the key property of a keyed row class.
inline constexpr const char* kConfigAttribute = "ConfigAttribute";

// A keyed table: rows by key, in the order the keys were first read.
template <class K, class T>
class ConfigMap {
 public:
  // The row, or null when the key is absent.
  std::shared_ptr<T> find(const K& key) const {
    auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second;
  }
  bool contains(const K& key) const { return rows_.count(key) != 0; }
  size_t size() const { return order_.size(); }
  const std::vector<K>& keys() const { return order_; }
  // False (nothing changed) when the key is present.
  bool add(const K& key, std::shared_ptr<T> row) {
    if (!rows_.emplace(key, std::move(row)).second) return false;
    order_.push_back(key);
    return true;
  }

 private:
  std::unordered_map<K, std::shared_ptr<T>> rows_;
  std::vector<K> order_;
};

template <class T>
using ConfigList = std::vector<std::shared_ptr<T>>;

// The rows of one parse, built in place one after another in a single allocation. A row is
// handed out as a pointer sharing ownership of the whole block, so every row stays valid while
// the table, the cache or any holder of one of its rows keeps the block, and each row is
// destroyed exactly once, with the block (also the rows a parse built before it failed).
template <class T>
class ConfigRowBlock {
 public:
  explicit ConfigRowBlock(size_t capacity) : rows_(std::allocator<T>().allocate(capacity)), capacity_(capacity) {}
  ~ConfigRowBlock() {
    while (count_ > 0) std::destroy_at(rows_ + --count_);
    std::allocator<T>().deallocate(rows_, capacity_);
  }
  ConfigRowBlock(const ConfigRowBlock&) = delete;
  ConfigRowBlock& operator=(const ConfigRowBlock&) = delete;

  // Constructs the next row.
  T& Emplace() {
    if (count_ == capacity_) errors::InvalidOperation("Row block is full");
    T* row = std::construct_at(rows_ + count_);
    ++count_;
    return *row;
  }

 private:
  T* rows_;
  size_t count_ = 0;
  size_t capacity_;
};

class ConfigManager {
 public:
  // The lines of the named table, or nullopt when it does not exist. A provider returning
  // std::optional<std::vector<std::string>> converts.
  using LineProvider = std::function<std::optional<ConfigText>(const std::string&)>;

  static const std::vector<char> Comma;
  static const std::vector<char> Semicolon;
  static const std::vector<char> Comma_Semicolon;

  // The first call creates the manager with its provider; later calls return it unchanged.
  static ConfigManager& CreateInstance(LineProvider provider);
  static ConfigManager& CreatePreInstance(LineProvider provider);
  // Null until created.
  static ConfigManager* Instance();
  static ConfigManager* PreInstance();
  static void DestorInstance();
  static void ResetForTests();  // forgets both managers

  explicit ConfigManager(LineProvider provider) : function(std::move(provider)) {}

  LineProvider function;
  std::unordered_map<std::string, std::string> idDic;  // configuration id -> bundle name

  void ClearDataDic() { dataDic_.clear(); }
  // Maps each name of a configuration bundle's manifest to the bundle (later mappings win).
  void AddAB(const std::vector<std::string>& manifestNames, const std::string& abName);
  // Maps every key of an editor resource's loaded dictionary to the bundle.
  void AddConfigEditor(const std::vector<std::string>& resourceKeys, const std::string& abName);
  // The text asset `id` of its mapped bundle from the resource registry; null when unmapped.
  Value GetResourceConfig(const std::string& id) const;

  // Positional rows of the table named after T.
  template <class T>
  std::shared_ptr<const ConfigList<T>> GetConfig() {
    return GetList<T>(std::nullopt);
  }
  // Column-named rows of the table fileName (the table named after T when empty).
  template <class T>
  std::shared_ptr<const ConfigList<T>> GetConfig(const std::string& fileName) {
    return GetList<T>(fileName);
  }
  // Keyed forms (K is int32_t or std::string).
  template <class K, class T>
  std::shared_ptr<const ConfigMap<K, T>> GetConfigMap(bool forceReload) {
    return GetMap<K, T>(std::nullopt, forceReload);
  }
  template <class K, class T>
  std::shared_ptr<const ConfigMap<K, T>> GetConfigMap(const std::string& path, bool forceReload) {
    return GetMap<K, T>(path, forceReload);
  }
  // The row with that key from GetConfigMap<K, T>(false); null when the table or key is absent.
  template <class K, class T>
  std::shared_ptr<T> GetConfigRow(const K& key) {
    auto map = GetConfigMap<K, T>(false);
    return map ? map->find(key) : nullptr;
  }

  // Splits a table text at CR and LF, dropping empty lines (the providers' line rule).
  static std::vector<std::string> SplitLines(std::string_view text);
  // Fields of a line split at "|" (empty fields kept).
  static std::vector<std::string> SplitFields(std::string_view line);

  // The registered name of T (its cache key and default table id).
  template <class T>
  static const engine::TypeInfo& RowType() {
    const engine::TypeInfo* t = engine::TypeRegistry::Instance().Find<T>();
    if (!t) errors::InvalidOperation(std::string("Row class is not registered: ") + typeid(T).name());
    return *t;
  }

 private:
  enum class Shape { List, MapInt, MapString };
  struct Cached {
    Shape shape;
    std::shared_ptr<const void> table;
  };

  template <class K>
  static constexpr Shape MapShape() {
    static_assert(std::is_same_v<K, int32_t> || std::is_same_v<K, std::string>, "keys are int32_t or std::string");
    return std::is_same_v<K, int32_t> ? Shape::MapInt : Shape::MapString;
  }

  // Looks a cached table of the wanted shape up; drops one of another shape.
  std::shared_ptr<const void> Lookup(const std::string& name, Shape shape);
  std::optional<ConfigText> Lines(const std::string& id);

  // Calls f(row) for every row of the lines (header form when `header` is set). The rows of
  // one call share one ConfigRowBlock; the registered factory decides only whether the class
  // can be created.
  template <class T, class F>
  static void ParseRows(const engine::TypeInfo& info, ConfigText&& lines, bool header, F&& f) {
    static_assert(std::is_base_of_v<IConfig, T>, "rows implement IConfig");
    if (lines.size() <= 2) return;
    const size_t count = lines.size() - 2;
    if constexpr (!std::is_default_constructible_v<T> || std::is_abstract_v<T>) {
      errors::InvalidOperation("Row class cannot be created: " + info.name);
    } else {
      if (!info.factory) errors::InvalidOperation("Row class cannot be created: " + info.name);
      auto block = std::make_shared<ConfigRowBlock<T>>(count);
      if (header) {
        if constexpr (std::is_base_of_v<ConfigBase, T>) {
          auto table = std::make_shared<const ConfigTable>(std::move(lines), size_t{0});
          ConfigReadOrder order;  // the rows read their columns in one order
          for (size_t i = 2; i < table->text.size(); ++i) {
            T& row = block->Emplace();
            static_cast<ConfigBase&>(row).Init(table, i, &order);
            f(std::shared_ptr<T>(block, &row));
          }
        } else {
          errors::InvalidOperation("Column-named rows derive from ConfigBase");
        }
        return;
      }
      std::vector<std::string> fields;  // reused: each row gets the same buffer, refilled
      for (size_t i = 2; i < lines.size(); ++i) {
        T& row = block->Emplace();
        const size_t n = lines.fieldCount(i);
        fields.resize(n);
        for (size_t k = 0; k < n; ++k) fields[k].assign(lines.field(i, k));
        static_cast<IConfig&>(row).Init(fields);
        f(std::shared_ptr<T>(block, &row));
      }
    }
  }

  template <class T>
  std::shared_ptr<const ConfigList<T>> GetList(const std::optional<std::string>& fileName) {
    const engine::TypeInfo& info = RowType<T>();
    if (auto hit = Lookup(info.name, Shape::List)) return std::static_pointer_cast<const ConfigList<T>>(hit);
    const bool header = fileName.has_value();
    auto lines = Lines(header && !fileName->empty() ? *fileName : info.name);
    if (!lines) return nullptr;
    auto list = std::make_shared<ConfigList<T>>();
    if (lines->size() > 2) list->reserve(lines->size() - 2);
    ParseRows<T>(info, std::move(*lines), header, [&](std::shared_ptr<T> row) { list->push_back(std::move(row)); });
    dataDic_[info.name] = Cached{Shape::List, list};
    return list;
  }

  template <class K>
  static K KeyOf(const Value& v) {
    if constexpr (std::is_same_v<K, int32_t>) {
      return v.asInt32();
    } else {
      if (v.is(Value::Kind::Null)) errors::ArgumentNull("key");
      return v.asString();
    }
  }

  template <class K, class T>
  std::shared_ptr<const ConfigMap<K, T>> GetMap(const std::optional<std::string>& path, bool forceReload) {
    const engine::TypeInfo& info = RowType<T>();
    constexpr Shape shape = MapShape<K>();
    auto hit = Lookup(info.name, shape);
    if (hit && !forceReload) return std::static_pointer_cast<const ConfigMap<K, T>>(hit);
    const bool header = path.has_value();
    auto lines = Lines(header && !path->empty() ? *path : info.name);
    if (!lines) return nullptr;
    const std::string* keyName = info.attribute(kConfigAttribute);
    if (!keyName) return nullptr;
    const engine::TypeInfo* declaring = nullptr;
    // The key is a property (registered with {"member": "property"}); a plain field of that
    // name does not key the table.
    const engine::FieldInfo* keyField = FindMember(info, *keyName, true, &declaring);
    if (!keyField) errors::Argument("Key property '" + *keyName + "' not found on " + info.name);
    auto map = std::make_shared<ConfigMap<K, T>>();
    ParseRows<T>(info, std::move(*lines), header, [&](std::shared_ptr<T> row) {
      Value kv = ReadMember(ObjRef{&info, row.get(), nullptr}, *keyField, *declaring);
      K key = KeyOf<K>(kv);
      if (map->contains(key)) {
        ShareUtils::LogError(info.name + " " + *keyName + " repeated," + *keyName + "=" + kv.toString());
        return;
      }
      map->add(key, std::move(row));
    });
    dataDic_[info.name] = Cached{shape, map};
    return map;
  }

  std::unordered_map<std::string, Cached> dataDic_;
};
