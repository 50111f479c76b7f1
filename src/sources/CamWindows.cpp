#include "sources/CamWindows.h"

#include "platform/media/IAMExtDevice.h"
#include "sources/Sources.h"

namespace vistrel::sources {

using namespace platform::media;

bool DeviceIsVcr(const std::shared_ptr<IBaseFilter>& filter) {
  auto device = interfaceOf<IAMExtDevice>(filter);
  if (!device) return false;
  int32_t type = 0;
  double unused = 0;
  return SUCCEEDED(device->GetCapability(ED_DEVCAP_DEVICE_TYPE, type, unused)) && type == ED_DEVTYPE_VCR;
}

TCamWindows::TCamWindows(QWidget* owner) {
  for (int i = 0; i < 2; ++i) {
    windows_[i] = new TcamForm(owner);
    windows_[i]->setObjectName(QStringLiteral("camForm%1").arg(i + 1));
  }
  windows_[0]->image1->show();
  windows_[1]->image1->hide();
  QPalette face = windows_[0]->palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  windows_[0]->setPalette(face);
  active_ = windows_[0];
}

TCamWindows::~TCamWindows() {
  for (auto& window : windows_) delete window.data();
}

TcamForm* TCamWindows::Window(int number) const {
  return number == 1 || number == 2 ? windows_[number - 1].data() : nullptr;
}

TcamForm* TCamWindows::Other(const TcamForm* window) const {
  return window == windows_[0] ? windows_[1].data() : windows_[0].data();
}

void TCamWindows::MakeKeyReceiver(TcamForm* window) {
  if (!window || window == active_) return;
  if (active_) active_->image1->hide();
  window->image1->show();
  active_ = window;
}

void TCamWindows::PassKeyRole(TcamForm* window) {
  if (window && window == active_) MakeKeyReceiver(Other(window));
}

void TCamWindows::ToggleKeyReceiver() {
  TcamForm* other = Other(active_);
  if (other && other->isVisible()) MakeKeyReceiver(other);
}

void TCamWindows::AttachCamWindow(TavFlux& source, TavFlux* other) {
  if (!source.Device || !source.Device->SourceFilter) return;
  const std::shared_ptr<IBaseFilter> filter = source.Device->SourceFilter->filter();
  auto transport = interfaceOf<IAMExtTransport>(filter);
  if (!transport) return;
  source.IsVcr = DeviceIsVcr(filter);
  if (other && other->Device == source.Device && other->CamWindow) {
    source.CamWindow = other->CamWindow;
    return;
  }
  // A device left in the graph while its source was off (its settings were being changed) still
  // holds its window: it takes that one again rather than a second one.
  TcamForm* window = nullptr;
  for (const auto& w : windows_)
    if (w && w->nav_captureframe1->Transport == transport) window = w;
  if (!window) window = windows_[0] && !windows_[0]->Attached() ? windows_[0].data() : windows_[1].data();
  if (!window) return;
  // A camcorder in camera mode has a window for the keys, never shown.
  window->Attach(source.Device->DisplayName, transport, interfaceOf<IAMTimecodeReader>(filter),
                 window->ShowWhenConnected && source.IsVcr);
  source.CamWindow = window;
  // The keys go to a window that drives a tape rather than stay with a free one (after a refresh
  // detached and attached the only camcorder, say).
  if (!active_ || !active_->Attached()) MakeKeyReceiver(window);
}

void TCamWindows::DetachCamWindow(TavFlux& source) {
  TcamForm* window = source.CamWindow;
  if (!window) return;
  window->Detach();
  PassKeyRole(window);
}

void TCamWindows::CloseAll() {
  for (const auto& window : windows_)
    if (window) window->close();
}

}  // namespace vistrel::sources
