/*
 * Turns a request into a configured libcurl easy handle, receives its data through callbacks and
 * translates the outcome into a response. The constructor validates first, then picks one of three
 * sinks for the body: memory, file or queue. The owner calls Start, drives the handle, asks
 * CheckLimits regularly and calls Finish once at the end. Callbacks record a failure of their own
 * in sinkError_ and return a short count to make libcurl stop; Finish then prefers that text to
 * libcurl's general one.
 */
#include "engine/web/CurlSetup.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "engine/value/ScriptError.h"
#include "engine/web/WebConfig.h"

namespace engine::webdetail {

namespace {
// Applies to bodies kept in memory when the request sets no limit of its own.
constexpr int64_t kDefaultMemoryLimit = 64LL * 1024 * 1024;

// A CR or LF inside a name, value or URL would end the line early and begin another one.
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}
}  // namespace

void EnsureCurlGlobal() {
  static std::once_flag once;
  // Transfers may be created on several threads at once, and the global setup must run one time
  // before any handle exists.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Transfer::Transfer(HttpRequest request, bool queueBody) : req_(std::move(request)) {
  EnsureCurlGlobal();
  if (req_.url.empty()) errors::Argument("The URL of a web request is empty");
  if (HasLineBreak(req_.url)) errors::Argument("The URL of a web request contains a line break");
  for (const auto& [k, v] : req_.headers) {
    if (k.empty() || HasLineBreak(k) || HasLineBreak(v) || k.find(':') != std::string::npos) {
      errors::Argument("Invalid request header name or value");
    }
  }
  // A negative end means "to the end of the body". From 5 to 5 is one byte; from 5 to 4 is
  // refused.
  if (req_.range && (req_.range->from < 0 || (req_.range->to >= 0 && req_.range->to < req_.range->from))) {
    errors::ArgumentOutOfRange("range");
  }
  if (req_.resume && req_.downloadPath.empty()) errors::Argument("A resumed download needs a target file");
  // Checked before the easy handle exists: a throw from here on would leak it.
  std::string method = req_.method.empty() ? "GET" : req_.method;
  for (auto& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (HasLineBreak(method) || method.find(' ') != std::string::npos) errors::Argument("Invalid request method");
  req_.method = method;  // later checks (HEAD has no body to write) see the normalised name

  // The queue takes precedence over a download path: with a fragment size set, the body goes to
  // the reader and not to the file.
  if (queueBody || req_.fragmentSize > 0) {
    sink_ = Sink::Queue;
    size_t frag = req_.fragmentSize > 0 ? req_.fragmentSize : 256 * 1024;
    // Two fragments, but at least 64 KiB: the default 256 KiB gives 512 KiB, while a fragment of
    // 1000 bytes gives 64 KiB.
    queueCap_ = frag * 2 < 64 * 1024 ? 64 * 1024 : frag * 2;
  } else if (!req_.downloadPath.empty()) {
    sink_ = Sink::File;
  }

  easy_ = curl_easy_init();
  if (!easy_) throw ScriptError("OutOfMemoryException", "curl_easy_init failed");
  CURL* e = easy_;
  curl_easy_setopt(e, CURLOPT_URL, req_.url.c_str());
  // libcurl writes here until the handle is cleaned up, so the buffer has to be a member.
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf_);
  // Without this libcurl may use signals for name lookup time-outs, which does not work with
  // several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects stay within http and https; a secure request is never downgraded to plain http.
  bool secure = StartsWithNoCase(req_.url, "https://");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  // With 0, libcurl delivers a 3xx reply as the final one; OnHeader and OnWrite test the same
  // value to agree with it.
  if (req_.limits.maxRedirects > 0) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(req_.limits.maxRedirects));
  }
  // Loopback never goes through a proxy from the environment.
  curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");

  // TLS: chain and host name always verified, TLS 1.2 at least, the system store plus an
  // optional extra CA file. The CA store is not cached across transfers so that the extra
  // CA setting applies to exactly the transfers started while it is set.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  // Copied because the callback reads it later, during the handshake, when the setting may have
  // changed.
  extraCa_ = WebConfig::Get().extraCaFile;
  if (!extraCa_.empty()) {
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Transfer::SslCtxCb);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
  }

  if (req_.http10) curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));

  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::WriteCb);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::HeaderCb);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::ProgressCb);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
  // The progress callback is called only with this switched off, and upload counts come from
  // nowhere else.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  // Called once the connection is up and before the request is sent, which is the moment the
  // connect time-out ends.
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::PrereqCb);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, this);

  // Method and body. A form beats a raw body.
  bool hasBody = (req_.form && !req_.form->empty()) || req_.body.has_value();
  if (req_.form && !req_.form->empty()) {
    if (req_.form->multipart()) {
      mime_ = curl_mime_init(e);
      for (const auto& p : req_.form->parts()) {
        curl_mimepart* part = curl_mime_addpart(mime_);
        curl_mime_name(part, p.name.c_str());
        // The explicit size lets file data contain zero bytes.
        curl_mime_data(part, p.data.data(), p.data.size());
        if (p.isFile) {
          curl_mime_filename(part, p.fileName.c_str());
          curl_mime_type(part, p.contentType.empty() ? "application/octet-stream" : p.contentType.c_str());
        }
      }
      curl_easy_setopt(e, CURLOPT_MIMEPOST, mime_);
    } else {
      postBody_ = req_.form->UrlEncoded();
    }
  } else if (req_.body) {
    postBody_ = *req_.body;
  }
  if (hasBody && !mime_) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody_.size()));
    // libcurl keeps this pointer without copying, so postBody_ must stay unchanged while the
    // transfer runs.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, postBody_.data());
  }
  if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    if (!hasBody) {
      // An explicit size of 0 and an empty string send a POST without a body; otherwise libcurl
      // would ask a read callback for data.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    }
  } else if (method != "GET" || hasBody) {
    // Setting post fields makes libcurl send POST, so the real name has to be given again, even
    // for a GET with a body.
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());  // copied by libcurl
  }

  // Headers. "Expect:" keeps POST bodies from waiting for a 100-continue round trip.
  for (const auto& [k, v] : req_.headers) {
    // In libcurl's header list "Name:" removes a header, while "Name;" sends it with an empty
    // value.
    std::string line = v.empty() ? k + ";" : k + ": " + v;
    headerList_ = curl_slist_append(headerList_, line.c_str());
  }
  // A caller's own Expect header is kept.
  if (req_.headers.find("Expect") == req_.headers.end()) headerList_ = curl_slist_append(headerList_, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_);

  // Ranges and resume.
  if (sink_ == Sink::File && req_.resume) {
    struct stat st {};
    // A missing, empty or non-regular target leaves resumeFrom_ at 0, and the download starts from
    // the beginning.
    if (::stat(req_.downloadPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      resumeFrom_ = static_cast<int64_t>(st.st_size);
    }
  }
  if (resumeFrom_ > 0) {
    // A plain range rather than libcurl's resume: a server that ignores it answers 200 with
    // the whole body, which then replaces the file.
    std::string r = std::to_string(resumeFrom_) + "-";
    curl_easy_setopt(e, CURLOPT_RANGE, r.c_str());
  } else if (req_.range) {
    // From 100 to 199 gives "100-199"; a negative end gives "100-". A resume takes the place of
    // this range.
    std::string r = std::to_string(req_.range->from) + "-";
    if (req_.range->to >= 0) r += std::to_string(req_.range->to);
    curl_easy_setopt(e, CURLOPT_RANGE, r.c_str());  // copied by libcurl
  }
}

