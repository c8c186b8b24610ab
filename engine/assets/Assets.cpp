/*
 * Turns the raw bytes of a bundle entry into an asset object, and writes the binary texture and
 * audio layouts that it reads back. DecodeAsset is the hub: it switches on the entry's kind,
 * checks the content, and returns a finished object or null with the reason in *error. Textures
 * that an asset names come from the caller's resolver, while widget atlases, video clips and
 * special data records go through two decoder tables, so their decoders have to be registered
 * before decoding. InstallAssetReferences connects ObjectTree to the loaded bundles and built-in
 * resources, so asset references in object trees can be resolved and written back.
 */
#include "engine/assets/Assets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "engine/value/ScriptError.h"
#include "engine/assets/AssetLog.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Resources.h"
#include "engine/object/ObjectTree.h"
#include "engine/render/Mesh.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/timeline/TimelineAsset.h"

namespace engine {

using json = nlohmann::ordered_json;

namespace {

// Picks one to four bytes by the size of the code point. U+20AC takes the three-byte branch and
// gives E2 82 AC. The value is not checked here: DecodeText replaces lone surrogates first and
// passes nothing above 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Reads four bytes, lowest first, whatever the byte order of the machine. The caller must have
// checked that four bytes are there; DecodeAsset does so by refusing anything shorter than the
// 16-byte header.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
// The inverse of U32: 16384 (0x4000) is written as 00 40 00 00.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Refuses non-numbers and values beyond 3.0e38, a little under the largest float, so that
// narrowing from double can't overflow. *out is untouched on failure, which lets callers preset a
// default.
bool Finite(const json& v, float* out) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return false;
  *out = static_cast<float>(d);
  return true;
}

// out must have room for maxN floats. A shorter row that is still long enough leaves the remaining
// slots as the caller preset them; after a failure the slots before the bad value may already be
// overwritten.
bool Floats(const json& v, size_t minN, size_t maxN, float* out) {
  if (!v.is_array() || v.size() < minN || v.size() > maxN) return false;
  for (size_t i = 0; i < v.size(); ++i)
    if (!Finite(v[i], &out[i])) return false;
  return true;
}

// EncodeTexture and DecodeAsset share this limit, so a texture size that can be written can also
// be read.
constexpr int kMaxTextureSide = 16384;
// Bounds each per-vertex list of a mesh; the index list may hold three times as many, which is
// 1048576 triangles.
constexpr size_t kMaxMeshVertices = 1u << 20;

// Reads rect / pivot / pixelsPerUnit / border of a sprite description.
std::shared_ptr<Sprite> SpriteFrom(const std::string& name, const json& j, std::shared_ptr<Texture2D> tex,
                                   std::string* error) {
  // These presets are what a sprite gets for keys it leaves out: a centred pivot, no border and
  // 100 pixels per unit. The rect has no usable default and must be present.
  float r[4] = {0, 0, 0, 0}, pv[2] = {0.5f, 0.5f}, b[4] = {0, 0, 0, 0}, ppu = 100.0f;
  if (!j.contains("rect") || !Floats(j["rect"], 4, 4, r)) {
    *error = "sprite '" + name + "' needs rect [x, y, width, height]";
    return nullptr;
  }
  if (j.contains("pivot") && !Floats(j["pivot"], 2, 2, pv)) {
    *error = "sprite '" + name + "' has a bad pivot";
    return nullptr;
  }
  if (j.contains("border") && !Floats(j["border"], 4, 4, b)) {
    *error = "sprite '" + name + "' has a bad border";
    return nullptr;
  }
  if (j.contains("pixelsPerUnit") && !Finite(j["pixelsPerUnit"], &ppu)) {
    *error = "sprite '" + name + "' has a bad pixelsPerUnit";
    return nullptr;
  }
  // Sprite::Create reports bad values by throwing ScriptError. It is turned into error text here,
  // because the decoders signal failure by null and *error.
  try {
    auto s = Sprite::Create(std::move(tex), Rect(r[0], r[1], r[2], r[3]), Vector2(pv[0], pv[1]), ppu,
                            Vector4(b[0], b[1], b[2], b[3]));
    s->setName(name);
    return s;
  } catch (const ScriptError& e) {
    *error = "sprite '" + name + "': " + e.what();
    return nullptr;
  }
}

}  // namespace

