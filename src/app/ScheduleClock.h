#pragma once
// The wall clock that scheduled recordings run on: the computer's local time and a tick at each
// of its whole seconds, on the user-interface thread. Tests derive their own to drive the time
// (no test waits for a real minute to pass).

#include <QDateTime>
#include <QObject>

class QTimer;

namespace vistrel::app {

class TScheduleClock : public QObject {
  Q_OBJECT
 public:
  explicit TScheduleClock(QObject* parent = nullptr);

  // The current local date and time.
  virtual QDateTime now() const;

  // Ticks at each whole second of now(): the time shown and the alarm follow the seconds of the
  // clock rather than those of the moment the program started. The tick runs on a monotonic
  // timer, so after a suspend it comes at most one second after the machine wakes.
  void start();
  void stop();

 signals:
  void tick();

 private:
  void scheduleNextTick();
  QTimer* timer_;
};

}  // namespace vistrel::app
