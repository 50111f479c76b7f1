// The scheduling rules: the default schedule and what arming a schedule meets.
#include "app/Schedule.h"

#include <gtest/gtest.h>

using namespace vistrel::app;

namespace {

QDateTime at(int day, int h, int m, int s = 0, int ms = 0) {
  return QDateTime(QDate(2024, 12, day), QTime(h, m, s, ms));
}

TEST(Schedule, TheDefaultIsThirtyMinutesFromTheNextWholeMinute) {
  struct Case {
    QDateTime now, start, end;
  };
  for (const Case& c : {
           Case{at(14, 10, 15, 42, 500), at(14, 10, 16), at(14, 10, 46)},
           Case{at(14, 10, 15, 0, 0), at(14, 10, 16), at(14, 10, 46)},
           // Across midnight, and across the year's end.
           Case{at(14, 23, 40, 10), at(14, 23, 41), at(15, 0, 11)},
           Case{at(14, 23, 59, 30), at(15, 0, 0), at(15, 0, 30)},
           Case{at(31, 23, 59, 59), QDateTime(QDate(2025, 1, 1), QTime(0, 0)),
                QDateTime(QDate(2025, 1, 1), QTime(0, 30))},
       }) {
    const TSchedule s = DefaultSchedule(c.now);
    EXPECT_EQ(s.start, c.start) << c.now.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_EQ(s.end, c.end) << c.now.toString(Qt::ISODateWithMs).toStdString();
  }
}

TEST(Schedule, ArmingChecksTheEndFirstThenItsOrderThenTheStart) {
  struct Case {
    QDateTime now, start, end;
    ScheduleCheck check;
    bool long_;
  };
  for (const Case& c : {
           Case{at(14, 23, 0), at(14, 23, 50), at(15, 0, 20), ScheduleCheck::Armable, false},
           Case{at(14, 23, 50, 1), at(14, 23, 50), at(15, 0, 20), ScheduleCheck::StartPassed, false},
           Case{at(14, 10, 0), at(14, 9, 0), at(14, 9, 30), ScheduleCheck::EndPassed, false},
           // The end passed wins over a start after it.
           Case{at(14, 10, 0), at(14, 11, 0), at(14, 9, 30), ScheduleCheck::EndPassed, false},
           Case{at(14, 10, 0), at(15, 11, 0), at(14, 11, 30), ScheduleCheck::EndBeforeStart, false},
           Case{at(14, 10, 0), at(14, 11, 0), at(14, 11, 0), ScheduleCheck::EndBeforeStart, false},
           Case{at(14, 10, 0), at(14, 11, 0), at(15, 11, 0), ScheduleCheck::Armable, false},
           Case{at(14, 10, 0), at(14, 11, 0), at(15, 11, 0, 1), ScheduleCheck::Armable, true},
           // An end years away; with the start passed the day counts from now.
           Case{at(14, 10, 0), at(14, 11, 0), QDateTime(QDate(2042, 12, 14), QTime(11, 0)),
                ScheduleCheck::Armable, true},
           Case{at(15, 10, 0), at(14, 9, 0), at(16, 9, 59), ScheduleCheck::StartPassed, false},
       }) {
    const TSchedule s{c.start, c.end};
    EXPECT_EQ(CheckSchedule(c.now, s), c.check) << c.start.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(LastsMoreThanADay(c.now, s), c.long_) << c.end.toString(Qt::ISODate).toStdString();
  }
}

TEST(Schedule, Texts) {
  EXPECT_EQ(StartStatusText(7, 5, 0), QString::fromUtf8("début à 07:05:00"));
  EXPECT_EQ(EndStatusText(0, 20, 9), QString::fromUtf8("capture jusqu'à 00:20:09"));
  EXPECT_EQ(
      ScheduleSourceLostText({QStringLiteral("Camera A"), QStringLiteral("Micro")}),
      QString::fromUtf8("Les sources Camera A et Micro ne sont plus disponibles.\r\nLa capture programmée a "
                        "été annulée."));
  EXPECT_EQ(
      LongScheduleQuestion({at(14, 11, 0), QDateTime(QDate(2042, 12, 14), QTime(11, 0))}),
      QString::fromUtf8("La capture programmée du 14/12/2024 11:00:00 au 14/12/2042 11:00:00 durera plus "
                        "d'un jour.\r\nVoulez-vous vraiment la programmer?"));
}

}  // namespace
