// A HostOps that records every call, for the command and channel tests.
// FakeHost<WindowPrimitives> is the start of a fake window.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/event_bus.h"
#include "core/host_ops.h"

namespace zt::testing {

// Gives tests a host that acts on nothing and writes down what it was asked. Most operations turn
// their name and arguments into one line of text and pass it to record(), which adds it to calls
// and answers success, so a test compares plain strings. Arguments too rich for that line are kept
// whole in the last_ fields, and events go to emitted instead of calls. A test sets labels and the
// two failure switches before it makes its calls. Base is a parameter so that the same recording
// can sit under a wider interface than HostOps.
template <class Base = HostOps>
class FakeHost : public Base {
 public:
  // Only has_webview() reads this set; the recording methods accept a label that is not in it.
  std::set<std::string> labels{"main", "wv-1__a"};
  std::vector<std::string> calls;
  ClipRequest last_clip;
  double last_zoom = 0;
  std::string last_url, last_path;
  std::vector<std::pair<std::string, std::string>> emitted;
  // While set, record() answers an error and leaves calls as it was, but the last_ fields still
  // change, as they are stored first.
  bool fail_handover = false;
  // show_in_folder fails with this error when set (a host with no file manager).
  std::optional<Error> show_in_folder_error;

  bool has_webview(std::string_view label) const override { return labels.contains(std::string(label)); }
  Result<void> evaluate_script(const std::string& label, const std::string& js) override {
    return record("evaluate_script " + label + " " + js);
  }
  Result<void> set_clip(const std::string& label, ClipRequest clip) override {
    last_clip = std::move(clip);
    return record("set_clip " + label);
  }
  Result<void> raise(const std::string& label) override { return record("raise " + label); }
  Result<void> set_interactive(const std::string& label, bool pointer, bool keyboard) override {
    return record("set_interactive " + label + (pointer ? " true" : " false") + (keyboard ? " keys" : ""));
  }
  Result<void> install_hooks(const std::string& label) override { return record("install_hooks " + label); }
  Result<void> navigate_history(const std::string& label, bool back) override {
    return record("navigate_history " + label + (back ? " back" : " forward"));
  }
  Result<void> set_zoom(const std::string& label, double factor) override {
    last_zoom = factor;
    return record("set_zoom " + label);
  }
  Result<void> open_url(const std::string& url) override {
    last_url = url;
    return record("open_url");
  }
  Result<void> show_in_folder(const std::string& path) override {
    last_path = path;
    // Returned before record(), so this failure leaves a path in last_path and no line in calls.
    if (show_in_folder_error) return *show_in_folder_error;
    return record("show_in_folder");
  }
  Result<void> set_notification_permission(const std::string& container, const std::string& site,
                                           bool allowed) override {
    return record("set_notification_permission " + (container.empty() ? "" : container + " ") + site +
                  (allowed ? " allowed" : " blocked"));
  }
  void remove_container(const std::string& id, std::function<void(Result<void>)> done) override {
    // The callback runs before this method returns, and a failed handover reaches it as its
    // result.
    done(record("remove_container " + id));
  }
  Result<void> set_webview_notifications(const std::string& label, const std::string& name, bool muted) override {
    return record("set_webview_notifications " + label + " " + name + (muted ? " muted" : " shown"));
  }
  Result<void> emit(const std::string& event, const std::string& payload) override {
    // A bad name is refused before anything is stored, and fail_handover has no effect here.
    if (!is_valid_event_name(event)) return make_error(invalid_event_name_error(event));
    emitted.emplace_back(event, payload);
    return {};
  }

 private:
  Result<void> record(std::string call) {
    if (fail_handover) return make_error("the event loop has ended");
    calls.push_back(std::move(call));
    return {};
  }
};

using FakeHostOps = FakeHost<HostOps>;

}  // namespace zt::testing
