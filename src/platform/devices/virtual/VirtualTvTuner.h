#pragma once
// The TV tuner of the virtual capture card: IAMTVTuner (the channel changes the picture and the
// sound) and IAMTVAudio, its analogue outputs feeding the outermost crossbar's tuner inputs. Its
// property pages: the channel, and the sound (the TV audio page of the V4L2 cards).

#include <QString>
#include <memory>
#include <vector>

#include "platform/devices/virtual/TvCardHardware.h"
#include "platform/devices/virtual/TvCardLinks.h"
#include "platform/media/BaseFilter.h"
#include "platform/media/IAMTVAudio.h"
#include "platform/media/IAMTVTuner.h"
#include "platform/media/ISpecifyPropertyPages.h"

namespace vistrel::platform::devices {

constexpr media::GUID CLSID_VirtualTvTuner = media::makeGuid("{5A3C2E10-7B41-4C8E-9E0A-56A1C0DE0006}");
constexpr media::GUID PAGE_VirtualTuner = media::makeGuid("{5A3C2E10-7B41-4C8E-9E0A-56A1C0DE0321}");

class VirtualTvTuner final : public media::BaseFilter,
                             public media::IAMTVTuner,
                             public media::IAMTVAudio,
                             public media::ISpecifyPropertyPages,
                             public TvCardPart {
 public:
  VirtualTvTuner(const QString& friendlyName, std::shared_ptr<TvCardHardware> card);
  const std::shared_ptr<TvCardHardware>& card() const override { return card_; }

  media::HRESULT put_Frequency(int64_t hz) override;
  media::HRESULT get_Frequency(int64_t& hz) override;
  media::HRESULT put_Channel(int32_t channel, int32_t videoSubChannel, int32_t audioSubChannel) override;
  media::HRESULT get_Channel(int32_t& channel, int32_t& videoSubChannel, int32_t& audioSubChannel) override;
  media::HRESULT ChannelMinMax(int32_t& min, int32_t& max) override;
  media::HRESULT SignalPresent(int32_t& strength) override;
  media::HRESULT get_AvailableTVFormats(int32_t& standards) override;
  media::HRESULT get_TVFormat(int32_t& standard) override;
  media::HRESULT put_TVFormat(int32_t standard) override;

  media::HRESULT GetHardwareSupportedTVAudioModes(int32_t& modes) override;
  media::HRESULT GetAvailableTVAudioModes(int32_t& modes) override;
  media::HRESULT get_TVAudioMode(int32_t& mode) override;
  media::HRESULT put_TVAudioMode(int32_t mode) override;

  media::HRESULT GetPages(std::vector<media::GUID>& pages) override;
  media::PropertyPage* CreatePage(const media::GUID& page, QWidget* parent) override;

 private:
  std::shared_ptr<TvCardHardware> card_;
};

}  // namespace vistrel::platform::devices
