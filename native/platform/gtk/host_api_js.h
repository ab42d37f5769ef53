#pragma once

namespace zt::gtk {

// The shell's script interface, injected into the shell's view only.
const char* host_api_script();

}  // namespace zt::gtk
