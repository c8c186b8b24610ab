/*
 * Builds bundle names, asset names and file paths by plain text rules, keeping no state. Each
 * naming method joins its pieces first and then changes the result in place. Bundle names produced
 * here serve as keys elsewhere, so a change to case or space handling must match the names in the
 * manifest and on disk. ChooseBundleFile is the one method that looks at the file system.
 */
#include "resources/AssetBundleLoadUtility.h"

#include <filesystem>
#include <system_error>

namespace AssetBundleSystem {

namespace {

constexpr std::string_view kAssets = "assets/";
constexpr std::string_view kResources = "assets/resources/";
constexpr std::string_view kAb = ".ab";

void LowerInPlace(std::string& s, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') s[i] = static_cast<char>(c + ('a' - 'A'));
  }
}

void LowerAndUnderscore(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + ('a' - 'A'));
    else if (c == ' ')
      c = '_';
  }
}

std::string Concat(std::string_view a, std::string_view b, std::string_view c) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out.append(a).append(b).append(c);
  return out;
}

}  // namespace

// The prefix test sees the text before any lower-casing, so it is case-sensitive. "ui/Main" with
// ".prefab" gives "assets/resources/ui/Main.prefab", while "assets/ui/Main" gives
// "assets/ui/main.prefab".
std::string AssetBundleLoadUtility::RelativeFileToAssetName(std::string_view relativeFile, std::string_view ext) {
  if (CustomStartsWith(relativeFile, kAssets)) {
    std::string out = Concat({}, relativeFile, ext);
    LowerInPlace(out);
    return out;
  }
  return Concat(kResources, relativeFile, ext);
}

// Example: "ui/Main Menu" becomes "assets/resources/ui/main_menu.ab". Asset names keep their
// spaces, so the two names of one resource can differ in more than the ending.
std::string AssetBundleLoadUtility::ResourcesRelativeFileToAssetBundleName(std::string_view relativeFile) {
  std::string out = CustomStartsWith(relativeFile, kAssets) ? Concat({}, relativeFile, kAb)
                                                            : Concat(kResources, relativeFile, kAb);
  LowerAndUnderscore(out);
  return out;
}

std::string AssetBundleLoadUtility::GetAtlasAssetBundleName(std::string_view atlasName) {
  std::string out = Concat("assets/resource/atlas/", atlasName, kAb);
  LowerInPlace(out);
  return out;
}

std::string AssetBundleLoadUtility::GetRemoteAtlasAssetBundleName(std::string_view atlasName) {
  std::string out = Concat("assets/resource_add/atlas/", atlasName, kAb);
  LowerInPlace(out);
  return out;
}

std::string AssetBundleLoadUtility::RelativeFileToAssetBundleName(std::string_view relativeFile) {
  size_t dot = relativeFile.rfind('.');
  // Example: "assets/ui/Main Menu.prefab" loses its ending and becomes "assets/ui/main_menu.ab". A
  // dot at position 0 does not count as the start of an ending, so the stem cannot become empty
  // through the cut.
  std::string_view stem = (dot != std::string_view::npos && dot > 0) ? relativeFile.substr(0, dot) : relativeFile;
  std::string out = Concat({}, stem, kAb);
  LowerAndUnderscore(out);
  return out;
}

std::string AssetBundleLoadUtility::NormalizePath(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + ('a' - 'A'));
    else if (c == '\\')
      c = '/';
  }
  return out;
}

bool AssetBundleLoadUtility::CustomStartsWith(std::string_view a, std::string_view b) {
  // Only the shorter length is compared, so "ass" matches "assets/" on three characters.
  size_t n = a.size() < b.size() ? a.size() : b.size();
  return a.substr(0, n) == b.substr(0, n);
}

bool AssetBundleLoadUtility::CustomEndsWith(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  return a.substr(a.size() - n) == b.substr(b.size() - n);
}

std::string AssetBundleLoadUtility::ChooseBundleFile(const std::string& outerPath, const std::string& innerPath,
                                                     std::string_view relativeName) {
  std::string outer = Concat(outerPath, "/", relativeName);
  std::error_code ec;
  // The error_code overload does not throw on a file system error; it reports false and the inner
  // path is chosen. The disk is asked on each call, so once the outer copy is deleted the same
  // call returns the inner path.
  if (std::filesystem::is_regular_file(outer, ec)) return outer;
  return Concat(innerPath, "/", relativeName);
}

}  // namespace AssetBundleSystem
