// The updater's network step over libcurl (opened on first use): HTTPS only (redirects too), the
// server's certificate checked, HTTP 200 required, and every transfer bounded
// by a connect timeout, a low-speed abort, an overall deadline scaled to the
// size and the caller's size cap.
#pragma once

#include <memory>
#include <string>

#include "core/config.h"
#include "core/updater.h"

namespace zt {

struct CurlFetchOptions {
  long connect_timeout_s = 10;
  // Abort when fewer than `low_speed_bytes_per_s` arrive per second for
  // `low_speed_time_s` seconds in a row.
  long low_speed_bytes_per_s = 1024;
  long low_speed_time_s = 30;
  // The whole transfer must end within deadline_base_s plus one second per
  // `deadline_bytes_per_s` of its size (the announced length, or the size cap
  // when none is announced): a server that trickles just above the low-speed
  // limit is given up on too.
  long deadline_base_s = 60;
  long deadline_bytes_per_s = 64 * 1024;
  // Certificate authorities to trust instead of the system's; tests only.
  std::string ca_file;
  // The library opened on the first transfer (its soname).
  std::string library = "libcurl.so.4";
};

class CurlFetcher final : public Fetcher {
 public:
  explicit CurlFetcher(CurlFetchOptions options = {});

  Result<void> fetch(const std::string& url, std::size_t max_bytes, const ByteSink& sink,
                     const FetchControl& control) override;

 private:
  CurlFetchOptions m_options;
};

// The application's updater: its endpoint and key from the configuration, the
// running program as the executable, the standard limits.
std::unique_ptr<Updater> make_app_updater(const AppConfig& config);

}  // namespace zt
