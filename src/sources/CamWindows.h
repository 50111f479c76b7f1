#pragma once
// The program's two camcorder windows and the one of them that receives the camcorder keys of the
// main window (ActiveCamWindow). A source whose device has a tape transport gets a window when
// it connects and gives it back when it disconnects: the video and the audio source of one
// device share a window, a second device takes the other one.
// User-interface thread only.

#include <QPointer>
#include <memory>

#include "platform/media/IBaseFilter.h"
#include "sources/CamForm.h"

namespace vistrel::sources {

class TavFlux;

// The device of `filter` reports itself as a VCR (IAMExtDevice, ED_DEVTYPE_VCR). A device that
// cannot say, or a camcorder in camera mode, is not one.
bool DeviceIsVcr(const std::shared_ptr<platform::media::IBaseFilter>& filter);

class TCamWindows {
 public:
  // Creates both windows, owned by `owner`, hidden; window 1 receives the keys.
  explicit TCamWindows(QWidget* owner);
  // Destroys both windows (each stops its camcorder when its box is checked).
  ~TCamWindows();
  TCamWindows(const TCamWindows&) = delete;
  TCamWindows& operator=(const TCamWindows&) = delete;

  // 1 or 2; none otherwise.
  TcamForm* Window(int number) const;
  TcamForm* ActiveCamWindow() const { return active_; }
  // The other window of the pair.
  TcamForm* Other(const TcamForm* window) const;

  // Hands the keys to `window`: its marker shows, the previous receiver's hides.
  void MakeKeyReceiver(TcamForm* window);
  // When `window` receives the keys, the other window takes them.
  void PassKeyRole(TcamForm* window);
  // ActiveCamWindow gives the keys to the other window when that one is shown.
  void ToggleKeyReceiver();

  // The engine connected `source`, whose device has a tape transport; `other` is the other
  // current source (the audio source for a video source and the reverse), or none. Sets the
  // source's CamWindow and IsVcr.
  void AttachCamWindow(TavFlux& source, TavFlux* other);
  // The engine fully disconnected `source` and no other current source uses its device.
  void DetachCamWindow(TavFlux& source);
  // Closes both windows (they stay free or attached as they were).
  void CloseAll();

 private:
  QPointer<TcamForm> windows_[2];
  TcamForm* active_ = nullptr;
};

}  // namespace vistrel::sources
