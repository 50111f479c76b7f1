#include "app/ProgrammerFrame.h"

namespace vistrel::app {

namespace {

// Hours, minutes and seconds read as a clock reads them: on two digits.
class TwoDigitSpin : public QSpinBox {
 public:
  TwoDigitSpin(int maximum, QWidget* parent) : QSpinBox(parent) {
    setRange(0, maximum);
    setAlignment(Qt::AlignRight);
  }

 protected:
  QString textFromValue(int value) const override { return QString::asprintf("%.2d", value); }
};

QLabel* label(const QString& text, QWidget* parent, const QRect& bounds) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(bounds);
  return l;
}

QDateEdit* dateEdit(const char* name, const QString& hint, QWidget* parent) {
  auto* edit = new QDateEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  edit->setCalendarPopup(true);
  edit->setToolTip(hint);
  edit->setGeometry(56, 22, 112, 22);
  return edit;
}

QSpinBox* spinEdit(const char* name, int maximum, const QString& hint, int left, QWidget* parent) {
  auto* spin = new TwoDigitSpin(maximum, parent);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setToolTip(hint);
  spin->setGeometry(left, 54, 50, 22);
  return spin;
}

// A start or end group: its date on the first line, its time on the second.
struct DateTimeFields {
  QGroupBox* group;
  QDateEdit* date;
  QSpinBox* hour;
  QSpinBox* minute;
  QSpinBox* second;
};

struct DateTimeTexts {
  const char* group;
  QString title, hint;
  const char* date;
  QString dateHint;
  const char* spins[3];
  QString spinHints[3];
};

DateTimeFields dateTimeGroup(const DateTimeTexts& t, int top, QWidget* parent) {
  auto* group = new QGroupBox(t.title, parent);
  group->setObjectName(QString::fromLatin1(t.group));
  group->setToolTip(t.hint);
  group->setGeometry(4, top, 267, 86);
  label(QStringLiteral("Date"), group, QRect(8, 22, 44, 22));
  label(QStringLiteral("Heure"), group, QRect(8, 54, 44, 22));
  label(QStringLiteral(":"), group, QRect(108, 54, 6, 22));
  label(QStringLiteral(":"), group, QRect(166, 54, 6, 22));
  return {group, dateEdit(t.date, t.dateHint, group), spinEdit(t.spins[0], 23, t.spinHints[0], 56, group),
          spinEdit(t.spins[1], 59, t.spinHints[1], 114, group),
          spinEdit(t.spins[2], 59, t.spinHints[2], 172, group)};
}

QDateTime fieldsMoment(const QDateEdit* date, const QSpinBox* h, const QSpinBox* m, const QSpinBox* s) {
  return QDateTime(date->date(), QTime(h->value(), m->value(), s->value()));
}

void setFields(const QDateTime& moment, QDateEdit* date, QSpinBox* h, QSpinBox* m, QSpinBox* s) {
  date->setDate(moment.date());
  h->setValue(moment.time().hour());
  m->setValue(moment.time().minute());
  s->setValue(moment.time().second());
}

}  // namespace

TProgrammerFrame::TProgrammerFrame(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("TProgrammerFrame"));
  setFrameShape(QFrame::StyledPanel);
  resize(275, 400);

  Caption = new QLabel(QStringLiteral("Programmer (Alt+P)"), this);
  Caption->setObjectName(QStringLiteral("Caption"));
  Caption->setGeometry(8, 2, 259, 16);
  QFont bold = Caption->font();
  bold.setBold(true);
  Caption->setFont(bold);

  RxClock2 = new TRxClock(this);
  RxClock2->setObjectName(QStringLiteral("RxClock2"));
  RxClock2->setGeometry(48, 24, 179, 44);
  RxClock2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  RxClock2->setAutoFillBackground(true);
  RxClock2->setPalette(QPalette(QPalette::Window, Qt::black));
  RxClock2->setStyleSheet(QStringLiteral("color: rgb(0, 255, 0)"));
  QFont digits(QStringLiteral("Arial"));
  digits.setPixelSize(30);
  digits.setBold(true);
  RxClock2->setFont(digits);

  const DateTimeFields debut =
      dateTimeGroup({"gbDebut",
                     QStringLiteral("Début"),
                     QStringLiteral("Date et heure du début de l'enregistrement"),
                     "DateEdit1",
                     QStringLiteral("Date de début"),
                     {"RxSpinEdit1", "RxSpinEdit2", "RxSpinEdit3"},
                     {QStringLiteral("Heure du début"), QStringLiteral("Minute du début"),
                      QStringLiteral("Seconde du début")}},
                    76, this);
  gbDebut = debut.group;
  DateEdit1 = debut.date;
  RxSpinEdit1 = debut.hour;
  RxSpinEdit2 = debut.minute;
  RxSpinEdit3 = debut.second;

  NowBtn = new QPushButton(QStringLiteral("Fin = Début"), this);
  NowBtn->setObjectName(QStringLiteral("NowBtn"));
  NowBtn->setGeometry(8, 168, 259, 26);
  NowBtn->setToolTip(
      QStringLiteral("Met la date et l'heure de fin égale à celle de début.\r\nPermet alors d'ajouter "
                     "facilement 2 heures etc..."));

  const DateTimeFields fin = dateTimeGroup(
      {"gbFin",
       QStringLiteral("Fin"),
       QStringLiteral("Date et heure de fin d'enregistrement"),
       "DateEdit2",
       QStringLiteral("Date de fin"),
       {"RxSpinEdit4", "RxSpinEdit5", "RxSpinEdit6"},
       {QStringLiteral("Heure de fin"), QStringLiteral("Minute de fin"), QStringLiteral("Seconde de fin")}},
      200, this);
  gbFin = fin.group;
  DateEdit2 = fin.date;
  RxSpinEdit4 = fin.hour;
  RxSpinEdit5 = fin.minute;
  RxSpinEdit6 = fin.second;

  ProgBtn = new QPushButton(QStringLiteral("Prog"), this);
  ProgBtn->setObjectName(QStringLiteral("ProgBtn"));
  ProgBtn->setGeometry(8, 300, 259, 48);
  ProgBtn->setIconSize(QSize(22, 22));
  QFont arial(QStringLiteral("Arial"));
  arial.setBold(true);
  ProgBtn->setFont(arial);
}

QDateTime TProgrammerFrame::Debut() const {
  return fieldsMoment(DateEdit1, RxSpinEdit1, RxSpinEdit2, RxSpinEdit3);
}
QDateTime TProgrammerFrame::Fin() const {
  return fieldsMoment(DateEdit2, RxSpinEdit4, RxSpinEdit5, RxSpinEdit6);
}

void TProgrammerFrame::SetDebut(const QDateTime& moment) {
  setFields(moment, DateEdit1, RxSpinEdit1, RxSpinEdit2, RxSpinEdit3);
}

void TProgrammerFrame::SetFin(const QDateTime& moment) {
  setFields(moment, DateEdit2, RxSpinEdit4, RxSpinEdit5, RxSpinEdit6);
}

}  // namespace vistrel::app