Transfer::~Transfer() {
  if (file_) std::fclose(file_);
  // The handle goes first because it still refers to the form and the header list freed after it.
  if (easy_) curl_easy_cleanup(easy_);
  if (mime_) curl_mime_free(mime_);
  if (headerList_) curl_slist_free_all(headerList_);
}

int64_t Transfer::Limit() const {
  int64_t l = req_.limits.maxReplyBytes;
  if (l > 0) return l;
  // 0 means no limit, for files and queues that set none.
  return sink_ == Sink::Memory ? kDefaultMemoryLimit : 0;
}

int64_t Transfer::expected() const {
  if (declaredLength_ < 0) return -1;
  // A resumed reply declares only its remainder: 600 bytes after 400 on disk make 1000.
  return declaredLength_ + resumedFrom_;
}

// Must run before the first CheckLimits, which measures from these times.
void Transfer::Start(double now) {
  startTime_ = now;
  lastActivity_ = now;
  lastMoved_ = 0;
}

std::string Transfer::CheckLimits(double now) {
  const WebLimits& l = req_.limits;
  int64_t moved = received_ + uploaded_;
  // A paused transfer counts as active, because it waits for its reader and not for the server.
  // Uploaded bytes count as well, so a long upload is not taken for a stall.
  if (moved != lastMoved_ || paused_) {
    lastMoved_ = moved;
    lastActivity_ = now;
  }
  // A limit of 0 or less switches that test off. The total time goes on running during a pause.
  if (l.totalTimeout > 0 && now - startTime_ > l.totalTimeout) return "Request timeout";
  if (!connected_ && l.connectTimeout > 0 && now - startTime_ > l.connectTimeout) return "Connection timeout";
  if (l.stallTimeout > 0 && now - lastActivity_ > l.stallTimeout) return "Transfer stalled: no data received";
  return {};
}

