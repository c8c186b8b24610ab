/*
 * Downloads one resource file at a time on a background thread, resuming a partial file, checking
 * its MD5 and renaming it into place. Load fills a Job under the mutex of Core and wakes or starts
 * a worker running Run, which copies the Job and passes it to RunTransfer without the lock. The
 * caller polls IsLoad, IsComplete, Progress and IsTimeOut, which read atomics in Core. Each Load
 * raises a generation number, so an older transfer cannot report over a newer one. Close and
 * StopWorkers interrupt the worker; only StopWorkers waits for it.
 */
#include "resources/update/DownLoad.h"

#include "core/ShareUtils.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/HashUtils.h"
#include "engine/assets/PathGuard.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Time.h"
#include "engine/web/BlockingHttp.h"
#include "resources/FileUtils.h"
#include "resources/ResourceConfig.h"

namespace fs = std::filesystem;

// One request as a self-contained copy: the worker runs from it without the lock while Load may
// already be writing the next one.
struct DownLoad::Job {
  uint64_t gen = 0;
  std::string url, filePath, partial, pointer, md5, root;
  int64_t total = 0;
  int32_t readSize = kDefaultReadSize;
  std::shared_ptr<engine::Clock> clock;
};

// One worker thread's own flags: Close(true) interrupts exactly the worker it forgets.
struct DownLoad::Worker {
  // Checked between blocks and between requests; it also silences the errors that a deliberate
  // stop provokes.
  std::atomic<bool> interrupted{false};
  std::atomic<bool> cancel{false};  // ends the running HTTP transfer
};

// Held by shared_ptr from both the DownLoad and its worker threads, so a thread can use it until
// it returns.
struct DownLoad::Core {
  std::mutex mu;
  std::condition_variable cv;
  // Under mu: the request, the hand-over flag, the worker that takes requests (null when none
  // does), the newest thread (which joins its predecessors first) and the settings.
  Job job;
  // Load sets it and the worker clears it on taking the job. A second Load before that overwrites
  // the job, so only the newer request runs.
  bool useThread = false;
  std::shared_ptr<Worker> current;
  std::thread thread;
  std::chrono::milliseconds poll = kPollInterval;
  int idleLimit = kIdlePollLimit;
  int32_t readSize = kDefaultReadSize;
  std::shared_ptr<engine::Clock> clock = std::make_shared<engine::RealClock>();
  // Set by Load under mu; a transfer writes its outcome only while it is still the latest.
  std::atomic<uint64_t> gen{0};
  // True from Load until the outcome is written; the copy loop also stops when it turns false.
  std::atomic<bool> isLoad{false};
  std::atomic<bool> isComplete{false};
  std::atomic<float> progress{0.0f};
  std::atomic<int64_t> time{0};  // 100-ns ticks of the steady clock
};

