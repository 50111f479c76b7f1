#include "sources/CamForm.h"

#include <QCloseEvent>
#include <QWindow>

#include "actions/KeyDispatch.h"
#include "sources/NavCaptureGlyphs.h"

namespace vistrel::sources {

namespace {
constexpr int kClientWidth = 550;
constexpr int kClientHeight = 85;
constexpr int kPanelHeight = 44;
}  // namespace

TcamForm::TcamForm(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("camForm"));
  setWindowTitle(QStringLiteral("camForm"));
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  setFont(font);
  setFixedSize(kClientWidth, kClientHeight);

  image1 = new QLabel(this);
  image1->setObjectName(QStringLiteral("image1"));
  image1->setGeometry(6, 6, 24, 24);
  image1->setPixmap(KeyReceiverPicture());
  image1->setToolTip(QStringLiteral(
      "Indique que ce camescope reçoit les commandes clavier\r\ntelles que CTRL+Ins ou CTRL+Suppr"));

  TimecodePanel = new QLabel(QStringLiteral("0:00:00:00"), this);
  TimecodePanel->setObjectName(QStringLiteral("TimecodePanel"));
  TimecodePanel->setGeometry(38, 4, 130, 30);
  TimecodePanel->setFrameStyle(QFrame::Box | QFrame::Plain);
  TimecodePanel->setLineWidth(1);
  TimecodePanel->setAlignment(Qt::AlignCenter);
  QFont timecodeFont(QStringLiteral("Arial"));
  timecodeFont.setPixelSize(17);
  timecodeFont.setBold(true);
  TimecodePanel->setFont(timecodeFont);
  TimecodePanel->setToolTip(QStringLiteral("Timecode sur la cassette DV"));

  cbStopQuittant = new QCheckBox(QStringLiteral("Stop en quittant"), this);
  cbStopQuittant->setObjectName(QStringLiteral("cbStopQuittant"));
  cbStopQuittant->setGeometry(178, 9, 120, 20);
  cbStopQuittant->setFocusPolicy(Qt::NoFocus);
  cbStopQuittant->setToolTip(QStringLiteral(
      "Cocher pour mettre automatiquement le camescope en mode Stop quand on quitte le programme"));

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(300, 4, kClientWidth - 300 - 8, 30);
  Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont dateFont = font;
  dateFont.setBold(true);
  dateFont.setItalic(true);
  Label1->setFont(dateFont);
  QPalette maroon = Label1->palette();
  maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
  Label1->setPalette(maroon);

  nav_captureframe1 = new Tnav_captureframe(this);
  nav_captureframe1->setGeometry(0, kClientHeight - kPanelHeight, kClientWidth, kPanelHeight);

  // The panel's keys reach its actions whichever control has the focus.
  keys_ = new actions::TKeyDispatcher(this);
  keys_->setLists({nav_captureframe1->TntActionList1});
  create();
  if (QWindow* window = windowHandle()) window->installEventFilter(keys_);
}

TcamForm::~TcamForm() {
  if (cbStopQuittant->isChecked()) nav_captureframe1->Stop();
}

void TcamForm::Attach(const QString& caption, std::shared_ptr<platform::media::IAMExtTransport> transport,
                      std::shared_ptr<platform::media::IAMTimecodeReader> reader, bool visible) {
  setWindowTitle(caption);
  Tnav_captureframe& panel = *nav_captureframe1;
  panel.Transport = std::move(transport);
  panel.TransportPresent = panel.Transport != nullptr;
  panel.TimecodePresent = reader != nullptr;
  panel.TimecodeReader = std::move(reader);
  setVisible(visible);
}

void TcamForm::Detach() {
  if (cbStopQuittant->isChecked()) nav_captureframe1->Stop();
  nav_captureframe1->Transport.reset();
  nav_captureframe1->TransportPresent = false;
  hide();
}

void TcamForm::ShowTapePosition(const QString& timeCode, const QString& date) {
  if (TimecodePanel->text() != timeCode) TimecodePanel->setText(timeCode);
  if (Label1->text() != date) Label1->setText(date);
}

void TcamForm::closeEvent(QCloseEvent* event) {
  // The user closed it by its frame: it stays away until the pilot button brings it back.
  if (event->spontaneous()) ShowWhenConnected = false;
  QWidget::closeEvent(event);
}

}  // namespace vistrel::sources
