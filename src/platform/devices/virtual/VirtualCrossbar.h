#pragma once
// The crossbar of the virtual capture card (listed in the crossbar category) that feeds its
// capture filter: inputs tuner, composite, S-video (related to no audio input), tuner audio and
// line audio, then the outputs "Video Decoder" and "Audio Decoder"; with the card's "chain" option
// a second crossbar upstream holds the tuner and composite inputs, and the first one's first input
// is fed by it. Its property page routes each output. When the first crossbar's video output
// connects to the capture filter, the crossbar puts the second crossbar and the tuner into the
// graph and connects them, as a driver's upstream filters come with its crossbar; they leave the
// graph with it. User-interface thread.

#include <QString>
#include <memory>
#include <vector>

#include "platform/devices/virtual/TvCardHardware.h"
#include "platform/devices/virtual/TvCardLinks.h"
#include "platform/media/BaseFilter.h"
#include "platform/media/IAMCrossbar.h"
#include "platform/media/ISpecifyPropertyPages.h"

namespace vistrel::platform::devices {

constexpr media::GUID CLSID_VirtualCrossbar = media::makeGuid("{5A3C2E10-7B41-4C8E-9E0A-56A1C0DE0005}");
constexpr media::GUID PAGE_VirtualCrossbar = media::makeGuid("{5A3C2E10-7B41-4C8E-9E0A-56A1C0DE0320}");

class VirtualCrossbar final : public media::BaseFilter,
                              public media::IAMCrossbar,
                              public media::ISpecifyPropertyPages,
                              public TvCardPart {
 public:
  VirtualCrossbar(const QString& friendlyName, std::shared_ptr<TvCardHardware> card, int index);
  ~VirtualCrossbar() override;
  const std::shared_ptr<TvCardHardware>& card() const override { return card_; }
  int index() const { return index_; }

  media::HRESULT get_PinCounts(int32_t& outputs, int32_t& inputs) override;
  media::HRESULT CanRoute(int32_t output, int32_t input) override;
  media::HRESULT Route(int32_t output, int32_t input) override;
  media::HRESULT get_IsRoutedTo(int32_t output, int32_t& input) override;
  media::HRESULT get_CrossbarPinInfo(bool isInput, int32_t index, int32_t& related,
                                     int32_t& physicalType) override;

  media::HRESULT GetPages(std::vector<media::GUID>& pages) override;
  media::PropertyPage* CreatePage(const media::GUID& page, QWidget* parent) override;

  media::HRESULT JoinFilterGraph(const std::shared_ptr<media::IFilterGraph>& graph,
                                 const QString& name) override;
  void pinConnected(media::BasePin& pin) override;

 private:
  void addUpstream();
  void removeUpstream();
  std::shared_ptr<TvCardHardware> card_;
  int index_;
  std::vector<std::shared_ptr<media::IBaseFilter>> upstream_;  // filters this crossbar put in
  std::weak_ptr<media::IFilterGraph> upstreamGraph_;
};

}  // namespace vistrel::platform::devices