namespace {

std::mutex gHookMu;
std::function<bool()> gPublishHook;
std::function<std::string(const std::string&)> gMd5;

// Rounds to the nearest tick, so 1.5 s gives 15000000.
int64_t Ticks(const engine::Clock& c) { return static_cast<int64_t>(std::llround(c.Now() * 1e7)); }

// The hook runs with gHookMu held, so it must not call the hook setters, which take the same
// non-recursive mutex.
bool PublishShouldFail() {
  std::lock_guard<std::mutex> lock(gHookMu);
  return gPublishHook && gPublishHook();
}

// Copies the hook and releases the lock first, so hashing a large file does not block the setters.
std::string FileMd5(const std::string& path) {
  std::function<std::string(const std::string&)> md5;
  {
    std::lock_guard<std::mutex> lock(gHookMu);
    md5 = gMd5;
  }
  return md5 ? md5(path) : HashUtils::MD5(path);
}

void LowerThreadPriority() {
#ifdef __linux__
  // Below normal: the worker must not take time from the main thread.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
#endif
}

// The unsigned char casts matter for paths with non-ASCII bytes: isspace is undefined for negative
// values other than EOF.
std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

// True when path lies under root (links resolved as far as they exist).
bool UnderRoot(const std::string& path, const std::string& root) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return false;
  fs::path r = fs::weakly_canonical(fs::path(root), ec);
  if (ec) return false;
  // With root /data/p, the path /data/p/a/b gives a/b, while /data/q gives ../q; SafeJoin then
  // decides whether the relative part stays inside. An empty result means no relative path exists.
  fs::path rel = p.lexically_relative(r);
  return !rel.empty() && engine::SafeJoin(r, rel.generic_string()).has_value();
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// Load raises gen under the same mutex, so no new request can slip in between the check and the
// stores. isComplete is stored before isLoad: a caller that sees loading ended also sees the final
// result.
void WriteOutcome(DownLoad::Core& core, uint64_t gen, bool good) {
  std::lock_guard<std::mutex> lock(core.mu);
  if (core.gen.load() != gen) return;  // a newer request owns the flags
  core.isComplete.store(good);
  core.isLoad.store(false);
}

// Renames the verified partial file onto its final path, then applies the pointer rule.
bool Publish(const DownLoad::Job& job) {
  std::error_code ec;
  fs::rename(job.partial, job.filePath, ec);
  if (ec) {
    GameUtils::LogError("publish " + job.filePath + " error " + ec.message());
    return false;
  }
  // The pointer file holds the path published last time for this id. It must be read before it is
  // rewritten below, or the old version's file could no longer be found.
  if (fs::is_regular_file(job.pointer, ec)) {
    std::string old = Trim(FileUtils::ReadFile(job.pointer));
    // When the same version is downloaded again, old equals filePath and names the file just
    // renamed into place, so it must not be deleted.
    if (!old.empty() && old != job.filePath && fs::is_regular_file(old, ec)) {
      if (UnderRoot(old, job.root)) {
        GameUtils::Log("删除旧版本资源" + old);
        fs::remove(old, ec);
      } else {
        GameUtils::LogError("refused file name " + old + ": outside the persistent folder");
      }
    }
  }
  // The pointer is replaced whole, so a crash leaves the old or the new one.
  std::string why;
  // A failed pointer write is only logged: the verified file is already in place, so the download
  // still counts as good.
  if (!ShareUtils::WriteFileReplacing(job.pointer, job.filePath, &why, /*sync=*/false))
    GameUtils::LogError("write " + job.pointer + " error " + why);
  return true;
}

// Opens the partial file, fetches what is missing, checks size and digest, then publishes, keeps
// or deletes the partial file. Exceptions are caught at each stage so that WriteOutcome is reached
// and isLoad does not stay true.
void RunTransfer(DownLoad::Core& core, DownLoad::Worker& self, const DownLoad::Job& job) {
  // Guards time and progress, which belong to the newest request; an older transfer still
  // finishing must not refresh them.
  auto latest = [&] { return core.gen.load() == job.gen; };
  int64_t n = 0;
  bool oversized = false;  // the reply passed the table's size: refused, partial file deleted
  try {
    // Closed when the try block ends, by exception too, so buffered bytes reach the file before
    // the digest is computed by path.
    std::unique_ptr<std::FILE, FileCloser> file;
    std::error_code ec;
    if (fs::exists(job.partial, ec)) {
      GameUtils::Log("继续断点续传");
      // "r+b" keeps the existing bytes; "w+b" would empty the file and lose the resume point.
      file.reset(std::fopen(job.partial.c_str(), "r+b"));
    } else {
      fs::path folder = fs::path(job.partial).parent_path();
      if (!folder.empty()) fs::create_directories(folder, ec);
      file.reset(std::fopen(job.partial.c_str(), "w+b"));
    }
    if (!file) throw std::runtime_error("cannot open " + job.partial + ": " + std::strerror(errno));
    if (::fseeko(file.get(), 0, SEEK_END) != 0) throw std::runtime_error("cannot seek " + job.partial);
    n = static_cast<int64_t>(::ftello(file.get()));

    // A partial file that already has the full size needs no request and goes straight to the
    // digest check, for example after a failed rename.
    if (n < job.total) {
      engine::HttpRequest rq;
      rq.url = job.url;
      rq.http10 = true;
      // With 400 of 1000 bytes on disk, this asks for the body from byte 400 on, so 600 bytes are
      // expected.
      if (n >= 1) rq.range = engine::ByteRange{n, -1};
      engine::BlockingHttpClient client(job.clock);
      std::unique_ptr<engine::HttpBodyStream> stream = client.Open(rq, &self.cancel);
      long status = stream->status();
      bool take = false;
      if (status == 206 && n > 0) {
        // Stays -1 when the header is missing or unreadable, which fails the comparison too.
        // Appending from another offset would corrupt the file; the throw leaves the bytes already
        // stored for a later resume.
        long long start = -1;
        std::sscanf(stream->header("Content-Range").c_str(), "bytes %lld-", &start);
        if (start != n) throw std::runtime_error("resumed reply of " + job.url + " starts at the wrong byte");
        take = true;
      } else if (status == 200) {
        // The whole body: a server that ignored the range replaces the partial content.
        if (n > 0) {
          // ftruncate does not move the file position, so without the seek the new body would
          // start after a gap of n zero bytes.
          if (::ftruncate(::fileno(file.get()), 0) != 0 || ::fseeko(file.get(), 0, SEEK_SET) != 0)
            throw std::runtime_error("cannot truncate " + job.partial);
          n = 0;
        }
        take = true;
      } else if (!self.cancel.load()) {
        const engine::HttpResponse& r = stream->result();
        throw std::runtime_error("download " + engine::UrlForLog(job.url) + " failed: " +
                                 (r.error.empty() ? "status " + std::to_string(status) : r.error));
      }
      // The table gives the file's size: a reply announced longer than what is missing is
      // refused before its body, and a body that runs past the size ends the transfer.
      if (take && stream->contentLength() > job.total - n) {
        GameUtils::LogError("download " + engine::UrlForLog(job.url) + " refused: " +
                            std::to_string(stream->contentLength()) + " bytes announced, " +
                            std::to_string(job.total - n) + " expected");
        // Forces deletion below even when n is still short of the total; otherwise the next Load
        // would resume from this content.
        oversized = true;
        take = false;
      }
      std::vector<char> buffer(static_cast<size_t>(job.readSize > 0 ? job.readSize : DownLoad::kDefaultReadSize));
      while (take && core.isLoad.load() && !self.interrupted.load()) {
        size_t got = 0;
        // Read may return less than asked, so this fills the whole block. A short block means the
        // stream ended, and its bytes are still written.
        while (got < buffer.size()) {
          size_t k = stream->Read(buffer.data() + got, buffer.size() - got);
          if (k == 0) break;
          got += k;
          if (latest()) core.time.store(Ticks(*job.clock));  // bytes arrived: not idle
        }
        if (got == 0) break;
        // Tested before the write, so this loop never grows the file past the table's size.
        if (static_cast<int64_t>(got) > job.total - n) {
          GameUtils::LogError("download " + engine::UrlForLog(job.url) + " refused: longer than its " +
                              std::to_string(job.total) + " bytes");
          oversized = true;
          break;
        }
        if (latest()) {
          core.time.store(Ticks(*job.clock));
          // n does not count the current block yet: 1000 bytes in blocks of 400 report 0, 0.4 and
          // 0.8. Completion is therefore read from IsComplete, not from a progress of 1.
          core.progress.store(job.total > 0 ? static_cast<float>(n) / static_cast<float>(job.total) : 0.0f);
        }
        if (std::fwrite(buffer.data(), 1, got, file.get()) != got)
          throw std::runtime_error("write " + job.partial + " error " + std::strerror(errno));
        n += static_cast<int64_t>(got);
        // Hands each block to the system at once, so a process that dies loses little of what it
        // can resume.
        std::fflush(file.get());
        // The pause also caps the speed by block size: blocks of 8192 bytes allow at most about 8
        // MB/s.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // A broken connection is only logged; the bytes received stay in the partial file for the
      // next attempt.
      if (take && stream->finished() && !stream->result().ok() && !self.cancel.load()) {
        GameUtils::LogError("download " + engine::UrlForLog(job.url) + " failed: " + stream->result().error);
      }
      stream->Close();
    }
  } catch (const std::exception& e) {
    if (!self.interrupted.load()) GameUtils::LogError(e.what());
  } catch (...) {
    if (!self.interrupted.load()) GameUtils::LogError("download " + engine::UrlForLog(job.url) + " failed");
  }

  bool good = false;
  try {
    // The strings are compared exactly, so the table's hash must use the same letter case as the
    // computed digest.
    if (n == job.total && !oversized) good = FileMd5(job.partial) == job.md5;
  } catch (const std::exception& e) {
    // An unreadable partial file is a failed check like a wrong digest.
    GameUtils::LogError(std::string("md5 of ") + job.partial + " failed: " + e.what());
  } catch (...) {
    GameUtils::LogError("md5 of " + job.partial + " failed");
  }
  try {
    if (good) {
      // If publishing fails, the partial file is not deleted here, so a later Load can retry
      // without downloading again.
      good = !PublishShouldFail() && Publish(job);
    } else if (n >= job.total || oversized) {
      GameUtils::Log("删除断点续传文件filePathForDownload");
      std::error_code ec;
      fs::remove(job.partial, ec);
    }
  } catch (const std::exception& e) {
    GameUtils::LogError(e.what());
    good = false;
  } catch (...) {
    good = false;
  }
  WriteOutcome(core, job.gen, good);
}

// Loop of one worker: takes requests until it is interrupted or has been idle for idleLimit polls.
// The lock is held except while waiting, transferring or logging the stop.
void Run(std::shared_ptr<DownLoad::Core> core, std::shared_ptr<DownLoad::Worker> self, std::thread previous) {
  // Exactly one worker touches the files at a time: an interrupted predecessor finishes first.
  if (previous.joinable()) previous.join();
  LowerThreadPriority();
  int idle = 0;
  std::unique_lock<std::mutex> lock(core->mu);
  for (;;) {
    if (self->interrupted.load()) return;
    if (core->useThread) {
      // Cleared before unlocking, so a Load made during the transfer sets it again and is served
      // on the next pass.
      core->useThread = false;
      DownLoad::Job job = core->job;
      lock.unlock();
      RunTransfer(*core, *self, job);
      idle = 0;
      lock.lock();
      continue;
    }
    if (idle >= core->idleLimit) {
      // Decided under the lock that Load takes: a later Load starts a new worker.
      if (core->current == self) core->current.reset();
      lock.unlock();
      engine::Debug::Log("----------------------------------Thread Stop");
      return;
    }
    // The predicate filters spurious wake-ups; false means a full poll interval passed with
    // nothing to do. With a 200 ms poll and a limit of 5, the worker ends after about one second.
    bool woken = core->cv.wait_for(lock, core->poll, [&] { return core->useThread || self->interrupted.load(); });
    if (!woken) ++idle;
  }
}

}  // namespace

DownLoad::DownLoad() : core_(std::make_shared<Core>()) {}

DownLoad::~DownLoad() { StopWorkers(); }

void DownLoad::Awake() { did = SID++; }

void DownLoad::OnDestroy() { StopWorkers(); }

// Stops the worker and waits for it. The thread is moved out under the lock but joined after
// releasing it, because the worker needs the mutex to finish. Joining the newest thread is enough,
// since it joins its predecessor first. A second call finds nothing to do.
void DownLoad::StopWorkers() {
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(core_->mu);
    if (core_->current) {
      core_->current->interrupted.store(true);
      core_->current->cancel.store(true);
      core_->current.reset();
    }
    core_->useThread = false;
    t = std::move(core_->thread);
  }
  core_->cv.notify_all();
  if (t.joinable()) t.join();
}

