#include "core/shell_updater.h"

#include <chrono>
#include <nlohmann/json.hpp>

namespace zt {

void ShellUpdater::check(const Reply& done) {
  // Without an updater, or with updating off (no key, a system install),
  // there is never anything to offer.
  if (!m_updater || !m_updater->enabled()) return done(nlohmann::json(nullptr));
  m_updater->check_async([this, post = m_post, done](Result<std::optional<UpdateOffer>> offer) {
    // On the updater's worker: the answer goes to the main loop. Once the
    // window is gone, the poster refuses it and `this` is never touched.
    post([this, done, offer = std::move(offer)]() mutable {
      if (!offer) return done(Error{"the update check failed: " + offer.error()});
      m_offer = std::move(offer.value());
      if (!m_offer) return done(nlohmann::json(nullptr));
      done(nlohmann::json{{"version", m_offer->version}, {"notes", m_offer->notes}});
    });
  });
}

void ShellUpdater::install(const Reply& done) {
  if (!m_updater || !m_updater->enabled() || !m_offer) {
    return done(make_error("no update has been offered"));
  }
  auto progress = [this, post = m_post, last = std::chrono::steady_clock::time_point{}](std::uint64_t received,
                                                                                        std::uint64_t total) mutable {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(100) && received != total) return;
    last = now;
    post([this, received, total] { m_notify(notice::update_progress(received, total)); });
  };
  m_updater->download_and_install_async(
      *m_offer, std::move(progress), [this, post = m_post, done](Result<void> installed) {
        post([this, done, installed = std::move(installed)] {
          // Installed once: the offer is spent (and the updater refuses any
          // further install in this run).
          if (installed) m_offer.reset();
          if (!installed && installed.error() == kUpdateCancelled) return done(Error{installed.error()});
          if (!installed) return done(Error{"the update could not be installed: " + installed.error()});
          done(nlohmann::json(nullptr));
        });
      });
}

void ShellUpdater::cancel(const Reply& done) {
  if (m_updater) m_updater->cancel();
  done(nlohmann::json(nullptr));
}

}  // namespace zt
