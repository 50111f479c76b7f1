#include "app/PieGauge.h"

#include <QPainter>
#include <algorithm>

namespace vistrel::app {

TPieGauge::TPieGauge(QWidget* parent) : QWidget(parent) {}

void TPieGauge::setShows(Shows shows, const QString& captionFormat) {
  shows_ = shows;
  format_ = captionFormat;
  update();
}

void TPieGauge::setAlert(Alert alert, int64_t threshold) {
  alert_ = alert;
  threshold_ = threshold;
  update();
}

void TPieGauge::setMaximum(int64_t maximum) {
  maximum = std::max<int64_t>(0, maximum);
  const int64_t position = std::min(position_, maximum);
  if (maximum == maximum_ && position == position_) return;
  maximum_ = maximum;
  position_ = position;
  update();
}

void TPieGauge::setProgress(int64_t position) {
  position = std::clamp<int64_t>(position, 0, maximum_);
  if (position == position_) return;
  position_ = position;
  update();
}

int64_t TPieGauge::shownValue() const {
  return shows_ == Shows::Remaining ? maximum_ - position_ : position_;
}

QString TPieGauge::caption() const {
  QString text = format_;
  text.replace(QStringLiteral("%d"), QString::number(shownValue()));
  return text.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

bool TPieGauge::alerting() const {
  switch (alert_) {
    case Alert::Below: return shownValue() < threshold_;
    case Alert::Above: return shownValue() > threshold_;
    case Alert::None: break;
  }
  return false;
}

void TPieGauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int captionHeight = fontMetrics().height() + 2;
  const qreal side = std::min<qreal>(width() - 2, height() - captionHeight - 2);
  if (side > 4) {
    const QRectF disc((width() - side) / 2, 1, side, side);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawEllipse(disc);
    const double share =
        maximum_ > 0 ? static_cast<double>(shownValue()) / static_cast<double>(maximum_) : 0.0;
    const int span = static_cast<int>(std::clamp(share, 0.0, 1.0) * 360 * 16 + 0.5);
    if (span > 0) {
      p.setBrush(alerting() ? QColor(210, 30, 30) : QColor(40, 150, 60));
      // From twelve o'clock, clockwise.
      p.drawPie(disc, 90 * 16, -span);
    }
  }
  p.setPen(alerting() ? QColor(210, 30, 30) : palette().color(QPalette::WindowText));
  p.drawText(QRect(0, height() - captionHeight, width(), captionHeight), Qt::AlignCenter, caption());
}

}  // namespace vistrel::app
