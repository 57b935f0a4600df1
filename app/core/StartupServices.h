#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace Tavol_Utils {

// One running download of a catalogue label's dependencies, as the start screen follows it.
class IPreloadDownload {
 public:
  virtual ~IPreloadDownload() = default;
  // Bytes that still had to be fetched when the download was asked for; 0 when everything is on the device.
  virtual std::int64_t TotalBytes() const = 0;
  // Fraction done, 0 to 1.
  virtual float PercentComplete() const = 0;
  virtual bool IsDone() const = 0;
  // Gives the operation back to the catalogue; nothing is read from it afterwards.
  virtual void Release() = 0;
};

// The platform's asset catalogue as the start screen uses it: download every dependency of a label.
class IPreloadCatalogue {
 public:
  virtual ~IPreloadCatalogue() = default;
  // True once the catalogue knows its contents (or has failed to open), so a download's size can be read
  // as soon as it is asked for; the start screen waits for it, re-testing once per frame.
  virtual bool IsReady() const { return true; }
  // Never null; a label the catalogue does not know gives a finished download of 0 bytes.
  virtual std::unique_ptr<IPreloadDownload> DownloadDependencies(std::string_view label) = 0;
};

}  // namespace Tavol_Utils
