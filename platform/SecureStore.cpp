/*
 * Keeps a table of text values in memory and mirrors it to one encrypted file. Calls that read or
 * change values first go through Current(), which loads the file by way of Decrypt and a JSON
 * parse when the cache does not match the present folder and device. Changes go to the cache
 * first, and Write then seals the whole table again with Encrypt and replaces the file. All of
 * this shares one static StoreState without a lock, so calls must not overlap across threads.
 */
#include "platform/SecureStore.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/ShareUtils.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"

namespace {

constexpr char kMagic[] = "GCSS1";
// Leaves out the terminating zero: sizeof is 6, so 5 bytes are written and compared.
constexpr size_t kMagicLen = sizeof(kMagic) - 1;
constexpr size_t kSaltLen = 16;
constexpr size_t kNonceLen = 12;
constexpr size_t kTagLen = 16;
// 5 + 16 + 12 = 33 bytes stand before the ciphertext. An empty table, "{}", therefore gives a file
// of 33 + 2 + 16 = 51 bytes.
constexpr size_t kHeaderLen = kMagicLen + kSaltLen + kNonceLen;
// Part of the message each key is derived from; changing this text makes existing files impossible
// to open.
constexpr char kKeyLabel[] = "gamecore secure store key v1|";

using Key = std::array<unsigned char, 32>;

// The cache together with the path and device id it belongs to; Current() compares both to decide
// whether the values still apply.
struct StoreState {
  bool loaded = false;
  std::string path;      // the file the cache was read from ("" = memory only)
  std::string deviceId;  // the device id the cache was read with
  std::map<std::string, std::string> values;
};

StoreState& S() {
  static StoreState s;
  return s;
}

std::string DeviceId() { return engine::DeviceProfile::Current().deviceUniqueIdentifier; }

// Returns "" without a persistent folder, which Load and Write take as the sign to leave the disk
// alone.
std::string PathNow() {
  const std::string folder = engine::Application::persistentDataPath();
  if (folder.empty()) return "";
  return (std::filesystem::path(folder) / SecureStore::kFileName).string();
}

// The salt serves as the HMAC key and the label plus device id as the message. SHA-256 yields 32
// bytes, exactly the size of Key; any other outcome returns false.
bool DeriveKey(const unsigned char* salt, const std::string& deviceId, Key& key) {
  std::string msg = kKeyLabel;
  msg += deviceId;
  unsigned int len = 0;
  const unsigned char* out = HMAC(EVP_sha256(), salt, static_cast<int>(kSaltLen),
                                  reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), key.data(), &len);
  return out != nullptr && len == key.size();
}

// Frees the context on every way out of the caller. Creation can fail and leave ctx null, so
// callers test it before use.
struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// Builds the file image in a single buffer of its final size. GCM ciphertext is as long as its
// plaintext, so the tag's place is known beforehand: body + plain.size().
std::optional<std::string> Encrypt(const std::string& plain, const std::string& deviceId) {
  std::string out(kHeaderLen + plain.size() + kTagLen, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(bytes, kMagic, kMagicLen);
  unsigned char* salt = bytes + kMagicLen;
  unsigned char* nonce = salt + kSaltLen;
  // GCM must not see the same key and nonce twice. A new salt gives a new key for each write, and
  // a failed random source stops the write.
  if (RAND_bytes(salt, kSaltLen) != 1 || RAND_bytes(nonce, kNonceLen) != 1) return std::nullopt;
  Key key{};
  if (!DeriveKey(salt, deviceId, key)) return std::nullopt;
  CipherCtx c;
  int len = 0;
  // The order matters: choose the cipher, set the nonce length, then supply key and nonce. The
  // update with a null output encrypts nothing; it feeds the header to the tag calculation.
  bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1 &&
            EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce) == 1 &&
            EVP_EncryptUpdate(c.ctx, nullptr, &len, bytes, static_cast<int>(kHeaderLen)) == 1;
  unsigned char* body = bytes + kHeaderLen;
  ok = ok && EVP_EncryptUpdate(c.ctx, body, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                               static_cast<int>(plain.size())) == 1;
  int tail = 0;
  // The tag can be fetched only after the final step, which adds no bytes in GCM.
  ok = ok && EVP_EncryptFinal_ex(c.ctx, body + len, &tail) == 1 &&
       EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, body + plain.size()) == 1;
  // Wipes the key before either return, so that it does not linger on the stack.
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) return std::nullopt;
  return out;
}

