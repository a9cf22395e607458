// Takes the desktop's colours into the system colours that the drawing
// code paints controls with.
// Thread: the user-interface thread, at start-up, before anything is drawn.
#pragma once

class QPalette;

namespace plat::qt {

void TakeDesktopColours(const QPalette& palette);

}  // namespace plat::qt
