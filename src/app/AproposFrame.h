#pragma once
// The about panel: the application's title and maker, a button that starts the companion DV
// program Kronel, a link to the help panel, and what Vistrel is built with. The main window
// gives the button and the link their commands. User-interface thread.

#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include "app/DossiersFrame.h"

namespace vistrel::app {

class TAproposFrame : public QFrame {
  Q_OBJECT
 public:
  explicit TAproposFrame(QWidget* parent = nullptr);

  QLabel* lblTitre;
  QLabel* lblAuteur;
  QToolButton* sbKronel;  // runs acKronel
  TLinkLabel* lblAide;    // leads to the help panel
  QLabel* lblCredits;
};

}  // namespace vistrel::app