std::string DownLoad::ToHttpChannel(const std::string& url) {
  static constexpr std::string_view kHttps = "https://";
  if (url.size() < kHttps.size()) return url;
  for (size_t i = 0; i < kHttps.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kHttps[i]) return url;
  }
  return "http://" + url.substr(kHttps.size());
}

// Queues the resource and returns without waiting. A transfer already running is not stopped by
// this: the same worker takes the new job afterwards, and the old outcome is dropped by its
// generation. Call Close(true) first to interrupt it.
void DownLoad::Load(const std::shared_ptr<ResourceConfig>& resource) {
  resource->t_start = engine::Time::realtimeSinceStartup();
  data = resource;
  downloadTimeOutTime = engine::PlayerPrefs::GetInt("DownloadTimeOutTime_preSet", kDefaultTimeOut);
  url_ = FileUtils::GetWebPath(resource->resPathWithMd5());
  // The sign is only a marker in the table, so -2048 means 2048 bytes expected.
  totalSize_ = std::llabs(static_cast<long long>(resource->size));
  GameUtils::Log("T " + std::to_string(did) + " download resource start,url=" + url_ +
                 " pri:" + std::to_string(resource->priority));

  // Every local name comes from the table: joined under the persistent folder or refused.
  const std::string root = engine::Application::persistentDataPath();
  const std::string dir = FileUtils::TableDir(resource->path);
  auto final = FileUtils::ContainedPath(
      root, FileUtils::ResourceFileName(resource->path, resource->id, resource->hash, resource->extension));
  // The hash is part of the name, so bytes of an older version are never resumed as the start of a
  // new one.
  auto partial =
      FileUtils::ContainedPath(root, dir + resource->id + "_" + resource->hash + "_temp" + resource->extension);
  // Named by id without the hash, so every version of a resource shares it and Publish can find
  // the previous file.
  auto pointer = FileUtils::ContainedPath(root, dir + resource->id + "_md.md5");
  resMD5_ = resource->hash;
  if (!final || !partial || !pointer) {
    std::lock_guard<std::mutex> lock(core_->mu);
    // Raising gen without a job discards the outcome of a transfer still running; the two flags
    // then read as a failed download.
    core_->gen.fetch_add(1);
    core_->isComplete.store(false);
    core_->isLoad.store(false);
    return;
  }
  filePath_ = *final;
  filePathForDownload_ = *partial;
  oldFilePath_ = *pointer;

  if (!Global::isReviewVersion &&
      (downLoadErrorTime > 1 || resource->errorNum != 0 || engine::Application::isEditor())) {
    GameUtils::Log("非评审版本切换到http异步下载:" + resource->id);
    url_ = ToHttpChannel(url_);
    ++downLoadErrorTime;
  }

  {
    std::lock_guard<std::mutex> lock(core_->mu);
    Job& job = core_->job;
    // fetch_add returns the previous value, so adding 1 gives the job the number now stored in
    // gen.
    job.gen = core_->gen.fetch_add(1) + 1;
    job.url = url_;
    job.filePath = filePath_;
    job.partial = filePathForDownload_;
    job.pointer = oldFilePath_;
    job.md5 = resMD5_;
    job.root = root;
    job.total = totalSize_;
    job.readSize = core_->readSize;
    job.clock = core_->clock;
    core_->isLoad.store(true);
    core_->isComplete.store(false);
    core_->progress.store(0.0f);
    // Restarts the idle measurement, so time spent before this request does not count toward its
    // timeout.
    core_->time.store(Ticks(*core_->clock));
    core_->useThread = true;
    if (!core_->current) {
      auto w = std::make_shared<Worker>();
      core_->current = w;
      // Moving the old thread out first is required: assigning to a joinable std::thread
      // terminates the program. The new worker joins it, so Load does not block.
      std::thread previous = std::move(core_->thread);
      core_->thread = std::thread(Run, core_, w, std::move(previous));
    }
  }
  core_->cv.notify_all();
}

