#pragma once
// The pictures of the camcorder windows, drawn by the program itself: the seven transport glyphs
// of the transport panel, the marker of the window that receives the camcorder keys, and the
// picture of the sources panel's pilot buttons.

#include <QIcon>
#include <QList>
#include <QPixmap>

namespace vistrel::sources {

// Indexes of the transport glyphs in the panel's image list.
enum TNavGlyph : int {
  kGlyphFastReverse = 0,
  kGlyphSlowReverse = 1,
  kGlyphSlowForward = 2,
  kGlyphFastForward = 3,
  kGlyphPause = 4,
  kGlyphStop = 5,
  kGlyphPlay = 6,
};
constexpr int kNavGlyphCount = 7;
constexpr int kNavGlyphSize = 22;

// The seven glyphs, in index order.
QList<QIcon> NavCaptureImages();
// A key of a keyboard: this window receives the camcorder keys.
QPixmap KeyReceiverPicture();
// A DV cassette: shows or hides the camcorder window.
QIcon DvPilotIcon();

}  // namespace vistrel::sources
