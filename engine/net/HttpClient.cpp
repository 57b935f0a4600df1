/*
 * Runs HTTP requests on one background thread through a libcurl multi handle and hands finished
 * answers to their callbacks on the thread that calls Poll(). Send() keeps the callback on the
 * calling side and queues a Transfer under mutex_; WorkerLoop() configures and drives it and puts
 * an HttpResult in done_, which Poll() swaps out and delivers. Callbacks and progress watches are
 * used without a lock, so Send(), Poll(), CancelAll() and the destructor belong on one thread.
 * Destruction joins the worker first and then answers whatever is still pending as cancelled.
 */
#include "engine/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"

namespace engine {

namespace {

// Shared by all clients in the process, so a second client does not repeat the global
// initialisation.
std::once_flag gCurlGlobalInit;

// A CR or LF inside a header value would end that header and start another one in the request, so
// Configure() refuses such text.
bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The size test comes first because std::equal gets no end for `b` and would read past it. The
// casts matter as well: std::tolower is undefined for negative char values.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Independent of the locale, unlike std::isalnum. Bytes from 0x80 up are never accepted, so each
// byte of a multi-byte UTF-8 character ends up percent-encoded.
bool IsAsciiAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The high four bits give the first digit and the low four the second: 0xC3 gives indexes 12 and
// 3, so "%C3" is appended.
void AppendPercent(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// Progress counters shared between the worker (writer) and Poll() (reader).
struct ProgressState {
  // Each counter is read and written whole, but the two are stored one after the other, so a
  // reader may see a new `received` beside an older `expected`.
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> expected{0};
};

}  // namespace

const char* HttpOutcomeName(HttpOutcome outcome) {
  switch (outcome) {
    case HttpOutcome::Success:
      return "Success";
    case HttpOutcome::HttpError:
      return "HttpError";
    case HttpOutcome::ConnectionError:
      return "ConnectionError";
    case HttpOutcome::TimedOut:
      return "TimedOut";
    case HttpOutcome::Cancelled:
      return "Cancelled";
    case HttpOutcome::LocalError:
      return "LocalError";
    case HttpOutcome::TooLarge:
      return "TooLarge";
  }
  return "Unknown";
}

// Returns the first match when a header is repeated. An absent header and one with an empty value
// both give an empty string.
std::string HttpResult::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return {};
}

// ---------------------------------------------------------------------------------------------------------

class HttpClient::Impl {
 public:
  explicit Impl(Options options) : options_(std::move(options)) {
    std::call_once(gCurlGlobalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    // libcurl takes 0 here as "no limit", so the value is raised to at least 1.
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, std::max(1L, options_.maxConnectionsPerHost));
    // Keep enough idle connections cached that every per-host connection can be reused.
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, std::max(16L, options_.maxConnectionsPerHost * 4));
    // Started last: the loop uses multi_ and the mutex at once, and by the constructor body all
    // members exist, including those declared after worker_.
    worker_ = std::thread([this] { WorkerLoop(); });
  }

