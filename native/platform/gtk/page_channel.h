// The pages' narrow channel to the host: the host's own scripts inside a
// page (the crop selection) reach exactly one command, emitcrop, through it.
#pragma once

#include <webkit2/webkit2.h>

#include "core/event_bus.h"

namespace zt::gtk {

// Registers the channel on the child views' content manager, in the pages'
// isolated world only, so the pages' own scripts never see it. Messages are
// decoded by the core's channel code, which allows that one command.
void attach_page_channel(WebKitUserContentManager* ucm, const AppHandle& app);

}  // namespace zt::gtk
