/*
 * Turns a JSON description and a content folder into asset bundles, a manifest, bundle lists and
 * version files, and installs them in up to three output folders. Build works in memory and
 * returns files tagged with a root name; Run calls it, maps those names to folders and moves the
 * files into place through temporary folders. Inside Build the order matters: definitions are
 * parsed, dependencies are checked, bundles are packed, scrambled and hashed, and the lists that
 * quote those hashes come last. Refused input is thrown as std::runtime_error, and since Build
 * finishes before Run touches the output folders, such a refusal changes nothing there.
 */
#include "tools/contentpack/ContentPack.h"

#include <png.h>

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "engine/assets/Assets.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Hash128.h"
#include "engine/assets/PathGuard.h"
#include "engine/object/ObjectTree.h"

namespace contentpack {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using engine::bundle::AssetKind;
using engine::bundle::EntryInput;
using engine::bundle::TextEncoding;

namespace {

// Being noreturn lets callers use an optional or a looked-up value right after the check that ends
// here, without an else branch.
[[noreturn]] void Fail(const std::string& msg) { throw std::runtime_error(msg); }

std::string Lower(std::string s) { return engine::bundle::AsciiLower(s); }

// Reads a regular file (a link to one counts). Anything else is refused before it is opened:
// opening a FIFO would block until a writer appears.
std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::error_code ec;
  // The error_code overload answers false for a missing path instead of throwing, so that case
  // gets the same message.
  if (!fs::is_regular_file(p, ec)) Fail("cannot read '" + p.string() + "': not a regular file");
  std::ifstream in(p, std::ios::binary);
  if (!in) Fail("cannot read '" + p.string() + "'");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Fail("cannot read '" + p.string() + "'");
  return b;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string Md5Hex(const std::vector<uint8_t>& b) { return engine::Hash128::Md5(b).ToString(); }

// A content-relative file, checked by the path guard and required to exist.
fs::path SourceFile(const fs::path& root, const std::string& rel, const std::string& what) {
  std::string why;
  auto p = engine::SafeJoin(root, rel, &why);
  if (!p) Fail(what + " '" + rel + "' refused: " + why);
  if (!fs::is_regular_file(*p)) Fail(what + " '" + rel + "' not found in the content folder");
  return *p;
}

// A dot before the last slash belongs to a folder name: "a.b/readme" gives "", while "ui/Icon.PNG"
// gives ".png".
std::string Extension(const std::string& path) {
  auto slash = path.find_last_of('/');
  auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot));
}

// A file name that starts with its last dot is kept whole. In "ui/.hidden" the dot is at index 3,
// right after the slash at 2, so the path comes back unchanged; "ui/a.b.png" becomes "ui/a.b".
// Extension differs here: it returns ".hidden" for the first.
std::string WithoutExtension(const std::string& path) {
  auto slash = path.find_last_of('/');
  auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return path;
  return path.substr(0, dot);
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Bundle name of a content file: "assets/" + path without extension, lower case, spaces to
// underscores, ".ab".
std::string BundleNameFor(const std::string& rel) {
  // "UI/Main Menu.prefab" becomes "assets/ui/main_menu.ab". Files that differ just in extension,
  // in ASCII case or in space against underscore get one and the same name, which Build then
  // refuses as a bundle defined twice.
  std::string n = Lower("assets/" + WithoutExtension(rel)) + ".ab";
  std::replace(n.begin(), n.end(), ' ', '_');
  return n;
}

// Asset name of a content file inside a bundle: "assets/" + path, lower case.
std::string AssetNameFor(const std::string& rel) { return Lower("assets/" + rel); }

// The match is exact, case included. Manifest has no name in this table, so a description cannot
// ask for that kind.
AssetKind KindFromName(const std::string& k, const std::string& where) {
  static const std::map<std::string, AssetKind> kinds = {
      {"text", AssetKind::Text},         {"bytes", AssetKind::Bytes},     {"template", AssetKind::Template},
      {"material", AssetKind::Material}, {"texture", AssetKind::Texture}, {"sprite", AssetKind::Sprite},
      {"atlas", AssetKind::Atlas},       {"audioclip", AssetKind::AudioClip}, {"scene", AssetKind::Scene},
      {"data", AssetKind::Data},         {"uiatlas", AssetKind::UIAtlas},     {"shader", AssetKind::Shader},
      {"mesh", AssetKind::Mesh},         {"timeline", AssetKind::Timeline}, {"videoclip", AssetKind::VideoClip}};
  auto it = kinds.find(k);
  if (it == kinds.end()) Fail(where + ": unknown kind '" + k + "'");
  return it->second;
}

// Extension lowers the case first, so "Icon.PNG" is a texture. A path without an extension looks
// up "" and fails.
AssetKind KindFromExtension(const std::string& rel) {
  static const std::map<std::string, AssetKind> byExt = {
      {".txt", AssetKind::Text},      {".json", AssetKind::Text},     {".lua", AssetKind::Text},
      {".xml", AssetKind::Text},      {".csv", AssetKind::Text},      {".md", AssetKind::Text},
      {".proto", AssetKind::Text},    {".bytes", AssetKind::Bytes},   {".bin", AssetKind::Bytes},
      {".dll", AssetKind::Bytes},     {".mdb", AssetKind::Bytes},     {".pdb", AssetKind::Bytes},
      {".pb", AssetKind::Bytes},      {".prefab", AssetKind::Template}, {".mat", AssetKind::Material},
      {".png", AssetKind::Texture},   {".sprite", AssetKind::Sprite}, {".atlas", AssetKind::Atlas},
      {".wav", AssetKind::AudioClip}, {".ogg", AssetKind::AudioClip}, {".scene", AssetKind::Scene},
      {".asset", AssetKind::Data},    {".uiatlas", AssetKind::UIAtlas}, {".shader", AssetKind::Shader},
      {".mesh", AssetKind::Mesh},     {".playable", AssetKind::Timeline}, {".video", AssetKind::VideoClip}};
  auto it = byExt.find(Extension(rel));
  if (it == byExt.end()) Fail("'" + rel + "': no asset kind for this extension (give \"kind\")");
  return it->second;
}

json ParseJsonObject(const std::vector<uint8_t>& b, const std::string& where) {
  // The last argument turns parse exceptions off; a syntax error then comes back as a discarded
  // value and is refused below with the file's name.
  auto j = json::parse(b.begin(), b.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) Fail("'" + where + "' is not a JSON object");
  return j;
}

// PNG -> RGBA32 texture body, rows stored bottom-up (pixel (0,0) is the lower left).
std::vector<uint8_t> TextureFromPng(const std::vector<uint8_t>& png, const std::string& where) {
  png_image image;
  // libpng's simplified API wants the structure zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) Fail("'" + where + "': not a readable PNG");
  // Set after the header is read, because that call fills in the file's own format. From here on
  // libpng converts to 8-bit RGBA, whatever the PNG's colour type.
  image.format = PNG_FORMAT_RGBA;
  // Checked before the buffer is allocated. At the limit, 16384 * 16384 * 4 is 1073741824 bytes,
  // so the pixel count and the row and column numbers fit in an int.
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    // Fail throws and png_image has no destructor, so what libpng allocated must be released
    // first.
    png_image_free(&image);
    Fail("'" + where + "': unsupported PNG size");
  }
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows from the top down, which the index arithmetic
  // below relies on.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    Fail("'" + where + "': PNG decode failed");
  }
  int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  std::vector<engine::Color32> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Flips the rows: with h = 4, output row 0 reads source row 3 and output row 3 reads source
      // row 0. The cast comes first so that the product is computed in size_t.
      const uint8_t* p = &rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
      px[static_cast<size_t>(y) * w + x] = engine::Color32{p[0], p[1], p[2], p[3]};
    }
  return engine::EncodeTexture(w, h, px);
}

// Built byte by byte, so neither alignment nor the host's byte order matters. The top byte is cast
// because shifting a value of 128 or more by 24 would overflow an int.
uint32_t LE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Walks the RIFF chunks, noting the format fields and a pointer into b for the samples, and
// converts to 16-bit samples only after the walk. The fmt and data chunks may therefore come in
// either order, and other chunks are stepped over.
std::vector<uint8_t> ClipFromWav(const std::vector<uint8_t>& b, const std::string& where) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    Fail("'" + where + "': not a RIFF WAVE file");
  size_t pos = 12;
  int channels = 0, rate = 0, bits = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  while (pos + 8 <= b.size()) {
    uint32_t size = LE32(&b[pos + 4]);
    // The loop condition guarantees pos + 8 <= b.size(), so the subtraction cannot wrap below
    // zero. Past this test the whole chunk body lies inside b.
    if (size > b.size() - pos - 8) Fail("'" + where + "': truncated WAVE chunk");
    const uint8_t* c = &b[pos + 8];
    if (std::memcmp(&b[pos], "fmt ", 4) == 0) {
      // Format tag 1 is uncompressed PCM. The size test stands first so that the tag and the
      // fields up to offset 15 are read only from a chunk that holds them.
      if (size < 16 || LE16(c) != 1) Fail("'" + where + "': only PCM WAVE files are supported");
      channels = LE16(c + 2);
      rate = static_cast<int>(LE32(c + 4));
      bits = LE16(c + 14);
    } else if (std::memcmp(&b[pos], "data", 4) == 0) {
      data = c;
      dataSize = size;
    }
    // Chunks are padded to an even length: one of 5 bytes moves pos by 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1);
  }
  // A missing fmt chunk leaves the three numbers at 0, and a rate above 0x7FFFFFFF turns negative
  // in the cast, so both are caught here. This must precede the division below, whose divisor
  // would be 0 without channels or bits.
  if (!data || channels <= 0 || channels > 16 || rate <= 0 || (bits != 8 && bits != 16))
    Fail("'" + where + "': WAVE without a usable fmt/data chunk");
  size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
  // The division drops an incomplete last frame: 10 bytes of 16-bit stereo give 10 / 4 = 2 frames,
  // so 4 samples are read.
  size_t frames = dataSize / frameBytes;
  std::vector<int16_t> pcm(frames * channels);
  // 8-bit WAVE samples are unsigned with silence at 128, so 128 becomes 0 and 255 becomes 127 *
  // 256 = 32512. 16-bit samples are signed already and are just put together from two bytes.
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = bits == 16 ? static_cast<int16_t>(LE16(data + 2 * i)) : static_cast<int16_t>((data[i] - 128) << 8);
  return engine::EncodeAudioClip(rate, channels, static_cast<int64_t>(frames), pcm);
}