// Measures silence, not total duration, since arriving bytes refresh the time. A limit of 10 s is
// 100000000 ticks, and exactly that much is not yet a timeout.
bool DownLoad::IsTimeOut() {
  int64_t now = Ticks(*core_->clock);
  return now - core_->time.load() > static_cast<int64_t>(downloadTimeOutTime) * 10000000LL;
}

// With closeThread false, only the resource and the visible state are reset, and the worker keeps
// running. With true, the worker is told to stop but not joined here; the next worker or
// StopWorkers does that.
void DownLoad::Close(bool closeThread) {
  data.reset();
  core_->isComplete.store(false);
  core_->progress.store(0.0f);
  if (!closeThread) return;
  {
    std::lock_guard<std::mutex> lock(core_->mu);
    if (core_->current) {
      core_->current->interrupted.store(true);
      core_->current->cancel.store(true);
      core_->current.reset();
    }
    if (core_->useThread) {
      // The request was not taken yet: nothing runs for it any more.
      core_->useThread = false;
      // No worker will write an outcome for an untaken request, so isLoad would stay true. A
      // request already taken clears it through WriteOutcome.
      core_->isLoad.store(false);
    }
  }
  core_->cv.notify_all();
}

bool DownLoad::IsLoad() const { return core_->isLoad.load(); }
bool DownLoad::IsComplete() const { return core_->isComplete.load(); }
float DownLoad::Progress() const { return core_->progress.load(); }

