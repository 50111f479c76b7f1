#include "platform/devices/virtual/TvCardLinks.h"

#include <algorithm>

#include "platform/devices/v4l2/V4l2Analog.h"
#include "platform/devices/virtual/VirtualTvCard.h"

namespace vistrel::platform::devices {

using namespace media;

namespace {
constexpr GUID MEDIASUBTYPE_AnalogAudioAny = makeGuid("{5A3C2E10-7B41-4C8E-9E0A-56A1C0DE0310}");

// The card a pin's filter belongs to, or null for a filter of anything else.
std::shared_ptr<TvCardHardware> cardOf(const std::shared_ptr<IBaseFilter>& f) {
  auto part = std::dynamic_pointer_cast<TvCardPart>(f);
  return part ? part->card() : nullptr;
}

std::shared_ptr<TvCardHardware> cardOfPin(const std::shared_ptr<IPin>& pin) {
  PIN_INFO info;
  if (!pin || FAILED(pin->QueryPinInfo(info))) return nullptr;
  return cardOf(info.pFilter);
}

HRESULT offerOne(const MediaType& offered, int position, MediaType& type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  type = offered;
  return S_OK;
}
}  // namespace

MediaType analogAudioType() {
  return MediaType(MEDIATYPE_AnalogAudio, MEDIASUBTYPE_AnalogAudioAny, FORMAT_None);
}

MediaType analogTypeOf(int32_t physicalType) {
  return physicalType < PhysConn_Audio_Tuner ? v4l2::analogVideoType() : analogAudioType();
}

AnalogInput::AnalogInput(BaseFilter* f, QString name, MediaType type, std::shared_ptr<TvCardHardware> card,
                         const GUID& category)
    : BaseInputPin(f, std::move(name), category), type_(std::move(type)), card_(std::move(card)) {}

HRESULT AnalogInput::CheckMediaType(const MediaType& type) {
  return type.majortype == type_.majortype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AnalogInput::GetMediaType(int position, MediaType& type) { return offerOne(type_, position, type); }

HRESULT AnalogInput::CheckConnect(const std::shared_ptr<IPin>& peer) {
  if (cardOfPin(peer) != card_) return VFW_E_NO_ACCEPTABLE_TYPES;
  return BaseInputPin::CheckConnect(peer);
}

AnalogOutput::AnalogOutput(BaseFilter* f, QString name, MediaType type, std::shared_ptr<TvCardHardware> card,
                           bool toCaptureOnly)
    : BaseOutputPin(f, std::move(name)),
      type_(std::move(type)),
      card_(std::move(card)),
      toCapture_(toCaptureOnly) {}

HRESULT AnalogOutput::CheckMediaType(const MediaType& type) {
  return type.majortype == type_.majortype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AnalogOutput::GetMediaType(int position, MediaType& type) { return offerOne(type_, position, type); }

HRESULT AnalogOutput::CheckConnect(const std::shared_ptr<IPin>& peer) {
  PIN_INFO info;
  if (!peer || FAILED(peer->QueryPinInfo(info))) return E_POINTER;
  if (cardOf(info.pFilter) != card_) return VFW_E_NO_ACCEPTABLE_TYPES;
  if (toCapture_ && !std::dynamic_pointer_cast<VirtualTvCard>(info.pFilter)) return VFW_E_NO_ACCEPTABLE_TYPES;
  return BaseOutputPin::CheckConnect(peer);
}

HRESULT AnalogOutput::DecideBufferSize(MemAllocator& allocator, ALLOCATOR_PROPERTIES& request) {
  // No sample ever flows on an analogue link; the pool only completes the connection.
  ALLOCATOR_PROPERTIES want = request, actual;
  want.cBuffers = 1;
  want.cbBuffer = 1;
  want.cbAlign = std::max(want.cbAlign, 1);
  return allocator.SetProperties(want, actual);
}

}  // namespace vistrel::platform::devices