// Ogg Vorbis: channels and rate from the identification header, the length from the last
// page's granule position. No samples are decoded.
std::vector<uint8_t> ClipFromOgg(const std::vector<uint8_t>& b, const std::string& where) {
  size_t pos = 0;
  int channels = 0, rate = 0;
  uint64_t granule = 0;
  bool first = true;
  // A page is a 27-byte header whose last byte counts the segments, a table with that many
  // lengths, and the body. With two segments of 255 and 40 bytes the body starts 29 bytes into the
  // page and is 295 bytes long.
  while (pos + 27 <= b.size()) {
    if (std::memcmp(&b[pos], "OggS", 4) != 0) Fail("'" + where + "': bad Ogg page");
    size_t nseg = b[pos + 26];
    if (pos + 27 + nseg > b.size()) Fail("'" + where + "': truncated Ogg page");
    size_t body = 0;
    for (size_t i = 0; i < nseg; ++i) body += b[pos + 27 + i];
    size_t start = pos + 27 + nseg;
    if (start + body > b.size()) Fail("'" + where + "': truncated Ogg page");
    // The granule position is a 64-bit little-endian number at offset 6 of the page header, joined
    // here from two 32-bit halves.
    uint64_t g = static_cast<uint64_t>(LE32(&b[pos + 6])) | (static_cast<uint64_t>(LE32(&b[pos + 10])) << 32);
    if (first) {
      // The first page must carry the identification header: packet type 1, then "vorbis". The
      // minimum of 16 bytes covers the channel count at offset 11 and the rate at offsets 12 to
      // 15.
      if (body < 16 || b[start] != 1 || std::memcmp(&b[start + 1], "vorbis", 6) != 0)
        Fail("'" + where + "': not an Ogg Vorbis stream");
      channels = b[start + 11];
      rate = static_cast<int>(LE32(&b[start + 12]));
      first = false;
    } else if (g != ~0ull) {
      // A granule of all ones marks a page on which no packet ends, so the previous position is
      // kept in that case.
      granule = g;
    }
    pos = start + body;
  }
  if (first || channels <= 0 || rate <= 0) Fail("'" + where + "': not an Ogg Vorbis stream");
  // In Vorbis the granule position counts samples per channel, which is the frame count. The first
  // page's granule is not used, so a stream of a single page gets length 0.
  return engine::EncodeAudioClip(rate, channels, static_cast<int64_t>(granule), {});
}

// Goes by the UTF-16 byte order marks alone. Whatever has neither, such as an empty file, is
// called Utf8 without a look at its content, and the mark itself is left in the bytes.
TextEncoding DetectEncoding(const std::vector<uint8_t>& b) {
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) return TextEncoding::Utf16LE;
  if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) return TextEncoding::Utf16BE;
  return TextEncoding::Utf8;
}

// One entry to be packed. Entries from ParseAsset have exactly one of file and luaFolder set, and
// a non-empty luaFolder is what KindOf and MakeEntry test to recognise the generated kind.
struct AssetSource {
  std::string file;       // content-relative source, empty for generated assets
  std::string name;       // entry name
  std::string kind;       // explicit kind or empty
  std::string luaFolder;  // generated AssetLuaFiles
};

// Tells whether a texture entry (lower-case name) is in a bundle the one being built depends
// on, directly or through its dependencies.
using DependencyTextures = std::function<bool(const std::string& lowerName)>;

// Answers the kind of the entry a reference names, in a bundle ("" for the built-in
// resources) that the file's bundle can reach; nullopt with *why when there is none.
using ReferenceLookup =
    std::function<std::optional<AssetKind>(const std::string& bundle, const std::string& entry, std::string* why)>;

// Whether an entry of `kind` can stand where a reference of `refKind` points.
bool KindMatches(const std::string& refKind, AssetKind kind) {
  // An "atlas" reference accepts two entry kinds, the other names listed here one each.
  if (refKind == "atlas") return kind == AssetKind::Atlas || kind == AssetKind::UIAtlas;
  if (refKind == "texture") return kind == AssetKind::Texture;
  if (refKind == "sprite") return kind == AssetKind::Sprite;
  if (refKind == "material") return kind == AssetKind::Material;
  if (refKind == "audioclip") return kind == AssetKind::AudioClip;
  if (refKind == "timeline") return kind == AssetKind::Timeline;
  if (refKind == "videoclip") return kind == AssetKind::VideoClip;
  return false;  // fonts are not carried by bundles
}

// One asset reference: an entry of a fitting kind where the file's bundle can reach it.
void CheckAssetReference(const json& v, const std::string& where, const ReferenceLookup& lookup) {
  // The caller must have checked that v is an object with an "asset" member: operator[] on a const
  // json does not insert a missing key, and reading one is undefined.
  if (!v["asset"].is_string() || !engine::ObjectTree::IsAssetReferenceKind(v["asset"].get<std::string>()))
    Fail(where + ": unknown asset kind " + v["asset"].dump());
  const std::string kind = v["asset"].get<std::string>();
  const bool builtin = v.contains("builtin");
  // A missing name becomes a null value, which the string test below refuses. The conditional
  // yields a temporary whose life this reference extends.
  const json& nameJ = builtin ? v["builtin"] : (v.contains("name") ? v["name"] : json());
  if (!nameJ.is_string() || (!builtin && (!v.contains("bundle") || !v["bundle"].is_string())))
    Fail(where + ": an asset reference names a \"bundle\" and \"name\", or a \"builtin\" path");
  const std::string bundle = builtin ? std::string() : v["bundle"].get<std::string>();
  const std::string entry = nameJ.get<std::string>();
  const std::string label = "'" + entry + "'" + (builtin ? " of the built-in resources" : " of bundle '" + bundle + "'");
  // Refused before the lookup, so the message gives the real reason and not a missing entry.
  if (kind == "font") Fail(where + ": " + label + ": fonts are not carried by bundles");
  std::string why;
  auto found = lookup(bundle, entry, &why);
  if (!found) Fail(where + ": the " + kind + " " + label + " is missing: " + why);
  if (!KindMatches(kind, *found)) Fail(where + ": " + label + " is a " + engine::bundle::KindName(*found) + ", not a " + kind);
}

// Refuses a timeline file of the wrong shape, or whose clip fields name an asset the build
// does not carry where the file's bundle can reach it, or any scene object (a timeline names
// scene objects by exposed names, which the director resolves). Track and clip types and
// their fields are the client's and are checked when the timeline is loaded.
void CheckTimeline(const json& j, const std::string& file, const ReferenceLookup& lookup) {
  const std::string in = "'" + file + "'";
  // An absent key passes; a value that is present must be a number and not below 0.
  auto nonNegative = [](const json& o, const char* key) {
    return !o.contains(key) || (o[key].is_number() && o[key].get<double>() >= 0);
  };
  if (!nonNegative(j, "fixedDuration")) Fail(in + ": \"fixedDuration\" must be a number >= 0");
  if (!j.contains("tracks")) return;
  if (!j["tracks"].is_array()) Fail(in + ": \"tracks\" must be an array");
  // Searches a field value to the bottom, through lists and plain objects alike, so a reference
  // nested inside a record is found too. It is a std::function because it calls itself. The path
  // in `where` grows on the way down, giving text like "field 'a'[2].b".
  std::function<void(const json&, const std::string&, int)> checkValue = [&](const json& v, const std::string& where,
                                                                           int depth) {
    // The field itself is depth 0, so a value at depth 65 fails. Besides refusing such files, this
    // bounds the recursion.
    if (depth > 64) Fail(where + ": values are nested too deeply");
    if (v.is_object()) {
      // Tested before "asset", so a value with both members is refused.
      if (v.contains("object")) Fail(where + ": a timeline holds no scene objects (name them by an exposed reference)");
      if (v.contains("asset")) {
        // An empty lookup skips the check of the target; the other shape checks still run. An
        // asset reference is a leaf either way: its members are not searched.
        if (lookup) CheckAssetReference(v, where, lookup);
        return;
      }
      for (const auto& [name, member] : v.items()) checkValue(member, where + "." + name, depth + 1);
    } else if (v.is_array()) {
      for (size_t i = 0; i < v.size(); ++i) checkValue(v[i], where + "[" + std::to_string(i) + "]", depth + 1);
    }
  };
  const json& tracks = j["tracks"];
  for (size_t ti = 0; ti < tracks.size(); ++ti) {
    const json& t = tracks[ti];
    const std::string at = in + ": track " + std::to_string(ti);
    if (!t.is_object() || !t.contains("type") || !t["type"].is_string()) Fail(at + ": a track needs a \"type\" string");
    if (!t.contains("clips")) continue;
    if (!t["clips"].is_array()) Fail(at + ": \"clips\" must be an array");
    for (size_t ci = 0; ci < t["clips"].size(); ++ci) {
      const json& c = t["clips"][ci];
      const std::string cat = at + " clip " + std::to_string(ci);
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) Fail(cat + ": a clip needs a \"type\" string");
      if (!nonNegative(c, "start") || !nonNegative(c, "duration"))
        Fail(cat + ": \"start\" and \"duration\" must be numbers >= 0");
      if (!c.contains("fields")) continue;
      if (!c["fields"].is_object()) Fail(cat + ": \"fields\" must be an object");
      for (const auto& [field, v] : c["fields"].items()) checkValue(v, cat + " field '" + field + "'", 0);
    }
  }
}

