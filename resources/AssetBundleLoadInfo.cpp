/*
 * Moves reference counts through the graph of open bundles and closes the ones nobody holds.
 * SetRefCount goes down from a record to its open dependencies, while unloadAssetAndBundle visits
 * the dependencies first and closes a record after them. Both find records by name in the shared
 * table and use two flat lists: the records already handled in this operation, and those on the
 * current path, which reveal a cycle. A caller lowers the count first and walks afterwards,
 * because lowering alone closes nothing.
 */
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

using RecordList = std::vector<const AssetBundleLoadInfo*>;

bool Has(const RecordList& l, const AssetBundleLoadInfo* r) {
  for (const AssetBundleLoadInfo* x : l)
    if (x == r) return true;
  return false;
}

// Two flat lists for one operation, taken from a per-thread stock so that operations never
// allocate once warm (and an operation started inside another gets its own).
class Scratch {
 public:
  // Lists come back to the stock with their old contents, so they are cleared when taken. A nested
  // operation finds its outer one's lists already removed from the stock and gets another pair.
  Scratch() {
    auto& stock = Stock();
    if (stock.empty()) {
      lists_ = std::make_unique<Lists>();
    } else {
      lists_ = std::move(stock.back());
      stock.pop_back();
    }
    lists_->visited.clear();
    lists_->onPath.clear();
  }
  ~Scratch() { Stock().push_back(std::move(lists_)); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  RecordList& visited() { return lists_->visited; }
  RecordList& onPath() { return lists_->onPath; }

 private:
  struct Lists {
    RecordList visited, onPath;
  };
  static std::vector<std::unique_ptr<Lists>>& Stock() {
    thread_local std::vector<std::unique_ptr<Lists>> stock;
    return stock;
  }
  std::unique_ptr<Lists> lists_;
};
}  // namespace

AssetBundleLoadInfo::AssetBundleLoadInfo(std::string relativeFile, std::shared_ptr<engine::AssetBundle> ab,
                                         std::shared_ptr<RelativeFileToInfo> table)
    : m_relativeFile(std::move(relativeFile)),
      m_ab(std::move(ab)),
      m_deadTime(engine::Time::time() + 120.0f),
      m_relativeFileToInfo(std::move(table)) {}

void AssetBundleLoadInfo::SetRefCount(int32_t value) {
  Scratch scratch;
  Propagation st{&scratch.visited(), &scratch.onPath()};
  SetRefCount(value, st);
}

// The difference between the old and new value is reduced to a single step: going from 0 to 3
// raises each open dependency by 1, not 3. To pass three references down, call it three times. In
// a diamond where A needs B and C, and both need D, raising A lifts D once, through B; C finds D
// visited and notes nothing. Lowering A takes the same route, so D returns to its old count.
void AssetBundleLoadInfo::SetRefCount(int32_t value, Propagation& st) {
  st.visited->push_back(this);
  st.onPath->push_back(this);
  const int32_t step = value > _refCount ? 1 : (value < _refCount ? -1 : 0);
  std::shared_ptr<RelativeFileToInfo> table = m_relativeFileToInfo.lock();
  if (step != 0 && table) {
    // By index: a dependency's change never edits this record's list.
    for (size_t i = 0; i < m_depsBundles.size(); ++i) {
      const std::string& dep = m_depsBundles[i];
      auto it = table->find(dep);
      if (it == table->end() || !it->second) continue;
      std::shared_ptr<AssetBundleLoadInfo> rec = it->second;
      if (Has(*st.onPath, rec.get())) {
        LogCycle(m_relativeFile + " -> " + dep, st.cycleLogged);
        continue;
      }
      if (Has(*st.visited, rec.get())) continue;  // changed once already in this operation
      // The note is tied to the record, not just the name. If the dependency was closed and opened
      // again, the old number belongs to a dead record and must not be taken from the new one, so
      // counting restarts at 0.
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
  // Only the path shrinks here; the record stays in visited, so a second route to it in the same
  // operation changes nothing.
  st.onPath->pop_back();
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

// With the table pointer gone, a later SetRefCount on this record only stores its value and
// PassedTo returns 0, so a stale holder can no longer move other counts.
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
  RecordList* visited;
  RecordList* onPath;
  bool cycleLogged = false;
};

// Dependencies are walked even when this record stays open, so an unused one below a bundle still
// in use is closed too if its own count is zero.
void Walk(RelativeFileToInfo& table, const std::shared_ptr<AssetBundleLoadInfo>& record,
          const std::function<void(AssetBundleLoadInfo&)>& onClose, WalkState& st) {
  st.visited->push_back(record.get());
  st.onPath->push_back(record.get());
  // By index, last to first: walking a dependency edits only that dependency's list (a record
  // on the current path is never walked again).
  const std::vector<std::string>& deps = record->m_depsBundles;
  for (size_t i = deps.size(); i-- > 0;) {
    auto found = table.find(deps[i]);
    if (found == table.end() || !found->second) continue;
    std::shared_ptr<AssetBundleLoadInfo> dep = found->second;
    if (Has(*st.onPath, dep.get())) {
      LogCycle(record->m_relativeFile + " -> " + deps[i], st.cycleLogged);
      continue;
    }
    if (Has(*st.visited, dep.get())) continue;  // a shared dependency, walked already
    Walk(table, dep, onClose, st);
  }
  st.onPath->pop_back();
  if (record->RefCount() > 0) return;
  // Must run before Destroy, which empties the object maps that onClose reads.
  if (onClose) onClose(*record);
  std::string name = record->m_relativeFile;
  record->Destroy();
  auto self = table.find(name);
  // Erased only if the name still leads to this very record, so a different record under the same
  // name survives.
  if (self != table.end() && self->second == record) table.erase(self);
}
}  // namespace

void unloadAssetAndBundle(RelativeFileToInfo& table, const std::shared_ptr<AssetBundleLoadInfo>& record,
                          const std::function<void(AssetBundleLoadInfo&)>& onClose) {
  if (!record) return;
  Scratch scratch;
  WalkState st{&scratch.visited(), &scratch.onPath()};
  Walk(table, record, onClose, st);
}

}  // namespace AssetBundleSystem