size_t Transfer::WriteCb(char* data, size_t size, size_t n, void* self) {
  return static_cast<Transfer*>(self)->OnWrite(data, size * n);
}
size_t Transfer::HeaderCb(char* data, size_t size, size_t n, void* self) {
  return static_cast<Transfer*>(self)->OnHeader(data, size * n);
}
int Transfer::ProgressCb(void* self, curl_off_t, curl_off_t, curl_off_t ult, curl_off_t uln) {
  auto* t = static_cast<Transfer*>(self);
  // Only the upload side is taken; received bytes are counted in OnWrite.
  t->uploaded_ = static_cast<int64_t>(uln);
  t->uploadTotal_ = static_cast<int64_t>(ult);
  // Any other value would abort the transfer; aborting is left to the owner.
  return 0;
}
int Transfer::PrereqCb(void* self, char*, char*, int, int) {
  static_cast<Transfer*>(self)->connected_ = true;
  return CURL_PREREQFUNC_OK;
}

CURLcode Transfer::SslCtxCb(CURL*, void* sslctx, void* self) {
  auto* t = static_cast<Transfer*>(self);
  // This is the store libcurl has already filled, so the extra file adds to the system
  // certificates and does not replace them.
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
  if (!store || X509_STORE_load_file(store, t->extraCa_.c_str()) != 1) {
    WebConfig::Log(WebLogLevel::Error, "web: cannot load the extra CA file " + t->extraCa_);
    // The system store still applies; verification fails for servers it does not know.
  }
  return CURLE_OK;
}

// libcurl calls this once per complete header line, including the status line and the blank line
// that ends each block.
size_t Transfer::OnHeader(const char* data, size_t len) {
  std::string line(data, len);
  if (StartsWithNoCase(line, "HTTP/")) {
    // A new response begins (redirect, 100-continue, final): forget the previous one.
    headers_.clear();
    headersDone_ = false;
    declaredLength_ = -1;
    statusLine_ = Trim(line);
    size_t sp = statusLine_.find(' ');
    // The code follows the first space: "HTTP/1.1 404 Not Found" gives 404. A line without a space
    // gives 0.
    status_ = sp == std::string::npos ? 0 : std::strtol(statusLine_.c_str() + sp + 1, nullptr, 10);
    return len;
  }
  std::string t = Trim(line);
  if (t.empty()) {
    headersDone_ = true;
    bool redirect = status_ >= 300 && status_ < 400 && req_.limits.maxRedirects > 0 &&
                    headers_.find("Location") != headers_.end();
    if (!redirect && status_ >= 200) {
      auto it = headers_.find("Content-Length");
      // Read only for a final reply, so the length of a followed redirect's body is never
      // reported.
      if (it != headers_.end()) declaredLength_ = std::strtoll(it->second.c_str(), nullptr, 10);
      int64_t limit = Limit();
      // Refuses a declared size before any of the body is fetched. OnWrite still counts, since a
      // reply may declare no length.
      if (limit > 0 && declaredLength_ > limit && status_ < 300) {
        sinkError_ = "Reply too large: " + std::to_string(declaredLength_) + " bytes, limit " +
                     std::to_string(limit);
        return 0;
      }
    }
    return len;
  }
  // Split at the first colon, so a value such as a URL keeps its own. Lines without one are
  // skipped.
  size_t colon = t.find(':');
  if (colon != std::string::npos) headers_.emplace(Trim(t.substr(0, colon)), Trim(t.substr(colon + 1)));
  return len;
}

