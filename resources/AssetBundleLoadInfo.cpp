#include "resources/AssetBundleLoadInfo.h"

#include "core/GameUtils.h"
#include "engine/runtime/Time.h"

namespace AssetBundleSystem {

namespace {
void LogCycle(const std::string& at, bool& logged) {
  if (logged) return;
  logged = true;
  GameUtils::LogError("bundle dependency cycle at " + at);
}
}  // namespace

AssetBundleLoadInfo::AssetBundleLoadInfo(std::string relativeFile, std::shared_ptr<engine::AssetBundle> ab,
                                         std::shared_ptr<RelativeFileToInfo> table)
    : m_relativeFile(std::move(relativeFile)),
      m_ab(std::move(ab)),
      m_deadTime(engine::Time::time() + 120.0f),
      m_relativeFileToInfo(std::move(table)) {}

void AssetBundleLoadInfo::SetRefCount(int32_t value) {
  Propagation st;
  SetRefCount(value, st);
}

void AssetBundleLoadInfo::SetRefCount(int32_t value, Propagation& st) {
  st.visited.insert(this);
  st.onPath.insert(this);
  const int32_t step = value > _refCount ? 1 : (value < _refCount ? -1 : 0);
  std::shared_ptr<RelativeFileToInfo> table = m_relativeFileToInfo.lock();
  if (step != 0 && table) {
    // A copy: a dependency's change never edits this list, but stay safe against re-entry.
    const std::vector<std::string> deps = m_depsBundles;
    for (const std::string& dep : deps) {
      auto it = table->find(dep);
      if (it == table->end() || !it->second) continue;
      std::shared_ptr<AssetBundleLoadInfo> rec = it->second;
      if (st.onPath.count(rec.get())) {
        LogCycle(m_relativeFile + " -> " + dep, st.cycleLogged);
        continue;
      }
      if (st.visited.count(rec.get())) continue;  // changed once already in this operation
      Passed& p = passed_[dep];
      if (p.record.lock() != rec) p = Passed{rec, 0};  // another record now holds the name
      if (step > 0) {
        ++p.count;
      } else {
        if (p.count <= 0) continue;  // nothing was passed to this record
        --p.count;
      }
      rec->SetRefCount(rec->_refCount + step, st);
    }
  }
  st.onPath.erase(this);
  _refCount = value;
}

int32_t AssetBundleLoadInfo::PassedTo(const std::string& name) const {
  auto it = passed_.find(name);
  std::shared_ptr<RelativeFileToInfo> table = m_relativeFileToInfo.lock();
  if (it == passed_.end() || !table) return 0;
  auto open = table->find(name);
  if (open == table->end() || it->second.record.lock() != open->second) return 0;
  return it->second.count;
}

void AssetBundleLoadInfo::Destroy() {
  m_assets.clear();
  assetsObjRefCount.clear();
  m_depsBundles.clear();
  passed_.clear();
  if (m_ab) m_ab->Unload(true);
  m_ab.reset();
  m_relativeFileToInfo.reset();
  destroyed_ = true;
}

namespace {
struct WalkState {
  std::set<const AssetBundleLoadInfo*> visited;
  std::set<const AssetBundleLoadInfo*> onPath;
  bool cycleLogged = false;
};

void Walk(RelativeFileToInfo& table, const std::shared_ptr<AssetBundleLoadInfo>& record,
          const std::function<void(AssetBundleLoadInfo&)>& onClose, WalkState& st) {
  st.visited.insert(record.get());
  st.onPath.insert(record.get());
  std::vector<std::string> deps = record->m_depsBundles;
  for (auto it = deps.rbegin(); it != deps.rend(); ++it) {
    auto found = table.find(*it);
    if (found == table.end() || !found->second) continue;
    std::shared_ptr<AssetBundleLoadInfo> dep = found->second;
    if (st.onPath.count(dep.get())) {
      LogCycle(record->m_relativeFile + " -> " + *it, st.cycleLogged);
      continue;
    }
    if (st.visited.count(dep.get())) continue;  // a shared dependency, walked already
    Walk(table, dep, onClose, st);
  }
  st.onPath.erase(record.get());
  if (record->RefCount() > 0) return;
  if (onClose) onClose(*record);
  std::string name = record->m_relativeFile;
  record->Destroy();
  auto self = table.find(name);
  if (self != table.end() && self->second == record) table.erase(self);
}
}  // namespace

void unloadAssetAndBundle(RelativeFileToInfo& table, const std::shared_ptr<AssetBundleLoadInfo>& record,
                          const std::function<void(AssetBundleLoadInfo&)>& onClose) {
  if (!record) return;
  WalkState st;
  Walk(table, record, onClose, st);
}

}  // namespace AssetBundleSystem
