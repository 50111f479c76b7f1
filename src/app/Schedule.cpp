#include "app/Schedule.h"

#include "app/RecordingState.h"

namespace vistrel::app {

namespace {

QDateTime wholeMinute(const QDateTime& moment) {
  return QDateTime(moment.date(), QTime(moment.time().hour(), moment.time().minute()));
}

QString shownMoment(const QDateTime& moment) {
  return moment.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

}  // namespace

TSchedule DefaultSchedule(const QDateTime& now) {
  return {wholeMinute(now.addSecs(60)), wholeMinute(now.addSecs(31 * 60))};
}

ScheduleCheck CheckSchedule(const QDateTime& now, const TSchedule& schedule) {
  if (now > schedule.end) return ScheduleCheck::EndPassed;
  // A start after the end would record until the end alarm, armed in the past, fires at once.
  if (schedule.end <= schedule.start) return ScheduleCheck::EndBeforeStart;
  if (now > schedule.start) return ScheduleCheck::StartPassed;
  return ScheduleCheck::Armable;
}

bool LastsMoreThanADay(const QDateTime& now, const TSchedule& schedule) {
  const QDateTime from = std::max(now, schedule.start);
  return from.secsTo(schedule.end) > 24 * 3600;
}

QString EndPassedText() {
  return QStringLiteral("On ne peut pas programmer la fin d'une capture pour une date déjà dépassée");
}

QString EndBeforeStartText() {
  return QStringLiteral("On ne peut pas programmer la fin d'une capture avant son début");
}

QString StartPassedQuestion() {
  return QStringLiteral(
      "On ne peut pas programmer le début d'une capture pour une date déjà dépassée\r\nVoulez-vous "
      "capturer immédiatement?");
}

QString LongScheduleQuestion(const TSchedule& schedule) {
  return QStringLiteral("La capture programmée du ") + shownMoment(schedule.start) + QStringLiteral(" au ") +
         shownMoment(schedule.end) +
         QStringLiteral(" durera plus d'un jour.\r\nVoulez-vous vraiment la programmer?");
}

QString ScheduleSourceLostText(const QStringList& sources) {
  const QString names = sources.join(QStringLiteral(" et "));
  return (sources.size() > 1
              ? QStringLiteral("Les sources ") + names + QStringLiteral(" ne sont plus disponibles.")
              : QStringLiteral("La source ") + names + QStringLiteral(" n'est plus disponible.")) +
         QStringLiteral("\r\nLa capture programmée a été annulée.");
}

QString StartStatusText(int hour, int minute, int second) {
  return QStringLiteral("début à ") + AlarmText(hour, minute, second);
}

QString EndStatusText(int hour, int minute, int second) {
  return QStringLiteral("capture jusqu'à ") + AlarmText(hour, minute, second);
}

}  // namespace vistrel::app
