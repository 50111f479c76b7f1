#pragma once
// The scheduling rules apart from the window: the default schedule, what a schedule about to be
// armed is checked for, and the texts of its questions, messages and status panels. The window
// (CaptureForm_Programmer.cpp) carries them out.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vistrel::app {

struct TSchedule {
  QDateTime start;
  QDateTime end;
};

// A thirty-minute recording starting at the next whole minute.
TSchedule DefaultSchedule(const QDateTime& now);

// What arming a schedule at `now` meets, in the order it is checked.
enum class ScheduleCheck {
  EndPassed,       // nothing can be armed
  EndBeforeStart,  // nothing can be armed
  StartPassed,     // the user may record at once
  Armable,
};
ScheduleCheck CheckSchedule(const QDateTime& now, const TSchedule& schedule);
// More than a day of recording: most likely a mistyped date, worth a question.
bool LastsMoreThanADay(const QDateTime& now, const TSchedule& schedule);

QString EndPassedText();
QString EndBeforeStartText();
QString StartPassedQuestion();
QString LongScheduleQuestion(const TSchedule& schedule);
QString ScheduleSourceLostText(const QStringList& sources);

// Status panel 3 while armed, status panel 1 while a scheduled recording runs.
QString StartStatusText(int hour, int minute, int second);
QString EndStatusText(int hour, int minute, int second);

}  // namespace vistrel::app
