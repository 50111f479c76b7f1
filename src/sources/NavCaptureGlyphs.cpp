#include "sources/NavCaptureGlyphs.h"

#include <QPainter>
#include <QPolygonF>
#include <functional>

namespace vistrel::sources {
namespace {

const QColor kInk(45, 45, 55);
const QColor kPlayGreen(20, 140, 50);
const QColor kStopRed(190, 30, 30);
const QColor kPauseBlue(30, 90, 190);

using Draw = std::function<void(QPainter&)>;

QPixmap paint(int size, const Draw& draw) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  draw(p);
  return pixmap;
}

// A triangle pointing right (or left) inside `r`.
void triangle(QPainter& p, const QRectF& r, bool right, const QColor& colour) {
  p.setBrush(colour);
  if (right)
    p.drawPolygon(QPolygonF({r.topLeft(), QPointF(r.right(), r.center().y()), r.bottomLeft()}));
  else
    p.drawPolygon(QPolygonF({r.topRight(), QPointF(r.left(), r.center().y()), r.bottomRight()}));
}

// Two triangles: winding fast.
void doubleTriangle(QPainter& p, bool right) {
  triangle(p, QRectF(2, 5, 9, 12), right, kInk);
  triangle(p, QRectF(11, 5, 9, 12), right, kInk);
}

// One triangle and a bar beside it: playing slowly, frame by frame.
void slowTriangle(QPainter& p, bool right) {
  p.setBrush(kInk);
  p.drawRect(right ? QRectF(15, 5, 3, 12) : QRectF(4, 5, 3, 12));
  triangle(p, right ? QRectF(5, 5, 9, 12) : QRectF(8, 5, 9, 12), right, kInk);
}

}  // namespace

QList<QIcon> NavCaptureImages() {
  const Draw glyphs[kNavGlyphCount] = {
      [](QPainter& p) { doubleTriangle(p, false); },
      [](QPainter& p) { slowTriangle(p, false); },
      [](QPainter& p) { slowTriangle(p, true); },
      [](QPainter& p) { doubleTriangle(p, true); },
      [](QPainter& p) {
        p.setBrush(kPauseBlue);
        p.drawRect(QRectF(5, 4, 4, 14));
        p.drawRect(QRectF(13, 4, 4, 14));
      },
      [](QPainter& p) {
        p.setBrush(kStopRed);
        p.drawRect(QRectF(5, 5, 12, 12));
      },
      [](QPainter& p) { triangle(p, QRectF(6, 4, 12, 14), true, kPlayGreen); },
  };
  QList<QIcon> images;
  for (const Draw& glyph : glyphs) images.append(QIcon(paint(kNavGlyphSize, glyph)));
  return images;
}

QPixmap KeyReceiverPicture() {
  return paint(24, [](QPainter& p) {
    // A key cap seen from above, its letter in the middle.
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(235, 235, 240));
    p.drawRoundedRect(QRectF(2.5, 3.5, 19, 17), 3, 3);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5, 5, 14, 11), 2, 2);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kPlayGreen);
    p.drawText(QRectF(5, 5, 14, 11), Qt::AlignCenter, QStringLiteral("DV"));
  });
}

QIcon DvPilotIcon() {
  return QIcon(paint(kNavGlyphSize, [](QPainter& p) {
    // A small cassette with its two reels, and a play triangle over it.
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(70, 70, 80));
    p.drawRoundedRect(QRectF(1.5, 5.5, 19, 12), 1.5, 1.5);
    p.setBrush(QColor(220, 220, 225));
    p.drawRect(QRectF(4.5, 8.5, 13, 5));
    p.setBrush(kInk);
    p.drawEllipse(QPointF(7.5, 11), 1.6, 1.6);
    p.drawEllipse(QPointF(14.5, 11), 1.6, 1.6);
    p.setPen(Qt::NoPen);
    triangle(p, QRectF(13, 12, 8, 9), true, kPlayGreen);
  }));
}

}  // namespace vistrel::sources
