#pragma once
// A schedule clock that a test drives: set to any moment and ticked at once, or left to run at
// the computer's pace from a chosen moment, so that no test waits for a real minute.

#include <QDateTime>
#include <QElapsedTimer>

#include "app/ScheduleClock.h"

namespace vistrel::testing {

class DrivenClock : public app::TScheduleClock {
 public:
  explicit DrivenClock(const QDateTime& start = QDateTime(QDate(2024, 3, 14), QTime(9, 0))) : base_(start) {
    elapsed_.start();
  }

  // Stopped, the clock reads its last moment; running, it goes on from it at real pace.
  QDateTime now() const override { return running_ ? base_.addMSecs(elapsed_.elapsed()) : base_; }

  // Jumps to `moment` (a suspend, a time change, or simply the time a test wants) and ticks.
  void set(const QDateTime& moment) {
    base_ = moment;
    elapsed_.restart();
    emit tick();
  }
  void set(const QDate& date, const QTime& time) { set(QDateTime(date, time)); }

  // From now on the clock runs from its current moment and ticks at its whole seconds.
  void run() {
    base_ = now();
    elapsed_.restart();
    running_ = true;
    start();
  }

 private:
  QDateTime base_;
  QElapsedTimer elapsed_;
  bool running_ = false;
};

}  // namespace vistrel::testing
