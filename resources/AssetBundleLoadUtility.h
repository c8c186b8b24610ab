#pragma once
// Bundle naming rules: how a relative resource file becomes a bundle name and an asset name
// inside it, the manifest bundle's names, and which copy of a bundle file is opened.
// Lower-casing is ASCII only (A-Z), done in place on the freshly built text, so each name
// costs one allocation.
#include <string>
#include <string_view>

namespace AssetBundleSystem {

class AssetBundleLoadUtility {
 public:
  static inline const std::string _manifestAssetBundle = "assetbundles";
  static inline const std::string _manifestAssetName = "AssetBundleManifest";
  static const std::string& manifestAssetBundle() { return _manifestAssetBundle; }
  static const std::string& manifestAssetName() { return _manifestAssetName; }

  // Lower-case of relativeFile + ext under "assets/"; otherwise "assets/resources/" +
  // relativeFile + ext with the case kept.
  static std::string RelativeFileToAssetName(std::string_view relativeFile, std::string_view ext);
  // relativeFile (under "assets/") or "assets/resources/" + relativeFile, + ".ab", lower-case,
  // spaces turned into underscores.
  static std::string ResourcesRelativeFileToAssetBundleName(std::string_view relativeFile);
  static std::string GetAtlasAssetBundleName(std::string_view atlasName);
  static std::string GetRemoteAtlasAssetBundleName(std::string_view atlasName);
  // Lower-case, spaces to underscores, the text before the last "." when that "." is past
  // the first character, then ".ab".
  static std::string RelativeFileToAssetBundleName(std::string_view relativeFile);
  // Lower-case, every backslash turned into "/".
  static std::string NormalizePath(std::string_view path);
  // Ordinal; true when b is a prefix (suffix) of a, and also when a is one of b.
  static bool CustomStartsWith(std::string_view a, std::string_view b);
  static bool CustomEndsWith(std::string_view a, std::string_view b);

  // The file to open for a bundle: outerPath + "/" + name when that file exists, else
  // innerPath + "/" + name without a test (the engine reads in-package files itself).
  static std::string ChooseBundleFile(const std::string& outerPath, const std::string& innerPath,
                                      std::string_view relativeName);
};

}  // namespace AssetBundleSystem
