// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Where the program's windows open: the main window centred on the screen, the tape window of
// the built-in register beside it (right if there is room, else left), never over it, both on
// the screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace demo {

struct TPlacement {
  QPoint main;  // top-left of the main window's frame
  QRect tape;   // the tape window's frame
};

// Frames as the window system draws them; the tape frame is made no taller than the screen.
TPlacement PlaceBeside(const QRect& screen, const QSize& main_frame, const QSize& tape_frame);

// Moves the shown windows (tape may be null) to their places, with the frames the window
// manager gave them; called again once the frames are known.
void PlaceWindows(QWidget* main, QWidget* tape);

}  // namespace demo
