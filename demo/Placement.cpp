// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "Placement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace demo {

namespace {
constexpr int kGap = 8;  // between the two windows
// The window manager adds its frames some time after the windows are shown (later on a busy
// machine); placing again is harmless when nothing changed.
const int kSettleDelaysMs[] = {0, 300, 1000, 2000, 4000};
}  // namespace

TPlacement PlaceBeside(const QRect& screen, const QSize& main_frame, const QSize& tape_frame) {
  TPlacement p;
  p.main = screen.center() - QPoint(main_frame.width() / 2, main_frame.height() / 2) + QPoint(1, 1);
  p.main.setX(std::max(screen.left(), p.main.x()));
  p.main.setY(std::max(screen.top(), p.main.y()));
  const int height = std::min(tape_frame.height(), screen.height());
  const int top = std::clamp(p.main.y(), screen.top(), screen.bottom() + 1 - height);
  const int right_x = p.main.x() + main_frame.width() + kGap;
  const int left_x = p.main.x() - kGap - tape_frame.width();
  int x = right_x;
  if (right_x + tape_frame.width() > screen.right() + 1) {
    if (left_x >= screen.left()) {
      x = left_x;
    } else {
      // No room beside the centred window: the pair centred instead, the tape on the right;
      // on a screen too narrow even for that the tape lies along its right edge.
      const int pair = main_frame.width() + kGap + tape_frame.width();
      p.main.setX(std::max(screen.left(), screen.left() + (screen.width() - pair) / 2));
      x = std::min(p.main.x() + main_frame.width() + kGap, screen.right() + 1 - tape_frame.width());
    }
  }
  p.tape = QRect(QPoint(x, top), QSize(tape_frame.width(), height));
  return p;
}

namespace {

void PlaceNow(QWidget* main, QWidget* tape) {
  QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QSize tape_frame = tape ? tape->frameGeometry().size() : QSize();
  const TPlacement p = PlaceBeside(screen->availableGeometry(), main->frameGeometry().size(), tape_frame);
  main->move(p.main);
  if (!tape) return;
  const int frame_height = tape->frameGeometry().height() - tape->height();
  if (p.tape.height() != tape_frame.height()) tape->resize(tape->width(), p.tape.height() - frame_height);
  tape->move(p.tape.topLeft());
}

}  // namespace

void PlaceWindows(QWidget* main, QWidget* tape) {
  const QPointer<QWidget> tape_window(tape);
  for (int delay : kSettleDelaysMs)
    QTimer::singleShot(delay, main, [main, tape_window, had_tape = tape != nullptr] {
      if (had_tape && !tape_window) return;
      PlaceNow(main, tape_window);
    });
}

}  // namespace demo