// Called at the first body byte of a 2xx reply, or by Finish for an empty one, so a failed request
// leaves an existing file untouched.
bool Transfer::OpenTarget() {
  targetOpened_ = true;
  bool append = false;
  if (resumeFrom_ > 0 && status_ == 206) {
    // The server honoured the range: it must start right after the bytes on disk.
    auto it = headers_.find("Content-Range");
    long long start = -1;
    // A missing or unreadable header leaves start at -1, which cannot equal the wanted offset.
    if (it != headers_.end()) std::sscanf(it->second.c_str(), "bytes %lld-", &start);
    if (start != resumeFrom_) {
      sinkError_ = "Resumed reply starts at the wrong byte";
      return false;
    }
    append = true;
    // resumeFrom_ is the offset asked for; resumedFrom_ is set only once the server has granted
    // it.
    resumedFrom_ = resumeFrom_;
  }
  file_ = std::fopen(req_.downloadPath.c_str(), append ? "ab" : "wb");
  if (!file_) {
    sinkError_ = "Cannot write file " + req_.downloadPath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

size_t Transfer::OnWrite(const char* data, size_t len) {
  bool followed = status_ >= 300 && status_ < 400 && req_.limits.maxRedirects > 0;
  if (followed) return len;  // body of a redirect that is being followed
  int64_t limit = Limit();
  // Tested before storing, so the limit is not exceeded even by part of a block. Bytes already on
  // disk from an earlier run are not included.
  if (limit > 0 && received_ + static_cast<int64_t>(len) > limit) {
    sinkError_ = "Reply too large: more than " + std::to_string(limit) + " bytes";
    return 0;
  }
  switch (sink_) {
    case Sink::Memory:
      body_.append(data, len);
      break;
    case Sink::File:
      // The bytes are dropped but still counted below, so they register as activity.
      if (status_ < 200 || status_ >= 300) break;  // an error page never lands in the file
      if (!targetOpened_ && !OpenTarget()) return 0;
      if (!file_ || std::fwrite(data, 1, len, file_) != len) {
        sinkError_ = "Cannot write file " + req_.downloadPath + ": " + std::strerror(errno);
        return 0;
      }
      break;
    case Sink::Queue:
      // Tested before appending, so one block may carry the queue past its cap. When paused,
      // libcurl keeps the block and delivers it again later, hence it is neither stored nor
      // counted here.
      if (queue_.size() >= queueCap_) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
      }
      queue_.append(data, len);
      break;
  }
  received_ += static_cast<int64_t>(len);
  return len;
}

HttpResponse Transfer::Finish(CURLcode code, const std::string& ownerReason) {
  HttpResponse r;
  r.status = status_;
  r.headers = headers_;
  r.bytesReceived = received_;
  char* eff = nullptr;
  // The string belongs to the handle, so it is copied while the handle still exists.
  if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) r.effectiveUrl = eff;

  // A successful file download with an empty body still leaves the (empty) file.
  if (code == CURLE_OK && ownerReason.empty() && sink_ == Sink::File && !targetOpened_ && status_ >= 200 &&
      status_ < 300 && req_.method != "HEAD") {
    // The changed code leads to the branch below that reports the text OpenTarget left in
    // sinkError_.
    if (!OpenTarget()) code = CURLE_WRITE_ERROR;
  }
  if (file_) {
    // Closing flushes buffered data, so a full disk may show only here. An earlier failure is not
    // overwritten.
    if (std::fclose(file_) != 0 && code == CURLE_OK && ownerReason.empty()) {
      sinkError_ = "Cannot write file " + req_.downloadPath + ": " + std::strerror(errno);
      code = CURLE_WRITE_ERROR;
    }
    file_ = nullptr;
  }
  r.resumedFrom = resumedFrom_;

  // The owner's reason comes first, because for libcurl such an end is just an aborted callback.
  if (!ownerReason.empty()) {
    r.result = ownerReason == "Request aborted" ? WebResult::Aborted : WebResult::ConnectionError;
    r.error = ownerReason;
  } else if (code == CURLE_OK) {
    // The transfer itself worked, so an error status keeps its headers and, in memory, its body. A
    // 3xx reply that was not followed counts as success.
    if (status_ >= 400) {
      r.result = WebResult::ProtocolError;
      r.error = statusLine_.empty() ? "HTTP " + std::to_string(status_) : statusLine_;
    } else {
      r.result = WebResult::Success;
    }
  } else if (!sinkError_.empty()) {
    r.result = WebResult::DataProcessingError;
    r.error = sinkError_;
  } else {
    r.result = WebResult::ConnectionError;
    // The buffer stays empty when libcurl has no detail to add; the general text for the code then
    // stands in.
    std::string detail = errbuf_[0] ? std::string(errbuf_) : std::string(curl_easy_strerror(code));
    switch (code) {
      case CURLE_UNSUPPORTED_PROTOCOL:
        // status_ still holds the redirect's code if the refused scheme came from its Location,
        // which tells it from a bad URL in the request.
        r.error = (status_ >= 300 && status_ < 400) ? "Redirect to a refused scheme: " + detail
                                                    : "Unsupported URL scheme: " + detail;
        break;
      case CURLE_TOO_MANY_REDIRECTS: r.error = "Too many redirects"; break;
      case CURLE_COULDNT_RESOLVE_HOST: r.error = "Cannot resolve destination host"; break;
      case CURLE_COULDNT_CONNECT: r.error = "Cannot connect to destination host"; break;
      case CURLE_OPERATION_TIMEDOUT: r.error = "Request timeout"; break;
      case CURLE_PARTIAL_FILE:
      case CURLE_RECV_ERROR:
      case CURLE_SEND_ERROR:
      case CURLE_GOT_NOTHING:
        r.error = "Connection dropped before the reply was complete: " + detail;
        break;
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CACERT_BADFILE:
        r.error = "Unable to complete SSL connection: " + detail;
        break;
      default: r.error = detail; break;
    }
  }
  // Handed over on failure too, with whatever arrived. A queued body stays where it is for its
  // reader.
  if (sink_ == Sink::Memory) r.body = std::move(body_);
  return r;
}

}  // namespace engine::webdetail
