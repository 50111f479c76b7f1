#pragma once
// Closing the main window ends the program whatever other window is open (the shortcuts, the
// camcorder windows, the script window, the help window): only the main window keeps it alive.

#include <QObject>

class QWidget;

namespace vistrel::app {

class MainWindowQuits : public QObject {
 public:
  // Watches the application's windows as they are shown; lives as long as the main window.
  explicit MainWindowQuits(QWidget* mainWindow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* mainWindow_;
};

}  // namespace vistrel::app