// UTF-16 input is converted unit by unit to UTF-8; any other encoding is taken as UTF-8 already
// and copied without validation. A leading byte order mark is dropped in both cases. Malformed
// UTF-16 never fails the call: each bad piece becomes U+FFFD.
std::string DecodeText(const std::vector<uint8_t>& bytes, bundle::TextEncoding encoding) {
  if (encoding == bundle::TextEncoding::Utf16LE || encoding == bundle::TextEncoding::Utf16BE) {
    bool le = encoding == bundle::TextEncoding::Utf16LE;
    std::string out;
    // Rounds down, so the reads in unit() stay inside the buffer: 5 bytes give 2 whole units, and
    // the odd last byte is handled after the loop.
    size_t n = bytes.size() / 2;
    auto unit = [&](size_t i) -> uint32_t {
      return le ? (bytes[2 * i] | (bytes[2 * i + 1] << 8)) : ((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    };
    size_t i = 0;
    if (n > 0 && unit(0) == 0xFEFF) i = 1;
    for (; i < n; ++i) {
      uint32_t u = unit(i);
      // A high surrogate counts as a pair only if a low one follows. D83D DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600, and the extra increment skips the second half. The i + 1 <
      // n test must come before the reads of the next unit.
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
        ++i;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        AppendUtf8(out, 0xFFFD);  // unpaired surrogate
      } else {
        AppendUtf8(out, u);
      }
    }
    // A leftover half unit shows up as one replacement character instead of being dropped
    // silently.
    if (bytes.size() % 2) AppendUtf8(out, 0xFFFD);
    return out;
  }
  size_t start = (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ? 3 : 0;
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
}

TextAsset::TextAsset(std::string name, std::vector<uint8_t> bytes, bundle::TextEncoding encoding)
    : AssetObject(std::move(name)), bytes_(std::move(bytes)) {
  // Decodes from the member bytes_, since the parameter has already been moved from. An entry
  // without an encoding is read as UTF-8, so binary assets get a text form too.
  text_ = DecodeText(bytes_, encoding == bundle::TextEncoding::None ? bundle::TextEncoding::Utf8 : encoding);
}

// A linear search with an exact, case-sensitive match. The first hit wins, which is why the atlas
// decoder refuses two sprites of the same name.
std::shared_ptr<Sprite> Atlas::GetSprite(std::string_view name) const {
  for (const auto& s : sprites_)
    if (s->name() == name) return s;
  return nullptr;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> r;
  for (const auto& [k, v] : records_) r.push_back(k);
  return r;
}

// A bundle the manifest doesn't know gives the same empty list as one without dependencies.
std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& bundle) const {
  auto it = records_.find(bundle);
  return it == records_.end() ? std::vector<std::string>{} : it->second.dependencies;
}

// Walks the dependency graph depth first with its own stack, listing each bundle once at its first
// visit. If A needs B and C, and both need D, the result for A is B, D, C. The start bundle is
// marked as seen up front, so it is never listed, and cycles end.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
  std::vector<std::string> out;
  std::set<std::string> seen{bundle};
  std::vector<std::string> stack = GetDirectDependencies(bundle);
  // The stack is popped from the back, so lists are pushed in reverse to visit dependencies in the
  // order the manifest gives them.
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    std::string b = stack.back();
    stack.pop_back();
    if (!seen.insert(b).second) continue;
    out.push_back(b);
    auto deps = GetDirectDependencies(b);
    for (auto it = deps.rbegin(); it != deps.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// An unknown bundle gives a default-constructed hash, not an error.
Hash128 AssetBundleManifest::GetAssetBundleHash(const std::string& bundle) const {
  auto it = records_.find(bundle);
  return it == records_.end() ? Hash128{} : it->second.hash;
}

// Writes the shape that FromJson reads. Bundles come out sorted by name, because the records sit
// in a std::map; the order of each dependency list is kept.
json AssetBundleManifest::ToJson() const {
  json list = json::array();
  for (const auto& [name, rec] : records_) {
    json deps = json::array();
    for (const auto& d : rec.dependencies) deps.push_back(d);
    list.push_back(json{{"name", name}, {"hash", rec.hash.ToString()}, {"dependencies", deps}});
  }
  return json{{"bundles", list}};
}

// The records are gathered in a local map and the manifest is made only after the last one passes,
// so one bad entry refuses the whole file. Dependencies are optional, and their names need not
// appear in the manifest themselves.
std::shared_ptr<AssetBundleManifest> AssetBundleManifest::FromJson(std::string name, const json& j,
                                                                   std::string* error) {
  if (!j.is_object() || !j.contains("bundles") || !j["bundles"].is_array()) {
    *error = "manifest without a bundle list";
    return nullptr;
  }
  std::map<std::string, Record> records;
  for (const auto& b : j["bundles"]) {
    if (!b.is_object() || !b.contains("name") || !b["name"].is_string() || !b.contains("hash") ||
        !b["hash"].is_string()) {
      *error = "manifest entry without name or hash";
      return nullptr;
    }
    Record rec;
    auto h = Hash128::Parse(b["hash"].get<std::string>());
    if (!h) {
      *error = "manifest entry with a bad hash";
      return nullptr;
    }
    rec.hash = *h;
    if (b.contains("dependencies")) {
      if (!b["dependencies"].is_array()) {
        *error = "manifest dependencies are not a list";
        return nullptr;
      }
      for (const auto& d : b["dependencies"]) {
        if (!d.is_string()) {
          *error = "manifest dependency is not a name";
          return nullptr;
        }
        rec.dependencies.push_back(d.get<std::string>());
      }
    }
    // emplace leaves an existing record alone and reports false, which is how a repeated name is
    // noticed.
    if (!records.emplace(b["name"].get<std::string>(), std::move(rec)).second) {
      *error = "manifest names a bundle twice";
      return nullptr;
    }
  }
  return std::make_shared<AssetBundleManifest>(std::move(name), std::move(records));
}

// Layout: a 16-byte header of four little-endian values (width, height, format, zero), then four
// bytes per pixel in the order given. A 2 by 3 texture takes 16 + 24 = 40 bytes. DecodeAsset
// checks exactly this layout, so the two must change together.
std::vector<uint8_t> EncodeTexture(int width, int height, const std::vector<Color32>& pixels) {
  if (width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    errors::Argument("bad texture size");
  std::vector<uint8_t> b;
  b.reserve(16 + pixels.size() * 4);
  PutU32(b, static_cast<uint32_t>(width));
  PutU32(b, static_cast<uint32_t>(height));
  PutU32(b, 1);  // RGBA32
  PutU32(b, 0);
  for (const auto& p : pixels) {
    b.push_back(p.r);
    b.push_back(p.g);
    b.push_back(p.b);
    b.push_back(p.a);
  }
  return b;
}

// samples counts per channel: 100 samples in stereo need 200 values, giving 16 + 400 = 416 bytes.
// An empty pcm is allowed with any sample count and writes a header that describes the clip
// without its data. The Audio case of DecodeAsset reads the same layout.
std::vector<uint8_t> EncodeAudioClip(int frequency, int channels, int64_t samples, const std::vector<int16_t>& pcm) {
  if (frequency <= 0 || channels <= 0 || channels > 16 || samples < 0 ||
      (!pcm.empty() && pcm.size() != static_cast<uint64_t>(samples) * static_cast<uint64_t>(channels)))
    errors::Argument("bad audio clip description");
  std::vector<uint8_t> b;
  PutU32(b, static_cast<uint32_t>(frequency));
  b.push_back(static_cast<uint8_t>(channels));
  b.push_back(0);
  // The bits per sample double as the marker for sample data: 0 tells the decoder that nothing
  // follows the header.
  b.push_back(pcm.empty() ? 0 : 16);
  b.push_back(0);
  // The 64-bit sample count goes out as two 32-bit halves, low half first.
  PutU32(b, static_cast<uint32_t>(static_cast<uint64_t>(samples)));
  PutU32(b, static_cast<uint32_t>(static_cast<uint64_t>(samples) >> 32));
  for (int16_t s : pcm) {
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s)));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return b;
}

// The root is tested as well as the asset, since the root object can be destroyed on its own while
// the template is still held. A template without a live root logs an error and gives null.
std::shared_ptr<GameObject> Template::Instantiate(const std::shared_ptr<Transform>& parent) const {
  if (destroyed() || !root_ || root_->destroyed()) {
    AssetLogError("Cannot instantiate template '" + name() + "': it has been unloaded");
    return nullptr;
  }
  return GameObject::Instantiate(root_, parent);
}

// The root goes first, then the base class marks the asset. Calling it again is harmless to the
// root, because a destroyed one is skipped.
void Template::DestroyAsset() {
  if (root_ && !root_->destroyed()) {
    try {
      Object::DestroyImmediate(root_);
    } catch (const ScriptError&) {
      // Already detached; the asset is marked below either way.
    }
  }
  AssetObject::DestroyAsset();
}

namespace {
// A function-local static is built on first use, so decoders can be registered during static
// initialization in other source files without depending on its order.
std::map<bundle::AssetKind, AssetDecoder>& Decoders() {
  static std::map<bundle::AssetKind, AssetDecoder> d;
  return d;
}

// Whether an asset is of the kind a reference names.
bool OfReferenceKind(const AssetObject& a, const std::string& kind) {
  if (kind == "atlas") return a.IsA("UIAtlas") || a.IsA("Atlas");
  if (kind == "texture") return a.IsA("Texture2D") || a.IsA("Texture");
  if (kind == "sprite") return a.IsA("Sprite");
  if (kind == "font") return a.IsA("Font") || a.IsA("UIFont");
  if (kind == "material") return a.IsA("Material");
  if (kind == "audioclip") return a.IsA("AudioClip");
  if (kind == "timeline") return a.IsA("TimelineAsset");
  if (kind == "videoclip") return a.IsA("VideoClip");
  // A kind not listed above matches no asset, so ResolveAssetReference refuses the reference. A
  // new reference kind needs a line here.
  return false;
}

// Finds the asset in the built-in resources or in a bundle that is already loaded; it never opens
// a bundle itself. The asset's type is then compared with the kind the reference names, and the
// reference is stored on the asset for saving.
std::shared_ptr<Object> ResolveAssetReference(const AssetReference& ref, std::string* error) {
  std::shared_ptr<AssetObject> asset;
  if (ref.builtin()) {
    asset = Resources::Load(ref.name);
    // The comma form used throughout: the message is stored in *error first, then nullptr becomes
    // the return value.
    if (!asset) return *error = "the built-in resources have no '" + ref.name + "'", nullptr;
  } else {
    std::shared_ptr<AssetBundle> bundle;
    // A bundle matches by its full source or by a tail that starts right after a slash. "ui/icons"
    // finds "/data/ui/icons" but not "/data/myui/icons". The length test comes first so that the
    // index of the character before the tail can't wrap. If several match, the first in the list
    // is taken.
    for (auto& b : AssetBundle::GetAllLoadedAssetBundles()) {
      const std::string& src = b->source();
      if (src == ref.bundle ||
          (src.size() > ref.bundle.size() && src.compare(src.size() - ref.bundle.size(), ref.bundle.size(), ref.bundle) == 0 &&
           src[src.size() - ref.bundle.size() - 1] == '/')) {
        bundle = b;
        break;
      }
    }
    if (!bundle) return *error = "the bundle '" + ref.bundle + "' is not loaded", nullptr;
    // Tested apart from the load, so that a missing name and an asset that fails to decode give
    // different messages.
    if (!bundle->Contains(ref.name)) return *error = "the bundle '" + ref.bundle + "' has no '" + ref.name + "'", nullptr;
    asset = bundle->LoadAsset(ref.name);
    if (!asset) return *error = "'" + ref.name + "' of bundle '" + ref.bundle + "' could not be loaded", nullptr;
  }
  if (!OfReferenceKind(*asset, ref.kind))
    return *error = "'" + ref.name + "' is a " + asset->typeName() + ", not a " + ref.kind, nullptr;
  // The ordered JSON keeps the keys in the order they are set here. An asset reached through
  // several references keeps the text of the latest one.
  nlohmann::ordered_json r;
  r["asset"] = ref.kind;
  if (ref.builtin()) {
    r["builtin"] = ref.name;
  } else {
    r["bundle"] = ref.bundle;
    r["name"] = ref.name;
  }
  asset->sourceReference = r.dump();
  return asset;
}
}  // namespace

namespace {
// Keyed by record type and separate from Decoders(), which is keyed by asset kind. DecodeAsset
// looks here for Data entries.
std::map<std::string, AssetDecoder>& DataDecoders() {
  static std::map<std::string, AssetDecoder> d;
  return d;
}
}  // namespace

// An empty decoder removes the registration, after which records of that type decode to a plain
// DataAsset again. Registering a type twice replaces the earlier decoder.
void RegisterDataAssetDecoder(const std::string& recordType, AssetDecoder decoder) {
  if (decoder) {
    DataDecoders()[recordType] = std::move(decoder);
  } else {
    DataDecoders().erase(recordType);
  }
}

// A timeline file: {"durationMode": "BasedOnClips" | "FixedLength", "fixedDuration": s,
// "tracks": [{"type", "name", "muted", "clips": [{"start", "duration", "displayName", "type",
// "fields"}]}]}. Track and clip types are registered types (tracks derived from TrackAsset,
// clips from PlayableAsset); fields are read as component fields (see ObjectTree::ReadFields).
static std::shared_ptr<AssetObject> DecodeTimeline(const std::string& name, const nlohmann::json& j, const std::string& where,
                                            std::string* error) {
  auto& reg = TypeRegistry::Instance();
  auto fail = [&](const std::string& at, const std::string& what) -> std::shared_ptr<AssetObject> {
    *error = where + ": " + at + (at.empty() ? "" : ": ") + what;
    return nullptr;
  };
  // A new object of a registered type that derives from T, or null.
  auto create = [&](const nlohmann::json& type, auto* tag) -> std::shared_ptr<std::remove_pointer_t<decltype(tag)>> {
    using T = std::remove_pointer_t<decltype(tag)>;
    // Each way of failing gives null, so the callers need one message for a missing type, an
    // unknown one and one of the wrong base. The tag argument is a null pointer that is never
    // read; it just carries T into the lambda.
    if (!type.is_string()) return nullptr;
    const TypeInfo* t = reg.Find(type.get<std::string>());
    if (!t || !t->isObject || !t->toObject) return nullptr;
    auto inst = t->Create();
    if (!inst) return nullptr;
    // The aliasing constructor makes a pointer to the Object part that shares ownership with inst,
    // so the whole instance lives as long as the result does.
    return std::dynamic_pointer_cast<T>(std::shared_ptr<Object>(inst, t->toObject(inst.get())));
  };
  // An absent key counts as success and leaves *out alone, so the caller's preset stands as the
  // default. A negative or non-numeric value fails.
  auto number = [](const nlohmann::json& o, const char* key, double* out) {
    if (!o.contains(key)) return true;
    if (!o[key].is_number() || !std::isfinite(o[key].get<double>()) || o[key].get<double>() < 0) return false;
    *out = o[key].get<double>();
    return true;
  };
  auto timeline = std::make_shared<TimelineAsset>(name);
  if (j.contains("durationMode")) {
    const auto& m = j["durationMode"];
    // Comparing the JSON value directly also covers wrong types: a number equals neither string
    // and ends in the error.
    if (m == "FixedLength") {
      timeline->durationMode = TimelineAsset::DurationMode::FixedLength;
    } else if (m != "BasedOnClips") {
      return fail("", "\"durationMode\" must be \"BasedOnClips\" or \"FixedLength\"");
    }
  }
  if (!number(j, "fixedDuration", &timeline->fixedDuration)) return fail("", "\"fixedDuration\" must be a number >= 0");
  if (j.contains("tracks") && !j["tracks"].is_array()) return fail("", "\"tracks\" must be an array");
  // Stands in for an absent "tracks" or "clips" list. It is a named constant so that both sides of
  // the conditional are lvalues and the list is bound by reference, not copied.
  const nlohmann::json noTracks = nlohmann::json::array();
  const auto& tracks = j.contains("tracks") ? j["tracks"] : noTracks;
  for (size_t ti = 0; ti < tracks.size(); ++ti) {
    const auto& jt = tracks[ti];
    const std::string at = "track " + std::to_string(ti);
    if (!jt.is_object()) return fail(at, "a track must be an object");
    // A missing type is passed on as JSON null, which create refuses because it is not a string.
    auto track = create(jt.contains("type") ? jt["type"] : nlohmann::json(), static_cast<TrackAsset*>(nullptr));
    if (!track) return fail(at, "\"type\" must name a registered track type");
    if (jt.contains("name")) {
      if (!jt["name"].is_string()) return fail(at, "\"name\" must be a string");
      track->setName(jt["name"].get<std::string>());
    }
    if (jt.contains("muted")) {
      if (!jt["muted"].is_boolean()) return fail(at, "\"muted\" must be true or false");
      track->muted = jt["muted"].get<bool>();
    }
    if (jt.contains("clips") && !jt["clips"].is_array()) return fail(at, "\"clips\" must be an array");
    const auto& clips = jt.contains("clips") ? jt["clips"] : noTracks;
    for (size_t ci = 0; ci < clips.size(); ++ci) {
      const auto& jc = clips[ci];
      const std::string cat = at + " clip " + std::to_string(ci);
      if (!jc.is_object()) return fail(cat, "a clip must be an object");
      auto asset = create(jc.contains("type") ? jc["type"] : nlohmann::json(), static_cast<PlayableAsset*>(nullptr));
      // A registered track type that also derives from PlayableAsset would pass create, so tracks
      // are ruled out as clips explicitly.
      if (!asset || std::dynamic_pointer_cast<TrackAsset>(asset))
        return fail(cat, "\"type\" must name a registered clip asset type");
      double start = 0, duration = 0;
      if (!number(jc, "start", &start) || !number(jc, "duration", &duration))
        return fail(cat, "\"start\" and \"duration\" must be numbers >= 0");
      if (jc.contains("fields")) {
        std::string why;
        // Reading "type" as a string can't throw here: create has already accepted it. The message
        // in why carries the track and clip position through the label passed in.
        if (!ObjectTree::ReadFields(jc["fields"], *asset, cat + " (" + jc["type"].get<std::string>() + ")", &why)) {
          *error = where + ": " + why;
          return nullptr;
        }
      }
      auto& clip = track->CreateClip(asset, start, duration);
      if (jc.contains("displayName")) {
        if (!jc["displayName"].is_string()) return fail(cat, "\"displayName\" must be a string");
        clip.displayName = jc["displayName"].get<std::string>();
      }
    }
    // A track joins the timeline after its last clip is read. An error before that returns null,
    // and the half-built timeline is dropped with its tracks.
    timeline->AddTrack(track);
  }
  return timeline;
}

// DecodeAsset consults this table for widget atlases and video clips; it builds the other kinds in
// its own switch. An empty decoder removes the entry, and assets of that kind then fail with an
// error.
void RegisterAssetDecoder(bundle::AssetKind kind, AssetDecoder decoder) {
  if (decoder) {
    Decoders()[kind] = std::move(decoder);
  } else {
    Decoders().erase(kind);
  }
}

// Checks the whole description before a Mesh exists. Vertices are required and are read first,
// because their count is what the other lists and the triangle indices are measured against.
// Unknown keys are refused, so a misspelt key is reported instead of ignored.
std::shared_ptr<Mesh> MeshFromJson(const std::string& name, const json& j, std::string* error) {
  if (!j.is_object()) return *error = "mesh '" + name + "' is not a JSON object", nullptr;
  for (const auto& [k, v] : j.items())
    if (k != "vertices" && k != "triangles" && k != "normals" && k != "uv" && k != "colors")
      return *error = "mesh '" + name + "' has an unknown key '" + k + "'", nullptr;
  // Rows of n..m numbers, one per vertex once the vertices are known.
  auto rows = [&](const char* key, size_t minN, size_t maxN, size_t count, auto make, auto& out) -> bool {
    // An absent list is fine and leaves out empty; the missing "vertices" key is caught before the
    // first call.
    if (!j.contains(key)) return true;
    const json& a = j[key];
    // SIZE_MAX means that the count is not known yet, which holds for the vertices alone. The
    // later lists must match the vertex count exactly.
    if (!a.is_array() || a.size() > kMaxMeshVertices || (count != SIZE_MAX && a.size() != count)) {
      *error = "mesh '" + name + "' " + key + (count != SIZE_MAX ? " must have one entry per vertex" : " must be a list");
      return false;
    }
    out.reserve(a.size());
    for (const auto& row : a) {
      // The fourth slot is preset to 1, so a colour given as three numbers gets alpha 1. The
      // vertex, normal and uv makers don't read that slot.
      float f[4] = {0, 0, 0, 1};
      if (!Floats(row, minN, maxN, f)) {
        *error = "mesh '" + name + "' " + key + " holds an entry that is not " + std::to_string(minN) +
                 (minN == maxN ? "" : " to " + std::to_string(maxN)) + " finite numbers";
        return false;
      }
      out.push_back(make(f));
    }
    return true;
  };
  std::vector<Vector3> vertices, normals;
  std::vector<Vector2> uv;
  std::vector<Color> colors;
  if (!j.contains("vertices")) return *error = "mesh '" + name + "' has no vertices", nullptr;
  if (!rows("vertices", 3, 3, SIZE_MAX, [](const float* f) { return Vector3(f[0], f[1], f[2]); }, vertices)) return nullptr;
  const size_t n = vertices.size();
  if (!rows("normals", 3, 3, n, [](const float* f) { return Vector3(f[0], f[1], f[2]); }, normals) ||
      !rows("uv", 2, 2, n, [](const float* f) { return Vector2(f[0], f[1]); }, uv) ||
      !rows("colors", 3, 4, n, [](const float* f) { return Color(f[0], f[1], f[2], f[3]); }, colors))
    return nullptr;
  std::vector<int> triangles;
  if (j.contains("triangles")) {
    const json& t = j["triangles"];
    if (!t.is_array() || t.size() % 3 != 0 || t.size() > 3 * kMaxMeshVertices)
      return *error = "mesh '" + name + "' triangles must be a list of index triples", nullptr;
    for (const auto& i : t) {
      // The sign is tested before the cast to unsigned. With 3 vertices the valid indices are 0 to
      // 2; with an empty vertex list no index is valid, so only an empty triangle list passes.
      if (!i.is_number_integer() || i.get<int64_t>() < 0 || static_cast<uint64_t>(i.get<int64_t>()) >= n)
        return *error = "mesh '" + name + "' triangles hold an index outside the vertices", nullptr;
      triangles.push_back(static_cast<int>(i.get<int64_t>()));
    }
  }
  auto mesh = std::make_shared<Mesh>(name);
  mesh->setVertices(std::move(vertices));
  mesh->setNormals(std::move(normals));
  mesh->setUv(std::move(uv));
  mesh->setColors(std::move(colors));
  mesh->setTriangles(triangles);
  mesh->RecalculateBounds();
  return mesh;
}

// Runs once; later calls return at the flag. Until it has run, ObjectTree has neither the resolver
// nor the namer from this file.
void InstallAssetReferences() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ObjectTree::SetAssetResolver(ResolveAssetReference);
  ObjectTree::SetAssetNamer([](const Object& o) -> nlohmann::ordered_json {
    const auto* a = dynamic_cast<const AssetObject*>(&o);
    // A null result stands for an object that is no asset, or for one that was never reached
    // through a reference and so has no text to write back.
    if (!a || a->sourceReference.empty()) return nullptr;
    // With exceptions off, text that doesn't parse gives a discarded value instead of a throw.
    return nlohmann::ordered_json::parse(a->sourceReference, nullptr, false);
  });
}

