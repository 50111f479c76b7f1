#include "platform/devices/virtual/VirtualTvCard.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/devices/v4l2/V4l2Analog.h"
#include "platform/devices/virtual/ToneMicrophone.h"
#include "platform/media/CaptureOutputPin.h"
#include "platform/media/IAMStreamConfig.h"
#include "platform/media/VideoProcAmpProperties.h"

namespace vistrel::platform::devices {

using namespace media;

namespace {
std::mutex runnerLock;
VirtualTvCard::DialogRunner& runner() {
  static VirtualTvCard::DialogRunner r;
  return r;
}

int runDialog(QDialog& dialog) {
  VirtualTvCard::DialogRunner r;
  {
    std::lock_guard g(runnerLock);
    r = runner();
  }
  return r ? r(dialog) : dialog.exec();
}

QString inputName(TvInput input) {
  switch (input) {
    case TvInput::Tuner: return QStringLiteral("Tuner");
    case TvInput::Composite: return QStringLiteral("Composite");
    case TvInput::SVideo: return QStringLiteral("S-Video");
    case TvInput::None: break;
  }
  return QStringLiteral("Aucune");
}
}  // namespace

class VirtualTvCard::AnalogInputPin : public AnalogInput {
 public:
  AnalogInputPin(VirtualTvCard* f, std::shared_ptr<TvCardHardware> card)
      : AnalogInput(f, QStringLiteral("Analog Video In"), v4l2::analogVideoType(), std::move(card),
                    PIN_CATEGORY_ANALOGVIDEOIN) {}
  HRESULT CheckConnect(const std::shared_ptr<IPin>& peer) override {
    // Only the crossbar that feeds this card's decoder.
    PIN_INFO info;
    if (!peer || FAILED(peer->QueryPinInfo(info))) return E_POINTER;
    auto x = std::dynamic_pointer_cast<VirtualCrossbar>(info.pFilter);
    if (!x || x->index() != 0) return VFW_E_NO_ACCEPTABLE_TYPES;
    return AnalogInput::CheckConnect(peer);
  }
};

// The card's sound: 16-bit stereo PCM at 48 kHz in 20 ms blocks, the tone of the routed input.
class VirtualTvCard::AudioPin : public CaptureOutputPin {
 public:
  explicit AudioPin(VirtualTvCard* f)
      : CaptureOutputPin(f, QStringLiteral("Audio"), PIN_CATEGORY_CAPTURE, {MediaType::pcm(48000, 2, 16)}),
        card_(f) {
    setCounted(false);  // the card's counters are its pictures'
  }
  ~AudioPin() override { stopStreaming(); }

 protected:
  BufferNeeds buffersFor(const MediaType&) const override { return {8, kFrames * 4}; }

 private:
  static constexpr int kFrames = 960;  // 20 ms

  // Streaming thread: one block per 20 ms; a block without a free buffer is lost.
  void stream(StreamingThread& thread) override {
    const auto period = std::chrono::milliseconds(20);
    const auto t0 = std::chrono::steady_clock::now();
    double phase = 0;
    const REFERENCE_TIME blockTime = UNITS * kFrames / 48000;
    for (int64_t k = 0; thread.sleepUntil(t0 + k * period); ++k) {
      if (card_->deviceLost()) continue;
      std::shared_ptr<MediaSample> sample = frameBuffer(kFrames * 4);
      if (!sample) continue;
      auto* pcm = reinterpret_cast<int16_t*>(sample->data());
      const auto& hw = card_->card();
      const double tone = tvInputTone(hw->audioSource(), hw->channel.load());
      if (tone > 0)
        renderTone(pcm, kFrames, 2, tone, 48000, phase);
      else
        std::fill(pcm, pcm + 2 * kFrames, int16_t{0});
      REFERENCE_TIME start = card_->streamTime(), stop = start + blockTime;
      sample->SetTime(&start, &stop);
      sample->SetSyncPoint(true);
      sample->SetActualDataLength(kFrames * 4);
      deliverFrame(sample);
    }
  }

  VirtualTvCard* card_;
};

VirtualTvCard::VirtualTvCard(const QString& friendlyName, std::shared_ptr<TvCardHardware> card)
    : TestPatternCamera(friendlyName, CLSID_VirtualTvCard), card_(std::move(card)) {
  addPin(std::make_shared<AnalogInputPin>(this, card_));
  if (card_->settings().sound) addPin(std::make_shared<AudioPin>(this));
}

VirtualTvCard::~VirtualTvCard() { haltStreaming(); }

void VirtualTvCard::renderPicture(uint8_t* rgb, int width, int height, int64_t frameNumber, int64_t timeMs) {
  const TvInput input = card_->videoSource();
  const size_t stride = dibRowBytes(width, 24);
  if (input == TvInput::None) {
    std::fill(rgb, rgb + stride * static_cast<size_t>(height), uint8_t{0});  // no signal
    return;
  }
  TestPatternCamera::renderPicture(rgb, width, height, frameNumber, timeMs);
  // The band across the top (the last rows of a bottom-up picture) tells the input apart.
  const auto colour = static_cast<uint32_t>(tvInputColour(input, card_->channel.load()));
  const int band = std::max(1, height / 8);
  for (int y = height - band; y < height; ++y) {
    uint8_t* row = rgb + stride * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = colour & 0xFF;
      row[3 * x + 1] = (colour >> 8) & 0xFF;
      row[3 * x + 2] = (colour >> 16) & 0xFF;
    }
  }
}

