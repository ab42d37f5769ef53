/*
 * Finds, verifies and installs a newer release over the program's executable. The constructor
 * settles whether updating is possible and records the identity of the started file; check() then
 * turns a manifest into an offer, and download_and_install() repeats the checks before it streams
 * the file to a staged copy and commits it. The asynchronous forms run these same methods on a
 * worker thread, with m_busy admitting one step at a time and m_cancelled shared with the fetcher.
 */
#include "core/updater.h"

#include "core/release_version.h"
#include "core/self_replace.h"

namespace zt {

// The first check that fails stores its reason and returns, and enabled() is simply the absence of
// a reason. Members set further down then keep their defaults, so check() and
// download_and_install() test enabled() before they use the key or the identity.
Updater::Updater(UpdaterOptions options, std::unique_ptr<Fetcher> fetcher)
    : m_options(std::move(options)), m_fetcher(std::move(fetcher)) {
  if (m_options.public_key.empty()) {
    m_disabled_reason = "updates are off: no update-signing key is configured";
    return;
  }
  auto key = minisign::parse_public_key(m_options.public_key);
  if (!key) {
    m_disabled_reason = "updates are off: the update-signing key is unusable: " + key.error();
    return;
  }
  m_key = key.value();
  if (!is_https_url(m_options.endpoint)) {
    m_disabled_reason = "updates are off: the update address must use HTTPS";
    return;
  }
  if (auto v = parse_release_version(m_options.running_version); !v) {
    m_disabled_reason = "updates are off: " + v.error();
    return;
  }
  // The running program's own file is known by what it was started from:
  // its path may already hold another copy.
  std::filesystem::path started_from = m_options.executable;
  if (m_options.executable.empty()) {
    auto exe = running_executable();
    if (!exe) {
      m_disabled_reason = "updates are off: " + exe.error();
      return;
    }
    m_options.executable = exe.value();
    // On Linux this link leads to the file being executed even after its path was renamed or
    // replaced.
    started_from = "/proc/self/exe";
  }
  const auto folder = m_options.executable.parent_path();
  // Decided before the leftovers are removed, so nothing is deleted beside a system install.
  if (classify_install(m_options.executable, folder_is_writable(folder)) == InstallKind::kSystem) {
    m_disabled_reason =
        "updates are off: " + m_options.executable.string() + " is a system install, which its package manager updates";
    return;
  }
  // Before the identity is taken: a leftover hard link counts in it.
  m_removed_leftovers = remove_staged_leftovers(m_options.executable);
  auto identity = file_identity(started_from);
  if (!identity) {
    m_disabled_reason = "updates are off: " + identity.error();
    return;
  }
  m_started_from = identity.value();
}

Updater::~Updater() {
  m_cancelled = true;
  std::lock_guard lock(m_worker_mutex);
  // Finished workers are joined as well, since destroying a std::thread that is still joinable
  // terminates the program.
  for (auto& w : m_workers) w.thread.join();
}

// The trusted comment is verified before its fields are compared, so the version and file name
// judged are the signed ones. The signature over the file itself is not covered here;
// download_and_install() checks it once all the bytes are in.
Result<minisign::Signature> Updater::checked_signature(const ReleaseManifest& manifest) const {
  auto sig = minisign::parse_signature_base64(manifest.signature);
  if (!sig) return Error{sig.error()};
  if (auto r = minisign::verify_trusted_comment(m_key, sig.value()); !r) return Error{r.error()};
  if (auto r = check_signed_release(sig.value(), manifest.version, m_options.platform); !r) return Error{r.error()};
  return sig;
}

Result<std::optional<UpdateOffer>> Updater::check() {
  if (!enabled()) return std::optional<UpdateOffer>{};
  std::string text;
  auto fetched = m_fetcher->fetch(
      m_options.endpoint, m_options.max_manifest_bytes,
      [&text](std::span<const std::uint8_t> bytes) -> Result<void> {
        text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return {};
      },
      FetchControl{{}, &m_cancelled});
  // The flag is tested before the fetcher's own error is wrapped, so a cancelled step reports the
  // exact code that callers compare with.
  if (!fetched && m_cancelled) return make_error(std::string(kUpdateCancelled));
  if (!fetched) return make_error("cannot fetch the release manifest: " + fetched.error());
  auto manifest = parse_release_manifest(text, m_options.platform);
  if (!manifest) return Error{manifest.error()};
  auto newer = is_newer_release(manifest.value().version, m_options.running_version);
  if (!newer) return make_error("the release manifest's version: " + newer.error());
  // The version is compared before the signature is looked at: an equal or older release is no
  // offer and no error, whatever its signature.
  if (!newer.value()) return std::optional<UpdateOffer>{};
  if (auto sig = checked_signature(manifest.value()); !sig) {
    return make_error("the release " + manifest.value().version + " is refused: " + sig.error());
  }
  UpdateOffer offer;
  offer.version = manifest.value().version;
  offer.notes = manifest.value().notes;
  offer.pub_date = manifest.value().pub_date;
  // The move comes last because the fields above are copied out of the manifest.
  offer.manifest = std::move(manifest.value());
  return std::optional<UpdateOffer>(std::move(offer));
}

Result<void> Updater::still_the_started_program() const {
  // After an install the identity would differ as well; this separate test gives the user the true
  // reason.
  if (m_installed) {
    return make_error("an update is already installed; it runs from the next start of the program");
  }
  auto now = file_identity(m_options.executable);
  // A file whose identity cannot be read counts as changed.
  if (!now || !(now.value() == m_started_from)) {
    return make_error("the program's file " + m_options.executable.string() +
                      " is no longer the one that is running (another copy was put there); restart the program "
                      "before updating");
  }
  return {};
}

Result<void> Updater::download_and_install(const UpdateOffer& offer, const ProgressSink& progress) {
  if (!enabled()) return make_error(m_disabled_reason);
  // The offer is checked again in full: it may not come from check().
  if (offer.version != offer.manifest.version || !is_https_url(offer.manifest.url)) {
    return make_error("the update offer is inconsistent");
  }
  auto newer = is_newer_release(offer.version, m_options.running_version);
  if (!newer || !newer.value()) return make_error("the update is not newer than this version");
  auto sig = checked_signature(offer.manifest);
  if (!sig) return make_error("the update is refused: " + sig.error());
  if (auto r = still_the_started_program(); !r) return make_error("the update is refused: " + r.error());

  // Nothing is staged until the offer has passed every check that needs no download.
  auto staged = StagedExecutable::create(m_options.executable);
  if (!staged) return make_error("cannot install the update: " + staged.error());
  minisign::Verifier verifier(m_key, sig.value());
  auto fetched = m_fetcher->fetch(
      offer.manifest.url, m_options.max_artifact_bytes,
      [&](std::span<const std::uint8_t> bytes) -> Result<void> {
        // The verifier sees the same pieces that are written, so the staged file need not be read
        // back. A failed write is returned to the fetcher and stops the transfer.
        verifier.update(bytes);
        return staged.value().write(bytes);
      },
      FetchControl{progress, &m_cancelled});
  if (!fetched && m_cancelled) return make_error(std::string(kUpdateCancelled));
  if (!fetched) return make_error("cannot download the update: " + fetched.error());
  // The staged file holds unverified bytes until this succeeds, so commit() must stay below it.
  if (auto r = verifier.finish(); !r) return make_error("the update is refused: " + r.error());
  // The download may have taken minutes: look again just before the rename.
  if (auto r = still_the_started_program(); !r) return make_error("the update is refused: " + r.error());
  // The last point at which cancelling has an effect; once commit() succeeds, the step reports
  // success.
  if (m_cancelled) return make_error(std::string(kUpdateCancelled));
  if (auto r = staged.value().commit(); !r) return make_error("cannot install the update: " + r.error());
  m_installed = true;
  return {};
}

bool Updater::start_worker(std::function<void()> job) {
  // The exchange tests and claims in one step, so of two threads calling together only one goes
  // on.
  if (m_busy.exchange(true)) return false;
  // Cleared only after the claim, so that an earlier cancel() does not stop the new step and a
  // refused call does not revive the running one.
  m_cancelled = false;
  std::lock_guard lock(m_worker_mutex);
  std::erase_if(m_workers, [](Worker& w) {
    // A worker that has finished may still be returning from its job; the
    // calling thread itself (a `done` starting the next step) is never joined.
    if (!w.finished->load() || w.thread.get_id() == std::this_thread::get_id()) return false;
    w.thread.join();
    return true;
  });
  // Shared between the list entry and the thread, so the flag stays in place when the vector moves
  // its entries.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // The entry is added under the mutex. A job that ends at once and starts the next step from its
  // `done` waits there until its own worker is listed.
  m_workers.push_back({std::thread([job = std::move(job), finished] {
                         job();
                         *finished = true;
                       }),
                       finished});
  return true;
}

void Updater::check_async(const CheckDone& done) {
  auto job = [this, done] {
    auto result = check();
    m_busy = false;
    done(std::move(result));
  };
  // The job holds its own copy of `done`, which leaves this one usable for the refusal.
  if (!start_worker(job)) done(make_error("an update step is already running"));
}

void Updater::download_and_install_async(UpdateOffer offer, ProgressSink progress, const InstallDone& done) {
  // The offer and the progress function move into the job, which outlives this call; `done` is
  // copied because the refusal below may still need it.
  auto job = [this, offer = std::move(offer), progress = std::move(progress), done] {
    auto result = download_and_install(offer, progress);
    m_busy = false;
    done(std::move(result));
  };
  if (!start_worker(job)) done(make_error("an update step is already running"));
}

}  // namespace zt
