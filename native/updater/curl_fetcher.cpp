/*
 * Downloads one HTTPS address through a libcurl loaded at run time and streams the body to the
 * caller's sink. A fetch first gets the shared function table, which a mutex guards, then sets up
 * an easy handle and a Transfer on its own stack. While the transfer runs, libcurl calls back into
 * on_data and on_progress, which enforce the limits and leave their reason for stopping in that
 * Transfer. Once libcurl returns, the fetch turns this reason, the libcurl code or the HTTP status
 * into its result.
 */
#include "updater/curl_fetcher.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

namespace zt {
namespace {

// libcurl is opened on the first transfer, not linked: with it come a dozen
// libraries (two TLS stacks, LDAP, Kerberos, SSH) that every start would load
// and relocate, about 5 MiB and 9 ms, for an updater that is off in a package
// manager's install and otherwise checks once, seconds after the start. Once
// opened, the library stays open for the rest of the run.
struct CurlApi {
  // decltype takes each signature from curl.h without evaluating the name, so the table stays
  // type-checked yet creates no link-time reference to libcurl.
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
};

Result<CurlApi> open_curl(const std::string& library) {
  // RTLD_NOW resolves undefined functions here, so a broken library fails at this call and not in
  // the middle of a transfer. RTLD_LOCAL keeps its symbols out of the global lookup scope.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return make_error("the network library could not be loaded (" + std::string(why ? why : library) + ")");
  }
  CurlApi api;
  bool complete = true;
  // Casts each symbol to its field's own type. One missing name clears `complete` for good, so a
  // partly filled table is never returned.
  auto find = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
    complete = complete && fn != nullptr;
  };
  find(api.global_init, "curl_global_init");
  find(api.easy_init, "curl_easy_init");
  find(api.easy_setopt, "curl_easy_setopt");
  find(api.easy_perform, "curl_easy_perform");
  find(api.easy_getinfo, "curl_easy_getinfo");
  find(api.easy_cleanup, "curl_easy_cleanup");
  find(api.easy_strerror, "curl_easy_strerror");
  if (!complete) {
    dlclose(handle);
    return make_error("the network library " + library + " lacks functions the updater needs");
  }
  // Must come before the first easy_init. The caching in curl_api keeps it to one call per library
  // name.
  if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return make_error("the network library " + library + " could not start");
  }
  return api;
}

// Opened once per library name (the tests name a missing one), from any thread.
Result<const CurlApi*> curl_api(const std::string& library) {
  // Held while the library opens, so a second thread waits for the first one's result. Failures
  // are cached as well: a library that did not load is not tried again in this run.
  static std::mutex lock;
  static std::map<std::string, Result<CurlApi>> opened;
  std::lock_guard guard(lock);
  auto it = opened.find(library);
  if (it == opened.end()) it = opened.emplace(library, open_curl(library)).first;
  if (!it->second) return make_error(it->second.error());
  // The pointer outlives the lock because map nodes do not move on later inserts and no entry is
  // erased or replaced.
  return &it->second.value();
}

struct Transfer {
  const CurlApi* api = nullptr;
  CURL* curl = nullptr;
  const ByteSink* sink = nullptr;
  const FetchControl* control = nullptr;
  const CurlFetchOptions* options = nullptr;
  std::size_t max_bytes = 0;
  std::size_t received = 0;
  std::chrono::steady_clock::time_point started;
  curl_off_t last_reported = -1;
  // Why a callback stopped the transfer, if one did.
  std::string stop_reason;
};

// Returning anything but the byte count makes libcurl end the transfer with CURLE_WRITE_ERROR. The
// status is checked first, so the body of an error page never reaches the sink.
std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  long status = 0;
  t->api->easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    t->stop_reason = "the server answered HTTP " + std::to_string(status);
    return 0;
  }
  // `received` never exceeds `max_bytes`, so the subtraction cannot wrap, whereas `received + n`
  // could. With a cap of 100 and 90 received, a chunk of 10 passes and one of 11 stops the
  // transfer.
  if (n > t->max_bytes - t->received) {
    t->stop_reason = "the answer is larger than " + std::to_string(t->max_bytes) + " bytes";
    return 0;
  }
  t->received += n;
  auto r = (*t->sink)(std::span(reinterpret_cast<const std::uint8_t*>(data), n));
  if (!r) {
    t->stop_reason = r.error();
    return 0;
  }
  return n;
}

