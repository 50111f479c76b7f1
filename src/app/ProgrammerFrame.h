#pragma once
// The scheduling panel: the start and end dates and times of a scheduled recording, the button
// that copies the start into the end, the "Prog" button and the clock whose alarm runs the
// schedule. The panel holds the controls; the main window arms, runs and disarms the schedule.

#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "app/RxClock.h"

namespace vistrel::app {

class TProgrammerFrame : public QFrame {
  Q_OBJECT
 public:
  explicit TProgrammerFrame(QWidget* parent = nullptr);

  // The start and end as the fields give them (milliseconds 0).
  QDateTime Debut() const;
  QDateTime Fin() const;
  void SetDebut(const QDateTime& moment);
  void SetFin(const QDateTime& moment);

  QLabel* Caption;
  TRxClock* RxClock2;
  QGroupBox* gbDebut;
  QDateEdit* DateEdit1;
  QSpinBox* RxSpinEdit1;  // hour
  QSpinBox* RxSpinEdit2;  // minute
  QSpinBox* RxSpinEdit3;  // second
  QGroupBox* gbFin;
  QDateEdit* DateEdit2;
  QSpinBox* RxSpinEdit4;
  QSpinBox* RxSpinEdit5;
  QSpinBox* RxSpinEdit6;
  QPushButton* NowBtn;
  QPushButton* ProgBtn;  // runs acProgrammerBascule and shows its caption
};

}  // namespace vistrel::app
