/*
 * Reads and counts the operation state that copies of a handle share. The accessors and both
 * counting calls check validity first, so an empty or fully released handle yields zero, null or
 * an empty list.
 */
#include "engine/assets/AsyncOperationHandle.h"

namespace engine {

const char* AsyncOperationStatusName(AsyncOperationStatus status) {
  switch (status) {
    case AsyncOperationStatus::None:
      return "None";
    case AsyncOperationStatus::Succeeded:
      return "Succeeded";
    case AsyncOperationStatus::Failed:
      return "Failed";
  }
  return "None";
}

float AsyncOperationHandle::PercentComplete() const {
  if (!IsValid()) return 0.0f;
  if (state_->done) return 1.0f;
  // Percent() gives 1 for a total of 0, so unfinished operations without a byte total answer 0
  // here.
  return state_->download.totalBytes > 0 ? state_->download.Percent() : 0.0f;
}

std::shared_ptr<const LoadedAsset> AsyncOperationHandle::Result() const {
  if (!IsValid() || state_->results.empty()) return nullptr;
  return state_->results.front();
}

std::vector<std::shared_ptr<const LoadedAsset>> AsyncOperationHandle::Results() const {
  if (!IsValid()) return {};
  return state_->results;
}

void AsyncOperationHandle::Acquire() {
  if (IsValid()) ++state_->referenceCount;
}

bool AsyncOperationHandle::Release() {
  if (!IsValid()) return false;
  // Clears the results for all copies at once; lists already returned by Results() keep their
  // assets alive.
  if (--state_->referenceCount == 0) state_->results.clear();
  return true;
}

}  // namespace engine
