#pragma once
// A pie gauge: a disc whose coloured slice is the shown value's share of the maximum, with the
// shown value written under it. The shown value is either the position itself (a load in
// percent) or what remains up to the maximum (free megabytes, when the position counts the used
// ones). Past a threshold the slice turns red. The session list shows free disk space and the
// busiest processor with it. User-interface thread.

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>

namespace vistrel::app {

class TPieGauge : public QWidget {
  Q_OBJECT
 public:
  enum class Shows { Position, Remaining };
  enum class Alert { None, Below, Above };

  explicit TPieGauge(QWidget* parent = nullptr);

  // What the disc and the caption show; the caption's format holds one "%d" ("%d Mo", "%d%%").
  void setShows(Shows shows, const QString& captionFormat);
  // The slice turns red when the shown value is below (or above) `threshold`.
  void setAlert(Alert alert, int64_t threshold);
  // The position is clamped to 0..maximum; a negative maximum counts as 0. Repaints on a change.
  void setMaximum(int64_t maximum);
  void setProgress(int64_t position);
  int64_t maximum() const { return maximum_; }
  int64_t progress() const { return position_; }

  int64_t shownValue() const;
  QString caption() const;
  bool alerting() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Shows shows_ = Shows::Position;
  QString format_ = QStringLiteral("%d");
  Alert alert_ = Alert::None;
  int64_t threshold_ = 0;
  int64_t maximum_ = 100;
  int64_t position_ = 0;
};

}  // namespace vistrel::app
