#include "platform/devices/virtual/TvCardHardware.h"

#include <cstdlib>

namespace vistrel::platform::devices {

using namespace media;

TvCardSettings tvCardSettings(const QStringList& options) {
  TvCardSettings s;
  for (const QString& o : options) {
    const QString key = o.trimmed().toLower();
    if (key == QLatin1String("sound"))
      s.sound = true;
    else if (key == QLatin1String("chain"))
      s.chain = true;
    else if (s.error.isEmpty())
      s.error = QStringLiteral("unknown capture card option \"%1\"").arg(o);
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
TvCardHardware::TvCardHardware(TvCardSettings settings) : settings_(std::move(settings)) {
  if (settings_.chain) {
    layout_[1] = {{true, QStringLiteral("0: Video Tuner"), PhysConn_Video_Tuner, 2},
                  {true, QStringLiteral("1: Video Composite"), PhysConn_Video_Composite, 3},
                  {true, QStringLiteral("2: Audio Tuner"), PhysConn_Audio_Tuner, 0},
                  {true, QStringLiteral("3: Audio Line"), PhysConn_Audio_Line, 1},
                  {false, QStringLiteral("0: Video SCART"), PhysConn_Video_SCART, 1},
                  {false, QStringLiteral("1: Audio Line"), PhysConn_Audio_Line, 0}};
    layout_[0] = {{true, QStringLiteral("0: Video SCART"), PhysConn_Video_SCART, 2},
                  {true, QStringLiteral("1: Video SVideo"), PhysConn_Video_SVideo, -1},
                  {true, QStringLiteral("2: Audio Line"), PhysConn_Audio_Line, 0},
                  {false, QStringLiteral("0: Video Decoder"), PhysConn_Video_VideoDecoder, 1},
                  {false, QStringLiteral("1: Audio Decoder"), PhysConn_Audio_AudioDecoder, 0}};
  } else {
    layout_[0] = {{true, QStringLiteral("0: Video Tuner"), PhysConn_Video_Tuner, 3},
                  {true, QStringLiteral("1: Video Composite"), PhysConn_Video_Composite, 4},
                  {true, QStringLiteral("2: Video SVideo"), PhysConn_Video_SVideo, -1},
                  {true, QStringLiteral("3: Audio Tuner"), PhysConn_Audio_Tuner, 0},
                  {true, QStringLiteral("4: Audio Line"), PhysConn_Audio_Line, 1},
                  {false, QStringLiteral("0: Video Decoder"), PhysConn_Video_VideoDecoder, 1},
                  {false, QStringLiteral("1: Audio Decoder"), PhysConn_Audio_AudioDecoder, 0}};
  }
  // Tuned in at power-up: the tuner with its sound.
  for (int x = 0; x < 2; ++x) {
    routes_[x][0].store(0);
    routes_[x][1].store(-1);
  }
  routes_[0][1].store(settings_.chain ? 2 : 3);
  routes_[1][1].store(2);
}

int TvCardHardware::inputCount(int crossbar) const {
  if (crossbar < 0 || crossbar >= crossbarCount()) return 0;
  int n = 0;
  for (const auto& p : pins(crossbar)) n += p.input ? 1 : 0;
  return n;
}

int TvCardHardware::outputCount(int crossbar) const {
  if (crossbar < 0 || crossbar >= crossbarCount()) return 0;
  return static_cast<int>(pins(crossbar).size()) - inputCount(crossbar);
}

bool TvCardHardware::canRoute(int crossbar, int output, int input) const {
  if (output < 0 || input < 0 || output >= outputCount(crossbar) || input >= inputCount(crossbar))
    return false;
  const auto& p = pins(crossbar);
  const bool videoOut =
      p[static_cast<size_t>(inputCount(crossbar) + output)].physicalType < PhysConn_Audio_Tuner;
  const bool videoIn = p[static_cast<size_t>(input)].physicalType < PhysConn_Audio_Tuner;
  return videoOut == videoIn;  // video goes to the decoder's video, sound to its sound
}

int TvCardHardware::routedTo(int crossbar, int output) const {
  if (output < 0 || output >= outputCount(crossbar)) return -1;
  return routes_[static_cast<size_t>(crossbar)][static_cast<size_t>(output)].load();
}

HRESULT TvCardHardware::route(int crossbar, int output, int input) {
  if (output < 0 || output >= outputCount(crossbar) || input < -1 || input >= inputCount(crossbar))
    return E_INVALIDARG;
  if (input >= 0 && !canRoute(crossbar, output, input)) return S_FALSE;
  routes_[static_cast<size_t>(crossbar)][static_cast<size_t>(output)].store(input);
  return S_OK;
}

TvInput TvCardHardware::videoSource() const {
  const int in = routedTo(0, 0);
  if (settings_.chain) {
    if (in == 1) return TvInput::SVideo;
    if (in != 0) return TvInput::None;
    const int outer = routedTo(1, 0);
    return outer == 0 ? TvInput::Tuner : outer == 1 ? TvInput::Composite : TvInput::None;
  }
  return in == 0 ? TvInput::Tuner : in == 1 ? TvInput::Composite : in == 2 ? TvInput::SVideo : TvInput::None;
}

TvInput TvCardHardware::audioSource() const {
  const int in = routedTo(0, 1);
  if (settings_.chain) {
    if (in != 2) return TvInput::None;
    const int outer = routedTo(1, 1);
    return outer == 2 ? TvInput::Tuner : outer == 3 ? TvInput::Composite : TvInput::None;
  }
  return in == 3 ? TvInput::Tuner : in == 4 ? TvInput::Composite : TvInput::None;
}

void TvCardHardware::select(TvInput input) {
  if (settings_.chain) {
    if (input == TvInput::SVideo) {
      route(0, 0, 1);
      route(0, 1, -1);
      return;
    }
    route(0, 0, input == TvInput::None ? -1 : 0);
    route(0, 1, input == TvInput::None ? -1 : 2);
    route(1, 0, input == TvInput::Tuner ? 0 : input == TvInput::Composite ? 1 : -1);
    route(1, 1, input == TvInput::Tuner ? 2 : input == TvInput::Composite ? 3 : -1);
    return;
  }
  route(0, 0,
        input == TvInput::Tuner       ? 0
        : input == TvInput::Composite ? 1
        : input == TvInput::SVideo    ? 2
                                      : -1);
  route(0, 1, input == TvInput::Tuner ? 3 : input == TvInput::Composite ? 4 : -1);
}

int32_t tvInputColour(TvInput input, int32_t channel) {
  switch (input) {
    case TvInput::Tuner: {
      // Every channel its own colour, so that a test sees the tuning.
      const int c = std::abs(channel);
      return ((c * 53) % 256) << 16 | ((c * 97 + 64) % 256) << 8 | ((c * 29 + 128) % 256);
    }
    case TvInput::Composite: return 0xE02020;
    case TvInput::SVideo: return 0x2020E0;
    case TvInput::None: break;
  }
  return -1;
}

double tvInputTone(TvInput input, int32_t channel) {
  switch (input) {
    case TvInput::Tuner: return 200.0 + 10.0 * channel;
    case TvInput::Composite: return 1000.0;
    default: return 0.0;
  }
}

}  // namespace vistrel::platform::devices
