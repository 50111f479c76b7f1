#include "app/RxClock.h"

namespace vistrel::app {

QDateTime TAlarm::Moment() const { return QDateTime(Date, QTime(Hour, Minute, Second)); }

void TAlarm::SetMoment(const QDateTime& moment) {
  Date = moment.date();
  Hour = moment.time().hour();
  Minute = moment.time().minute();
  Second = moment.time().second();
}

TRxClock::TRxClock(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  setToolTip(QStringLiteral("heure actuelle sur l'ordinateur"));
}

void TRxClock::setClock(TScheduleClock* clock) {
  disconnect(tickConnection_);
  clock_ = clock;
  if (clock) tickConnection_ = connect(clock, &TScheduleClock::tick, this, &TRxClock::Tick);
  setText(now().toString(QStringLiteral("HH:mm:ss")));
}

QDateTime TRxClock::now() const { return clock_ ? clock_->now() : QDateTime::currentDateTime(); }

void TRxClock::Tick() {
  const QDateTime current = now();
  setText(current.toString(QStringLiteral("HH:mm:ss")));
  const QDateTime moment = alarm_.Moment();
  if (firing_ || !alarm_.Enabled || !alarm_.OnAlarm || !moment.isValid() || current < moment) return;
  alarm_.Enabled = false;
  // The handler may replace or remove itself (arming the end, disarming): it runs from a copy.
  const std::function<void()> handler = alarm_.OnAlarm;
  firing_ = true;
  firingMoment_ = moment;
  struct Reset {
    TRxClock& clock;
    ~Reset() {
      clock.firing_ = false;
      clock.firingMoment_ = QDateTime();
    }
  } reset{*this};
  handler();
}

}  // namespace vistrel::app
