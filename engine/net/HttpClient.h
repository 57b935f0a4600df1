#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// How an HTTP exchange ended.
enum class HttpOutcome {
  Success,          // a response arrived with a 2xx status
  HttpError,        // a response arrived with any other status
  ConnectionError,  // no usable response: refused, reset, dropped, truncated, DNS, TLS...
  TimedOut,         // the per-request time-out elapsed
  Cancelled,        // the client was destroyed (or cancelled everything) before the exchange ended
  LocalError,       // the request could not be set up (bad URL, target file not writable...)
  TooLarge,         // the response body passed the request's size limit (nothing of it is kept)
};

const char* HttpOutcomeName(HttpOutcome outcome);

// The result of one exchange, handed to the request's callback.
struct HttpResult {
  HttpOutcome outcome = HttpOutcome::ConnectionError;
  long status = 0;    // HTTP status, 0 when no response arrived
  std::string body;   // response body (empty for downloads streamed to a file)
  std::string error;  // human-readable error text; empty on success
  std::vector<std::pair<std::string, std::string>> headers;  // response headers as received

  bool Succeeded() const { return outcome == HttpOutcome::Success; }
  // A response arrived (any status).
  bool GotResponse() const { return outcome == HttpOutcome::Success || outcome == HttpOutcome::HttpError; }
  // Transport-level failures that a later retry might cure.
  bool IsTransportFailure() const {
    return outcome == HttpOutcome::ConnectionError || outcome == HttpOutcome::TimedOut;
  }
  // First header of that name (case-insensitive), or empty.
  std::string Header(std::string_view name) const;
};

using HttpFormFields = std::vector<std::pair<std::string, std::string>>;
using HttpCallback = std::function<void(const HttpResult&)>;
// Download progress: bytes received so far and bytes expected (0 while unknown).
using HttpProgressCallback = std::function<void(std::uint64_t received, std::uint64_t expected)>;

enum class HttpMethod { Get, Post };

// A fully described request. Most callers use the shortcuts of HttpClient instead.
struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;         // POST body, sent as given
  std::string contentType;  // POST content type; empty means none is sent
  // The whole exchange, counted from when the request is handed to libcurl (the client's own queue behind
  // `maxActiveTransfers` does not count; waiting inside libcurl for a free connection does); 0: no limit.
  double timeoutSeconds = 0;
  bool followRedirects = false;
  // When set, the body is streamed to this file instead of memory. It is written to "<file>.part" and
  // renamed over the file once a 2xx response has arrived completely; on failure nothing is left behind.
  std::filesystem::path downloadFile;
  HttpProgressCallback onProgress;  // called from Poll() while the body arrives
  // The most body bytes accepted; a longer body (announced or arriving) ends the exchange at once with
  // HttpOutcome::TooLarge. 0 takes the client's limit for the kind of request (Options).
  std::uint64_t maxBodyBytes = 0;
};

using HttpRequestId = std::uint64_t;

// Asynchronous HTTP/HTTPS client over the libcurl multi interface.
//
// Transfers run on one worker thread owned by the client, so no request ever blocks the caller's frame.
// Callbacks (completion and progress) never run on the worker: they are handed back and invoked from
// Poll(), which the owner calls once per frame on the main thread. Every completion callback fires
// exactly once.
//
// Connections are reused (keep-alive) and at most `maxConnectionsPerHost` are open to one host at a time.
// At most `maxActiveTransfers` requests are handed to libcurl at once (its cost per transfer grows with
// their number); any number more wait in the client's own queue, in the order they were sent, and are
// handed over as earlier ones finish. HTTPS verifies peers against the system's certificate store.
//
// Destruction: requests still in flight complete with HttpOutcome::Cancelled, and results that arrived
// but were not yet polled are delivered; all of this happens inside the destructor, so no callback
// outlives the client. Owners whose callbacks touch their own members must therefore destroy the client
// (or call CancelAll()) while those members are still alive, e.g. by declaring it last.
class HttpClient {
 public:
  struct Options {
    long maxConnectionsPerHost = 8;
    // Requests handed to libcurl at once; 0 takes four times the per-host connection cap.
    std::size_t maxActiveTransfers = 0;
    // Sent as User-Agent when not empty (the application names itself).
    std::string userAgent;
    // Size limits of response bodies kept in memory and of downloads streamed to a file (0: none).
    std::uint64_t maxMemoryBodyBytes = 16u << 20;
    std::uint64_t maxDownloadBytes = 0;
  };

  HttpClient();
  explicit HttpClient(Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpRequestId Send(HttpRequest request, HttpCallback onDone);

  HttpRequestId Get(std::string url, double timeoutSeconds, HttpCallback onDone);
  // POST with an "application/x-www-form-urlencoded" body; the fields are sent in the given order.
  HttpRequestId PostForm(std::string url, const HttpFormFields& fields, double timeoutSeconds,
                         HttpCallback onDone);
  // POST with a raw body and its content type.
  HttpRequestId PostRaw(std::string url, std::string body, std::string contentType, double timeoutSeconds,
                        HttpCallback onDone);
  // GET streamed to a file, with progress.
  HttpRequestId Download(std::string url, std::filesystem::path file, double timeoutSeconds,
                         HttpProgressCallback onProgress, HttpCallback onDone);
  // The same, ending the exchange as soon as the body passes `maxBytes` (the size the file should have).
  HttpRequestId Download(std::string url, std::filesystem::path file, double timeoutSeconds,
                         std::uint64_t maxBytes, HttpProgressCallback onProgress, HttpCallback onDone);

  // Delivers finished exchanges and progress to their callbacks. Never blocks. Callbacks may start new
  // requests. An exception out of a callback is logged and the others still run. Returns the number of
  // completion callbacks invoked.
  int Poll();
  // Like Poll(), but first waits up to `maxWaitSeconds` for at least one exchange to finish when none has.
  // For headless loops (tools, benchmarks) that have nothing else to do.
  int PollWait(double maxWaitSeconds);
  // Waits up to `maxWaitSeconds` until some exchange has ended, without delivering it; true when one has.
  // For headless loops whose deliveries happen elsewhere (the owner's frame hook).
  bool WaitForFinished(double maxWaitSeconds);

  // Ends every request not yet delivered with HttpOutcome::Cancelled and invokes the callbacks now.
  void CancelAll();

  // Requests whose completion callback has not run yet.
  std::size_t Pending() const;
  // Exchanges that have ended and wait for Poll() to deliver them.
  std::size_t Finished() const;
  // Connections opened so far (new TCP connections, not reused ones).
  std::uint64_t ConnectionsOpened() const;

  // Percent-encodes text as one URL path segment: everything but the unreserved characters
  // (A-Z a-z 0-9 - . _ ~) is encoded, so "/", "?", "#" and "%" cannot change the URL's structure; the
  // segments "." and ".." are encoded entirely so they are not taken as dot-segments.
  static std::string EncodePathSegment(std::string_view text);
  // Encodes one name or value for an "application/x-www-form-urlencoded" body.
  static std::string EncodeFormComponent(std::string_view text);
  // "name=value&name=value" in the given order.
  static std::string EncodeForm(const HttpFormFields& fields);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
