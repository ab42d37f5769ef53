// The self-updater: asks the update endpoint for the release manifest, offers
// a strictly newer, correctly signed release, and replaces the program's
// executable with it on request.
//
//   Updater updater(options, std::make_unique<CurlFetcher>());
//   if (!updater.enabled()) log(updater.disabled_reason());   // runs on without updates
//   updater.check_async([](Result<std::optional<UpdateOffer>> offer) { ... });
//   ...
//   updater.download_and_install_async(offer, on_progress, [](Result<void> done) { ... });
//   updater.cancel();   // the running step fails soon with kUpdateCancelled
//
// The blocking check() and download_and_install() are for worker threads; the
// *_async forms run them on the updater's own worker thread and call `done`
// (and the progress function) there: hand the results to the main loop from
// it. Every network step is bounded by the fetcher's timeouts, deadline and
// size caps.
//
// Safety rules:
//   - with no public key (or an unusable one) updating is off: nothing is ever
//     installed unsigned;
//   - a system install (see classify_install) is never updated;
//   - only prehashed signatures are accepted; the signature's key id, its
//     global signature over the trusted comment and the file signature must
//     all verify, and the trusted comment must name the offered version and
//     this build's own release file (check_signed_release);
//   - the executable is replaced only while it is still the file the program
//     started from: not after an install in this run, nor after another copy
//     was put in its place;
//   - on any failure the installed program is left as it was; the downloaded
//     file is never run. Staged files of an install cut short are removed
//     when the next updater starts.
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
#include <string_view>
#include <thread>
#include <vector>

#include "core/minisign.h"
#include "core/result.h"
#include "core/self_replace.h"
#include "core/update_manifest.h"

namespace zt {

// Receives a download piece by piece; an error stops the transfer.
using ByteSink = std::function<Result<void>(std::span<const std::uint8_t>)>;

// Bytes received so far and the announced total (0: not announced).
using ProgressSink = std::function<void(std::uint64_t received, std::uint64_t total)>;

// The error text of a step stopped by cancel(), exactly; the shell tells it
// from a failure by this code.
inline constexpr std::string_view kUpdateCancelled = "update-cancelled";

// What a fetch reports and obeys besides its bytes.
struct FetchControl {
  ProgressSink progress;  // may be empty; called on the fetching thread
  // Set from another thread: the fetch stops soon and fails with kUpdateCancelled.
  const std::atomic<bool>* cancelled = nullptr;
};

// The network step: one HTTPS GET whose body is at most `max_bytes`.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  virtual Result<void> fetch(const std::string& url, std::size_t max_bytes, const ByteSink& sink,
                             const FetchControl& control) = 0;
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
  // `progress` hears of the download as it goes.
  Result<void> download_and_install(const UpdateOffer& offer, const ProgressSink& progress = {});

  using CheckDone = std::function<void(Result<std::optional<UpdateOffer>>)>;
  using InstallDone = std::function<void(Result<void>)>;
  // One step at a time: while one runs, another is refused at once (`done` is
  // then called on the calling thread). A step counts as finished before its
  // `done` runs, so `done` may start the next one. Do not destroy the updater
  // from inside `done`.
  void check_async(const CheckDone& done);
  void download_and_install_async(UpdateOffer offer, ProgressSink progress, const InstallDone& done);

  // Stops the running step soon; it fails with kUpdateCancelled and leaves
  // the program and its folder as they were. Any thread; no-op when idle.
  void cancel() { m_cancelled = true; }

  // The staged files of an earlier, unfinished install removed at start.
  const std::vector<std::string>& removed_leftovers() const { return m_removed_leftovers; }

 private:
  // Runs `job` on a new worker thread unless a step is running; `job` must
  // clear m_busy before it reports.
  bool start_worker(std::function<void()> job);
  Result<minisign::Signature> checked_signature(const ReleaseManifest& manifest) const;
  Result<void> still_the_started_program() const;

  UpdaterOptions m_options;
  std::unique_ptr<Fetcher> m_fetcher;
  minisign::PublicKey m_key;
  std::string m_disabled_reason;
  FileIdentity m_started_from;  // the executable as it was when the program started
  bool m_installed = false;     // an update was put in place in this run
  std::vector<std::string> m_removed_leftovers;
  std::atomic<bool> m_cancelled{false};

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex m_worker_mutex;
  std::vector<Worker> m_workers;  // joined when finished, or at destruction
  std::atomic<bool> m_busy{false};
};

}  // namespace zt