  // The order matters. The flag is set before the wake-up so the worker sees it when it leaves its
  // poll; the join comes before the multi handle is freed because the worker uses it until it
  // returns; the drain comes last, when no other thread can touch done_.
  ~Impl() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    worker_.join();
    curl_multi_cleanup(multi_);
    DrainOnShutdown();
  }

  // Returns without waiting for the network. Problems such as an empty URL are found by the worker
  // and arrive through the callback as LocalError, not as a special id. Ids rise by one per call,
  // which CancelAll() and the worker's queue rely on.
  HttpRequestId Send(HttpRequest request, HttpCallback onDone) {
    const HttpRequestId id = nextId_++;
    callbacks_.emplace(id, std::move(onDone));
    if (shutDown_) return id;  // started from a callback during destruction: it will be cancelled
    auto transfer = std::make_unique<Transfer>();
    transfer->id = id;
    if (request.onProgress) {
      transfer->progress = std::make_shared<ProgressState>();
      // The progress callback is moved out before the request goes to the worker, so it stays on
      // the calling side; the two threads share only the counters. The zeros mean that nothing is
      // reported until a counter changes.
      progressWatch_.emplace(id, ProgressWatch{transfer->progress, std::move(request.onProgress), 0, 0});
    }
    transfer->request = std::move(request);
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      // One wake-up per batch: the worker takes the whole queue when it wakes.
      wake = incoming_.empty();
      incoming_.push_back(std::move(transfer));
    }
    if (wake) curl_multi_wakeup(multi_);
    return id;
  }

  // Returns how many completion callbacks were found and run. Results of requests that were
  // cancelled meanwhile are not counted, so 0 does not mean that the worker finished nothing.
  int Poll() {
    if (polling_) return 0;  // a callback called Poll(): the outer call delivers everything
    polling_ = true;
    ReportProgress();
    std::vector<std::pair<HttpRequestId, HttpResult>> finished;
    {
      std::lock_guard lock(mutex_);
      // Taking the whole list leaves the mutex free while callbacks run. They may call Send(),
      // which locks it again and would deadlock if it were still held.
      finished.swap(done_);
    }
    int delivered = 0;
    for (auto& [id, result] : finished) delivered += Deliver(id, result);
    polling_ = false;
    return delivered;
  }

  int PollWait(double maxWaitSeconds) {
    WaitForFinished(maxWaitSeconds);
    return Poll();
  }

  // Only waits; nothing is delivered. A negative time counts as 0 and just tests the current
  // state. True means done_ holds something, possibly only the result of a cancelled request, in
  // which case the next Poll() delivers 0.
  bool WaitForFinished(double maxWaitSeconds) {
    std::unique_lock lock(mutex_);
    return doneSignal_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, maxWaitSeconds)),
                                [this] { return !done_.empty(); });
  }

  void CancelAll() {
    if (callbacks_.empty()) return;
    // Fixes the range before any callback runs. With ids 1 to 3 sent, nextId_ is 4 and upTo is 3;
    // a callback that sends a new request gets id 4, which this call does not cancel.
    const HttpRequestId upTo = nextId_ - 1;
    {
      std::lock_guard lock(mutex_);
      cancelUpTo_ = std::max(cancelUpTo_, upTo);
    }
    curl_multi_wakeup(multi_);
    // Results the worker reports later for these ids find no callback and are dropped.
    std::vector<HttpRequestId> ids;
    for (const auto& entry : callbacks_) {
      if (entry.first <= upTo) ids.push_back(entry.first);
    }
    // The map has no order, so sorting makes the callbacks run in the order the requests were
    // sent.
    std::sort(ids.begin(), ids.end());
    const HttpResult cancelled = CancelledResult();
    for (HttpRequestId id : ids) Deliver(id, cancelled);
  }

  // Counts requests whose callback has not run yet, including those already finished and waiting
  // for a Poll().
  std::size_t Pending() const { return callbacks_.size(); }
  std::size_t Finished() {
    std::lock_guard lock(mutex_);
    return done_.size();
  }
  std::uint64_t ConnectionsOpened() const { return connectionsOpened_.load(); }

 private:
  // Everything one request needs while it runs. libcurl holds raw pointers to this object and its
  // buffers, so it is kept in a unique_ptr and its address stays the same as it moves between
  // queues.
  struct Transfer {
    HttpRequestId id = 0;
    HttpRequest request;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string responseBody;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    std::string statusLine;
    std::FILE* file = nullptr;
    std::filesystem::path partPath;
    bool writeFailed = false;
    std::uint64_t maxBodyBytes = 0;
    std::uint64_t bodyBytes = 0;
    bool tooLarge = false;
    std::shared_ptr<ProgressState> progress;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The easy handle goes first because it still refers to the header list and the error buffer.
    // It must already be out of the multi handle, which WorkerLoop() sees to before erasing a
    // transfer.
    ~Transfer() {
      if (easy != nullptr) curl_easy_cleanup(easy);
      if (headerList != nullptr) curl_slist_free_all(headerList);
      // Finish() sets `file` to null after closing it, so an open file here means the transfer was
      // dropped midway, and its partial download is deleted.
      if (file != nullptr) {
        std::fclose(file);
        std::error_code ignored;
        std::filesystem::remove(partPath, ignored);
      }
    }
  };

  struct ProgressWatch {
    std::shared_ptr<ProgressState> state;
    HttpProgressCallback callback;
    // The values last passed to the callback; a new report is made only when one of them differs.
    std::uint64_t lastReceived;
    std::uint64_t lastExpected;
  };

  static HttpResult CancelledResult() {
    HttpResult result;
    result.outcome = HttpOutcome::Cancelled;
    result.error = "Request cancelled";
    return result;
  }

  static HttpResult LocalErrorResult(std::string text) {
    HttpResult result;
    result.outcome = HttpOutcome::LocalError;
    result.error = std::move(text);
    return result;
  }

  // Runs the callback of `id` at most once and returns 1, or returns 0 when it has already been
  // answered. Both the watch and the callback leave their maps before they are called, so a
  // callback may send, cancel or poll without finding its own entry again.
  int Deliver(HttpRequestId id, const HttpResult& result) {
    auto watch = progressWatch_.find(id);
    if (watch != progressWatch_.end()) {
      ProgressWatch progress = std::move(watch->second);
      progressWatch_.erase(watch);
      const std::uint64_t received = progress.state->received.load();
      const std::uint64_t expected = progress.state->expected.load();
      // Gives the final state before the completion callback. If the last report was 800 of 1000
      // bytes and the transfer then succeeded at 1000, the progress callback gets (1000, 1000)
      // first. Failed and cancelled requests get no such last report.
      if (result.Succeeded() && (received != progress.lastReceived || expected != progress.lastExpected)) {
        progress.callback(received, expected);
      }
    }
    auto found = callbacks_.find(id);
    if (found == callbacks_.end()) return 0;  // already delivered (cancelled)
    HttpCallback callback = std::move(found->second);
    callbacks_.erase(found);
    // A callback that throws must not keep the other answers of this poll (or of later ones) from
    // their callbacks.
    try {
      if (callback) callback(result);
    } catch (const std::exception& e) {
      Log::Error(std::string("[HttpClient] ERROR: Excepcion al tratar una respuesta: ") + e.what());
    } catch (...) {
      Log::Error("[HttpClient] ERROR: Excepcion al tratar una respuesta.");
    }
    return 1;
  }

  void ReportProgress() {
    // Copy first: a progress callback may start requests (which adds watches).
    std::vector<std::pair<HttpRequestId, std::pair<std::uint64_t, std::uint64_t>>> changed;
    for (auto& [id, watch] : progressWatch_) {
      const std::uint64_t received = watch.state->received.load();
      const std::uint64_t expected = watch.state->expected.load();
      if (received != watch.lastReceived || expected != watch.lastExpected) {
        watch.lastReceived = received;
        watch.lastExpected = expected;
        changed.push_back({id, {received, expected}});
      }
    }
    for (const auto& [id, values] : changed) {
      // Looked up again because an earlier callback in this loop may have cancelled the request
      // and removed its watch.
      auto watch = progressWatch_.find(id);
      if (watch != progressWatch_.end() && watch->second.callback) {
        // Called through a copy: if the callback runs CancelAll(), its own watch is erased while
        // it is still executing.
        HttpProgressCallback callback = watch->second.callback;
        callback(values.first, values.second);
      }
    }
  }

  void DrainOnShutdown() {
    // From here on Send() only registers the callback and queues nothing, since no worker is left,
    // and polling_ makes a nested Poll() return 0.
    shutDown_ = true;
    polling_ = true;
    std::vector<std::pair<HttpRequestId, HttpResult>> finished;
    // No lock is needed because the worker has been joined. Requests that did finish still get
    // their real result and not a cancellation.
    finished.swap(done_);
    for (auto& [id, result] : finished) Deliver(id, result);
    // Everything else never finished: cancelled. Callbacks may start new requests, which are cancelled
    // in turn, until nothing is left.
    while (!callbacks_.empty()) {
      std::vector<HttpRequestId> ids;
      for (const auto& entry : callbacks_) ids.push_back(entry.first);
      std::sort(ids.begin(), ids.end());
      const HttpResult cancelled = CancelledResult();
      for (HttpRequestId id : ids) Deliver(id, cancelled);
    }
  }

  // --- worker thread -------------------------------------------------------------------------------------

  static size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Counts the bytes after libcurl has decoded any compression, so a small compressed answer can
    // still pass the limit. With a limit of 1000 and 900 bytes counted, a block of 200 makes 1100
    // and is refused; exactly 1000 is accepted.
    transfer->bodyBytes += bytes;
    if (transfer->maxBodyBytes > 0 && transfer->bodyBytes > transfer->maxBodyBytes) {
      transfer->tooLarge = true;
      // Returning fewer bytes than were offered makes libcurl stop with a write error. The flag
      // set just before tells Finish() which cause it was.
      return 0;
    }
    if (transfer->file != nullptr) {
      if (std::fwrite(data, 1, bytes, transfer->file) != bytes) {
        transfer->writeFailed = true;
        return 0;
      }
    } else {
      transfer->responseBody.append(data, bytes);
    }
    return bytes;
  }

  static size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
      // A new response (after a redirect or an interim 100): start over.
      transfer->statusLine = std::string(Trim(line));
      transfer->responseHeaders.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      transfer->responseHeaders.emplace_back(std::string(Trim(line.substr(0, colon))),
                                             std::string(Trim(line.substr(colon + 1))));
    }
    return bytes;
  }

  static int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->progress) {
      transfer->progress->received.store(static_cast<std::uint64_t>(std::max<curl_off_t>(0, dlNow)));
      // libcurl passes 0 as the total while the length is unknown, so an `expected` of 0 means
      // "not known" and not "empty".
      transfer->progress->expected.store(static_cast<std::uint64_t>(std::max<curl_off_t>(0, dlTotal)));
    }
    // Any value other than 0, apart from libcurl's own continue code, would abort the transfer.
    return 0;
  }

  // Prepares the easy handle; returns an error text when the request cannot be made.
  std::string Configure(Transfer& t) {
    const HttpRequest& r = t.request;
    if (r.url.empty()) return "Empty URL";
    // Checked before a handle or file exists, so a refused request has nothing to undo. A colon in
    // the name would move the point where the name ends.
    for (const auto& [name, value] : r.headers) {
      if (name.empty() || HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos) {
        return "Invalid request header";
      }
    }
    if (HasLineBreak(r.contentType)) return "Invalid content type";

    t.easy = curl_easy_init();
    if (t.easy == nullptr) return "Could not create a transfer";
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Set separately so that a redirect cannot lead to another protocol either.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which does not go well with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.userAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // whatever this libcurl can decode
    if (r.timeoutSeconds > 0) {
      // libcurl reads 0 as "no timeout", so very short times are raised to 1 ms: 2.5 s gives 2500,
      // while 0.0004 s would be cut to 0 and becomes 1. A time of zero or less sets no overall
      // limit.
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(r.timeoutSeconds * 1000.0)));
    }
    if (r.followRedirects) {
      // A sixth redirect ends the transfer with an error. Without this option a 3xx answer is
      // itself the result, and Finish() reports it as HttpError.
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    }
    // The request's own limit wins; otherwise the default depends on whether the body goes to
    // memory or to a file. If the outcome is still 0, the body has no limit.
    t.maxBodyBytes = r.maxBodyBytes != 0
                         ? r.maxBodyBytes
                         : (r.downloadFile.empty() ? options_.maxMemoryBodyBytes : options_.maxDownloadBytes);
    if (t.maxBodyBytes > 0) {
      // Refused from the announced length already; a body that runs on is stopped as it passes the limit.
      curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBodyBytes));
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::WriteBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::WriteHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);

    for (const auto& [name, value] : r.headers) {
      // curl_slist_append copies the text, so the temporary string may go away after the call.
      t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
    }
    if (r.method == HttpMethod::Post) {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      // The explicit size lets the body contain zero bytes. libcurl does not copy the data given
      // by CURLOPT_POSTFIELDS, so the request must stay unchanged in the Transfer until the
      // transfer ends.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
      // No "Expect: 100-continue" round trip for larger bodies.
      t.headerList = curl_slist_append(t.headerList, "Expect:");
      // A name with nothing after the colon removes the header; without it libcurl would add its
      // own form content type to the POST.
      t.headerList = curl_slist_append(
          t.headerList, r.contentType.empty() ? "Content-Type:" : ("Content-Type: " + r.contentType).c_str());
    }
    if (t.headerList != nullptr) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

    if (!r.downloadFile.empty()) {
      // The download goes to a neighbouring file, "a.bin.part" for "a.bin", and takes the final
      // name only on success. An existing target therefore stays as it is when the transfer fails.
      // "wb" empties any partial file left from before.
      t.partPath = r.downloadFile;
      t.partPath += ".part";
      t.file = std::fopen(t.partPath.c_str(), "wb");
      if (t.file == nullptr) return "Could not write the file " + r.downloadFile.string();
    }
    if (t.progress) {
      // libcurl calls the progress function only when NOPROGRESS is turned off.
      curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
      curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    }
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    return {};
  }

  // Turns the end of a transfer into a result, on the worker thread. Network errors are judged
  // first, then the HTTP status, and last the downloaded file, which can still turn a success into
  // LocalError.
  HttpResult Finish(Transfer& t, CURLcode code) {
    HttpResult result;
    long connects = 0;
    curl_easy_getinfo(t.easy, CURLINFO_NUM_CONNECTS, &connects);
    // Adds the new connections this transfer needed; one that reused a cached connection adds 0.
    connectionsOpened_ += static_cast<std::uint64_t>(std::max(0L, connects));
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &result.status);
    result.headers = std::move(t.responseHeaders);

    if (t.file != nullptr) {
      // Closing flushes what is still buffered, so a full disk may show up only here. It must also
      // happen before the rename below.
      if (std::fclose(t.file) != 0) t.writeFailed = true;
      t.file = nullptr;
    }

    if (code != CURLE_OK) {
      // The error buffer holds the more detailed text when libcurl filled it in; otherwise the
      // general text for the code is used.
      result.error = t.errorBuffer[0] != '\0' ? std::string(t.errorBuffer) : curl_easy_strerror(code);
      if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.outcome = HttpOutcome::TooLarge;
        result.error = "The answer is larger than " + std::to_string(t.maxBodyBytes) + " bytes";
        // Keeps the file step below from replacing TooLarge with LocalError.
        t.writeFailed = false;
      } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.outcome = HttpOutcome::TimedOut;
      } else if (t.writeFailed || code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
        result.outcome = HttpOutcome::LocalError;
      } else {
        result.outcome = HttpOutcome::ConnectionError;
      }
    } else if (result.status >= 200 && result.status < 300) {
      result.outcome = HttpOutcome::Success;
      result.body = std::move(t.responseBody);
    } else {
      result.outcome = HttpOutcome::HttpError;
      // The server's error body is kept for the caller. For a download it went to the partial
      // file, so `body` is empty here and the file is deleted below.
      result.body = std::move(t.responseBody);
      result.error = t.statusLine.empty() ? "HTTP " + std::to_string(result.status) : t.statusLine;
    }

    if (!t.partPath.empty()) {
      std::error_code ec;
      if (result.Succeeded() && !t.writeFailed) {
        std::filesystem::rename(t.partPath, t.request.downloadFile, ec);
        if (ec) {
          // Replaces the whole result, so the status and headers of the answer are lost as well.
          result = LocalErrorResult("Could not write the file " + t.request.downloadFile.string());
        }
      } else if (t.writeFailed && result.outcome != HttpOutcome::LocalError) {
        result = LocalErrorResult("Could not write the file " + t.request.downloadFile.string());
      }
      // After a successful rename there is nothing at this path and the call does nothing. In the
      // other cases it deletes the partial file.
      std::filesystem::remove(t.partPath, ec);
    }
    return result;
  }

  void PushDone(HttpRequestId id, HttpResult result) {
    {
      std::lock_guard lock(mutex_);
      done_.emplace_back(id, std::move(result));
    }
    doneSignal_.notify_all();
  }

  void PushDone(std::vector<std::pair<HttpRequestId, HttpResult>> results) {
    if (results.empty()) return;
    {
      std::lock_guard lock(mutex_);
      if (done_.empty()) {
        done_.swap(results);
      } else {
        for (auto& entry : results) done_.push_back(std::move(entry));
      }
    }
    doneSignal_.notify_all();
  }

  // Without a configured number, four transfers per allowed connection: 6 connections give 24, and
  // 0 is first raised to 1 and gives 4. Requests above the cap wait without an easy handle or an
  // open file.
  std::size_t ActiveCap() const {
    if (options_.maxActiveTransfers > 0) return options_.maxActiveTransfers;
    return static_cast<std::size_t>(std::max(1L, options_.maxConnectionsPerHost)) * 4;
  }

  void WorkerLoop() {
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
    // Sent but not yet handed to libcurl, oldest first.
    std::deque<std::unique_ptr<Transfer>> waiting;
    const std::size_t cap = ActiveCap();
    while (true) {
      // New requests and the cancel mark are read under the same lock. Each id up to the mark was
      // queued before the mark was set, so it is by now in `waiting`, in `active` or already
      // finished.
      HttpRequestId cancelUpTo = 0;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        if (waiting.empty()) {
          waiting.swap(incoming_);
        } else {
          for (auto& transfer : incoming_) waiting.push_back(std::move(transfer));
          incoming_.clear();
        }
        cancelUpTo = cancelUpTo_;
      }
      if (cancelUpTo > 0) {
        // Their callbacks already ran.
        while (!waiting.empty() && waiting.front()->id <= cancelUpTo) waiting.pop_front();
      }
      while (active.size() < cap && !waiting.empty()) {
        std::unique_ptr<Transfer> transfer = std::move(waiting.front());
        waiting.pop_front();
        std::string problem = Configure(*transfer);
        if (!problem.empty()) {
          // Delivered like any other answer; the Transfer is destroyed on leaving this pass of the
          // loop, which frees whatever Configure() had already created.
          PushDone(transfer->id, LocalErrorResult(std::move(problem)));
          continue;
        }
        if (curl_multi_add_handle(multi_, transfer->easy) != CURLM_OK) {
          PushDone(transfer->id, LocalErrorResult("Could not start the transfer"));
          continue;
        }
        // Read before the move, because `transfer` is null once its ownership is in the map.
        CURL* easy = transfer->easy;
        active.emplace(easy, std::move(transfer));
      }
      const bool moreWaiting = !waiting.empty();
      if (cancelUpTo > 0) {
        for (auto it = active.begin(); it != active.end();) {
          if (it->second->id <= cancelUpTo) {
            // The handle must leave the multi handle before erase() destroys the Transfer and
            // cleans it up. No result is pushed, since CancelAll() has already answered these ids.
            curl_multi_remove_handle(multi_, it->first);
            it = active.erase(it);
          } else {
            ++it;
          }
        }
      }

      int running = 0;
      curl_multi_perform(multi_, &running);
      // Every exchange that ended in this round is handed over at once: one lock, one wake-up of the
      // main thread, which then delivers them all in one Poll().
      std::vector<std::pair<HttpRequestId, HttpResult>> finished;
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        // Both values are copied first: the message is no longer valid after
        // curl_multi_remove_handle().
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        auto found = active.find(easy);
        if (found == active.end()) continue;
        curl_multi_remove_handle(multi_, easy);
        HttpResult result = Finish(*found->second, code);
        const HttpRequestId id = found->second->id;
        active.erase(found);
        finished.emplace_back(id, std::move(result));
      }
      // Noted before the list is moved away on the next line.
      const bool freed = !finished.empty();
      PushDone(std::move(finished));
      // Transfers ended with requests still queued: hand the next ones over at once.
      if (moreWaiting && freed) continue;
      // Sleeps until there is network activity, a wake-up or one second has passed. libcurl
      // remembers a wake-up sent while no poll is running, so a Send() made just before this line
      // is not missed.
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    // Transfers cut off by shutdown push no result; DrainOnShutdown() finds their callbacks and
    // answers them as cancelled. Those in `waiting` are freed on return.
    for (auto& [easy, transfer] : active) curl_multi_remove_handle(multi_, easy);
    active.clear();
  }

  Options options_;
  CURLM* multi_ = nullptr;
  std::thread worker_;

  // Shared with the worker, under mutex_.
  std::mutex mutex_;
  // Signals that done_ has gained a result; WaitForFinished() waits on it.
  std::condition_variable doneSignal_;
  bool stopping_ = false;
  HttpRequestId cancelUpTo_ = 0;
  std::deque<std::unique_ptr<Transfer>> incoming_;
  std::vector<std::pair<HttpRequestId, HttpResult>> done_;
  // Atomic because ConnectionsOpened() reads it without taking mutex_.
  std::atomic<std::uint64_t> connectionsOpened_{0};

  // Main thread only.
  HttpRequestId nextId_ = 1;
  std::unordered_map<HttpRequestId, HttpCallback> callbacks_;
  std::unordered_map<HttpRequestId, ProgressWatch> progressWatch_;
  bool polling_ = false;
  bool shutDown_ = false;
};

