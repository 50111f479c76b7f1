// The scheduling clock's alarm: it fires once at its full date and time, however the clock moves.
#include "app/RxClock.h"

#include <gtest/gtest.h>

#include "support/DrivenClock.h"
#include "support/WaitFor.h"

using namespace vistrel::app;
using vistrel::testing::DrivenClock;

namespace {

const QDate kToday(2024, 3, 14);
const QDate kTomorrow = kToday.addDays(1);

struct AlarmFixture : ::testing::Test {
  AlarmFixture() {
    rx.setClock(&clock);
    rx.Alarm().SetMoment(QDateTime(kTomorrow, QTime(10, 0)));
    rx.Alarm().OnAlarm = [this] { ++fired; };
    rx.Alarm().Enabled = true;
  }
  DrivenClock clock{QDateTime(kToday, QTime(9, 0))};
  TRxClock rx;
  int fired = 0;
};

TEST_F(AlarmFixture, FiresAtItsDateAndTimeOnlyAndShowsTheTime) {
  struct Step {
    QDate date;
    QTime time;
    int fired;
  };
  // The same time of day on the day before does not fire it; the second before does not either.
  for (const Step& s : {Step{kToday, QTime(10, 0), 0}, Step{kToday, QTime(10, 0, 30), 0},
                        Step{kTomorrow, QTime(9, 59, 59), 0}, Step{kTomorrow, QTime(10, 0), 1},
                        Step{kTomorrow, QTime(10, 0, 1), 1}, Step{kTomorrow, QTime(10, 1), 1}}) {
    clock.set(s.date, s.time);
    EXPECT_EQ(fired, s.fired) << s.date.toString().toStdString() << " " << s.time.toString().toStdString();
    EXPECT_EQ(rx.text(), s.time.toString(QStringLiteral("HH:mm:ss")));
  }
  EXPECT_FALSE(rx.Alarm().Enabled);
}

TEST_F(AlarmFixture, AMomentPassedWhileAsleepFiresOnceAndASetBackClockDoesNotFireAgain) {
  clock.set(kToday, QTime(23, 0));
  clock.set(QDate(2024, 3, 16), QTime(7, 0));  // woke two days later
  EXPECT_EQ(fired, 1);
  clock.set(QDate(2024, 3, 16), QTime(7, 0, 1));
  clock.set(kTomorrow, QTime(9, 59));  // the clock put back before the moment, then past it again
  clock.set(kTomorrow, QTime(10, 0));
  EXPECT_EQ(fired, 1);
}

TEST_F(AlarmFixture, AHandlerThatArmsTheNextMomentFiresAgainOnlyThen) {
  rx.Alarm().OnAlarm = [this] {
    ++fired;
    rx.Alarm().SetMoment(QDateTime(kTomorrow, QTime(10, 30)));
    rx.Alarm().OnAlarm = [this] { fired += 10; };
    rx.Alarm().Enabled = true;
    // A dialog shown by the handler lets the clock tick meanwhile: nothing fires under it.
    clock.set(kTomorrow, QTime(11, 0));
  };
  clock.set(kTomorrow, QTime(10, 0));
  EXPECT_EQ(fired, 1);
  clock.set(kTomorrow, QTime(10, 29, 59));
  EXPECT_EQ(fired, 1);
  clock.set(kTomorrow, QTime(10, 30));
  EXPECT_EQ(fired, 11);
}

TEST_F(AlarmFixture, ADisabledOrHandlerlessAlarmNeverFires) {
  rx.Alarm().Enabled = false;
  clock.set(kTomorrow, QTime(10, 0));
  rx.Alarm().Enabled = true;
  rx.Alarm().OnAlarm = nullptr;
  clock.set(kTomorrow, QTime(10, 0, 1));
  EXPECT_EQ(fired, 0);
}

TEST(ScheduleClock, TicksAtTheClocksWholeSeconds) {
  // Running from a moment 300 ms into a second: the first tick comes once that second turns.
  DrivenClock clock(QDateTime(kToday, QTime(9, 0, 0, 300)));
  std::vector<QTime> ticks;
  QObject::connect(&clock, &TScheduleClock::tick, [&] { ticks.push_back(clock.now().time()); });
  clock.run();
  ASSERT_TRUE(vistrel::testing::waitFor([&] { return ticks.size() >= 2; }));
  // Never before the second has turned (an early tick would show the old second and find an
  // alarm of that second not yet due); a late one is only late.
  EXPECT_GE(ticks[0], QTime(9, 0, 1));
  EXPECT_GT(ticks[1].second(), ticks[0].second());
  clock.stop();
}

}  // namespace
