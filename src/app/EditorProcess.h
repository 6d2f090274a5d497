// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

class QWidget;

namespace morvaine {

// Starts a program (first word) with its arguments and waits for it to end,
// with the window disabled and minimised meanwhile; the event loop keeps
// running so the desktop can still repaint it. False when the program could
// not be started (or the command line is empty), in which case the window is
// left as it was. `crashed`, when given, tells whether the editor was ended
// by a signal (its file may then be half-written).
bool RunEditorAndWait(QWidget* window, const std::vector<std::string>& commandLine, bool* crashed = nullptr);

} // namespace morvaine
