#pragma once
// The scheduling panel's digital clock: it shows the computer's current time and holds the one
// alarm that starts and then stops a scheduled recording. User-interface thread only.

#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <functional>

#include "app/ScheduleClock.h"

namespace vistrel::app {

// The alarm fires at a full date and time, not at a time of day: a recording programmed for
// tomorrow does not start today, and one that spans days stops on its own day.
struct TAlarm {
  QDate Date;
  int Hour = 0, Minute = 0, Second = 0;
  bool Enabled = false;
  std::function<void()> OnAlarm;

  QDateTime Moment() const;
  void SetMoment(const QDateTime& moment);
};

class TRxClock : public QLabel {
  Q_OBJECT
 public:
  explicit TRxClock(QWidget* parent = nullptr);

  // The time shown and the alarm follow this clock's ticks (not owned).
  void setClock(TScheduleClock* clock);
  TScheduleClock* clock() const { return clock_; }
  QDateTime now() const;

  TAlarm& Alarm() { return alarm_; }
  const TAlarm& Alarm() const { return alarm_; }

  // One tick: shows the time, then calls the alarm's handler when the alarm is enabled and its
  // moment has come. The alarm is disabled before its handler runs, so that it fires once
  // however the clock moves afterwards (a moment passed during a suspend fires at the first tick
  // after waking, a clock set back does not fire it again); the handler may arm it anew.
  void Tick();
  // While the alarm's handler runs, the moment it was due (a tick after a suspend comes later);
  // invalid otherwise.
  const QDateTime& FiringMoment() const { return firingMoment_; }

 private:
  QPointer<TScheduleClock> clock_;
  QMetaObject::Connection tickConnection_;
  TAlarm alarm_;
  bool firing_ = false;  // a handler that shows a dialog lets the clock tick meanwhile
  QDateTime firingMoment_;
};

}  // namespace vistrel::app
