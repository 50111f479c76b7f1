#include "app/ScheduleClock.h"

#include <QTimer>

namespace vistrel::app {

namespace {
// A little after the second has turned, so that a timer early by a millisecond still finds it.
constexpr int kAfterTheSecondMs = 5;
}  // namespace

TScheduleClock::TScheduleClock(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, [this] {
    scheduleNextTick();
    emit tick();
  });
}

QDateTime TScheduleClock::now() const { return QDateTime::currentDateTime(); }

void TScheduleClock::start() { scheduleNextTick(); }

void TScheduleClock::stop() { timer_->stop(); }

void TScheduleClock::scheduleNextTick() {
  const int intoSecond = now().time().msec();
  timer_->start(1000 - intoSecond + kAfterTheSecondMs);
}

}  // namespace vistrel::app
