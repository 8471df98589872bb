#pragma once

class QWidget;

namespace talwyn::app {

struct MainWindowUi;
class WindowStretch;

// How the main window's panels take a larger window: the job list takes all the room, the bars
// widen, the panels right of the list stay at the right edge and those below it at the bottom.
WindowStretch* stretchMainWindow(QWidget* window, const MainWindowUi& ui);

}  // namespace talwyn::app
