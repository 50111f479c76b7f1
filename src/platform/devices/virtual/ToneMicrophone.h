#pragma once
// The virtual tone microphone: a capture pin (PCM 16-bit stereo at 44 100 or 48 000 Hz, through
// IAMStreamConfig) and three named input pins "Line In", "Micro" and "CD" with
// IAMAudioInputMixer; the enabled input chooses the tone (440, 660 or 880 Hz). The capture pin
// streams 20 ms blocks on its own thread while the graph runs, stamped with the graph clock. Like a
// sound card it takes a new format on a connected pin (see CaptureOutputPin.h).

#include <QString>
#include <atomic>

#include "platform/media/CaptureSourceFilter.h"

namespace vistrel::platform::devices {

class ToneMicrophone final : public media::CaptureSourceFilter {
 public:
  explicit ToneMicrophone(const QString& friendlyName);
  ~ToneMicrophone() override;

  static const std::vector<media::MediaType>& formats();
  static double toneFrequency(int input);  // 0 Line In, 1 Micro, 2 CD

  // Any thread: a stalled microphone stays in the graph but delivers and counts nothing, as a
  // device whose driver hangs.
  void setStalled(bool stalled) { stalled_.store(stalled); }
  bool stalled() const { return stalled_.load(); }
  // The input whose tone is captured (written from the user-interface thread).
  void selectInput(int input) { input_.store(input); }
  int selectedInput() const { return input_.load(); }

 private:
  std::atomic<bool> stalled_{false};
  std::atomic<int> input_{0};
};

// Fills interleaved 16-bit stereo samples of a sine tone; `phase` carries over between blocks.
void renderTone(int16_t* samples, int frames, int channels, double frequency, int rate, double& phase);

}  // namespace vistrel::platform::devices
