// Payloads of the popup and download events that child web views report to
// the shell. Paths and addresses may hold any character (";" included), so
// each payload is one JSON object rather than fields joined by a separator.
#pragma once

#include <string>

namespace zt {

// "crear-minipantalla-popup": {"url": the requested address, "label": the
// label of the web view that asked, "gesto": whether the request followed a
// click or key press of the user}.
std::string popup_payload(const std::string& url, const std::string& label, bool user_gesture);
// "descarga-iniciada": {"ruta": path, "url": address, "label": the label of
// the web view the download came from, "documento": whether that view had
// shown a page of its own before (a view whose first load became the
// download has not)}.
std::string download_started_payload(const std::string& path, const std::string& url, const std::string& label,
                                     bool had_document);
// "descarga-estado": {"ruta": the path reported at the start, "estado": word}.
std::string download_state_payload(const std::string& path, const std::string& state);

}  // namespace zt
