/*
 * Checks a server's certificate chain with OpenSSL: it takes the host from the address, parses the
 * PEM texts, builds a fresh trust store and lets X509_verify_cert judge path, dates, purpose and
 * host together. The first certificate is the one verified; the later ones only help to build the
 * path and confer no trust. The check time is process-wide, shared by all instances.
 */
#include "resources/CustomVerifier.h"

#include <atomic>
#include <memory>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "engine/web/WebConfig.h"

namespace Assets::Script::Framework::Core::Downloader {

namespace {

// A separate flag, because 0 is itself a valid instant and cannot mean "unset".
std::atomic<bool> g_hasTime{false};
std::atomic<int64_t> g_time{0};

struct Deleters {
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
  void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};
template <class T>
using Ptr = std::unique_ptr<T, Deleters>;
// The stack holds a reference on each certificate, so freeing it must release those too.
struct StackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

// The host of "scheme://[user@]host[:port][/...]" (brackets of an IPv6 literal removed).
std::string HostOf(const std::string& address) {
  size_t start = address.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = address.find_first_of("/?#", start);
  std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  // Handled before the port is cut off, since an IPv6 literal contains colons: "[::1]:443" gives
  // "::1". A missing "]" gives an empty host, which IsValid rejects.
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
  }
  size_t colon = authority.find(':');
  return authority.substr(0, colon);
}

}  // namespace

void CustomVerifier::SetCheckTime(std::optional<int64_t> unixSeconds) {
  g_time.store(unixSeconds.value_or(0));
  g_hasTime.store(unixSeconds.has_value());
}

bool CustomVerifier::IsValid(const std::string& targetAddress, const std::vector<std::string>& chain) const {
  const std::string host = HostOf(targetAddress);
  if (host.empty()) return false;

  std::vector<Ptr<X509>> certs;
  for (const std::string& pem : chain) {
    Ptr<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return false;
    while (X509* c = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) certs.emplace_back(c);
  }
  if (certs.empty()) return false;

  Ptr<X509_STORE> store(X509_STORE_new());
  if (!store || X509_STORE_set_default_paths(store.get()) != 1) return false;
  const std::string extra = engine::WebConfig::Get().extraCaFile;
  if (!extra.empty() && X509_STORE_load_file(store.get(), extra.c_str()) != 1) return false;

  std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
  if (!untrusted) return false;
  for (size_t i = 1; i < certs.size(); ++i) {
    // certs and the stack both free their certificates, so the stack needs its own reference; a
    // failed push has not taken it, hence the manual free.
    if (X509_up_ref(certs[i].get()) != 1) return false;
    if (sk_X509_push(untrusted.get(), certs[i].get()) <= 0) {
      X509_free(certs[i].get());
      return false;
    }
  }

  // Declared last, so it is freed before the store, stack and certificates it refers to.
  Ptr<X509_STORE_CTX> ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), certs[0].get(), untrusted.get()) != 1) return false;
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  if (g_hasTime.load()) X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(g_time.load()));
  // The host is a DNS name or an IP address literal.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
    // Reached when the host is no IP literal. "*.example.com" still matches "a.example.com", but
    // "f*.example.com" matches nothing.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) != 1) return false;
  }
  return X509_verify_cert(ctx.get()) == 1;
}

}  // namespace Assets::Script::Framework::Core::Downloader
