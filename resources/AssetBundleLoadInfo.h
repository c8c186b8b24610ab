#pragma once
// AssetBundleLoadInfo: the record the bundle loader keeps for every open bundle, with a
// reference count that follows the bundle's direct dependencies one for one.
//
// Raising or lowering a record's count moves each open dependency's count by one, and
// further down the same way. Two rules keep this sound for any manifest:
//   - one operation changes each record at most once (a visited set): a cyclic manifest
//     terminates, and the cycle is logged once per operation;
//   - a record counts, per dependency, the references it passed down, and passes a decrement
//     only against those, so a dependency opened after its dependant was raised never loses
//     references it did not receive.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetObject.h"

namespace AssetBundleSystem {

class AssetBundleLoadInfo;
// Open bundles by relative name (the loader's _relataveFileToInfo).
using RelativeFileToInfo = std::map<std::string, std::shared_ptr<AssetBundleLoadInfo>>;

class AssetBundleLoadInfo {
 public:
  // count 0; m_deadTime the engine frame clock + 120 s.
  AssetBundleLoadInfo(std::string relativeFile, std::shared_ptr<engine::AssetBundle> ab,
                      std::shared_ptr<RelativeFileToInfo> table);

  std::string m_relativeFile;
  std::shared_ptr<engine::AssetBundle> m_ab;
  float m_deadTime = 0.0f;
  // Held weakly: the table holds its records.
  std::weak_ptr<RelativeFileToInfo> m_relativeFileToInfo;
  std::map<std::shared_ptr<engine::AssetObject>, int32_t> assetsObjRefCount;
  std::map<std::string, std::shared_ptr<engine::AssetObject>> m_assets;
  std::vector<std::string> m_depsBundles;

  int32_t RefCount() const { return _refCount; }
  // Propagates one step to the open dependencies (see above), then stores value.
  void SetRefCount(int32_t value);
  // The references this record passed down to the open record of dependency `name`.
  int32_t PassedTo(const std::string& name) const;

  // Drops objects and dependencies, unloads the bundle with every object read from it and
  // drops the bundle and the table; m_relativeFile stays.
  void Destroy();
  bool destroyed() const { return destroyed_; }

 private:
  struct Passed {
    std::weak_ptr<AssetBundleLoadInfo> record;
    int32_t count = 0;
  };
  // Records changed in this operation and the records of the current path (a stack); small
  // flat lists reused across operations, so a count change allocates nothing.
  struct Propagation {
    std::vector<const AssetBundleLoadInfo*>* visited;
    std::vector<const AssetBundleLoadInfo*>* onPath;
    bool cycleLogged = false;
  };
  void SetRefCount(int32_t value, Propagation& st);

  int32_t _refCount = 0;
  std::map<std::string, Passed> passed_;
  bool destroyed_ = false;
};

// The close walk: for each dependency from the last to the first whose record is open, the
// walk on it; then, when the record's count is zero or below, onClose(record) (the loader
// forgets the record's objects there), Destroy and removal from the table. Each record is
// visited once per walk, so a cyclic manifest terminates.
void unloadAssetAndBundle(RelativeFileToInfo& table, const std::shared_ptr<AssetBundleLoadInfo>& record,
                          const std::function<void(AssetBundleLoadInfo&)>& onClose = {});

}  // namespace AssetBundleSystem
