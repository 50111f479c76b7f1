#include "platform/devices/virtual/ToneMicrophone.h"

#include <chrono>
#include <cmath>

#include "platform/media/BaseInputPin.h"
#include "platform/media/CaptureOutputPin.h"
#include "platform/media/IAMAudioInputMixer.h"
#include "platform/media/SystemClock.h"

namespace vistrel::platform::devices {

using namespace media;

void renderTone(int16_t* samples, int frames, int channels, double frequency, int rate, double& phase) {
  const double step = 2.0 * M_PI * frequency / rate;
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(std::sin(phase) * 8000.0));
    for (int c = 0; c < channels; ++c) samples[i * channels + c] = v;
    phase += step;
    if (phase > 2.0 * M_PI) phase -= 2.0 * M_PI;
  }
}

namespace {
constexpr int kBlockMs = 20;

class MicCapturePin final : public CaptureOutputPin {
 public:
  explicit MicCapturePin(ToneMicrophone* mic)
      : CaptureOutputPin(mic, QStringLiteral("Capture"), PIN_CATEGORY_CAPTURE, ToneMicrophone::formats()),
        mic_(mic) {}
  ~MicCapturePin() override { stopStreaming(); }

 protected:
  BufferNeeds buffersFor(const MediaType& type) const override { return {8, pcmBlockBytes(type, kBlockMs)}; }

 private:
  // Streaming thread of the capture pin: a 20 ms block per tick from the pool without waiting
  // (a block that finds no buffer is dropped and counted), delivered to the peer's Receive.
  void stream(StreamingThread& thread) override {
    const auto w = *mt_.waveFormat();
    const int frames = static_cast<int>(w.nSamplesPerSec) * kBlockMs / 1000;
    const REFERENCE_TIME period = REFERENCE_TIME{kBlockMs} * 10000;
    // Paced by the graph's clock, as the cameras are.
    const REFERENCE_TIME t0 = SystemClock::now();
    double phase = 0;
    int64_t block = 0;
    while (thread.sleepUntil(SystemClock::wallTimeOf(t0 + (block + 1) * period))) {
      const int64_t first = block * frames;
      ++block;
      if (mic_->deviceLost() || mic_->stalled()) continue;
      std::shared_ptr<MediaSample> sample = frameBuffer(frames * w.nBlockAlign);
      if (!sample) continue;
      renderTone(reinterpret_cast<int16_t*>(sample->data()), frames, w.nChannels,
                 ToneMicrophone::toneFrequency(mic_->selectedInput()), static_cast<int>(w.nSamplesPerSec),
                 phase);
      REFERENCE_TIME start = first * UNITS / w.nSamplesPerSec,
                     stop = (first + frames) * UNITS / w.nSamplesPerSec;
      sample->SetTime(&start, &stop);
      int64_t m0 = first, m1 = first + frames;
      sample->SetMediaTime(&m0, &m1);
      sample->SetSyncPoint(true);
      sample->SetActualDataLength(frames * w.nBlockAlign);
      deliverFrame(sample);
    }
  }

  ToneMicrophone* mic_;
};

class MixerLinePin final : public BaseInputPin, public IAMAudioInputMixer {
 public:
  MixerLinePin(ToneMicrophone* mic, QString name, int index)
      : BaseInputPin(mic, std::move(name)), mic_(mic), index_(index) {}
  HRESULT CheckMediaType(const MediaType&) override {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }  // a mixer line, not a stream
  HRESULT put_Enable(bool enable) override {
    if (!filter_) return E_UNEXPECTED;
    if (enable) mic_->selectInput(index_);
    return S_OK;
  }
  HRESULT get_Enable(bool& enable) override {
    enable = filter_ && mic_->selectedInput() == index_;
    return S_OK;
  }
  HRESULT put_MixLevel(double level) override { return level >= 0 && level <= 1 ? S_OK : E_INVALIDARG; }
  HRESULT get_MixLevel(double& level) override {
    level = 1.0;
    return S_OK;
  }

 protected:
  HRESULT receiveSample(const std::shared_ptr<MediaSample>&) override { return E_UNEXPECTED; }

 private:
  ToneMicrophone* mic_;
  int index_;
};
}  // namespace

const std::vector<MediaType>& ToneMicrophone::formats() {
  static const std::vector<MediaType> list = {MediaType::pcm(44100, 2, 16), MediaType::pcm(48000, 2, 16)};
  return list;
}

double ToneMicrophone::toneFrequency(int input) { return input == 1 ? 660.0 : input == 2 ? 880.0 : 440.0; }

ToneMicrophone::ToneMicrophone(const QString& friendlyName)
    : CaptureSourceFilter(CLSID_VirtualToneMicrophone, friendlyName) {
  addPin(std::make_shared<MicCapturePin>(this));
  addPin(std::make_shared<MixerLinePin>(this, QStringLiteral("Line In"), 0));
  addPin(std::make_shared<MixerLinePin>(this, QStringLiteral("Micro"), 1));
  addPin(std::make_shared<MixerLinePin>(this, QStringLiteral("CD"), 2));
}

ToneMicrophone::~ToneMicrophone() { haltStreaming(); }

}  // namespace vistrel::platform::devices
