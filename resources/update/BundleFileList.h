#pragma once
// The two XML bundle lists of the hot update (formats in engine/assets/FORMATS.md):
//
// - the server list "filelist_inner.xml": the root is the first element of the document, its
//   first child element the container, every child element of the container one entry with
//   "file", "md5" and "size" (a missing, unparsable or non-positive size counts as 1);
// - the local update list "filelist_update_inner.xml": root "FileList", one child "file" per
//   updated bundle with "filename", "md5" and "size" (written, not read back).
//
// Element names are not examined. Declarations, comments and processing instructions before
// the root are skipped. Text that is empty or blank, is not well-formed, or has no root (or,
// for the server list, no container) is refused with a reason; a container without entries is
// a real, empty list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Bundle name → value, enumerated in the order names were first set. Setting a name again
// keeps its place; erasing closes the gap.
template <class V>
class OrderedNameMap {
 public:
  using Item = std::pair<std::string, V>;

  void Set(const std::string& name, V value) {
    auto it = index_.find(name);
    if (it != index_.end()) {
      items_[it->second].second = std::move(value);
      return;
    }
    index_.emplace(name, items_.size());
    items_.emplace_back(name, std::move(value));
  }
  const V* Find(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  bool Contains(const std::string& name) const { return index_.count(name) != 0; }
  // Erases every name in names (absent ones are ignored).
  void Erase(const std::vector<std::string>& names) {
    if (names.empty()) return;
    for (const auto& n : names) index_.erase(n);
    std::vector<Item> kept;
    kept.reserve(index_.size());
    for (auto& item : items_)
      if (index_.count(item.first)) kept.push_back(std::move(item));
    items_ = std::move(kept);
    for (size_t i = 0; i < items_.size(); ++i) index_[items_[i].first] = i;
  }
  void Clear() {
    items_.clear();
    index_.clear();
  }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<Item> items_;
  std::unordered_map<std::string, size_t> index_;
};

struct BundleFileEntry {
  std::string file;
  std::string md5;
  int64_t size = 0;        // as counted for progress: at least 1
  int64_t listedSize = 0;  // as listed; 0 when the list gives no usable size
  bool operator==(const BundleFileEntry&) const = default;
};

namespace BundleFileList {

// The entries of a server list in document order; nullopt (with *why) when the text is not a
// usable list.
std::optional<std::vector<BundleFileEntry>> ParseServerFileList(std::string_view text, std::string* why = nullptr);

// The (filename, md5) pairs of a local update list in document order; nullopt (with *why) when
// the text is not a usable list.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseUpdateInnerFileList(std::string_view text,
                                                                                          std::string* why = nullptr);

// The local update list of md5s (in their order) with each size from sizes (0 when absent):
// indented with tabs, UTF-8, no declaration, the text pugixml writes for the same document.
std::string WriteUpdateInnerFileList(const OrderedNameMap<std::string>& md5s,
                                     const std::unordered_map<std::string, int64_t>& sizes);

// Writes text to path through a temporary file in the same folder that is renamed over path,
// so path always holds either the old or the new whole list (against a crash of the process;
// the file is not synced to the device). Creates the folder. False (with
// *why) on any error; path is then unchanged.
bool WriteFileReplacing(const std::string& path, std::string_view text, std::string* why = nullptr);

}  // namespace BundleFileList