// Refuses a scene or template file whose references name an object it does not hold or an
// asset the build does not carry where the file's bundle can reach it. The field types are
// the client's: whether a target suits its field is checked when the file is loaded.
void CheckReferences(const json& doc, const std::string& file, const ReferenceLookup& lookup) {
  // The roots are the items of an array, the items of an "objects" list or, failing both, the
  // document itself as a single object. Roots and nodes are pointers into doc, which stays
  // unchanged during the check.
  std::vector<const json*> roots;
  if (doc.is_array()) {
    for (const auto& j : doc) roots.push_back(&j);
  } else if (doc.is_object() && doc.contains("objects") && doc["objects"].is_array()) {
    for (const auto& j : doc["objects"]) roots.push_back(&j);
  } else {
    roots.push_back(&doc);
  }
  // Local ids and every object's node, walked without recursion.
  std::set<int64_t> ids;
  std::vector<const json*> nodes;
  // Filled backwards and popped from the back, so nodes come out in document order with a parent
  // before its children. References are later checked, and the first bad one reported, in that
  // order.
  std::vector<const json*> todo(roots.rbegin(), roots.rend());
  while (!todo.empty()) {
    const json* n = todo.back();
    todo.pop_back();
    if (!n->is_object()) continue;  // the client's reader reports malformed objects
    nodes.push_back(n);
    if (n->contains("id") && (*n)["id"].is_number_integer()) ids.insert((*n)["id"].get<int64_t>());
    if (n->contains("children") && (*n)["children"].is_array())
      for (auto it = (*n)["children"].rbegin(); it != (*n)["children"].rend(); ++it) todo.push_back(&*it);
  }
  auto nameOf = [](const json& n) { return n.contains("name") && n["name"].is_string() ? n["name"].get<std::string>() : std::string(); };
  // Follows a path such as "Root/Panel/Button" one name at a time: the first step is looked up
  // among the roots, each later one among the children of the object just found.
  auto findPath = [&](const std::string& path) {
    std::vector<const json*> level = roots;
    size_t start = 0;
    while (true) {
      const size_t slash = path.find('/', start);
      const std::string step = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      const json* found = nullptr;
      int count = 0;
      for (const json* c : level)
        if (c->is_object() && nameOf(*c) == step) {
          found = c;
          ++count;
        }
      // A step must match exactly one object. With two siblings called "Panel" the count is 2 and
      // the path is refused, as it would not tell which is meant.
      if (count != 1) return false;
      if (slash == std::string::npos) return true;
      // found points into the document and not into level, so it survives the clear.
      level.clear();
      if (found->contains("children") && (*found)["children"].is_array())
        for (const auto& c : (*found)["children"]) level.push_back(&c);
      start = slash + 1;
    }
  };
  // One reference: an object of the file, or an asset the file's bundle can reach.
  auto checkReference = [&](const json& v, const std::string& where) {
    if (v.contains("object")) {
      const json& o = v["object"];
      // An integer is a local id and a string is a path from the roots; another type, null
      // included, fails.
      if (o.is_number_integer()) {
        if (!ids.count(o.get<int64_t>())) Fail(where + ": no object has the local id " + std::to_string(o.get<int64_t>()));
      } else if (!o.is_string() || !findPath(o.get<std::string>())) {
        Fail(where + ": the object " + (o.is_string() ? "'" + o.get<std::string>() + "'" : o.dump()) +
             " is not in the file (or its path names more than one object)");
      }
    } else if (v.contains("asset")) {
      CheckAssetReference(v, where, lookup);
    }
  };
  // A field value: a reference, or a list of records whose object fields hold references
  // (records may hold lists of records in turn; the client refuses deeper nesting).
  std::function<void(const json&, const std::string&, int)> checkValue = [&](const json& v, const std::string& where,
                                                                           int depth) {
    if (v.is_object()) {
      // An object with neither "object" nor "asset" passes, and its members are not searched.
      checkReference(v, where);
      return;
    }
    // A number, text or other plain value holds nothing to check. Past depth 64 the search just
    // ends, where CheckTimeline would fail.
    if (!v.is_array() || depth > 64) return;
    for (size_t i = 0; i < v.size(); ++i) {
      // List items that are not objects, such as numbers or a list directly inside a list, are
      // skipped.
      if (!v[i].is_object()) continue;
      for (const auto& [name, member] : v[i].items())
        checkValue(member, where + "[" + std::to_string(i) + "]." + name, depth + 1);
    }
  };
  for (const json* n : nodes) {
    if (!n->contains("components") || !(*n)["components"].is_array()) continue;
    for (const auto& c : (*n)["components"]) {
      if (!c.is_object() || !c.contains("fields") || !c["fields"].is_object()) continue;
      for (const auto& [field, v] : c["fields"].items())
        checkValue(v, "'" + file + "': object '" + nameOf(*n) + "' field '" + field + "'", 0);
    }
  }
}

// A Lua folder is Data whatever "kind" its description states. For files an explicit kind wins
// over the extension. Build calls this for the listed assets before it packs a bundle, so an
// unknown kind or extension is reported before the first asset is read.
AssetKind KindOf(const AssetSource& a) {
  if (!a.luaFolder.empty()) return AssetKind::Data;
  return a.kind.empty() ? KindFromExtension(a.file) : KindFromName(a.kind, a.file);
}

// A sprite sheet's data ("SpriteAtlas"): its texture must be a texture entry of the same
// bundle (named by content path or entry name; written back as the entry name), its frames
// need unique names and 32-bit integer rectangles, and every sequence frame must name one of
// them. A refusal names the file and the field.
void CheckSpriteSheet(json& d, const std::string& file, const std::map<std::string, std::string>& names,
                      const std::set<std::string>& textures) {
  auto fail = [&](const std::string& field, const std::string& what) { Fail("'" + file + "': " + field + " " + what); };
  auto int32 = [&](const json& o, const char* key, const std::string& at) {
    if (!o.contains(key)) return;
    const auto& v = o[key];
    // The type test stands first because get<int64_t> would cut off a fraction and take 1.5 as 1.
    if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)
      fail(at + "." + key, "is not a 32-bit integer");
  };
  if (!d.is_object()) fail("data", "must be an object");
  if (!d.contains("texture") || !d["texture"].is_string()) fail("texture", "is missing");
  std::string t = d["texture"].get<std::string>();
  // A content path of this bundle is replaced by its entry name; other text is taken to be an
  // entry name already.
  if (auto it = names.find(t); it != names.end()) t = it->second;
  // The set holds lower-case names, so case does not matter for the match, while the text written
  // back below keeps its spelling.
  if (!textures.count(Lower(t))) fail("texture", "'" + d["texture"].get<std::string>() + "' is not a texture of the same bundle");
  d["texture"] = t;
  std::set<std::string> frames;
  if (d.contains("datas")) {
    if (!d["datas"].is_array()) fail("datas", "must be an array");
    for (size_t i = 0; i < d["datas"].size(); ++i) {
      const auto& o = d["datas"][i];
      const std::string at = "datas[" + std::to_string(i) + "]";
      if (!o.is_object() || !o.contains("name") || !o["name"].is_string()) fail(at + ".name", "is missing");
      if (!frames.insert(o["name"].get<std::string>()).second)
        fail(at + ".name", "'" + o["name"].get<std::string>() + "' is used twice");
      for (const char* k : {"x", "y", "w", "h", "ox", "oy", "sw", "sh"}) int32(o, k, at);
    }
  }
  // Comes after "datas" because sequence frames are looked up in the set filled there. In a sheet
  // without "datas" that set is empty, so a sequence that names a frame is refused.
  if (d.contains("animations")) {
    if (!d["animations"].is_array()) fail("animations", "must be an array");
    for (size_t i = 0; i < d["animations"].size(); ++i) {
      const auto& o = d["animations"][i];
      const std::string at = "animations[" + std::to_string(i) + "]";
      if (!o.is_object() || !o.contains("name") || !o["name"].is_string()) fail(at + ".name", "is missing");
      int32(o, "totalFrame", at);
      int32(o, "frameRate", at);
      if (!o.contains("frames")) continue;
      if (!o["frames"].is_array()) fail(at + ".frames", "must be an array");
      for (size_t k = 0; k < o["frames"].size(); ++k) {
        const auto& f = o["frames"][k];
        const std::string fat = at + ".frames[" + std::to_string(k) + "]";
        if (!f.is_string()) fail(fat, "is not a frame name");
        if (!frames.count(f.get<std::string>())) fail(fat, "'" + f.get<std::string>() + "' is not a frame of the sheet");
      }
    }
  }
}

