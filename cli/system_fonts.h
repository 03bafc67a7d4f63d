// The font supply loop of the Write window, served from the fonts installed
// on this machine, so the command line lays documents out on real fonts.
#pragma once

#include "engine/document/engine.h"

namespace cli {

// Loads the default families, then answers the engine's wanted families
// from the installed fonts and lays out again, at most six rounds.
void supply_system_fonts(engine::document::Engine& engine);

}  // namespace cli
