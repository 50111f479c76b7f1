#pragma once
// The capture filter of the virtual analogue capture card: the test camera's "Capture" and
// "Preview" pins, an "Analog Video In" pin (PIN_CATEGORY_ANALOGVIDEOIN) that only this card's
// crossbar connects to, an "Audio" capture pin (PCM) for a card with sound, and
// IAMVfwCaptureDialogs with the source, format and display dialogs. The picture shows what the
// routed input receives: the test pattern under a band of the input's colour (a colour per channel
// for the tuner), black when nothing is routed. The card's other filters, VirtualCrossbar and
// VirtualTvTuner, share its TvCardHardware, whichever filter objects are bound to it.

#include <QString>
#include <functional>
#include <memory>

#include "platform/devices/virtual/TestPatternCamera.h"
#include "platform/devices/virtual/TvCardHardware.h"
#include "platform/devices/virtual/TvCardLinks.h"
#include "platform/devices/virtual/VirtualCrossbar.h"
#include "platform/devices/virtual/VirtualTvTuner.h"
#include "platform/media/IAMVfwCaptureDialogs.h"

class QDialog;

namespace vistrel::platform::devices {

constexpr media::GUID CLSID_VirtualTvCard = media::makeGuid("{5A3C2E10-7B41-4C8E-9E0A-56A1C0DE0004}");

class VirtualTvCard final : public TestPatternCamera, public media::IAMVfwCaptureDialogs, public TvCardPart {
 public:
  VirtualTvCard(const QString& friendlyName, std::shared_ptr<TvCardHardware> card);
  ~VirtualTvCard() override;
  const std::shared_ptr<TvCardHardware>& card() const override { return card_; }

  void renderPicture(uint8_t* rgb, int width, int height, int64_t frameNumber, int64_t timeMs) override;

  media::HRESULT HasDialog(int dialog) override;
  media::HRESULT ShowDialog(int dialog, QWidget* parent) override;
  media::HRESULT SendDriverMessage(int dialog, int message, intptr_t param1, intptr_t param2) override;

  // Replaces the dialogs' modal loop (tests, scripted runs): gets the dialog, returns its result.
  using DialogRunner = std::function<int(QDialog&)>;
  static void setDialogRunner(DialogRunner runner);

 private:
  class AnalogInputPin;
  class AudioPin;
  std::shared_ptr<TvCardHardware> card_;
};

}  // namespace vistrel::platform::devices