// Builds one entry. names maps content paths of this bundle to their entry names (sprites
// and atlases refer to their texture by either form). textures holds the lower-case names of
// this bundle's texture entries: the client finds a material's texture there or in a loaded
// bundle, so a texture in neither this bundle nor its dependencies could never load.
EntryInput MakeEntry(const fs::path& root, const AssetSource& a, const std::map<std::string, std::string>& names,
                     const std::set<std::string>& entryNames, const std::set<std::string>& textures,
                     const DependencyTextures& inDependency, const ReferenceLookup& references) {
  EntryInput e;
  e.name = a.name;
  // A Lua folder becomes one generated data asset that holds the texts of its ".lua" files,
  // subfolders included. It returns early, as the rest of this function works on a single source
  // file.
  if (!a.luaFolder.empty()) {
    std::string why;
    auto dir = engine::SafeJoin(root, a.luaFolder, &why);
    if (!dir || !fs::is_directory(*dir)) Fail("lua folder '" + a.luaFolder + "' not found" + (why.empty() ? "" : ": " + why));
    // Links are refused, as for every other asset: a link could bring in a file from outside
    // the content folder.
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(*dir); it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = it->path().lexically_relative(*dir).generic_string();
      // is_symlink looks at the link itself. It has to come before the is_regular_file test, which
      // follows links and would accept one that leads to a ".lua" file. Links to folders and to
      // other files are refused as well.
      if (it->is_symlink()) Fail("lua folder '" + a.luaFolder + "': '" + rel + "' is a symbolic link");
      if (it->is_regular_file() && Lower(it->path().extension().string()) == ".lua") files.push_back(rel);
    }
    // Directory iteration has no fixed order. Sorting keeps the entry's bytes, and with them the
    // bundle's MD5, independent of it.
    std::sort(files.begin(), files.end());
    // Two parallel lists: datas[i] is the text of the file names[i].
    json names = json::array(), datas = json::array();
    std::set<std::string> seen;
    for (const auto& f : files) {
      std::string base = BaseName(f);
      // The asset keeps file names without their folders, so "a/init.lua" and "b/init.lua" could
      // not be told apart.
      if (!seen.insert(base).second) Fail("lua folder '" + a.luaFolder + "' has two files named '" + base + "'");
      auto bytes = ReadFile(*dir / f);
      std::string text = engine::DecodeText(bytes, TextEncoding::Utf8);
      names.push_back(base);
      datas.push_back(text);
    }
    e.kind = AssetKind::Data;
    e.encoding = TextEncoding::Utf8;
    e.typeName = "AssetLuaFiles";
    try {
      // dump() throws on a string that is not valid UTF-8. That is how a badly encoded script is
      // noticed, and the catch below turns it into a message naming the folder.
      e.data = Bytes(json{{"names", names}, {"datas", datas}}.dump());
    } catch (const json::exception&) {
      Fail("lua folder '" + a.luaFolder + "' holds a file that is not UTF-8 text");
    }
    return e;
  }
  fs::path src = SourceFile(root, a.file, "asset");
  auto bytes = ReadFile(src);
  e.kind = KindOf(a);
  switch (e.kind) {
    case AssetKind::Text:
      e.encoding = DetectEncoding(bytes);
      e.data = std::move(bytes);
      break;
    case AssetKind::Bytes:
      e.data = std::move(bytes);
      break;
    case AssetKind::Material: {
      json j = ParseJsonObject(bytes, a.file);
      if (j.contains("textures")) {
        if (!j["textures"].is_object()) Fail("'" + a.file + "': \"textures\" must be an object");
        for (const auto& [slot, v] : j["textures"].items()) {
          if (!v.is_string()) Fail("'" + a.file + "': texture '" + slot + "' is not a name");
          // Lowered because both sets of names are kept in lower case. Unlike a sprite's texture,
          // this must be an entry name; a content path is not translated. inDependency is empty
          // for the built-in resources, where a texture must therefore be one of their own
          // entries.
          std::string t = Lower(v.get<std::string>());
          if (!textures.count(t) && !(inDependency && inDependency(t)))
            Fail("'" + a.file + "': texture '" + v.get<std::string>() +
                 "' is neither in the bundle nor in a bundle it depends on");
        }
      }
      e.encoding = TextEncoding::Utf8;
      // The parsed copy served the check; the file's own bytes are stored, formatting included.
      e.data = std::move(bytes);
      break;
    }
    case AssetKind::Template:
    case AssetKind::Scene: {
      json tree = ParseJsonObject(bytes, a.file);
      // The tree is read for its references and then dropped, so what is stored below is the
      // source file byte for byte.
      if (references) CheckReferences(tree, a.file, references);
      e.encoding = TextEncoding::Utf8;
      e.data = std::move(bytes);
      break;
    }
    case AssetKind::Timeline: {
      json j = ParseJsonObject(bytes, a.file);
      CheckTimeline(j, a.file, references);
      e.encoding = TextEncoding::Utf8;
      // Stored as a compact dump, so changing just the white space of the source leaves the
      // bundle's bytes alone. Members keep their order because json is nlohmann's ordered_json
      // here.
      e.data = Bytes(j.dump());
      break;
    }
    case AssetKind::VideoClip: {
      json j = ParseJsonObject(bytes, a.file);
      if (!j.contains("frameCount") || !j["frameCount"].is_number_integer() || j["frameCount"].get<int64_t>() < 0)
        Fail("'" + a.file + "': \"frameCount\" must be an integer >= 0");
      if (!j.contains("frameRate") || !j["frameRate"].is_number() || !(j["frameRate"].get<double>() > 0))
        Fail("'" + a.file + "': \"frameRate\" must be a number > 0");
      e.encoding = TextEncoding::Utf8;
      e.data = Bytes(j.dump());
      break;
    }
    case AssetKind::Data: {
      json j = ParseJsonObject(bytes, a.file);
      if (!j.contains("type") || !j["type"].is_string() || !j.contains("data"))
        Fail("'" + a.file + "': a data asset needs \"type\" and \"data\"");
      e.encoding = TextEncoding::Utf8;
      e.typeName = j["type"].get<std::string>();
      // May rewrite the texture name inside j["data"], so it must run before the dump below.
      if (e.typeName == "SpriteAtlas") CheckSpriteSheet(j["data"], a.file, names, textures);
      // Just the "data" member is stored; the type travels separately in typeName.
      e.data = Bytes(j["data"].dump());
      break;
    }
    case AssetKind::Sprite:
    case AssetKind::Atlas:
    case AssetKind::UIAtlas: {
      json j = ParseJsonObject(bytes, a.file);
      if (!j.contains("texture") || !j["texture"].is_string()) Fail("'" + a.file + "' names no texture");
      std::string t = j["texture"].get<std::string>();
      // The path lookup comes first, and a hit is written back as the entry name. Otherwise the
      // text must equal an entry name of this bundle, case included, and is left as it is.
      if (auto it = names.find(t); it != names.end()) {
        j["texture"] = it->second;
      } else if (!entryNames.count(t)) {
        Fail("'" + a.file + "': texture '" + t + "' is not in the same bundle");
      }
      e.encoding = TextEncoding::Utf8;
      e.data = Bytes(j.dump());
      break;
    }
    case AssetKind::Texture:
      e.data = TextureFromPng(bytes, a.file);
      break;
    case AssetKind::AudioClip:
      // The decoder is chosen by extension and not by content: whatever does not end in ".ogg" is
      // read as WAVE, also when "kind" was given explicitly.
      e.data = Extension(a.file) == ".ogg" ? ClipFromOgg(bytes, a.file) : ClipFromWav(bytes, a.file);
      break;
    case AssetKind::Shader: {
      json j = ParseJsonObject(bytes, a.file);
      if (!j.contains("shader") || !j["shader"].is_string() || j["shader"].get<std::string>().empty())
        Fail("'" + a.file + "' names no shader");
      e.encoding = TextEncoding::Utf8;
      e.data = Bytes(j.dump());
      break;
    }
    case AssetKind::Mesh: {
      // Checked as the client reads it, so a malformed mesh fails the build.
      json j = ParseJsonObject(bytes, a.file);
      std::string why;
      // The mesh built here is discarded; what counts is whether it could be built.
      if (!engine::MeshFromJson(a.name, j, &why)) Fail("'" + a.file + "': " + why);
      e.encoding = TextEncoding::Utf8;
      e.data = Bytes(j.dump());
      break;
    }
    case AssetKind::Manifest:
      // Neither kind table yields Manifest, so this label completes the switch. Build makes the
      // manifest entry itself and hands it straight to WriteBundle.
      Fail("'" + a.file + "': manifests are written by the tool");
  }
  return e;
}

// Lower-case names of the texture entries of a bundle.
std::set<std::string> TextureNames(const std::vector<AssetSource>& assets) {
  std::set<std::string> r;
  for (const auto& a : assets)
    if (KindOf(a) == AssetKind::Texture) r.insert(Lower(a.name));
  return r;
}

// Collects the name tables of the whole bundle before it makes the first entry, because an entry
// may refer to one listed after it, for example a sprite that precedes its texture.
std::vector<uint8_t> BuildBundle(const fs::path& root, const std::vector<AssetSource>& assets, const std::string& what,
                                 const DependencyTextures& inDependency, const ReferenceLookup& references) {
  std::map<std::string, std::string> names;
  std::set<std::string> entryNames;
  for (const auto& a : assets) {
    // Lua folder assets have no content path to map. If one file is listed under two names, a path
    // reference leads to the later one.
    if (!a.file.empty()) names[a.file] = a.name;
    entryNames.insert(a.name);
  }
  std::set<std::string> textures = TextureNames(assets);
  std::vector<EntryInput> entries;
  for (const auto& a : assets) entries.push_back(MakeEntry(root, a, names, entryNames, textures, inDependency, references));
  // Adds the bundle's name to errors of the writer. MakeEntry runs outside the try, since its own
  // messages already name the file or folder at fault.
  try {
    return engine::bundle::WriteBundle(std::move(entries));
  } catch (const std::exception& e) {
    Fail(what + ": " + e.what());
  }
}

// Reads an optional member of the description, as do Flag, Int and StrList below. A missing key
// gives the default, but a value of the wrong type fails, null included, so a mistake is not
// silently replaced by the default. `where` starts the message.
std::string Str(const json& j, const char* key, const std::string& def, const std::string& where) {
  if (!j.contains(key)) return def;
  if (!j[key].is_string()) Fail(where + ": \"" + key + "\" must be a text");
  return j[key].get<std::string>();
}

bool Flag(const json& j, const char* key, bool def, const std::string& where) {
  if (!j.contains(key)) return def;
  if (!j[key].is_boolean()) Fail(where + ": \"" + key + "\" must be true or false");
  return j[key].get<bool>();
}

// A number written as 1.0 is refused, because the parser keeps it as a floating-point value.
int64_t Int(const json& j, const char* key, int64_t def, const std::string& where) {
  if (!j.contains(key)) return def;
  if (!j[key].is_number_integer()) Fail(where + ": \"" + key + "\" must be an integer");
  return j[key].get<int64_t>();
}

// A missing key and an empty list both give an empty result.
std::vector<std::string> StrList(const json& j, const char* key, const std::string& where) {
  std::vector<std::string> r;
  if (!j.contains(key)) return r;
  if (!j[key].is_array()) Fail(where + ": \"" + key + "\" must be a list");
  for (const auto& v : j[key]) {
    if (!v.is_string()) Fail(where + ": \"" + key + "\" must list texts");
    r.push_back(v.get<std::string>());
  }
  return r;
}

