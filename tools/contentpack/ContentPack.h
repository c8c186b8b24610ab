#pragma once
// contentpack: turns a content source folder and a build description into what the client
// reads. Everything is built in memory first, then written into a temporary folder beside
// each output folder and moved into place only when every file was written, so a failed build
// leaves the previous output as it was. The same input gives byte-identical output. Output
// goes only under the folders given, through the path guard.
//
// Outputs (each optional):
//   packageData  builtin.bundle (built-in resources and build scenes)
//   streaming    resource/{platform}/assetbundles/{bundles shipped in the package, manifest,
//                assets/filelist_add.xml}
//   server       {clientVersion}/{platform}/assetbundles/{every bundle, manifest,
//                assets/filelist_inner.xml, assets/filelist_add.xml}
//                and/{Version.txt, reviewGlobalVersion.txt, ResourceMd5.txt,
//                ResourceFull_{hash}.txt, {resVersion}/Resource.txt, table files}
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace contentpack {

struct Options {
  std::string source;       // content source folder
  std::string description;  // build description (JSON); relative to source when not absolute
  std::string packageData;
  std::string streaming;
  std::string server;
  // Key of the scrambled code bundles: the build setting GAMECORE_SCRAMBLE_KEY, which the
  // client's unscrambling stream reads too.
  uint32_t scrambleKey = GAMECORE_SCRAMBLE_KEY;
  bool keyGiven = false;  // --key overrides the description's "scrambleKey"
};

// One output file: path relative to its output root, and its bytes.
struct OutputFile {
  std::string root;  // "packageData", "streaming" or "server"
  std::string path;
  std::vector<uint8_t> bytes;
};

struct BuildResult {
  std::vector<OutputFile> files;               // sorted by root, then path
  std::map<std::string, std::string> bundleMd5;  // bundle name -> md5 of the file as stored
  std::map<std::string, uint64_t> bundleSize;
};

// Builds every output in memory. Raises std::runtime_error with a message naming the
// offending file or entry on bad input.
BuildResult Build(const Options& options);
// Build, then write the files under their roots. Returns the number of files written.
size_t Run(const Options& options);

// A scramble key as text: decimal, 0x-prefixed hexadecimal or 0-prefixed octal, nothing
// else (no sign, no spaces), at most 32 bits. False when the text is not such a number.
bool ParseScrambleKey(const std::string& text, uint32_t* key);

// The scrambling of code bundles: byte i XOR key byte (i mod 4), least significant first.
void Scramble(std::vector<uint8_t>& bytes, uint32_t key);

}  // namespace contentpack
