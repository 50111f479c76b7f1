#pragma once
// The virtual analogue capture card itself, whichever filter objects are bound to it: its routing
// (one or two crossbars), the tuned channel, the television standard and the sound mode.
// Thread-safe: streaming threads read what the user-interface thread routes.

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <vector>

#include "platform/media/IAMCrossbar.h"
#include "platform/media/IAMTVAudio.h"
#include "platform/media/IAMTVTuner.h"
#include "platform/media/Result.h"

namespace vistrel::platform::devices {

struct TvCardSettings {
  bool sound = false;  // an audio capture pin on the capture filter
  bool chain = false;  // a second crossbar upstream of the first
  QString error;       // an option that could not be read
};
TvCardSettings tvCardSettings(const QStringList& options);

// What reaches the capture filter.
enum class TvInput { None, Tuner, Composite, SVideo };

struct CrossbarPin {
  bool input;
  QString name;
  int32_t physicalType;
  int32_t related;  // index of the related pin of the same direction, -1 for none
};

class TvCardHardware {
 public:
  explicit TvCardHardware(TvCardSettings settings);
  const TvCardSettings& settings() const { return settings_; }
  int crossbarCount() const { return settings_.chain ? 2 : 1; }
  // Crossbar 0 feeds the capture filter, crossbar 1 (with "chain") feeds crossbar 0.
  const std::vector<CrossbarPin>& pins(int crossbar) const { return layout_[static_cast<size_t>(crossbar)]; }
  int inputCount(int crossbar) const;
  int outputCount(int crossbar) const;
  bool canRoute(int crossbar, int output, int input) const;
  // The input routed to an output, -1 for none.
  int routedTo(int crossbar, int output) const;
  media::HRESULT route(int crossbar, int output, int input);
  // The outermost crossbar's tuner inputs (video, audio).
  int tunerVideoInput() const { return 0; }
  int tunerAudioInput() const { return settings_.chain ? 2 : 3; }

  TvInput videoSource() const;
  // The sound that reaches the card's audio pin: the tuner's, the line's, or none.
  TvInput audioSource() const;
  // Chooses an input for both video and sound, routing every crossbar on the way.
  void select(TvInput input);

  std::atomic<int32_t> channel{4};
  std::atomic<int32_t> tvFormat{media::AnalogVideo_PAL_B};
  std::atomic<int32_t> audioMode{media::AMTVAUDIO_MODE_STEREO};

 private:
  TvCardSettings settings_;
  std::array<std::vector<CrossbarPin>, 2> layout_;
  std::array<std::array<std::atomic<int>, 2>, 2> routes_;
};

// The colour (0xRRGGBB) of the band across the top of the picture for an input; -1 for none.
int32_t tvInputColour(TvInput input, int32_t channel);
// The frequency of the tone the card's audio pin hears (0: silence).
double tvInputTone(TvInput input, int32_t channel);

}  // namespace vistrel::platform::devices
