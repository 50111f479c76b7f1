#pragma once
// The capture filter of one ALSA capture device. Pins, in this order: "Capture" (PIN_CATEGORY_
// CAPTURE, PCM with IAMStreamConfig over the rates and channel counts the device takes), then one
// input pin per capture source of the card's mixer ("Line", "Mic", "CD"...), each with
// IAMAudioInputMixer: enabling one selects it as the card's capture source.
//
// Life cycle: stopped -> paused opens and configures the device; running starts the streaming
// thread, which reads 20 ms blocks and stamps them by the sample count from the graph clock at
// the first block; stop joins the thread, then closes the device. Overruns and blocks the graph
// had no buffer for count as dropped; a vanished card (ENODEV) raises EC_DEVICE_LOST once (see
// CaptureSourceFilter.h for the counters and the lost device).

#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/devices/alsa/AlsaDevices.h"
#include "platform/devices/alsa/AlsaSeam.h"
#include "platform/media/CaptureSourceFilter.h"

namespace vistrel::platform::media {
class CaptureOutputPin;
class StreamingThread;
}  // namespace vistrel::platform::media

namespace vistrel::platform::devices::alsa {

constexpr media::GUID CLSID_AlsaAudioCapture = media::makeGuid("{5A3C2E10-7B41-4C8E-9E0A-56A1C0DE0201}");

class AlsaCaptureFilter final : public media::CaptureSourceFilter {
 public:
  AlsaCaptureFilter(std::shared_ptr<AlsaSeam> seam, AlsaCaptureDevice device);
  ~AlsaCaptureFilter() override;

  // The 16-bit PCM formats the device takes, 44 100 Hz stereo first when it has it. A device
  // that cannot be opened now (busy) is offered the usual set; the run then says what is wrong.
  static std::vector<media::MediaType> probeFormats(AlsaSeam& seam, const std::string& pcm);
  const std::vector<media::MediaType>& formats() const { return formats_; }
  const AlsaCaptureDevice& device() const { return device_; }

 protected:
  media::HRESULT onPause() override;
  media::HRESULT onStop() override;
  void deviceLostChanged(bool lost) override;

 private:
  class CapturePin;
  class SourcePin;
  struct Session;
  friend class CapturePin;
  friend class SourcePin;

  void stream(media::StreamingThread& thread, media::CaptureOutputPin& pin);
  void closeMixer();

  std::shared_ptr<AlsaSeam> seam_;
  AlsaCaptureDevice device_;
  std::vector<media::MediaType> formats_;
  AlsaSeam::Handle mixer_ = nullptr;
  std::vector<AlsaMixerElement> sources_;
  std::unique_ptr<Session> session_;
};

}  // namespace vistrel::platform::devices::alsa
