#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/LoadedAsset.h"

namespace engine {

enum class AsyncOperationStatus { None, Succeeded, Failed };

const char* AsyncOperationStatusName(AsyncOperationStatus status);

// Bytes of a group download: what had to be fetched when it started and what has arrived.
struct DownloadStatus {
  std::uint64_t totalBytes = 0;
  std::uint64_t downloadedBytes = 0;
  float Percent() const {
    return totalBytes == 0 ? 1.0f : static_cast<float>(static_cast<double>(downloadedBytes) / totalBytes);
  }
};

// The shared record of one catalogue operation. Only the catalogue writes it.
struct AsyncOperationState {
  std::string debugName;
  bool done = false;
  AsyncOperationStatus status = AsyncOperationStatus::None;
  std::string error;
  std::vector<std::shared_ptr<const LoadedAsset>> results;
  std::int64_t downloadSize = 0;
  DownloadStatus download;
  int referenceCount = 1;
};

// A reference-counted handle of one load, size query or download. Copies share the operation; the count
// starts at 1 with the catalogue's answer, Acquire() adds one and Release() takes one away. When it
// reaches 0 the operation lets go of its results and every copy becomes invalid: a later Release() finds
// it invalid and does nothing but return false.
//
// Pointer-like (operator bool, operator->), so a task can `co_await engine::WaitFor(handle)`.
class AsyncOperationHandle {
 public:
  AsyncOperationHandle() = default;
  explicit AsyncOperationHandle(std::shared_ptr<AsyncOperationState> state) : state_(std::move(state)) {}

  bool IsValid() const { return state_ != nullptr && state_->referenceCount > 0; }
  // An invalid handle counts as done, so waiting on it never hangs.
  bool IsDone() const { return !IsValid() || state_->done; }
  AsyncOperationStatus Status() const { return IsValid() ? state_->status : AsyncOperationStatus::None; }
  bool Succeeded() const { return Status() == AsyncOperationStatus::Succeeded; }
  // 0 to 1; group downloads report bytes, other operations 0 until done.
  float PercentComplete() const;
  DownloadStatus GetDownloadStatus() const { return IsValid() ? state_->download : DownloadStatus{}; }
  // Set for size queries once done.
  std::int64_t DownloadSize() const { return IsValid() ? state_->downloadSize : 0; }
  // Stays readable after release, for log lines.
  std::string DebugName() const { return state_ ? state_->debugName : std::string("(sin operacion)"); }
  std::string Error() const { return state_ ? state_->error : std::string(); }

  // The first result (single loads), or null.
  std::shared_ptr<const LoadedAsset> Result() const;
  // Every result of a list or label load, without duplicates, in request order.
  std::vector<std::shared_ptr<const LoadedAsset>> Results() const;

  void Acquire();
  bool Release();

  explicit operator bool() const { return IsValid(); }
  const AsyncOperationHandle* operator->() const { return this; }
  bool operator==(const AsyncOperationHandle& other) const { return state_ == other.state_; }

 private:
  std::shared_ptr<AsyncOperationState> state_;
};

}  // namespace engine
