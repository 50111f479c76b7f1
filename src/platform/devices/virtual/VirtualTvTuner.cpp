#include "platform/devices/virtual/VirtualTvTuner.h"

#include <QFormLayout>
#include <QSpinBox>
#include <cstdlib>

#include "platform/devices/v4l2/V4l2Analog.h"
#include "platform/devices/v4l2/V4l2PropertyPages.h"

namespace vistrel::platform::devices {

using namespace media;

namespace {
// The tuned channel.
class TunerPage : public PropertyPage {
 public:
  TunerPage(std::shared_ptr<IAMTVTuner> tuner, QWidget* parent)
      : PropertyPage(parent), tuner_(std::move(tuner)) {
    auto* form = new QFormLayout(this);
    channel_ = new QSpinBox(this);
    channel_->setObjectName(QStringLiteral("channel"));
    int32_t min = 0, max = 0, c = 0, v = 0, a = 0;
    tuner_->ChannelMinMax(min, max);
    tuner_->get_Channel(c, v, a);
    channel_->setRange(min, max);
    channel_->setValue(c);
    form->addRow(QStringLiteral("Canal :"), channel_);
  }
  QString title() const override { return QStringLiteral("Tuner TV"); }
  HRESULT apply() override { return tuner_->put_Channel(channel_->value(), -1, -1); }

 private:
  std::shared_ptr<IAMTVTuner> tuner_;
  QSpinBox* channel_ = nullptr;
};

}  // namespace

VirtualTvTuner::VirtualTvTuner(const QString& friendlyName, std::shared_ptr<TvCardHardware> card)
    : BaseFilter(CLSID_VirtualTvTuner, friendlyName), card_(std::move(card)) {
  addPin(std::make_shared<AnalogOutput>(this, QStringLiteral("Analog Video"), v4l2::analogVideoType(), card_,
                                        false));
  addPin(
      std::make_shared<AnalogOutput>(this, QStringLiteral("Analog Audio"), analogAudioType(), card_, false));
}

HRESULT VirtualTvTuner::put_Frequency(int64_t hz) {
  int32_t min = 0, max = 0;
  ChannelMinMax(min, max);
  const bool lines525 = card_->tvFormat.load() & (AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J);
  // The channel whose carrier is nearest, within half a channel's width.
  for (int32_t c = min; c <= max; ++c) {
    const int64_t f = v4l2::channelFrequency(c, lines525);
    if (f && std::llabs(f - hz) <= 3'000'000) {
      card_->channel.store(c);
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

HRESULT VirtualTvTuner::get_Frequency(int64_t& hz) {
  hz = v4l2::channelFrequency(card_->channel.load(),
                              card_->tvFormat.load() & (AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J));
  return S_OK;
}

HRESULT VirtualTvTuner::put_Channel(int32_t channel, int32_t, int32_t) {
  const bool lines525 = card_->tvFormat.load() & (AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J);
  if (v4l2::channelFrequency(channel, lines525) == 0) return E_INVALIDARG;
  card_->channel.store(channel);
  return S_OK;
}

HRESULT VirtualTvTuner::get_Channel(int32_t& channel, int32_t& videoSubChannel, int32_t& audioSubChannel) {
  channel = card_->channel.load();
  videoSubChannel = audioSubChannel = -1;
  return S_OK;
}

HRESULT VirtualTvTuner::ChannelMinMax(int32_t& min, int32_t& max) {
  v4l2::channelRange(card_->tvFormat.load() & (AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J), min, max);
  return S_OK;
}

HRESULT VirtualTvTuner::SignalPresent(int32_t& strength) {
  strength = 1;  // every channel of the table broadcasts something
  return S_OK;
}

namespace {
constexpr int32_t kStandards =
    AnalogVideo_PAL_B | AnalogVideo_PAL_G | AnalogVideo_PAL_I | AnalogVideo_SECAM_L | AnalogVideo_NTSC_M;
constexpr int32_t kAudioModes =
    AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO | AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B;
}  // namespace

HRESULT VirtualTvTuner::get_AvailableTVFormats(int32_t& standards) {
  standards = kStandards;
  return S_OK;
}

HRESULT VirtualTvTuner::get_TVFormat(int32_t& standard) {
  standard = card_->tvFormat.load();
  return S_OK;
}

HRESULT VirtualTvTuner::put_TVFormat(int32_t standard) {
  // Exactly one standard, among those the tuner receives.
  if (standard == 0 || (standard & (standard - 1)) || !(standard & kStandards)) return E_INVALIDARG;
  card_->tvFormat.store(standard);
  return S_OK;
}

HRESULT VirtualTvTuner::GetHardwareSupportedTVAudioModes(int32_t& modes) {
  modes = kAudioModes;
  return S_OK;
}

HRESULT VirtualTvTuner::GetAvailableTVAudioModes(int32_t& modes) {
  // Even channels broadcast in two languages, odd ones in stereo only.
  modes = AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO;
  if (card_->channel.load() % 2 == 0) modes |= AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B;
  return S_OK;
}

HRESULT VirtualTvTuner::get_TVAudioMode(int32_t& mode) {
  mode = card_->audioMode.load();
  return S_OK;
}

HRESULT VirtualTvTuner::put_TVAudioMode(int32_t mode) {
  if (mode == 0 || (mode & ~kAudioModes)) return E_INVALIDARG;
  card_->audioMode.store(mode);
  return S_OK;
}

HRESULT VirtualTvTuner::GetPages(std::vector<GUID>& pages) {
  pages = {PAGE_VirtualTuner, v4l2::PAGE_V4l2TvAudio};
  return S_OK;
}

PropertyPage* VirtualTvTuner::CreatePage(const GUID& page, QWidget* parent) {
  auto self = std::dynamic_pointer_cast<VirtualTvTuner>(shared_from_this());
  if (!self) return nullptr;
  if (page == PAGE_VirtualTuner) return new TunerPage(self, parent);
  if (page == v4l2::PAGE_V4l2TvAudio) return new v4l2::TvAudioPage(self, parent);
  return nullptr;
}

}  // namespace vistrel::platform::devices
