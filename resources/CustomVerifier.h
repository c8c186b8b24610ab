#pragma once
// CustomVerifier: the certificate check the content-server requests consult. A chain is valid
// only when it builds to a root of the trust store (the system store plus the web layer's
// extra CA file), every certificate is within its validity period, and the leaf is issued for
// the host name (or IP address) of the target address.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Assets::Script::Framework::Core::Downloader {

class CustomVerifier {
 public:
  // chain: PEM certificates, the leaf first (a single text may hold several). False for an
  // empty or unreadable chain, an address without a host, or any failed check.
  bool IsValid(const std::string& targetAddress, const std::vector<std::string>& chain) const;

  // The instant the validity periods are checked at (seconds since 1970); nullopt: now.
  static void SetCheckTime(std::optional<int64_t> unixSeconds);
};

}  // namespace Assets::Script::Framework::Core::Downloader
