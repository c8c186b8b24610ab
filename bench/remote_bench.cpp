// On-demand bundle lists: reading a 5,000-entry "filelist_add.xml" into the manager's maps and
// download plan, against pugixml's parse of the same text with the same maps filled without any
// checks or plan (the floor of a reader that keeps them), and against a bare parse and walk.
#include <pugixml.hpp>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "resources/update/RemoteResourcesManager.h"

namespace {

// Must stay divisible by 5: one fifth goes under HD and one fifth under each of four ADD groups,
// so 1,000 + 4 * 1,000 gives 5,000.
constexpr int kEntries = 5000;

// The text is built once, on the first call, and returned by reference. The benchmarks call this
// before their loops, so building it is not timed and they read the same bytes.
const std::string& ListText() {
  static const std::string text = [] {
    std::string s = "<FileList>\n  <HD>\n";
    for (int i = 0; i < kEntries / 5; ++i)
      s += "    <res relativeFile=\"assets/resource/ui/prefabs/hd" + std::to_string(i) +
           ".prefab\" remoteFile=\"assets/resource_add/hd/hd" + std::to_string(i) +
           ".prefab\">\n      <dep ab=\"assets/resource_add/hd/hd" + std::to_string(i) + ".ab\" />\n    </res>\n";
    s += "  </HD>\n  <ADD>\n";
    for (int g = 0; g < 4; ++g) {
      // Groups are written in descending order, G3 down to G0.
      s += "    <G" + std::to_string(3 - g) + ">\n";
      for (int i = 0; i < kEntries / 5; ++i) {
        // The group number is part of the name (2_17, say), so paths do not repeat between groups;
        // the maps would drop repeated keys and hold fewer entries.
        const std::string n = std::to_string(g) + "_" + std::to_string(i);
        s += "      <res relativeFile=\"assets/resource/add/a" + n + ".prefab\" remoteFile=\"assets/resource_add/add/a" + n +
             ".prefab\">\n        <dep ab=\"assets/resource_add/add/a" + n + ".ab\" />\n      </res>\n";
      }
      s += "    </G" + std::to_string(3 - g) + ">\n";
    }
    s += "  </ADD>\n  <fileToMd5>\n";
    for (int i = 0; i < kEntries; ++i)
      s += "    <file file=\"assets/resource_add/x" + std::to_string(i) + ".ab\" md5=\"0123456789abcdef0123456789abcdef\" />\n";
    return s + "  </fileToMd5>\n</FileList>\n";
  }();
  return text;
}

// A new manager per iteration starts each read with empty maps; its construction and destruction
// are part of the time.
void BM_ReadFileListAdd5000(benchmark::State& state) {
  const std::string& text = ListText();
  for (auto _ : state) {
    RemoteResourcesManager m;
    m.ReadFileListAdd(text);
    benchmark::DoNotOptimize(m._filesNeedDownLoad.size());
  }
}

// The walk goes two levels below each section. Under HD it reaches the dep elements; under ADD the
// first level is the groups, which have no attributes and add 0, and the second is the res
// entries.
void BM_PugixmlParseAndWalk5000(benchmark::State& state) {
  const std::string& text = ListText();
  for (auto _ : state) {
    pugi::xml_document doc;
    // load_buffer parses a private copy, so the shared text stays intact for the next iteration.
    doc.load_buffer(text.data(), text.size());
    size_t n = 0;
    for (pugi::xml_node section : doc.first_child().children())
      for (pugi::xml_node e : section.children()) {
        n += std::char_traits<char>::length(e.first_attribute().value());
        for (pugi::xml_node c : e.children()) n += std::char_traits<char>::length(c.first_attribute().value());
      }
    benchmark::DoNotOptimize(n);
  }
}

// Fills the maps in both directions plus dependencies and checksums, with fresh containers in each
// iteration, so their growth and release are timed as well.
void BM_PugixmlParseIntoMaps5000(benchmark::State& state) {
  const std::string& text = ListText();
  for (auto _ : state) {
    std::unordered_map<std::string, std::string> relToRemote, remoteToRel, md5s;
    std::unordered_map<std::string, std::vector<std::string>> deps;
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size());
    auto entry = [&](pugi::xml_node e) {
      // pugixml returns an empty string for a missing attribute, so no null test is needed.
      std::string rel = e.attribute("relativeFile").value(), remote = e.attribute("remoteFile").value();
      std::vector<std::string> d;
      for (pugi::xml_node c : e.children()) d.emplace_back(c.attribute("ab").value());
      // emplace keeps the first value when a key repeats. The two paths are copied since later
      // maps need them too; only the dependency list is moved.
      relToRemote.emplace(rel, remote);
      remoteToRel.emplace(remote, rel);
      deps.emplace(remote, std::move(d));
    };
    // The text has no declaration ahead of FileList, so the first child is the root element.
    pugi::xml_node root = doc.first_child();
    for (pugi::xml_node e : root.child("HD").children()) entry(e);
    for (pugi::xml_node g : root.child("ADD").children())
      for (pugi::xml_node e : g.children()) entry(e);
    for (pugi::xml_node f : root.child("fileToMd5").children())
      md5s.emplace(f.attribute("file").value(), f.attribute("md5").value());
    benchmark::DoNotOptimize(md5s.size());
  }
}

BENCHMARK(BM_ReadFileListAdd5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PugixmlParseIntoMaps5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PugixmlParseAndWalk5000)->Unit(benchmark::kMicrosecond);

}  // namespace

// Both ratios divide the same reader time; the first has a goal of 1.5, the second has 0 and is
// only printed.
int main(int argc, char** argv) {
  using benchratio::Ratio;
  return benchratio::Main(argc, argv,
                          {Ratio{"5,000-entry filelist_add.xml read / pugixml parse filling the same maps",
                                 "BM_ReadFileListAdd5000", "BM_PugixmlParseIntoMaps5000", 1.5, true},
                           Ratio{"5,000-entry filelist_add.xml read / pugixml parse and walk only",
                                 "BM_ReadFileListAdd5000", "BM_PugixmlParseAndWalk5000", 0, true}});
}
