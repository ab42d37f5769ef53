// The shell's updater calls (updater.check, install and cancel) over the
// updater: the steps run on its worker thread, and their answers and the
// download's progress reach the shell from the main loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/event_bus.h"
#include "core/shell_channel.h"
#include "core/shell_notices.h"
#include "core/updater.h"

namespace zt {

class ShellUpdater {
 public:
  using Notify = std::function<void(ShellNotice)>;
  // `post` hands work to the main loop and refuses it once this object may
  // be gone; `notify` tells the shell (on the main loop).
  ShellUpdater(EventBus::Poster post, Notify notify) : m_post(std::move(post)), m_notify(std::move(notify)) {}

  // None, or one whose updating is off: there is never anything to offer.
  void set_updater(std::shared_ptr<Updater> updater) { m_updater = std::move(updater); }

  // Answers null when no update is offered, else {version, notes}.
  void check(const Reply& done);
  // Downloads, verifies and puts in place what the last check offered;
  // the shell hears of the download's progress at most every 100 ms, and
  // once more when the last byte is in.
  void install(const Reply& done);
  // Stops a running check or install soon; answers null at once.
  void cancel(const Reply& done);

 private:
  EventBus::Poster m_post;
  Notify m_notify;
  std::shared_ptr<Updater> m_updater;
  std::optional<UpdateOffer> m_offer;  // what the last check offered
};

}  // namespace zt