std::optional<std::string> Decrypt(const std::string& file, const std::string& deviceId) {
  // The shortest accepted file is 33 + 16 = 49 bytes. Without this check the unsigned subtraction
  // for bodyLen would wrap on a shorter one.
  if (file.size() < kHeaderLen + kTagLen || file.compare(0, kMagicLen, kMagic) != 0) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  const unsigned char* salt = bytes + kMagicLen;
  const unsigned char* nonce = salt + kSaltLen;
  const size_t bodyLen = file.size() - kHeaderLen - kTagLen;
  const unsigned char* body = bytes + kHeaderLen;
  Key key{};
  if (!DeriveKey(salt, deviceId, key)) return std::nullopt;
  std::string plain(bodyLen, '\0');
  std::array<unsigned char, kTagLen> tag{};
  std::memcpy(tag.data(), body + bodyLen, kTagLen);
  CipherCtx c;
  int len = 0;
  // Mirrors Encrypt: the same 33 header bytes go in as authenticated data before the body, and the
  // expected tag must be set before the final step.
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1 &&
            EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce) == 1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &len, bytes, static_cast<int>(kHeaderLen)) == 1 &&
            EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, body,
                              static_cast<int>(bodyLen)) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) == 1;
  int tail = 0;
  // The final step checks the tag: a wrong key or a changed byte fails here.
  ok = ok && EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &tail) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  // The buffer already holds decrypted bytes before the tag is checked, so it is handed out only
  // after the final step succeeded.
  if (!ok) return std::nullopt;
  return plain;
}

void Load(StoreState& s, const std::string& path, const std::string& deviceId) {
  // Resetting and marking as loaded first means every early return leaves a valid empty cache, and
  // an unreadable file is not read and warned about again on each call.
  s = StoreState{};
  s.loaded = true;
  s.path = path;
  s.deviceId = deviceId;
  if (path.empty()) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;  // nothing stored yet
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  auto plain = Decrypt(ss.str(), deviceId);
  if (!plain) {
    engine::Debug::LogWarning("SecureStore: " + path + " cannot be read on this device; starting empty");
    return;
  }
  // With exceptions turned off, malformed text gives a discarded value, which fails the is_object
  // test below.
  auto j = nlohmann::json::parse(*plain, nullptr, false);
  if (!j.is_object()) {
    engine::Debug::LogWarning("SecureStore: " + path + " holds no value table; starting empty");
    return;
  }
  // Entries that are not text are skipped, so they disappear from the file at the next write.
  for (auto& [k, v] : j.items())
    if (v.is_string()) s.values[k] = v.get<std::string>();
}

// The cache, read again when the persistent folder or the device changed.
StoreState& Current() {
  auto& s = S();
  const std::string path = PathNow();
  const std::string id = DeviceId();
  if (!s.loaded || s.path != path || s.deviceId != id) Load(s, path, id);
  return s;
}

// Rewrites the whole table, whatever changed. Memory-only mode counts as success. Keys and values
// must be valid UTF-8, because dump() throws on other bytes.
bool Write(StoreState& s) {
  if (s.path.empty()) return true;
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [k, v] : s.values) j[k] = v;
  auto sealed = Encrypt(j.dump(), s.deviceId);
  if (!sealed) {
    engine::Debug::LogError("SecureStore: encryption failed; nothing written");
    return false;
  }
  std::string why;
  if (!ShareUtils::WriteFileReplacing(s.path, *sealed, &why)) {
    engine::Debug::LogError("SecureStore: " + why);
    return false;
  }
  return true;
}

}  // namespace

bool SecureStore::HasKey(const std::string& key) { return Current().values.count(key) > 0; }

std::string SecureStore::GetString(const std::string& key, const std::string& defaultValue) {
  const auto& values = Current().values;
  auto it = values.find(key);
  return it == values.end() ? defaultValue : it->second;
}

// The cache is changed before the write, so after a false result the value can still be read in
// this run.
bool SecureStore::SetString(const std::string& key, const std::string& value) {
  auto& s = Current();
  s.values[key] = value;
  return Write(s);
}

void SecureStore::DeleteKey(const std::string& key) {
  auto& s = Current();
  // An absent key causes no write.
  if (s.values.erase(key) > 0) Write(s);
}

void SecureStore::DeleteAll() {
  auto& s = Current();
  s.values.clear();
  // The file is removed instead of being rewritten as an empty table; Load treats a missing file
  // as an empty store. The error code keeps remove from throwing.
  if (s.path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(s.path, ec);
}

void SecureStore::MovePlainPreference(const std::string& key) {
  if (!engine::PlayerPrefs::HasKey(key)) return;
  // The order of the test matters: when the key is already stored, SetString is not reached, so
  // the older plain text cannot overwrite it, and the preference is still dropped below.
  if (!HasKey(key) && !SetString(key, engine::PlayerPrefs::GetString(key))) return;
  engine::PlayerPrefs::DeleteKey(key);
  engine::PlayerPrefs::Save();
}

std::string SecureStore::filePath() { return PathNow(); }

void SecureStore::ResetForTests() { S() = StoreState{}; }
