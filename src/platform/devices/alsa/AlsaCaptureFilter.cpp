#include "platform/devices/alsa/AlsaCaptureFilter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/media/BaseInputPin.h"
#include "platform/media/CaptureOutputPin.h"
#include "platform/media/IAMAudioInputMixer.h"

namespace vistrel::platform::devices::alsa {

using namespace media;

namespace {
constexpr int kBlockMs = 20;
constexpr int kWaitMs = 100;  // the longest a stop request waits for the streaming thread
constexpr int kMaxConsecutiveErrors = 20;

void say(const std::string& what) { std::fprintf(stderr, "vistrel: %s\n", what.c_str()); }
bool isGone(long r) { return r == -ENODEV || r == -ENXIO || r == -EBADFD; }
}  // namespace

struct AlsaCaptureFilter::Session {
  std::shared_ptr<AlsaSeam> seam;
  AlsaSeam::Handle pcm = nullptr;
  WAVEFORMATEX wave{};
  ~Session() {
    if (pcm) seam->pcmClose(pcm);
  }
};

// ---------------------------------------------------------------------------------------------
class AlsaCaptureFilter::CapturePin final : public CaptureOutputPin {
 public:
  explicit CapturePin(AlsaCaptureFilter* f)
      : CaptureOutputPin(f, QStringLiteral("Capture"), PIN_CATEGORY_CAPTURE, f->formats_), owner_(f) {}
  ~CapturePin() override { stopStreaming(); }

 protected:
  BufferNeeds buffersFor(const MediaType& type) const override { return {8, pcmBlockBytes(type, kBlockMs)}; }
  void stream(StreamingThread& thread) override { owner_->stream(thread, *this); }

 private:
  AlsaCaptureFilter* owner_;
};

// ---------------------------------------------------------------------------------------------
// One capture source of the mixer: a switch element ("Line", "Mic"...), or one item of an
// enumerated capture-source selector.
class AlsaCaptureFilter::SourcePin : public BaseInputPin, public IAMAudioInputMixer {
 public:
  SourcePin(AlsaCaptureFilter* f, QString name, size_t element, int item)
      : BaseInputPin(f, std::move(name)), owner_(f), element_(element), item_(item) {}
  HRESULT CheckMediaType(const MediaType&) override { return VFW_E_TYPE_NOT_ACCEPTED; }  // a mixer line

  HRESULT put_Enable(bool enable) override {
    if (!filter_ || !owner_->mixer_) return E_UNEXPECTED;
    auto& seam = *owner_->seam_;
    const auto& e = owner_->sources_[element_];
    int r = 0;
    if (item_ >= 0) {
      if (!enable) return S_OK;  // a selector always has one source: disabling means choosing another
      r = seam.setCaptureItem(owner_->mixer_, e, static_cast<unsigned>(item_));
    } else {
      r = seam.setCaptureSwitch(owner_->mixer_, e, enable);
      // Exclusive switches turn the others off in the driver; do it ourselves for the rest.
      if (r == 0 && enable)
        for (size_t i = 0; i < owner_->sources_.size(); ++i)
          if (i != element_ && owner_->sources_[i].captureSwitch)
            seam.setCaptureSwitch(owner_->mixer_, owner_->sources_[i], false);
    }
    if (r < 0) say(owner_->device_.friendlyName() + ": capture source: " + describeAlsaError(r));
    return r < 0 ? E_FAIL : S_OK;
  }
  HRESULT get_Enable(bool& enable) override {
    enable = false;
    if (!filter_ || !owner_->mixer_) return E_UNEXPECTED;
    const auto& e = owner_->sources_[element_];
    if (item_ >= 0) {
      unsigned item = 0;
      if (owner_->seam_->getCaptureItem(owner_->mixer_, e, item) < 0) return E_FAIL;
      enable = item == static_cast<unsigned>(item_);
      return S_OK;
    }
    return owner_->seam_->getCaptureSwitch(owner_->mixer_, e, enable) < 0 ? E_FAIL : S_OK;
  }
  HRESULT put_MixLevel(double level) override { return level >= 0 && level <= 1 ? S_OK : E_INVALIDARG; }
  HRESULT get_MixLevel(double& level) override {
    level = 1.0;
    return S_OK;
  }

