#pragma once
// SecureStore: the few secrets the client keeps between runs (the developer login's
// signature text), stored encrypted instead of in the plain preference file.
//
// File "securestore.dat" in the persistent data folder:
//   "GCSS1" | salt (16 bytes) | nonce (12 bytes) | AES-256-GCM ciphertext | tag (16 bytes)
// The plaintext is a JSON object of text values. The key is HMAC-SHA256(salt, label | the
// device profile's unique id), so a copy of the file taken to another device does not open.
// Salt and nonce are fresh on every write; the file header is authenticated as well. Writes
// replace the file atomically (temporary file, sync, rename), as the preference store does.
//
// A file that cannot be read back (another device, damage, a foreign format) counts as an
// empty store, with one warning; the next write replaces it. Without a persistent folder the
// values live in memory only. Main thread only.
#include <string>

class SecureStore {
 public:
  static constexpr const char* kFileName = "securestore.dat";

  static bool HasKey(const std::string& key);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  // True when the value reached the file (or there is no persistent folder to write to).
  static bool SetString(const std::string& key, const std::string& value);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();

  // Moves a value that an older client kept in the plain preference store: when the
  // preference `key` exists, its text is stored here (unless a value is already here) and the
  // preference is deleted and the preference file saved. The plain value stays only when it
  // could not be written here.
  static void MovePlainPreference(const std::string& key);

  // The file's path; empty without a persistent folder.
  static std::string filePath();
  // Forgets the cached values (the next call reads the file again).
  static void ResetForTests();
};