// ---------------------------------------------------------------------------------------------------------

HttpClient::HttpClient() : HttpClient(Options{}) {}
HttpClient::HttpClient(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
// Runs ~Impl(), which still calls the outstanding callbacks, so whatever they capture must outlive
// the client.
HttpClient::~HttpClient() = default;

HttpRequestId HttpClient::Send(HttpRequest request, HttpCallback onDone) {
  return impl_->Send(std::move(request), std::move(onDone));
}

HttpRequestId HttpClient::Get(std::string url, double timeoutSeconds, HttpCallback onDone) {
  HttpRequest request;
  request.url = std::move(url);
  request.timeoutSeconds = timeoutSeconds;
  return Send(std::move(request), std::move(onDone));
}

HttpRequestId HttpClient::PostForm(std::string url, const HttpFormFields& fields, double timeoutSeconds,
                                   HttpCallback onDone) {
  return PostRaw(std::move(url), EncodeForm(fields), "application/x-www-form-urlencoded", timeoutSeconds,
                 std::move(onDone));
}

HttpRequestId HttpClient::PostRaw(std::string url, std::string body, std::string contentType,
                                  double timeoutSeconds, HttpCallback onDone) {
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = std::move(url);
  request.body = std::move(body);
  request.contentType = std::move(contentType);
  request.timeoutSeconds = timeoutSeconds;
  return Send(std::move(request), std::move(onDone));
}

// Follows redirects, and the body goes to `file` and not into the result. The size limit is the
// client's default for downloads.
HttpRequestId HttpClient::Download(std::string url, std::filesystem::path file, double timeoutSeconds,
                                   HttpProgressCallback onProgress, HttpCallback onDone) {
  HttpRequest request;
  request.url = std::move(url);
  request.downloadFile = std::move(file);
  request.timeoutSeconds = timeoutSeconds;
  request.followRedirects = true;
  request.onProgress = std::move(onProgress);
  return Send(std::move(request), std::move(onDone));
}

// Same as above with its own size limit; a `maxBytes` of 0 falls back to the client's default.
HttpRequestId HttpClient::Download(std::string url, std::filesystem::path file, double timeoutSeconds,
                                   std::uint64_t maxBytes, HttpProgressCallback onProgress,
                                   HttpCallback onDone) {
  HttpRequest request;
  request.url = std::move(url);
  request.downloadFile = std::move(file);
  request.timeoutSeconds = timeoutSeconds;
  request.followRedirects = true;
  request.onProgress = std::move(onProgress);
  request.maxBodyBytes = maxBytes;
  return Send(std::move(request), std::move(onDone));
}

int HttpClient::Poll() { return impl_->Poll(); }
int HttpClient::PollWait(double maxWaitSeconds) { return impl_->PollWait(maxWaitSeconds); }
bool HttpClient::WaitForFinished(double maxWaitSeconds) { return impl_->WaitForFinished(maxWaitSeconds); }
void HttpClient::CancelAll() { impl_->CancelAll(); }
std::size_t HttpClient::Pending() const { return impl_->Pending(); }
std::size_t HttpClient::Finished() const { return impl_->Finished(); }
std::uint64_t HttpClient::ConnectionsOpened() const { return impl_->ConnectionsOpened(); }

// Makes text usable as one part of a URL path: "a/b" becomes "a%2Fb", so the slash does not split
// it. "." and ".." are encoded completely, as "%2E" and "%2E%2E", because their dots would
// otherwise be left as they are and have a meaning of their own in a path.
std::string HttpClient::EncodePathSegment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const bool dotSegment = text == "." || text == "..";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!dotSegment && (IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~')) {
      out += ch;
    } else {
      AppendPercent(out, c);
    }
  }
  return out;
}

// Differs from the path version: a space becomes "+", "*" is kept and "~" is encoded. "a b&c"
// gives "a+b%26c", so the ampersand cannot be taken for a field separator.
std::string HttpClient::EncodeFormComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      AppendPercent(out, c);
    }
  }
  return out;
}

std::string HttpClient::EncodeForm(const HttpFormFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // True from the second field on, even after an empty name and value, because each field adds
    // at least "=". Fields q="a b" and n="" give "q=a+b&n="; order and repeated names are kept.
    if (!out.empty()) out += '&';
    out += EncodeFormComponent(name);
    out += '=';
    out += EncodeFormComponent(value);
  }
  return out;
}

}  // namespace engine