 protected:
  HRESULT receiveSample(const std::shared_ptr<MediaSample>&) override { return E_UNEXPECTED; }

 private:
  AlsaCaptureFilter* owner_;
  size_t element_;
  int item_;
};

// ---------------------------------------------------------------------------------------------
std::vector<MediaType> AlsaCaptureFilter::probeFormats(AlsaSeam& seam, const std::string& pcm) {
  static const unsigned rates[] = {44100, 48000, 32000, 22050, 16000, 11025, 8000};
  std::vector<MediaType> out;
  AlsaSeam::Handle h = nullptr;
  const bool open = seam.pcmOpen(pcm, true, h) == 0;
  for (unsigned channels : {2u, 1u})
    for (unsigned rate : rates)
      if (!open || seam.pcmSupports(h, PcmSampleFormat::S16_LE, channels, rate))
        out.push_back(MediaType::pcm(rate, static_cast<uint16_t>(channels), 16));
  if (open) seam.pcmClose(h);
  return out;
}

AlsaCaptureFilter::AlsaCaptureFilter(std::shared_ptr<AlsaSeam> seam, AlsaCaptureDevice device)
    : CaptureSourceFilter(CLSID_AlsaAudioCapture, QString::fromStdString(device.friendlyName())),
      seam_(std::move(seam)),
      device_(std::move(device)),
      formats_(probeFormats(*seam_, device_.pcm())) {
  addPin(std::make_shared<CapturePin>(this));
  if (seam_->mixerOpen(device_.card.index, mixer_) < 0) {
    mixer_ = nullptr;
    return;
  }
  sources_ = seam_->mixerElements(mixer_);
  for (size_t i = 0; i < sources_.size(); ++i) {
    const auto& e = sources_[i];
    if (!e.captureItems.empty()) {
      for (size_t k = 0; k < e.captureItems.size(); ++k)
        addPin(std::make_shared<SourcePin>(this, QString::fromStdString(e.captureItems[k]), i,
                                           static_cast<int>(k)));
    } else {
      addPin(std::make_shared<SourcePin>(this, QString::fromStdString(e.name), i, -1));
    }
  }
}

AlsaCaptureFilter::~AlsaCaptureFilter() {
  haltStreaming();
  session_.reset();
  closeMixer();
}

void AlsaCaptureFilter::closeMixer() {
  if (mixer_) seam_->mixerClose(mixer_);
  mixer_ = nullptr;
}

void AlsaCaptureFilter::deviceLostChanged(bool lost) {
  if (lost) say(device_.friendlyName() + ": the device was removed");
}

HRESULT AlsaCaptureFilter::onPause() {
  auto* cap = pin(0);
  if (!cap || !cap->isConnected()) return S_OK;
  if (deviceLost()) return VFW_E_DEVICE_LOST;
  const auto w = cap->currentMediaType().waveFormat();
  if (!w) return VFW_E_TYPE_NOT_ACCEPTED;
  auto s = std::make_unique<Session>();
  s->seam = seam_;
  s->wave = *w;
  const std::string name = device_.pcm();
  if (int r = seam_->pcmOpen(name, true, s->pcm); r < 0) {
    s->pcm = nullptr;
    say(device_.friendlyName() + " (" + name + "): " + describeAlsaError(r));
    return E_FAIL;
  }
  const auto format = w->wBitsPerSample == 8 ? PcmSampleFormat::U8 : PcmSampleFormat::S16_LE;
  if (int r = seam_->pcmConfigure(s->pcm, format, w->nChannels, w->nSamplesPerSec,
                                  w->nSamplesPerSec * kBlockMs / 1000);
      r < 0) {
    say(device_.friendlyName() + ": cannot capture " + std::to_string(w->nSamplesPerSec) + " Hz " +
        std::to_string(w->nChannels) + " channel(s): " + describeAlsaError(r));
    return E_FAIL;
  }
  session_ = std::move(s);
  return S_OK;
}

HRESULT AlsaCaptureFilter::onStop() {
  session_.reset();
  return S_OK;
}

// Streaming thread of the capture pin: the session stays until the user-interface thread has
// joined it.
void AlsaCaptureFilter::stream(StreamingThread& thread, CaptureOutputPin& cap) {
  if (!session_) return;
  Session& s = *session_;
  const unsigned rate = s.wave.nSamplesPerSec;
  const unsigned align = std::max<unsigned>(s.wave.nBlockAlign, 1);
  const unsigned blockFrames = std::max(1u, rate * kBlockMs / 1000);
  std::vector<uint8_t> block(size_t(blockFrames) * align);
  unsigned filled = 0;
  bool haveBase = false;
  REFERENCE_TIME base = 0;
  int64_t frames = 0;  // frames delivered since the base
  int errors = 0;
  bool gone = false;
  while (!thread.stopRequested() && !deviceLost()) {
    const long n = seam_->pcmRead(s.pcm, block.data() + size_t(filled) * align, blockFrames - filled);
    if (n == -EAGAIN || n == 0) {
      const int w = seam_->pcmWait(s.pcm, kWaitMs);
      if (w >= 0) continue;
      if (isGone(w)) {
        gone = true;
        break;
      }
      if (w != -EPIPE && w != -ESTRPIPE && ++errors > kMaxConsecutiveErrors) break;
      if (w == -EPIPE || w == -ESTRPIPE) seam_->pcmRecover(s.pcm, w);
      continue;
    }
    if (n < 0) {
      if (isGone(n)) {
        gone = true;
        break;
      }
      if (n == -EPIPE || n == -ESTRPIPE) {
        // An overrun: the device lost sound while we were late. Count it and restart the clock.
        cap.dropFrames(1);
        haveBase = false;
        filled = 0;
        if (seam_->pcmRecover(s.pcm, static_cast<int>(n)) == 0) continue;
      }
      if (++errors > kMaxConsecutiveErrors) break;
      continue;
    }
    errors = 0;
    filled += static_cast<unsigned>(n);
    if (filled < blockFrames) continue;
    filled = 0;
    if (!haveBase) {
      const REFERENCE_TIME now = streamTime();
      base = std::max<REFERENCE_TIME>(0, now - REFERENCE_TIME(blockFrames) * UNITS / rate);
      frames = 0;
      haveBase = true;
    }
    REFERENCE_TIME start = base + frames * UNITS / rate;
    frames += blockFrames;
    REFERENCE_TIME stop = base + frames * UNITS / rate;
    // A branch that is late loses this block rather than make the card wait.
    std::shared_ptr<MediaSample> sample = cap.frameBuffer(static_cast<int32_t>(block.size()));
    if (!sample) continue;
    std::memcpy(sample->data(), block.data(), block.size());
    sample->SetActualDataLength(static_cast<int32_t>(block.size()));
    sample->SetTime(&start, &stop);
    int64_t m0 = frames - blockFrames, m1 = frames;
    sample->SetMediaTime(&m0, &m1);
    sample->SetSyncPoint(true);
    cap.deliverFrame(sample);
  }
  if (thread.stopRequested() || deviceLost()) return;
  if (gone) {
    setDeviceLost(true);
    return;
  }
  say(device_.friendlyName() + ": capture stopped after repeated errors");
  NotifyEvent(GraphEvent{EC_ERRORABORT, E_FAIL, 0, nullptr});
}

}  // namespace vistrel::platform::devices::alsa
