/*
 * Builds the WindowStretch that resizes the main window's parts from its natural size, parented to
 * the window. Each listed widget is registered with its rules. The bars widen, the list areas grow
 * both ways, and the parts beside or below the list move with the right edge, the bottom edge or
 * both.
 */
#include "app/MainWindowGrowth.h"

#include "app/MainWindowUi.h"
#include "app/WindowStretch.h"

#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace talwyn::app {

WindowStretch* stretchMainWindow(QWidget* window, const MainWindowUi& ui) {
    using R = WindowStretch::Rule;
    auto* stretch =
        new WindowStretch(window, QSize(MainWindowUi::kWidth, MainWindowUi::kHeight), window);
    // Each row pairs a widget with its OR-ed rule flags, so a new stretching part needs one row
    // here.
    const struct {
        QWidget* widget;
        int rules;
    } places[] = {
        {ui.menuBar, R::GrowX},
        {ui.toolBar, R::GrowX},
        {ui.jobPanel, R::GrowX | R::GrowY},
        {ui.lvFiles, R::GrowX | R::GrowY},
        {ui.listScroll, R::MoveY | R::GrowX},
        {ui.addingProgress, R::MoveY | R::GrowX},
        {ui.moveDownButton, R::MoveX | R::MoveY},
        {ui.moveUpButton, R::MoveX | R::MoveY},
        {ui.renameButton, R::MoveX | R::MoveY},
        {ui.emptyPicture, R::GrowX | R::GrowY},
        {ui.outputPanel, R::MoveY},
        {ui.presetPanel, R::MoveX},
        {ui.previewPanel, R::MoveX | R::MoveY},
    };
    for (const auto& place : places) {
        stretch->add(place.widget, place.rules);
    }
    // The picture of the empty list stays in the middle of the list's room.
    ui.emptyPicture->setAlignment(Qt::AlignCenter);
    return stretch;
}

}  // namespace talwyn::app
