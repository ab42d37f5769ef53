#pragma once

namespace zt {

// The shell's half of the protocol (host_api.js): the script interface
// window.__ZENTILE__, injected into the shell's view alone at document start.
const char* host_api_script();

}  // namespace zt
