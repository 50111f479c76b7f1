#pragma once
// The analogue links between the filters of one virtual capture card (tuner, crossbars, capture
// filter): pins that connect only to a pin of the same card, over which no sample ever flows.
// User-interface thread, like every pin change.

#include <QString>
#include <memory>

#include "platform/devices/virtual/TvCardHardware.h"
#include "platform/media/BaseInputPin.h"
#include "platform/media/BaseOutputPin.h"

namespace vistrel::platform::devices {

// A filter that belongs to a virtual capture card.
class TvCardPart {
 public:
  virtual ~TvCardPart() = default;
  virtual const std::shared_ptr<TvCardHardware>& card() const = 0;
};

// The link type of a crossbar pin of that physical type (analogue video or sound).
media::MediaType analogTypeOf(int32_t physicalType);
media::MediaType analogAudioType();

// An analogue connector or link input: takes only links from the same card.
class AnalogInput : public media::BaseInputPin {
 public:
  AnalogInput(media::BaseFilter* f, QString name, media::MediaType type, std::shared_ptr<TvCardHardware> card,
              const media::GUID& category = media::GUID_NULL);
  media::HRESULT CheckMediaType(const media::MediaType& type) override;
  media::HRESULT GetMediaType(int position, media::MediaType& type) override;
  media::HRESULT CheckConnect(const std::shared_ptr<media::IPin>& peer) override;

 protected:
  media::HRESULT receiveSample(const std::shared_ptr<media::MediaSample>&) override { return media::S_OK; }

 private:
  media::MediaType type_;
  std::shared_ptr<TvCardHardware> card_;
};

// An analogue link output: connects only to a pin of the same card (with `toCaptureOnly`, only to
// the card's capture filter).
class AnalogOutput : public media::BaseOutputPin {
 public:
  AnalogOutput(media::BaseFilter* f, QString name, media::MediaType type,
               std::shared_ptr<TvCardHardware> card, bool toCaptureOnly);
  media::HRESULT CheckMediaType(const media::MediaType& type) override;
  media::HRESULT GetMediaType(int position, media::MediaType& type) override;
  media::HRESULT CheckConnect(const std::shared_ptr<media::IPin>& peer) override;
  media::HRESULT DecideBufferSize(media::MemAllocator& allocator,
                                  media::ALLOCATOR_PROPERTIES& request) override;

 private:
  media::MediaType type_;
  std::shared_ptr<TvCardHardware> card_;
  bool toCapture_;
};

}  // namespace vistrel::platform::devices
