#include "app/MainWindowQuits.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace vistrel::app {

MainWindowQuits::MainWindowQuits(QWidget* mainWindow) : QObject(mainWindow), mainWindow_(mainWindow) {
  QCoreApplication::instance()->installEventFilter(this);
}

bool MainWindowQuits::eventFilter(QObject* watched, QEvent* event) {
  // Qt ends the program when the last window that counts is closed; a secondary window left open
  // would otherwise keep a closed program running, out of sight of its user.
  if (event->type() == QEvent::Show && watched != mainWindow_ && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow()) widget->setAttribute(Qt::WA_QuitOnClose, false);
  }
  return false;
}

}  // namespace vistrel::app
