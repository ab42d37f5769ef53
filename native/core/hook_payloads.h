// Payloads of the download events that child web views report to the shell.
// Paths and addresses may hold any character (";" included), so each payload
// is one JSON object rather than fields joined by a separator.
#pragma once

#include <string>

namespace zt {

// "descarga-iniciada": {"ruta": path, "url": address, "label": the label of
// the web view the download came from}.
std::string download_started_payload(const std::string& path, const std::string& url, const std::string& label);
// "descarga-estado": {"ruta": the path reported at the start, "estado": word}.
std::string download_state_payload(const std::string& path, const std::string& state);

}  // namespace zt