// "dir/pre*post" -> the matching files of dir (not recursive), sorted.
std::vector<std::string> Glob(const fs::path& root, const std::string& pattern) {
  auto slash = pattern.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : pattern.substr(0, slash);
  std::string leaf = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  auto star = leaf.find('*');
  // Refuses a pattern without a star, with two stars in the file name or with one in the folder
  // part.
  if (star == std::string::npos || leaf.find('*', star + 1) != std::string::npos || dir.find('*') != std::string::npos)
    Fail("pattern '" + pattern + "' needs exactly one '*' in its file name");
  std::string pre = leaf.substr(0, star), post = leaf.substr(star + 1);
  fs::path base = root;
  if (!dir.empty()) {
    std::string why;
    auto p = engine::SafeJoin(root, dir, &why);
    if (!p) Fail("pattern '" + pattern + "' refused: " + why);
    base = *p;
  }
  std::vector<std::string> r;
  if (!fs::is_directory(base)) Fail("pattern '" + pattern + "': folder not found");
  for (const auto& e : fs::directory_iterator(base)) {
    if (!e.is_regular_file()) continue;
    std::string n = e.path().filename().string();
    // The length test keeps prefix and suffix from overlapping. For "ab*ba" the name "aba" starts
    // and ends correctly but has 3 characters, fewer than 2 + 2, so it does not match.
    if (n.size() >= pre.size() + post.size() && n.compare(0, pre.size(), pre) == 0 &&
        n.compare(n.size() - post.size(), post.size(), post) == 0)
      r.push_back(dir.empty() ? n : dir + "/" + n);
  }
  // Directory order is not fixed; the sort gives "each" bundles a repeatable order.
  std::sort(r.begin(), r.end());
  return r;
}

// A bundle of the description. bytes stays empty until Build packs the bundle. From then on it
// holds the scrambled form if scrambled is set, and hash, size, outputs and the resource table are
// taken from it.
struct BundleDef {
  std::string name;
  std::vector<AssetSource> assets;
  std::vector<std::string> deps;
  // The default of inPackage does not last: Build sets it to the opposite of remote unless the
  // description gives a value.
  bool scrambled = false, remote = false, inPackage = true;
  std::vector<uint8_t> bytes;  // as stored
};

// Accepts a bare path or an object and returns a source with its entry name filled in. Just the
// form of the path is checked here; whether the file exists shows when MakeEntry opens it.
AssetSource ParseAsset(const json& a, const std::string& where) {
  AssetSource s;
  if (a.is_string()) {
    s.file = a.get<std::string>();
  } else if (a.is_object()) {
    s.file = Str(a, "file", "", where);
    s.name = Str(a, "name", "", where);
    s.kind = Str(a, "kind", "", where);
    s.luaFolder = Str(a, "luaFolder", "", where);
    // The two tests are equal when both members are given and when both are missing, so one
    // comparison refuses either case.
    if (s.file.empty() == s.luaFolder.empty()) Fail(where + ": an asset needs exactly one of \"file\" and \"luaFolder\"");
    // There is no file path from which a name could be derived.
    if (!s.luaFolder.empty() && s.name.empty()) Fail(where + ": a lua folder asset needs a \"name\"");
  } else {
    Fail(where + ": an asset is a path or an object");
  }
  if (!s.file.empty()) {
    std::string why;
    if (!engine::IsSafeRelativePath(s.file, &why)) Fail(where + ": asset '" + s.file + "' refused: " + why);
  }
  if (s.name.empty()) {
    // The kind decides the default name: "Scenes/Main.scene" stays as it is, "UI/Icon.png" becomes
    // "assets/ui/icon.png".
    bool scene = s.kind.empty() ? KindFromExtension(s.file) == AssetKind::Scene : KindFromName(s.kind, where) == AssetKind::Scene;
    // Scenes keep their path and case (the scene name is the file name); assets are lower case.
    s.name = scene ? s.file : AssetNameFor(s.file);
  }
  return s;
}

