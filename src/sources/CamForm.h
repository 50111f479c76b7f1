#pragma once
// A camcorder window: the transport panel of one DV deck or camcorder, the tape's time code and
// the recording date of the current frame, the "Stop en quittant" box and the marker of the
// window that receives the camcorder keys of the main window. Its own keys (the panel's
// shortcuts) work while it has the focus.
//
// The window is free until a source attaches it (TCamWindows, CamWindows.h) and free again once
// the source detaches it. User-interface thread only.

#include <QCheckBox>
#include <QLabel>
#include <QWidget>
#include <memory>

#include "sources/NavCaptureFrame.h"

namespace vistrel::actions {
class TKeyDispatcher;
}

namespace vistrel::sources {

class TcamForm : public QWidget {
  Q_OBJECT
 public:
  // A top-level window owned by `owner` (destroyed with it), hidden.
  explicit TcamForm(QWidget* owner = nullptr);
  // Stops the camcorder when the box is checked (nothing once the transport is released).
  ~TcamForm() override;

  // Components.
  QLabel* image1;         // shown only on the window that receives the camcorder keys
  QLabel* Label1;         // the DV recording date of the current frame
  QLabel* TimecodePanel;  // the tape's time code
  QCheckBox* cbStopQuittant;
  Tnav_captureframe* nav_captureframe1;

  // Whether the window is shown when a source attaches it ("Show Video Pilot DV" for window 1,
  // "Show Audio Pilot DV" for window 2). Closing the window by its frame clears it.
  bool ShowWhenConnected = true;

  // A panel holding a transport: the window is attached to a source.
  bool Attached() const { return nav_captureframe1->Transport != nullptr; }
  // Takes the device: caption, transport and time-code reader (none when the device has none);
  // shown when `visible`.
  void Attach(const QString& caption, std::shared_ptr<platform::media::IAMExtTransport> transport,
              std::shared_ptr<platform::media::IAMTimecodeReader> reader, bool visible);
  // Stops the tape when the box is checked, releases the transport and hides the window. The
  // time-code reader stays until the next attaching replaces it.
  void Detach();
  // The tape position as the main window reads it every 300 ms.
  void ShowTapePosition(const QString& timeCode, const QString& date);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  actions::TKeyDispatcher* keys_ = nullptr;
};

}  // namespace vistrel::sources