// Takes effect with the next Load, which copies it into the job; zero or less restores the
// default.
void DownLoad::ReadSize(int32_t size) {
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->readSize = size > 0 ? size : kDefaultReadSize;
}

// Blocks the calling thread for the request. 0 stands for any failure, including a missing or
// non-numeric length, and cannot be told apart from an empty file.
int64_t DownLoad::GetFileLength(const std::string& url) {
  try {
    engine::HttpRequest rq;
    rq.url = url;
    rq.method = "HEAD";
    rq.limits.connectTimeout = 5.0;
    rq.limits.totalTimeout = 5.0;
    rq.limits.stallTimeout = 2.0;
    engine::BlockingHttpClient client;
    engine::HttpResponse r = client.Fetch(rq);
    if (!r.ok() || r.status < 200 || r.status >= 300) return 0;
    std::string len = r.header("Content-Length");
    if (len.empty()) return 0;
    return std::stoll(len);
  } catch (...) {
    return 0;
  }
}

// Set it before Load: a running job keeps the clock it copied, and ticks of two clocks cannot be
// compared. Null restores the real clock.
void DownLoad::SetClock(std::shared_ptr<engine::Clock> clock) {
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->clock = clock ? std::move(clock) : std::make_shared<engine::RealClock>();
}

void DownLoad::SetPollInterval(std::chrono::milliseconds interval) {
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->poll = interval;
}

// With 0, the worker ends as soon as it finds no request waiting.
void DownLoad::SetIdlePollLimit(int polls) {
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->idleLimit = polls;
}

// Tells whether a worker accepts requests, not whether a thread is alive: an interrupted one may
// still be finishing.
bool DownLoad::WorkerRunning() const {
  std::lock_guard<std::mutex> lock(core_->mu);
  return core_->current != nullptr;
}

// Returning true makes a download fail after its digest has passed, as a failed rename would.
void DownLoad::SetPublishFailureHookForTests(std::function<bool()> hook) {
  std::lock_guard<std::mutex> lock(gHookMu);
  gPublishHook = std::move(hook);
}

void DownLoad::SetMd5ForTests(std::function<std::string(const std::string&)> md5) {
  std::lock_guard<std::mutex> lock(gHookMu);
  gMd5 = std::move(md5);
}

// Leaves the settings held in each Core, such as clock, poll interval and idle limit, as they are.
void DownLoad::ResetForTests() {
  SID = 1;
  downLoadErrorTime = 0;
  downloadTimeOutTime = kDefaultTimeOut;
  SetPublishFailureHookForTests(nullptr);
  SetMd5ForTests(nullptr);
}