std::string XmlText(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

void CheckBundleName(const std::string& n, const std::string& where) {
  std::string why;
  if (!engine::IsSafeRelativePath(n, &why)) Fail(where + ": bundle name '" + n + "' refused: " + why);
  // Names made by BundleNameFor meet this already; it matters for names written out in the
  // description.
  if (n != Lower(n) || n.find(' ') != std::string::npos) Fail(where + ": bundle name '" + n + "' must be lower case without spaces");
  // The minimum of 4 asks for at least one character before ".ab" and keeps size() - 3 from
  // wrapping.
  if (n.size() < 4 || n.compare(n.size() - 3, 3, ".ab") != 0) Fail(where + ": bundle name '" + n + "' must end in \".ab\"");
}

// The client reads its version as a decimal integer (Int32); the text is also a folder name,
// so only plain digits are taken.
// Two or three decimal parts joined by points ("1.0", "2.3.1"): the app version of "Version.txt".
bool IsAppVersion(const std::string& v) {
  // Cuts the text at the points and checks the parts one by one. "2.3.1" has three and passes,
  // "1..2" and "1." fail on an empty part, and "5" fails on the count at the end.
  size_t parts = 0, start = 0;
  while (true) {
    size_t dot = v.find('.', start);
    std::string part = v.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // At most nine digits keep a part below 1000000000, well inside a 32-bit integer.
    if (part.empty() || part.size() > 9 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts == 2 || parts == 3;
}

// The length limit comes before stoull, which could otherwise throw on a very long number. Ten
// digits may still be too large, so 2147483647 passes and 2147483648 does not. Leading zeros are
// accepted.
bool IsDecimalVersion(const std::string& v) {
  if (v.empty() || v.size() > 10 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::stoull(v) <= 0x7FFFFFFFull;
}

}  // namespace

// Returns false and leaves *key alone unless the whole text is a number of at most 32 bits.
bool ParseScrambleKey(const std::string& text, uint32_t* key) {
  // stoull alone would skip leading spaces and take a sign ("-4294967295" wraps to 1).
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  try {
    size_t used = 0;
    // Base 0 goes by the prefix: "0x10" is 16, "010" is octal and gives 8, "10" is ten.
    unsigned long long v = std::stoull(text, &used, 0);
    // used is the number of characters consumed, so trailing text as in "12ab" is refused. A
    // number too long for stoull throws and ends in the catch below.
    if (used != text.size() || v > 0xFFFFFFFFull) return false;
    *key = static_cast<uint32_t>(v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// XORs the bytes with the four key bytes in turn, lowest first. With key 0x04030201, byte 0 is
// combined with 1, byte 3 with 4 and byte 4 with 1 again. Applying the same key a second time
// restores the input.
void Scramble(std::vector<uint8_t>& bytes, uint32_t key) {
  uint8_t k[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key >> 16),
                  static_cast<uint8_t>(key >> 24)};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= k[i & 3];
}

// Reads and checks the description and its assets and returns the finished files, sorted by root
// and path. It writes nothing to disk, so callers can inspect the result or drop it.
BuildResult Build(const Options& opt) {
  fs::path root = opt.source;
  if (!fs::is_directory(root)) Fail("content folder '" + opt.source + "' not found");
  fs::path descPath = opt.description;
  // A relative description path is taken from the content folder and not from the current
  // directory.
  if (descPath.is_relative()) descPath = root / descPath;
  json d = ParseJsonObject(ReadFile(descPath), descPath.string());
  const std::string W = descPath.filename().string();
  if (Int(d, "format", 1, W) != 1) Fail(W + ": unsupported description format");
  std::string platform = Str(d, "platform", "android", W);
  std::string clientVersion = Str(d, "clientVersion", "1", W);
  if (!IsDecimalVersion(clientVersion))
    Fail(W + ": \"clientVersion\" '" + clientVersion +
         "' is not a decimal integer (the client reads its version as a 32-bit decimal number)");
  std::string resVersion = Str(d, "resVersion", clientVersion, W);
  // The app version of "Version.txt", compared by major, then minor, for a forced update.
  std::string appVersion = Str(d, "appVersion", clientVersion, W);
  // Checked only when given: the default is the client version, and a plain "1" has a single part
  // and would fail.
  if (d.contains("appVersion") && !IsAppVersion(appVersion))
    Fail(W + ": \"appVersion\" '" + appVersion + "' is not two or three decimal parts joined by points");
  {
    std::string why;
    // These three become folder names in output paths. platform and resVersion have had no check
    // of their form up to here. The || stops at the first refusal, so why holds the reason for
    // that one.
    if (!engine::IsSafeRelativePath(platform, &why) || !engine::IsSafeRelativePath(clientVersion, &why) ||
        !engine::IsSafeRelativePath(resVersion, &why))
      Fail(W + ": platform or version refused as a folder name: " + why);
  }
  uint32_t key = opt.scrambleKey;
  // A key in the options wins over the description's, which is then not even checked.
  if (!opt.keyGiven && d.contains("scrambleKey")) {
    const auto& k = d["scrambleKey"];
    // A JSON number must be an unsigned integer of at most 32 bits. A string goes through
    // ParseScrambleKey, which also allows the hexadecimal form JSON numbers lack.
    if (k.is_number_unsigned() && k.get<uint64_t>() <= 0xFFFFFFFFull) {
      key = static_cast<uint32_t>(k.get<uint64_t>());
    } else if (k.is_string()) {
      if (!ParseScrambleKey(k.get<std::string>(), &key)) Fail(W + ": bad \"scrambleKey\"");
    } else {
      Fail(W + ": bad \"scrambleKey\"");
    }
  }

  BuildResult result;
  // bytes is taken by value: a bundle's data passed here is copied, so it stays available for
  // further outputs and for the resource table.
  auto add = [&](const std::string& r, const std::string& path, std::vector<uint8_t> bytes) {
    result.files.push_back(OutputFile{r, path, std::move(bytes)});
  };

  // Built-in resources and build scenes (built once the bundles are known: their scenes and
  // templates may refer to bundle assets).
  std::vector<AssetSource> builtin;
  {
    if (d.contains("builtin")) {
      const json& b = d["builtin"];
      if (!b.is_object()) Fail(W + ": \"builtin\" must be an object");
      std::string broot = Str(b, "root", "", W);
      for (const auto& f : StrList(b, "files", W)) {
        AssetSource s;
        // The root is part of the path to read but not of the entry name: with root "res", the
        // file "ui/Main.prefab" is read from "res/ui/Main.prefab" and stored as "ui/Main".
        s.file = broot.empty() ? f : broot + "/" + f;
        s.name = WithoutExtension(f);
        builtin.push_back(s);
      }
    }
    for (const auto& sc : StrList(d, "scenes", W)) {
      AssetSource s;
      s.file = sc;
      s.name = sc;
      // Set outright, so the extension of a listed scene file does not matter.
      s.kind = "scene";
      builtin.push_back(s);
    }
  }
  // An empty "builtin" object still counts, so the built-in bundle is built even without entries.
  const bool hasBuiltin = !builtin.empty() || d.contains("builtin");

  // Bundles.
  std::vector<BundleDef> bundles;
  if (d.contains("bundles")) {
    if (!d["bundles"].is_array()) Fail(W + ": \"bundles\" must be a list");
    for (const auto& b : d["bundles"]) {
      if (!b.is_object()) Fail(W + ": a bundle is an object");
      // Holds the settings shared by the bundles of one description item. With "each" it is copied
      // once per matching file; otherwise it becomes the bundle itself.
      BundleDef proto;
      proto.deps = StrList(b, "dependencies", W);
      proto.scrambled = Flag(b, "scrambled", false, W);
      proto.remote = Flag(b, "remote", false, W);
      proto.inPackage = Flag(b, "inPackage", !proto.remote, W);
      if (b.contains("each")) {
        // Here a bundle's name comes from its file and its sole asset is that file; "name" and
        // "assets" are not read. A pattern that matches nothing defines no bundle.
        for (const auto& f : Glob(root, Str(b, "each", "", W))) {
          BundleDef one = proto;
          one.name = BundleNameFor(f);
          one.assets.push_back(ParseAsset(json(f), W));
          bundles.push_back(std::move(one));
        }
      } else {
        proto.name = Str(b, "name", "", W);
        if (!b.contains("assets") || !b["assets"].is_array()) Fail(W + ": bundle '" + proto.name + "' lists no assets");
        for (const auto& a : b["assets"]) proto.assets.push_back(ParseAsset(a, W + " bundle '" + proto.name + "'"));
        bundles.push_back(std::move(proto));
      }
    }
  }
  // Points into bundles, which must not grow or be reordered from here on.
  std::map<std::string, BundleDef*> byName;
  for (auto& b : bundles) {
    CheckBundleName(b.name, W);
    if (!byName.emplace(b.name, &b).second) Fail(W + ": bundle '" + b.name + "' is defined twice");
  }
  // A second pass over the bundles, so that one may depend on another defined after it.
  for (auto& b : bundles)
    for (const auto& dep : b.deps) {
      if (dep == b.name) Fail(W + ": bundle '" + b.name + "' depends on itself");
      if (!byName.count(dep)) Fail(W + ": bundle '" + b.name + "' depends on unknown bundle '" + dep + "'");
    }
  // Dependencies by index. Chains may be tens of thousands of bundles long, so every walk
  // below keeps its own stack instead of recursing.
  std::vector<std::vector<size_t>> depIndex(bundles.size());
  {
    std::map<std::string, size_t> indexOf;
    for (size_t i = 0; i < bundles.size(); ++i) indexOf[bundles[i].name] = i;
    // The names were all found in byName above, so indexOf[dep] finds an existing index and does
    // not insert a 0.
    for (size_t i = 0; i < bundles.size(); ++i)
      for (const auto& dep : bundles[i].deps) depIndex[i].push_back(indexOf[dep]);
  }
  // Refuse cycles: the loaders walk dependencies recursively. Depth-first with an explicit
  // stack of (bundle, next dependency to visit).
  {
    // kOnPath marks bundles on the current stack, kDone those whose dependencies have been
    // followed to the end.
    enum : uint8_t { kNew, kOnPath, kDone };
    std::vector<uint8_t> state(bundles.size(), kNew);
    std::vector<std::pair<size_t, size_t>> stack;
    for (size_t start = 0; start < bundles.size(); ++start) {
      if (state[start] != kNew) continue;
      state[start] = kOnPath;
      stack.emplace_back(start, 0);
      while (!stack.empty()) {
        auto& [n, next] = stack.back();
        if (next == depIndex[n].size()) {
          state[n] = kDone;
          stack.pop_back();
          continue;
        }
        // next is advanced before the emplace_back below, which may reallocate the stack and leave
        // n and next dangling.
        size_t dep = depIndex[n][next++];
        // With A needing B and B needing A, the walk pushes A, then B, and meets A still on the
        // path. A bundle shared by two others is not a cycle: at the second meeting it is kDone
        // and is passed over.
        if (state[dep] == kOnPath) Fail(W + ": dependency cycle through bundle '" + bundles[dep].name + "'");
        if (state[dep] == kNew) {
          state[dep] = kOnPath;
          stack.emplace_back(dep, 0);
        }
      }
    }
  }
  // Texture names per bundle, for the materials' check against the dependency closure.
  std::vector<std::set<std::string>> bundleTextures;
  // Parallel to bundles: the same index is used for both here and in bundleKinds below.
  for (const auto& b : bundles) bundleTextures.push_back(TextureNames(b.assets));
  // Entry kinds (names in lower case: the reader ignores ASCII case) of the built-in
  // resources and of every bundle, for the references of scenes and templates.
  auto kindsOf = [](const std::vector<AssetSource>& assets) {
    std::map<std::string, AssetKind> m;
    for (const auto& a : assets) m[Lower(a.name)] = KindOf(a);
    return m;
  };
  const std::map<std::string, AssetKind> builtinKinds = kindsOf(builtin);
  std::vector<std::map<std::string, AssetKind>> bundleKinds;
  std::map<std::string, size_t> bundleIndex;
  for (size_t i = 0; i < bundles.size(); ++i) {
    bundleKinds.push_back(kindsOf(bundles[i].assets));
    bundleIndex[bundles[i].name] = i;
  }
  // reachable(i): bundle i and its dependency closure; npos: every bundle (built-in scenes
  // and templates load bundles as they need them).
  auto lookupFrom = [&](size_t self) -> ReferenceLookup {
    // Refers to Build's tables by reference, so the lookup may be used only while Build runs. self
    // is copied because it is a parameter of the outer lambda, which has returned by then.
    return [&, self](const std::string& bundle, const std::string& entry, std::string* why) -> std::optional<AssetKind> {
      const std::map<std::string, AssetKind>* kinds = nullptr;
      if (bundle.empty()) {
        // The comma expression first stores the reason and then returns the empty optional. The
        // other refusals in this lambda use the same form.
        if (!hasBuiltin) return *why = "the build has no built-in resources", std::nullopt;
        kinds = &builtinKinds;
      } else {
        auto it = bundleIndex.find(bundle);
        if (it == bundleIndex.end()) return *why = "the build defines no bundle '" + bundle + "'", std::nullopt;
        // A bundle may refer to itself without a search, and npos accepts whichever bundle the
        // description defines.
        if (self != std::string::npos && it->second != self) {
          // Starts at the direct dependencies and follows theirs until the wanted bundle turns up.
          // seen keeps a bundle shared by many others from being expanded again and again.
          std::vector<bool> seen(bundles.size(), false);
          std::vector<size_t> stack = depIndex[self];
          bool reachable = false;
          while (!stack.empty() && !reachable) {
            size_t n = stack.back();
            stack.pop_back();
            if (seen[n]) continue;
            seen[n] = true;
            reachable = n == it->second;
            for (size_t dep : depIndex[n]) stack.push_back(dep);
          }
          if (!reachable)
            return *why = "bundle '" + bundle + "' is not a dependency of bundle '" + bundles[self].name + "'", std::nullopt;
        }
        kinds = &bundleKinds[it->second];
      }
      auto e = kinds->find(Lower(entry));
      if (e == kinds->end()) return *why = "no such entry", std::nullopt;
      return e->second;
    };
  };
  // The built-in bundle goes out as packed: it is not scrambled and appears neither in the
  // manifest nor in the bundle lists.
  if (hasBuiltin)
    add("packageData", "builtin.bundle", BuildBundle(root, builtin, "built-in resources", nullptr, lookupFrom(std::string::npos)));
  std::map<std::string, engine::AssetBundleManifest::Record> records;
  for (size_t i = 0; i < bundles.size(); ++i) {
    auto& b = bundles[i];
    // The closure is walked only when a material looks beyond its own bundle, and once.
    std::vector<size_t> closure;
    bool walked = false;
    auto inDependency = [&](const std::string& lowerName) {
      if (!walked) {
        walked = true;
        std::vector<bool> seen(bundles.size(), false);
        // Starts at the dependencies, not at bundle i, whose own textures MakeEntry has tried
        // before it asks here.
        std::vector<size_t> todo = depIndex[i];
        while (!todo.empty()) {
          size_t n = todo.back();
          todo.pop_back();
          if (seen[n]) continue;
          seen[n] = true;
          closure.push_back(n);
          for (size_t dep : depIndex[n]) todo.push_back(dep);
        }
      }
      return std::any_of(closure.begin(), closure.end(), [&](size_t n) { return bundleTextures[n].count(lowerName) > 0; });
    };
    b.bytes = BuildBundle(root, b.assets, "bundle '" + b.name + "'", inDependency, lookupFrom(i));
    // Must precede the hash and the size: manifest, lists and resource table describe the bytes as
    // stored, which is what a download can be compared with.
    if (b.scrambled) Scramble(b.bytes, key);
    auto hash = engine::Hash128::Md5(b.bytes);
    // Just the direct dependencies are recorded; whoever needs the full closure has to follow the
    // records.
    records[b.name] = engine::AssetBundleManifest::Record{hash, b.deps};
    result.bundleMd5[b.name] = hash.ToString();
    result.bundleSize[b.name] = b.bytes.size();
  }

  // With platform "android" and client version "1" the server files go under
  // "1/android/assetbundles" and the packaged ones under "resource/android/assetbundles".
  std::string abRoot = platform + "/assetbundles";
  std::string serverAb = clientVersion + "/" + abRoot;
  std::string innerAb = "resource/" + abRoot;
  // Without bundles neither the manifest nor filelist_inner.xml is written.
  if (!bundles.empty()) {
    engine::AssetBundleManifest manifest("AssetBundleManifest", records);
    EntryInput me;
    me.name = "AssetBundleManifest";
    me.kind = AssetKind::Manifest;
    me.encoding = TextEncoding::Utf8;
    me.data = Bytes(manifest.ToJson().dump(1, '\t'));
    // The manifest bundle is not scrambled, even when the bundles it lists are.
    auto mbytes = engine::bundle::WriteBundle({me});
    add("server", serverAb + "/assetbundles", mbytes);
    add("streaming", innerAb + "/assetbundles", mbytes);
    for (const auto& b : bundles) {
      // The server folder gets the on-demand bundles too; the packaged copy depends on inPackage
      // alone.
      add("server", serverAb + "/" + b.name, b.bytes);
      if (b.inPackage) add("streaming", innerAb + "/" + b.name, b.bytes);
    }
    // Server bundle list: every bundle the start-up update keeps current (not the on-demand ones).
    pugi::xml_document inner;
    auto container = inner.append_child("FileList").append_child("files");
    for (const auto& [name, md5] : result.bundleMd5) {
      // Remote bundles are listed in filelist_add.xml instead. The lookup cannot miss, because the
      // names in bundleMd5 come from bundles.
      if (byName[name]->remote) continue;
      auto f = container.append_child("file");
      f.append_attribute("file") = name.c_str();
      f.append_attribute("md5") = md5.c_str();
      f.append_attribute("size") = std::to_string(result.bundleSize[name]).c_str();
    }
    add("server", serverAb + "/assets/filelist_inner.xml", Bytes(XmlText(inner)));
  }

  // On-demand bundle list.
  if (d.contains("remote")) {
    const json& r = d["remote"];
    if (!r.is_object()) Fail(W + ": \"remote\" must be an object");
    pugi::xml_document add_;
    auto top = add_.append_child("FileList");
    auto entry = [&](pugi::xml_node parent, const json& e) {
      if (!e.is_object()) Fail(W + ": a remote entry is an object");
      auto n = parent.append_child("res");
      n.append_attribute("relativeFile") = Str(e, "relativeFile", "", W).c_str();
      n.append_attribute("remoteFile") = Str(e, "remoteFile", "", W).c_str();
      for (const auto& ab : StrList(e, "bundles", W)) {
        auto it = byName.find(ab);
        // Just remote bundles may be named, as their MD5 sums are the ones this list carries in
        // "fileToMd5".
        if (it == byName.end() || !it->second->remote) Fail(W + ": remote entry names '" + ab + "', which is not a remote bundle");
        n.append_child("dep").append_attribute("ab") = ab.c_str();
      }
    };
    if (r.contains("hd")) {
      auto hd = top.append_child("HD");
      if (!r["hd"].is_array()) Fail(W + ": \"hd\" must be a list");
      for (const auto& e : r["hd"]) entry(hd, e);
    }
    if (r.contains("add")) {
      auto ad = top.append_child("ADD");
      if (!r["add"].is_array()) Fail(W + ": \"add\" must be a list");
      for (const auto& g : r["add"]) {
        if (!g.is_object()) Fail(W + ": an \"add\" group is an object");
        int64_t order = Int(g, "order", 0, W);
        if (order < 0 || order > 9) Fail(W + ": a group order is one decimal digit");
        // Order 3 gives an element called "G3"; a group without "order" becomes "G0". The limit to
        // one digit keeps these names within "G0" to "G9".
        auto gn = ad.append_child(("G" + std::to_string(order)).c_str());
        if (g.contains("entries") && !g["entries"].is_array()) Fail(W + ": group entries must be a list");
        if (g.contains("entries"))
          for (const auto& e : g["entries"]) entry(gn, e);
      }
    }
    auto md5s = top.append_child("fileToMd5");
    // Covers the remote bundles whether or not an entry above names them.
    for (const auto& [name, md5] : result.bundleMd5) {
      if (!byName[name]->remote) continue;
      auto f = md5s.append_child("file");
      f.append_attribute("file") = name.c_str();
      f.append_attribute("md5") = md5.c_str();
    }
    // The same bytes go to the server and into the package, while filelist_inner.xml goes to the
    // server alone.
    auto bytes = Bytes(XmlText(add_));
    add("server", serverAb + "/assets/filelist_add.xml", bytes);
    add("streaming", innerAb + "/assets/filelist_add.xml", bytes);
  }

  // The version record the package was built with, at the top of the streaming folder: the
  // client version, then the asset, configuration-data and file-list versions.
  {
    json record;
    record["GameVersion"] = clientVersion;
    // Pairs of the member name in the record and the key in the description; a missing key counts
    // as version 1.
    const std::pair<const char*, const char*> versions[] = {
        {"AssetVersion", "assetVersion"}, {"ExcelDataVersion", "excelDataVersion"}, {"FileListVersion", "fileListVersion"}};
    // key hides the scramble key of the same name inside this loop.
    for (const auto& [member, key] : versions) {
      int64_t v = Int(d, key, 1, W);
      if (v < INT32_MIN || v > INT32_MAX) Fail(W + ": \"" + key + "\" must be a 32-bit integer");
      record[member] = v;
    }
    // Not tied to a condition: a build without bundles writes this record too.
    add("streaming", "MULVersionData.txt", Bytes(record.dump()));
  }

  // Older pipeline: resource table and version files under the web root "and/".
  if (d.contains("table") || d.contains("versionRollbackMarker") || d.contains("resVersion")) {
    std::string table;
    std::set<std::string> ids;
    if (d.contains("table")) {
      if (!d["table"].is_array()) Fail(W + ": \"table\" must be a list");
      for (const auto& t : d["table"]) {
        if (!t.is_object()) Fail(W + ": a table entry is an object");
        std::string id = Str(t, "id", "", W), path = Str(t, "path", "", W), ext = Str(t, "extension", "", W);
        if (id.empty() || !ids.insert(id).second) Fail(W + ": table id '" + id + "' is empty or repeated");
        // Fields in a table line are separated by spaces and lines by "\n", so white space inside
        // a field would shift the columns or split the line.
        auto badField = [](const std::string& s) {
          return std::any_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
        };
        // An extension must bring its own point and a folder its closing slash, because the file
        // name below is made by plain joining.
        if (badField(id) || badField(path) || badField(ext) || (!ext.empty() && ext[0] != '.') ||
            (!path.empty() && path.back() != '/'))
          Fail(W + ": table entry '" + id + "' has a bad path or extension");
        std::vector<uint8_t> bytes;
        if (t.contains("bundle")) {
          auto it = byName.find(Str(t, "bundle", "", W));
          if (it == byName.end()) Fail(W + ": table entry '" + id + "' names an unknown bundle");
          // The bundle's bytes as stored, so a scrambled bundle is hashed and copied in its
          // scrambled form.
          bytes = it->second->bytes;
        } else {
          bytes = ReadFile(SourceFile(root, Str(t, "file", "", W), "table file"));
        }
        std::string md5 = Md5Hex(bytes);
        if (bytes.size() > 0x7FFFFFFF) Fail(W + ": table entry '" + id + "' is too large");
        // -1, the default of "downloadCode", means that there is no code. The limits below keep
        // "resType" within a byte and "saveLevel" within a signed 16-bit number.
        int64_t resType = Int(t, "resType", 0, W), save = Int(t, "saveLevel", 0, W), code = Int(t, "downloadCode", -1, W);
        if (resType < 0 || resType > 255 || save < 0 || save > 32767 || code < -1 || code > 0x7FFFFFFF)
          Fail(W + ": table entry '" + id + "' has a number out of range");
        // For id "12" with path "ui/", extension ".ab", type 1 and 2048 bytes the line starts "12
        // ui/ .ab 1 2048", followed by the MD5 and the save level. An empty path is written as
        // "./"; an empty extension leaves two spaces in a row.
        table += id + " " + (path.empty() ? "./" : path) + " " + ext + " " + std::to_string(resType) + " " +
                 std::to_string(bytes.size()) + " " + md5 + " " + std::to_string(save);
        // The last column is present only when a code was given.
        if (code >= 0) table += " " + std::to_string(code);
        table += "\n";
        // The MD5 is part of the name, so changed content gets a new file name instead of
        // replacing the old file.
        std::string fileRel = path + id + "_" + md5 + ext;
        std::string why;
        // The id has been tested for white space alone, so the joined name goes through the path
        // guard before it is used.
        if (!engine::IsSafeRelativePath(fileRel, &why)) Fail(W + ": table file '" + fileRel + "' refused: " + why);
        add("server", "and/" + fileRel, std::move(bytes));
      }
    }
    // ResourceMd5.txt holds this hash, which is also part of the full table's file name, so
    // reading the small file is enough to find the matching table.
    std::string tableHash = Md5Hex(Bytes(table));
    add("server", "and/ResourceMd5.txt", Bytes(tableHash));
    add("server", "and/ResourceFull_" + tableHash + ".txt", Bytes(table));
    add("server", "and/" + resVersion + "/Resource.txt", Bytes(table));
    json version = json::object();
    version["version"] = appVersion;
    version["resVersion"] = resVersion;
    // This member is written even when absent from the description, then as 0. The two web paths
    // below appear only if given.
    version["versionRollbackMarker"] = Int(d, "versionRollbackMarker", 0, W);
    if (d.contains("resWebPath")) version["resWebPath"] = Str(d, "resWebPath", "", W);
    if (d.contains("resTestWebPath")) version["resTestWebPath"] = Str(d, "resTestWebPath", "", W);
    add("server", "and/Version.txt", Bytes(version.dump()));
    if (d.contains("reviewGlobalVersion"))
      add("server", "and/reviewGlobalVersion.txt", Bytes(std::to_string(Int(d, "reviewGlobalVersion", 0, W))));
  }

  // Sorting puts two files for the same place next to each other, which the loop below relies on,
  // and gives the result a repeatable order.
  std::sort(result.files.begin(), result.files.end(),
            [](const OutputFile& a, const OutputFile& b) { return std::tie(a.root, a.path) < std::tie(b.root, b.path); });
  // Within one root a repeated path is refused even if the bytes are equal. Run later compares the
  // joined paths, because different roots may lead to the same place.
  for (size_t i = 1; i < result.files.size(); ++i)
    if (result.files[i].root == result.files[i - 1].root && result.files[i].path == result.files[i - 1].path)
      Fail("two outputs write '" + result.files[i].path + "'");
  return result;
}

namespace {

// Temporary folders beside the output folders; removed, with whatever is left in them, when
// the run ends.
struct StagingFolders {
  std::vector<fs::path> dirs;
  // Has to be spelled out: declaring the copy constructor, even as deleted, suppresses the
  // implicit default constructor.
  StagingFolders() = default;
  // A copy would own the same folders, and its destructor would remove them while the first object
  // still needs them.
  StagingFolders(const StagingFolders&) = delete;
  StagingFolders& operator=(const StagingFolders&) = delete;
  ~StagingFolders() {
    for (const auto& d : dirs) {
      // The destructor may run while an exception from Fail is on its way; a second exception
      // thrown here would end the program, so errors are dropped.
      std::error_code ignored;
      fs::remove_all(d, ignored);
    }
  }
  fs::path Add(const fs::path& outRoot) {
    // The folder is made beside the output and not in the system's temporary folder, so that the
    // later renames normally stay within one file system.
    fs::path parent = outRoot.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) Fail("cannot create '" + parent.string() + "': " + ec.message());
    // For "out/server" this gives "out/.server.contentpack-" plus six characters. mkdtemp replaces
    // the X's in place, so it needs the string's own writable buffer.
    std::string name = (parent / ("." + outRoot.filename().string() + ".contentpack-XXXXXX")).string();
    if (!::mkdtemp(name.data()))
      Fail("cannot create a temporary folder beside '" + outRoot.string() + "': " + std::strerror(errno));
    // Registered as soon as it exists, so the destructor removes it also when a later step throws.
    dirs.emplace_back(name);
    return dirs.back();
  }
};

// Returns false for a failed open as well as a failed write, since the stream keeps its error
// state through the later calls.
bool WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test because buffered data may reach the disk only now, and a full disk
  // would show no sooner.
  out.close();
  return !out.fail();
}

}  // namespace

// Works in stages: build, resolve and check the targets, write them to temporary folders, move
// them into place. Returns the number of distinct files written, or 0 if no file has an output
// folder.
size_t Run(const Options& opt) {
  BuildResult r = Build(opt);
  // rootDirs and rootNames are parallel; their common index is also Target::root and the index
  // into stage.
  const std::string* rootDirs[] = {&opt.packageData, &opt.streaming, &opt.server};
  const char* rootNames[] = {"packageData", "streaming", "server"};
  struct Target {
    fs::path path;  // where the file goes
    size_t root;    // index into rootDirs
    const OutputFile* file;
  };
  // Every target is checked before anything is written, so that a refused name or a
  // collision writes nothing at all.
  std::vector<Target> targets;
  std::map<std::string, const Target*> byPath;
  for (const auto& f : r.files) {
    size_t ri = 0;
    while (ri < 3 && f.root != rootNames[ri]) ++ri;
    // Files of a root whose folder is left empty are dropped, so a caller can ask for some of the
    // outputs only.
    if (ri == 3 || rootDirs[ri]->empty()) continue;
    std::string why;
    auto p = engine::SafeJoin(*rootDirs[ri], f.path, &why);
    if (!p) Fail("output '" + f.path + "' refused: " + why);
    // Points into r.files, which must stay unchanged until the end of the function.
    targets.push_back(Target{*p, ri, &f});
  }
  // Output folders may nest (the streaming folder inside the package folder), so collisions
  // are found on the joined paths. The same bytes twice at one place are written once.
  {
    std::vector<Target> unique;
    std::map<std::string, size_t> seen;
    for (auto& t : targets) {
      // The map stores an index and not a pointer, because unique may reallocate as it grows.
      auto [it, fresh] = seen.emplace(t.path.string(), unique.size());
      if (fresh) unique.push_back(t);
      else if (unique[it->second].file->bytes != t.file->bytes) Fail("two outputs write '" + t.path.string() + "'");
    }
    targets = std::move(unique);
    // Filled after targets has its final content, since the map keeps pointers into it.
    for (const auto& t : targets) byPath.emplace(t.path.string(), &t);
    for (const auto& t : targets) {
      const std::string p = t.path.string();
      // Looks up each folder above the target: for "/out/a/b" that is "/out" and "/out/a". The
      // search starts at 1 to skip the leading slash.
      for (size_t pos = p.find('/', 1); pos != std::string::npos; pos = p.find('/', pos + 1))
        if (auto it = byPath.find(p.substr(0, pos)); it != byPath.end())
          Fail("outputs '" + it->second->file->path + "' and '" + t.file->path +
               "' collide: the first would be a file and a folder at once");
    }
  }
  // What stands in the output folders already: a folder where a file goes, or a file where
  // a folder goes, would fail the move part-way.
  {
    std::set<std::string> checked;
    for (const auto& t : targets) {
      std::error_code ec;
      // symlink_status does not follow links, so a link to a folder is let through here: a rename
      // replaces the link itself.
      if (fs::is_directory(fs::symlink_status(t.path, ec)))
        Fail("cannot write '" + t.path.string() + "': a folder stands there");
      // Walks up from the target's folder. A folder already in checked ends the walk, as the ones
      // above it were dealt with at that time.
      for (fs::path d = t.path.parent_path(); checked.insert(d.string()).second; d = d.parent_path()) {
        // Follows links, unlike the test above, so a link to a folder serves as a folder here.
        auto st = fs::status(d, ec);
        if (fs::is_directory(st)) break;  // its ancestors are folders too
        if (fs::exists(st)) Fail("cannot write '" + t.path.string() + "': '" + d.string() + "' is not a folder");
        // The parent of "/" is "/" itself and that of an empty path is empty, so this ends the
        // walk at the top.
        if (d == d.parent_path()) break;
      }
    }
  }
  // Returns before a temporary folder is created.
  if (targets.empty()) return 0;

  // Build into temporary folders beside the outputs.
  StagingFolders staging;
  fs::path stage[3];
  // Files keep their root-relative path under "new", and the ones they replace get the same path
  // under "old", so the two cannot clash.
  auto staged = [&](const Target& t, const char* part) {
    return stage[t.root] / part / t.file->path;
  };
  for (const auto& t : targets) {
    // A root gets its temporary folder with its first file; roots without files get none.
    if (stage[t.root].empty()) {
      // Resolves links and "..", so that for an output folder given as a link the temporary folder
      // lands beside the real one. The weak form also accepts a path that does not exist yet.
      fs::path base = fs::weakly_canonical(fs::absolute(*rootDirs[t.root])).lexically_normal();
      // A trailing slash, as in "/out/server/", leaves an empty last component; going to the
      // parent drops it and keeps the folder's name for Add.
      if (base.filename().empty()) base = base.parent_path();
      stage[t.root] = staging.Add(base);
    }
    fs::path p = staged(t, "new");
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    if (ec || !WriteBytes(p, t.file->bytes))
      Fail("cannot write '" + t.path.string() + "'" + (ec ? ": " + ec.message() : std::string()));
  }

  // Move every file into place. A file already there is kept (hard-linked, or moved when the
  // file system has no links) until the last move succeeded, so that a failed move puts the
  // previous output back.
  struct Moved {
    // Points into targets, which is no longer changed at this stage.
    const Target* target;
    fs::path backup;  // empty when nothing stood at the target
  };
  std::vector<Moved> moved;
  for (const auto& t : targets) {
    std::error_code ec;
    fs::path backup;
    fs::create_directories(t.path.parent_path(), ec);
    std::error_code missing;  // set when nothing stands there, which is fine
    if (!ec && fs::exists(fs::symlink_status(t.path, missing))) {
      backup = staged(t, "old");
      fs::create_directories(backup.parent_path(), ec);
      if (!ec) {
        // With a link the old file stays visible until the rename below replaces it. The fallback
        // moves it away first, leaving the place empty for a moment.
        fs::create_hard_link(t.path, backup, ec);
        if (ec) {
          ec.clear();
          fs::rename(t.path, backup, ec);
        }
      }
    }
    if (!ec) fs::rename(staged(t, "new"), t.path, ec);
    if (ec) {
      // This target is not in moved yet, but its old file may already have been moved aside, so it
      // joins the rollback. If no backup was made after all, the rename in the loop fails and is
      // ignored.
      if (!backup.empty()) moved.push_back(Moved{&t, backup});
      // Undone in reverse order. Errors are ignored so that one file that cannot be restored does
      // not keep the others from being put back.
      for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        std::error_code ignored;
        if (it->backup.empty()) fs::remove(it->target->path, ignored);
        else fs::rename(it->backup, it->target->path, ignored);
      }
      Fail("cannot write '" + t.path.string() + "': " + ec.message());
    }
    moved.push_back(Moved{&t, backup});
  }
  // On return the staging object removes its folders, and with them the old files kept under
  // "old", so from here there is no way back to the previous output.
  return targets.size();
}

}  // namespace contentpack