// entry supplies the kind, name, encoding and record type; source is used to label messages from
// the object tree and timeline readers. textureOf may be empty, in which case an asset that names
// a texture fails. Pass *error in empty: the sprite and atlas case adds its own message only then.
std::shared_ptr<AssetObject> DecodeAsset(const bundle::Entry& entry, const std::vector<uint8_t>& bytes,
                                         const TextureResolver& textureOf, std::string* error,
                                         const std::string& source) {
  using bundle::AssetKind;
  const std::string& name = entry.name;
  // Parses without exceptions and insists on an object at the top, so the cases that use it can
  // call contains and index by key without another type check.
  auto parseJson = [&](json* out) -> bool {
    *out = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (out->is_discarded() || !out->is_object()) {
      *error = "'" + name + "' is not a JSON object";
      return false;
    }
    return true;
  };
  switch (entry.kind) {
    case AssetKind::Text:
    case AssetKind::Bytes:
      return std::make_shared<TextAsset>(name, bytes, entry.encoding);
    case AssetKind::Template: {
      json j;
      if (!parseJson(&j)) return nullptr;
      // All or nothing: the object tree reader builds every object and component or none.
      auto doc = ObjectTree::ReadDocument(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), source + ":" + name);
      if (!doc) return *error = "'" + name + "' is not a valid object tree", nullptr;
      // A template stands for a single GameObject, the one that Template::Instantiate clones, so
      // files with no root or several are refused. The parsed JSON is handed to the template next
      // to the built root.
      if (doc->roots.size() != 1)
        return *error = "template '" + name + "' must have exactly one root object", nullptr;
      return std::make_shared<Template>(name, std::move(j), doc->roots.front());
    }
    case AssetKind::Data: {
      json j;
      if (!parseJson(&j)) return nullptr;
      // A registered decoder for the record type takes over completely, including its errors.
      // Without one the record is kept as generic JSON in a DataAsset.
      if (auto it = DataDecoders().find(entry.typeName); it != DataDecoders().end())
        return it->second(name, j, textureOf, error);
      return std::make_shared<DataAsset>(name, entry.typeName, std::move(j));
    }
    case AssetKind::Manifest: {
      json j;
      if (!parseJson(&j)) return nullptr;
      return AssetBundleManifest::FromJson(name, j, error);
    }
    case AssetKind::Material: {
      json j;
      if (!parseJson(&j)) return nullptr;
      if (!j.contains("shader") || !j["shader"].is_string() || j["shader"].get_ref<const std::string&>().empty()) {
        *error = "material '" + name + "' names no shader";
        return nullptr;
      }
      int renderQueue = -1;  // the shader's
      if (j.contains("renderQueue")) {
        // -1 is accepted from the file as well, with the same meaning as leaving the key out. The
        // integer is range-checked at 64 bits before it is narrowed.
        if (!j["renderQueue"].is_number_integer() || j["renderQueue"].get<int64_t>() < -1 ||
            j["renderQueue"].get<int64_t>() > 5000) {
          *error = "material '" + name + "' has a bad renderQueue";
          return nullptr;
        }
        renderQueue = static_cast<int>(j["renderQueue"].get<int64_t>());
      }
      auto section = [&](const char* key) -> const json* {
        if (!j.contains(key)) return nullptr;
        return &j[key];
      };
      // Everything is checked before the material is made: an unknown shader name is
      // registered by the material, and a refused file must leave no trace.
      std::vector<std::pair<std::string, float>> floats;
      std::vector<std::pair<std::string, Vector4>> vectors;
      std::vector<std::pair<std::string, Color>> colors;
      std::vector<std::pair<std::string, std::shared_ptr<Texture2D>>> textures;
      if (const json* s = section("floats")) {
        if (!s->is_object()) return *error = "material '" + name + "' floats must be an object", nullptr;
        for (const auto& [k, v] : s->items()) {
          float f;
          if (!Finite(v, &f)) return *error = "material '" + name + "' float '" + k + "' is not a number", nullptr;
          floats.emplace_back(k, f);
        }
      }
      if (const json* s = section("vectors")) {
        if (!s->is_object()) return *error = "material '" + name + "' vectors must be an object", nullptr;
        for (const auto& [k, v] : s->items()) {
          float f[4] = {0, 0, 0, 0};
          // Two to four numbers are accepted and missing ones stay 0, so [1, 2] becomes (1, 2, 0,
          // 0). Colours below need at least three and default to alpha 1.
          if (!Floats(v, 2, 4, f)) return *error = "material '" + name + "' vector '" + k + "' is malformed", nullptr;
          vectors.emplace_back(k, Vector4(f[0], f[1], f[2], f[3]));
        }
      }
      if (const json* s = section("colors")) {
        if (!s->is_object()) return *error = "material '" + name + "' colors must be an object", nullptr;
        for (const auto& [k, v] : s->items()) {
          float f[4] = {0, 0, 0, 1};
          if (!Floats(v, 3, 4, f)) return *error = "material '" + name + "' color '" + k + "' is malformed", nullptr;
          colors.emplace_back(k, Color(f[0], f[1], f[2], f[3]));
        }
      }
      if (const json* s = section("textures")) {
        if (!s->is_object()) return *error = "material '" + name + "' textures must be an object", nullptr;
        for (const auto& [k, v] : s->items()) {
          if (!v.is_string()) return *error = "material '" + name + "' texture '" + k + "' is not a name", nullptr;
          const std::string texName = v.get<std::string>();
          std::string why;
          // Materials ask for the LoadedBundles scope, whereas sprites and atlases ask for
          // SameBundle. The reason lands in a separate string so that the material and property
          // names can be put in front of it.
          auto tex = textureOf ? textureOf(texName, TextureScope::LoadedBundles, &why) : nullptr;
          if (!tex) {
            *error = "material '" + name + "' texture '" + k + "': " +
                     (why.empty() ? "texture '" + texName + "' not found" : why);
            return nullptr;
          }
          textures.emplace_back(k, std::move(tex));
        }
      }
      auto m = std::make_shared<Material>(name, j["shader"].get<std::string>());
      m->setRenderQueue(renderQueue);
      for (const auto& [k, f] : floats) m->SetFloat(k, f);
      for (const auto& [k, v] : vectors) m->SetVector(k, v);
      for (const auto& [k, c] : colors) m->SetColor(k, c);
      for (const auto& [k, t] : textures) m->SetTexture(k, t);
      return m;
    }
    case AssetKind::Texture: {
      // The header must be complete before U32 reads from it.
      if (bytes.size() < 16) return *error = "texture '" + name + "' is truncated", nullptr;
      uint32_t w = U32(bytes.data()), h = U32(bytes.data() + 4), fmt = U32(bytes.data() + 8);
      if (fmt != 1 || U32(bytes.data() + 12) != 0 || w == 0 || h == 0 || w > kMaxTextureSide || h > kMaxTextureSide)
        return *error = "texture '" + name + "' has an unsupported header", nullptr;
      uint64_t count = static_cast<uint64_t>(w) * h;
      // The length must match exactly: 2 by 3 pixels need 24 bytes after the header, and both
      // shorter and longer data are refused. Checking before the pixel vector is made means a
      // false header can't cause a large allocation.
      if (bytes.size() - 16 != count * 4) return *error = "texture '" + name + "' pixel data size mismatch", nullptr;
      std::vector<Color32> px(static_cast<size_t>(count));
      const uint8_t* p = bytes.data() + 16;
      for (size_t i = 0; i < px.size(); ++i, p += 4) px[i] = Color32{p[0], p[1], p[2], p[3]};
      return std::make_shared<Texture2D>(name, static_cast<int>(w), static_cast<int>(h), std::move(px));
    }
    case AssetKind::AudioClip: {
      if (bytes.size() < 16) return *error = "audio clip '" + name + "' is truncated", nullptr;
      uint32_t freq = U32(bytes.data());
      uint8_t channels = bytes[4], bits = bytes[6];
      uint64_t samples = static_cast<uint64_t>(U32(bytes.data() + 8)) | (static_cast<uint64_t>(U32(bytes.data() + 12)) << 32);
      // The cap on samples also protects the arithmetic below: at most 2^40 samples times 16
      // channels times 2 bytes is 2^45, which can't wrap in 64 bits and match the data size by
      // accident.
      if (freq == 0 || freq > 1000000 || channels == 0 || channels > 16 || bytes[5] != 0 || bytes[7] != 0 ||
          (bits != 0 && bits != 16) || samples > (1ull << 40))
        return *error = "audio clip '" + name + "' has an unsupported header", nullptr;
      std::vector<int16_t> pcm;
      if (bits == 16) {
        uint64_t n = samples * channels;
        if (bytes.size() - 16 != n * 2) return *error = "audio clip '" + name + "' sample data size mismatch", nullptr;
        pcm.resize(static_cast<size_t>(n));
        // Each value is put together low byte first, matching EncodeAudioClip, and goes through
        // uint16_t before it becomes signed: FF FF gives 0xFFFF, which is -1.
        for (size_t i = 0; i < pcm.size(); ++i)
          pcm[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[16 + 2 * i] | (bytes[17 + 2 * i] << 8)));
      } else if (bytes.size() != 16) {
        return *error = "audio clip '" + name + "' has trailing bytes", nullptr;
      }
      return std::make_shared<AudioClip>(name, static_cast<int>(freq), channels, static_cast<int64_t>(samples),
                                         std::move(pcm));
    }
    case AssetKind::Sprite:
    case AssetKind::Atlas: {
      json j;
      if (!parseJson(&j)) return nullptr;
      if (!j.contains("texture") || !j["texture"].is_string())
        return *error = "'" + name + "' names no texture", nullptr;
      std::shared_ptr<Texture2D> tex =
          textureOf ? textureOf(j["texture"].get<std::string>(), TextureScope::SameBundle, error) : nullptr;
      if (!tex) {
        // The resolver may have written a more exact reason. The general text fills in when it
        // gave none or when there is no resolver.
        if (error->empty()) *error = "texture '" + j["texture"].get<std::string>() + "' of '" + name + "' not found";
        return nullptr;
      }
      if (entry.kind == AssetKind::Sprite) return SpriteFrom(name, j, tex, error);
      auto atlas = std::make_shared<Atlas>(name, tex);
      if (!j.contains("sprites") || !j["sprites"].is_array()) return *error = "atlas '" + name + "' lists no sprites", nullptr;
      // Sprite names need to be unique within one atlas, since GetSprite finds them by name alone.
      std::set<std::string> names;
      for (const auto& s : j["sprites"]) {
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string())
          return *error = "atlas '" + name + "' has a sprite without a name", nullptr;
        std::string sn = s["name"].get<std::string>();
        if (!names.insert(sn).second) return *error = "atlas '" + name + "' names sprite '" + sn + "' twice", nullptr;
        // tex is passed by copy, so the sprites and the atlas share one texture. A single bad
        // sprite fails the whole atlas.
        auto sp = SpriteFrom(sn, s, tex, error);
        if (!sp) return nullptr;
        atlas->AddSprite(std::move(sp));
      }
      return atlas;
    }
    case AssetKind::Shader: {
      json j;
      if (!parseJson(&j)) return nullptr;
      if (!j.contains("shader") || !j["shader"].is_string() || j["shader"].get_ref<const std::string&>().empty()) {
        *error = "shader '" + name + "' has no name";
        return nullptr;
      }
      // Used when the file gives no queue. Unlike a material, a shader can't say -1, because it
      // has no other object to take the value from.
      int renderQueue = 2000;
      if (j.contains("renderQueue")) {
        if (!j["renderQueue"].is_number_integer() || j["renderQueue"].get<int64_t>() < 0 ||
            j["renderQueue"].get<int64_t>() > 5000) {
          *error = "shader '" + name + "' has a bad renderQueue";
          return nullptr;
        }
        renderQueue = static_cast<int>(j["renderQueue"].get<int64_t>());
      }
      // Registration changes shared shader state, so it comes after the last check and a refused
      // file registers nothing.
      return std::make_shared<ShaderAsset>(name, Shader::Register(j["shader"].get<std::string>(), renderQueue));
    }
    case AssetKind::Mesh: {
      json j;
      if (!parseJson(&j)) return nullptr;
      return MeshFromJson(name, j, error);
    }
    case AssetKind::Scene:
      *error = "'" + name + "' is a scene; scenes are loaded through the scene manager";
      return nullptr;
    case AssetKind::UIAtlas: {
      json j;
      if (!parseJson(&j)) return nullptr;
      // This kind is built by code outside the asset layer, so a missing decoder is an ordinary
      // error that names the asset, not a crash.
      auto it = Decoders().find(entry.kind);
      if (it == Decoders().end())
        return *error = "'" + name + "' is a widget atlas, and no decoder for widget atlases is registered", nullptr;
      return it->second(name, j, textureOf, error);
    }
    case AssetKind::VideoClip: {
      json j;
      if (!parseJson(&j)) return nullptr;
      auto it = Decoders().find(entry.kind);
      if (it == Decoders().end())
        return *error = "'" + name + "' is a video clip, and no decoder for video clips is registered", nullptr;
      return it->second(name, j, textureOf, error);
    }
    case AssetKind::Timeline: {
      // Parsed apart from parseJson, which fills an ordered_json, while DecodeTimeline takes a
      // plain nlohmann::json.
      auto j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
      if (j.is_discarded() || !j.is_object()) return *error = "'" + name + "' is not a JSON object", nullptr;
      return DecodeTimeline(name, j, source + ":" + name, error);
    }
  }
  *error = "unknown asset kind";
  // Each case above returns, so this is reached just when entry.kind holds a value that no case
  // names.
  return nullptr;
}

}  // namespace engine
