// The self-updater: asks the update endpoint for the release manifest, offers
// a strictly newer, correctly signed release, and replaces the program's
// executable with it on request.
//
//   Updater updater(options, std::make_unique<CurlFetcher>());
//   if (!updater.enabled()) log(updater.disabled_reason());   // runs on without updates
//   updater.check_async([](Result<std::optional<UpdateOffer>> offer) { ... });
//   ...
//   updater.download_and_install_async(offer, [](Result<void> done) { ... });
//
// The blocking check() and download_and_install() are for worker threads; the
// *_async forms run them on the updater's own worker thread and call `done`
// there (hand the result to the main loop from it). Every network step is
// bounded by the fetcher's timeouts and size caps.
//
// Safety rules:
//   - with no public key (or an unusable one) updating is off: nothing is ever
//     installed unsigned;
//   - a system install (see classify_install) is never updated;
//   - the signature's key id, its global signature over the trusted comment
//     and the file signature must all verify, and the trusted comment must
//     name the manifest's version and file (check_signed_release);
//   - on any failure the installed program is left as it was; the downloaded
//     file is never run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/minisign.h"
#include "core/result.h"
#include "core/update_manifest.h"

namespace zt {

// Receives a download piece by piece; an error stops the transfer.
using ByteSink = std::function<Result<void>(std::span<const std::uint8_t>)>;

// The network step: one HTTPS GET whose body is at most `max_bytes`.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  virtual Result<void> fetch(const std::string& url, std::size_t max_bytes, const ByteSink& sink) = 0;
  // Makes a running or later fetch fail soon; called from another thread.
  virtual void cancel() {}
};

inline constexpr std::size_t kMaxManifestBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxArtifactBytes = std::size_t{256} * 1024 * 1024;

struct UpdaterOptions {
  std::string endpoint;    // HTTPS address of the release manifest
  std::string public_key;  // minisign public key; empty turns updating off
  std::string running_version;
  // The executable to replace; empty means the running program. Updating is
  // off unless it is a per-user install.
  std::filesystem::path executable;
  std::string platform = std::string(update_platform());
  std::size_t max_manifest_bytes = kMaxManifestBytes;
  std::size_t max_artifact_bytes = kMaxArtifactBytes;
};

// What check() offers: the shell shows `version`.
struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string pub_date;
  ReleaseManifest manifest;
};

class Updater {
 public:
  Updater(UpdaterOptions options, std::unique_ptr<Fetcher> fetcher);
  ~Updater();  // cancels a running step and waits for the worker
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  bool enabled() const { return m_disabled_reason.empty(); }
  // Why updating is off (no key, a bad key, a system install ...); "" when on.
  const std::string& disabled_reason() const { return m_disabled_reason; }

  // Nothing when updating is off or the manifest's version is not newer than
  // the running one; an error when the manifest cannot be fetched, is
  // malformed, or its signature's trusted comment does not check out.
  Result<std::optional<UpdateOffer>> check();

  // Downloads the offer's file beside the executable, verifies it, and
  // renames it over the executable (the old one kept as "<name>.old").
  Result<void> download_and_install(const UpdateOffer& offer);

  using CheckDone = std::function<void(Result<std::optional<UpdateOffer>>)>;
  using InstallDone = std::function<void(Result<void>)>;
  // One step at a time: while one runs, another is refused at once (`done` is
  // then called on the calling thread). A step counts as finished before its
  // `done` runs, so `done` may start the next one. Do not destroy the updater
  // from inside `done`.
  void check_async(const CheckDone& done);
  void download_and_install_async(UpdateOffer offer, const InstallDone& done);

 private:
  // Runs `job` on a new worker thread unless a step is running; `job` must
  // clear m_busy before it reports.
  bool start_worker(std::function<void()> job);
  Result<minisign::Signature> checked_signature(const ReleaseManifest& manifest) const;

  UpdaterOptions m_options;
  std::unique_ptr<Fetcher> m_fetcher;
  minisign::PublicKey m_key;
  std::string m_disabled_reason;

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex m_worker_mutex;
  std::vector<Worker> m_workers;  // joined when finished, or at destruction
  std::atomic<bool> m_busy{false};
};

}  // namespace zt
