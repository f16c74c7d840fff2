#pragma once
// The size, place and column widths of the host's windows, kept in the user's settings file
// (section [windows]) from one start to the next.
#include <span>
#include <string>

class QHeaderView;
class QWidget;

// Gives window the geometry and columns kept under name; where nothing is kept (or what is kept
// cannot be used), caps its first size to the screen. The window stays on its screen either way.
void RestorePlacement(QWidget& window, const std::string& name,
                      std::span<QHeaderView* const> columns = {});

// Keeps window's geometry and its tables' column widths under name. A file that cannot be
// written leaves the settings as they were; the window closes all the same.
void RememberPlacement(const QWidget& window, const std::string& name,
                       std::span<QHeaderView* const> columns = {});
