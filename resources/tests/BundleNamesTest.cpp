/*
 * Pins the text rules that turn asset paths into asset and bundle names, and the choice between
 * the persistent and the in-package copy of a bundle. The naming tests are tables of strings that
 * touch no files. The choice test needs the fixture's folders, because its answer depends on what
 * exists on disk.
 */
#include "resources/AssetBundleLoadUtility.h"

#include "resources/tests/ResTestSupport.h"

namespace restest {
namespace {

using AssetBundleSystem::AssetBundleLoadUtility;

// "Config/Item List" does not start like "assets/", so "assets/resources/" goes in front. Its
// asset name keeps case and space, while its bundle name is lower-cased and gets an underscore. A
// path already under "assets/" has its asset name lower-cased too, but keeps the space there.
TEST(BundleNamesTest, NamingTable) {
  struct Row {
    std::string relativeFile, ext, assetName, bundleName;
  } rows[] = {
      {"assets/resource/ui/prefabs/LoginView", ".prefab", "assets/resource/ui/prefabs/loginview.prefab",
       "assets/resource/ui/prefabs/loginview.ab"},
      {"assets/Resource/UI/My View", ".prefab", "assets/resource/ui/my view.prefab", "assets/resource/ui/my_view.ab"},
      {"Config/Item List", ".txt", "assets/resources/Config/Item List.txt", "assets/resources/config/item_list.ab"},
      {"", ".txt", ".txt", ".ab"},  // the empty text is a prefix of "assets/"
      {"ass", "", "ass", "ass.ab"},  // so is any proper prefix
      {".hidden", ".txt", "assets/resources/.hidden.txt", "assets/resources/.hidden.ab"},
      {"ASSETS/x", ".png", "assets/resources/ASSETS/x.png", "assets/resources/assets/x.ab"},  // ordinal prefix test
      {"assets/\xC3\x84rger", ".txt", "assets/\xC3\x84rger.txt", "assets/\xC3\x84rger.ab"},  // ASCII only
  };
  for (const auto& r : rows) {
    EXPECT_EQ(AssetBundleLoadUtility::RelativeFileToAssetName(r.relativeFile, r.ext), r.assetName) << r.relativeFile;
    EXPECT_EQ(AssetBundleLoadUtility::ResourcesRelativeFileToAssetBundleName(r.relativeFile), r.bundleName)
        << r.relativeFile;
  }
}

// Atlas names are lower-cased but keep their spaces, unlike the general rule below, which turns
// "Main View" into "main_view".
TEST(BundleNamesTest, AtlasAndGeneralBundleNames) {
  EXPECT_EQ(AssetBundleLoadUtility::GetAtlasAssetBundleName("Common UI"), "assets/resource/atlas/common ui.ab");
  EXPECT_EQ(AssetBundleLoadUtility::GetRemoteAtlasAssetBundleName("Hero"), "assets/resource_add/atlas/hero.ab");
  // Only the part from the last "." is replaced, so "a.b.c" gives "a.b.ab"; a "." at index 0 does
  // not count as the start of an extension.
  struct Row {
    std::string in, out;
  } rows[] = {
      {"Assets/UI/Main View.prefab", "assets/ui/main_view.ab"},
      {".hidden", ".hidden.ab"},  // the only "." is the first character
      {"a.b.c", "a.b.ab"},
      {"noext", "noext.ab"},
      {"", ".ab"},
  };
  for (const auto& r : rows) EXPECT_EQ(AssetBundleLoadUtility::RelativeFileToAssetBundleName(r.in), r.out) << r.in;
  // Backslashes become slashes and letters lower case; the extension stays.
  EXPECT_EQ(AssetBundleLoadUtility::NormalizePath("Assets\\UI\\A.png"), "assets/ui/a.png");
  EXPECT_EQ(AssetBundleLoadUtility::manifestAssetBundle(), "assetbundles");
  EXPECT_EQ(AssetBundleLoadUtility::manifestAssetName(), "AssetBundleManifest");
}

// The test is true when either text is a prefix (or suffix) of the other, so swapping the
// arguments changes nothing and the empty text matches everything. Case counts: "Assets/" does not
// start with "assets/" but does end with "sets/".
TEST(BundleNamesTest, CustomStartsAndEndsWithAreSymmetric) {
  struct Row {
    std::string a, b;
    bool starts, ends;
  } rows[] = {
      {"assets/x", "assets/", true, false}, {"ass", "assets/", true, false}, {"", "assets/", true, true},
      {"assets/", "", true, true},          {"x.ab", ".ab", false, true},    {".ab", "x.ab", false, true},
      {"abc", "abd", false, false},         {"Assets/", "assets/", false, false}, {"Assets/", "sets/", false, true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(AssetBundleLoadUtility::CustomStartsWith(r.a, r.b), r.starts) << r.a << " | " << r.b;
    EXPECT_EQ(AssetBundleLoadUtility::CustomEndsWith(r.a, r.b), r.ends) << r.a << " | " << r.b;
  }
}

class BundleFileChoiceTest : public ResTest {};

TEST_F(BundleFileChoiceTest, ThePersistentCopyWinsWhenItExistsElseTheInPackagePathWithoutATest) {
  const std::string rel = "assets/resource/ui/prefabs/loginview.ab";
  const CPathManager& m = paths();
  // Nothing has been written yet, and still the in-package path comes back. A caller therefore
  // learns of a missing bundle only when it opens the file.
  EXPECT_EQ(AssetBundleLoadUtility::ChooseBundleFile(m.outerResourcesPath, m.innerResourcesPath, rel),
            streaming().string() + "/resource/android/assetbundles/" + rel);
  Write(persistent / "android/assetbundles" / rel, "bundle");
  EXPECT_EQ(AssetBundleLoadUtility::ChooseBundleFile(m.outerResourcesPath, m.innerResourcesPath, rel),
            persistent.string() + "/android/assetbundles/" + rel);
  // A folder of that name is not a bundle file.
  const std::string other = "assets/resource/x.ab";
  // The check has to ask for a regular file; a plain existence test would pick this folder.
  fs::create_directories(persistent / "android/assetbundles" / other);
  EXPECT_EQ(AssetBundleLoadUtility::ChooseBundleFile(m.outerResourcesPath, m.innerResourcesPath, other),
            m.innerResourcesPath + "/" + other);
}

}  // namespace
}  // namespace restest