// libcurl also calls this while no data arrives, so cancelling and the deadline work on a stalled
// connection. A nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->control->cancelled && t->control->cancelled->load()) {
    t->stop_reason = std::string(kUpdateCancelled);
    return 1;
  }
  // An unannounced length arrives as 0 and the cap stands in for it. With the default options, 10
  // MiB gives 60 + 10485760 / 65536 = 220 seconds.
  const auto size = static_cast<std::uint64_t>(total > 0 ? total : static_cast<curl_off_t>(t->max_bytes));
  const auto allowed = std::chrono::seconds(t->options->deadline_base_s) +
                       std::chrono::seconds(size / static_cast<std::uint64_t>(t->options->deadline_bytes_per_s));
  if (std::chrono::steady_clock::now() - t->started > allowed) {
    t->stop_reason = "the transfer did not finish in time (" + std::to_string(allowed.count()) + " s allowed for " +
                     std::to_string(size) + " bytes)";
    return 1;
  }
  // Skips calls where the count has not moved. Since `last_reported` starts at -1, the first call
  // reports even 0 bytes; a total of 0 tells the receiver that the length is unknown.
  if (t->control->progress && now != t->last_reported) {
    t->last_reported = now;
    t->control->progress(static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(total > 0 ? total : 0));
  }
  return 0;
}

}  // namespace

CurlFetcher::CurlFetcher(CurlFetchOptions options) : m_options(std::move(options)) {}

// Blocks until the transfer ends. The sink may already hold part of the body when an error comes
// back, so its data counts only on success.
Result<void> CurlFetcher::fetch(const std::string& url, std::size_t max_bytes, const ByteSink& sink,
                                const FetchControl& control) {
  if (!is_https_url(url)) return make_error("refused " + url + ": only HTTPS addresses are used");
  auto loaded = curl_api(m_options.library);
  if (!loaded) return make_error(loaded.error());
  const CurlApi& api = *loaded.value();
  auto cleanup = [&api](CURL* c) { api.easy_cleanup(c); };
  std::unique_ptr<CURL, decltype(cleanup)> curl(api.easy_init(), cleanup);
  if (!curl) return make_error("the network library could not start a transfer");
  CURL* c = curl.get();
  // The deadline clock starts here, so name lookup, connecting and redirects all count against it.
  Transfer t{&api, c, &sink, &control, &m_options, max_bytes, 0, std::chrono::steady_clock::now(), -1, {}};
  char error_text[CURL_ERROR_SIZE] = {};

  api.easy_setopt(c, CURLOPT_URL, url.c_str());
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!m_options.ca_file.empty()) {
    api.easy_setopt(c, CURLOPT_CAINFO, m_options.ca_file.c_str());
    // Clears the default certificate directory, which would otherwise still be consulted beside
    // `ca_file`.
    api.easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, m_options.connect_timeout_s);
  api.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, m_options.low_speed_bytes_per_s);
  api.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, m_options.low_speed_time_s);
  // Rejects an announced length above the cap before the body is read; on_data covers answers that
  // announce none.
  api.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for DNS timeouts
  api.easy_setopt(c, CURLOPT_USERAGENT, "Zentile-updater");
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &t);
  api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  api.easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  // Progress calls are off by default, and without them neither cancelling nor the deadline would
  // work.
  api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode code = api.easy_perform(c);
  // The callback's own reason goes first, as libcurl's code only says that a callback stopped the
  // transfer.
  if ((code == CURLE_WRITE_ERROR || code == CURLE_ABORTED_BY_CALLBACK) && !t.stop_reason.empty()) {
    return make_error(t.stop_reason);
  }
  if (code != CURLE_OK) {
    std::string why;
    switch (code) {
      case CURLE_OPERATION_TIMEDOUT: why = "the server did not answer in time"; break;
      case CURLE_FILESIZE_EXCEEDED: why = "the answer is larger than " + std::to_string(max_bytes) + " bytes"; break;
      case CURLE_UNSUPPORTED_PROTOCOL: why = "refused a non-HTTPS address"; break;
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE: why = "the server's certificate is not trusted"; break;
      default: why = api.easy_strerror(code); break;
    }
    if (error_text[0] != '\0') why += " (" + std::string(error_text) + ")";
    return make_error(why);
  }
  // An answer without a body never reaches on_data, so an empty 404 ends in CURLE_OK and is caught
  // only here.
  long status = 0;
  api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return make_error("the server answered HTTP " + std::to_string(status));
  return {};
}

std::unique_ptr<Updater> make_app_updater(const AppConfig& config) {
  UpdaterOptions options;
  options.endpoint = config.updater.endpoint;
  options.public_key = config.updater.public_key;
  options.running_version = config.version;
  return std::make_unique<Updater>(std::move(options), std::make_unique<CurlFetcher>());
}

}  // namespace zt