HRESULT VirtualTvCard::HasDialog(int dialog) {
  return dialog == VfwCaptureDialog_Source || dialog == VfwCaptureDialog_Format ||
                 dialog == VfwCaptureDialog_Display
             ? S_OK
             : S_FALSE;
}

void VirtualTvCard::setDialogRunner(DialogRunner r) {
  std::lock_guard g(runnerLock);
  runner() = std::move(r);
}

HRESULT VirtualTvCard::ShowDialog(int dialog, QWidget* parent) {
  if (HasDialog(dialog) != S_OK) return E_INVALIDARG;
  if (state() != State_Stopped) return VFW_E_NOT_STOPPED;
  QDialog d(parent);
  auto* form = new QFormLayout(&d);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  if (dialog == VfwCaptureDialog_Source) {
    d.setWindowTitle(QStringLiteral("Source vidéo"));
    auto* inputs = new QComboBox(&d);
    inputs->setObjectName(QStringLiteral("input"));
    for (TvInput i : {TvInput::Tuner, TvInput::Composite, TvInput::SVideo})
      inputs->addItem(inputName(i), static_cast<int>(i));
    inputs->setCurrentIndex(std::max(0, inputs->findData(static_cast<int>(card_->videoSource()))));
    form->addRow(QStringLiteral("Entrée :"), inputs);
    form->addRow(buttons);
    if (runDialog(d) == QDialog::Accepted) card_->select(static_cast<TvInput>(inputs->currentData().toInt()));
  } else if (dialog == VfwCaptureDialog_Format) {
    d.setWindowTitle(QStringLiteral("Format vidéo"));
    auto config =
        interfaceOf<IAMStreamConfig>(std::dynamic_pointer_cast<Unknown>(pin(0)->shared_from_this()));
    MediaType current;
    if (config) config->GetFormat(current);
    auto* formats = new QComboBox(&d);
    formats->setObjectName(QStringLiteral("format"));
    const auto& all = TestPatternCamera::formats();
    for (size_t i = 0; i < all.size(); ++i) {
      const auto bmi = all[i].bitmapHeader();
      formats->addItem(QStringLiteral("%1 x %2 %3, %4 i/s")
                           .arg(bmi->biWidth)
                           .arg(bmi->biHeight)
                           .arg(all[i].subtype == MEDIASUBTYPE_YUY2   ? QStringLiteral("YUY2")
                                : all[i].subtype == MEDIASUBTYPE_MJPG ? QStringLiteral("MJPG")
                                                                      : QStringLiteral("RGB24"))
                           .arg(UNITS / std::max<REFERENCE_TIME>(1, all[i].averageTimePerFrame())));
      if (all[i] == current) formats->setCurrentIndex(static_cast<int>(i));
    }
    form->addRow(QStringLiteral("Format :"), formats);
    form->addRow(buttons);
    if (runDialog(d) == QDialog::Accepted && config && formats->currentIndex() >= 0)
      config->SetFormat(all[static_cast<size_t>(formats->currentIndex())]);
  } else {
    d.setWindowTitle(QStringLiteral("Affichage vidéo"));
    int32_t b = 0, c = 100, flags = 0;
    Get(VideoProcAmp_Brightness, b, flags);
    Get(VideoProcAmp_Contrast, c, flags);
    auto* brightness = new QSpinBox(&d);
    brightness->setObjectName(QStringLiteral("brightness"));
    brightness->setRange(-100, 100);
    brightness->setValue(b);
    auto* contrast = new QSpinBox(&d);
    contrast->setObjectName(QStringLiteral("contrast"));
    contrast->setRange(0, 200);
    contrast->setValue(c);
    form->addRow(QStringLiteral("Luminosité :"), brightness);
    form->addRow(QStringLiteral("Contraste :"), contrast);
    form->addRow(buttons);
    if (runDialog(d) == QDialog::Accepted) {
      Set(VideoProcAmp_Brightness, brightness->value(), VideoProcAmp_Flags_Manual);
      Set(VideoProcAmp_Contrast, contrast->value(), VideoProcAmp_Flags_Manual);
    }
  }
  return S_OK;
}

HRESULT VirtualTvCard::SendDriverMessage(int, int, intptr_t, intptr_t) { return E_NOTIMPL; }

}  // namespace vistrel::platform::devices
