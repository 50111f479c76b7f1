#include "platform/media/CaptureOutputPin.h"

#include <algorithm>

#include "platform/media/CaptureSourceFilter.h"

namespace vistrel::platform::media {

CaptureOutputPin::CaptureOutputPin(CaptureSourceFilter* filter, QString name, const GUID& category,
                                   std::vector<MediaType> formats, size_t preferred)
    : BaseOutputPin(filter, std::move(name), category),
      formats_(std::move(formats)),
      counted_(category != PIN_CATEGORY_PREVIEW) {
  if (!formats_.empty()) preferred_ = formats_[preferred < formats_.size() ? preferred : 0];
}

CaptureOutputPin::~CaptureOutputPin() { thread_.stop(); }

CaptureSourceFilter* CaptureOutputPin::source() const { return static_cast<CaptureSourceFilter*>(filter_); }

const MediaType* CaptureOutputPin::listedType(const MediaType& type) const {
  auto it = std::find(formats_.begin(), formats_.end(), type);
  return it == formats_.end() ? nullptr : &*it;
}

HRESULT CaptureOutputPin::CheckMediaType(const MediaType& type) {
  if (!filter_) return E_UNEXPECTED;
  if (const MediaType* imposed = imposedType()) return *imposed == type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  const MediaType* listed = listedType(type);
  return listed && *listed == type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CaptureOutputPin::GetMediaType(int position, MediaType& type) {
  if (position < 0) return E_INVALIDARG;
  if (!filter_ || formats_.empty()) return VFW_S_NO_MORE_ITEMS;
  if (const MediaType* imposed = imposedType()) {
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    type = *imposed;
    return S_OK;
  }
  if (position == 0) {
    type = preferred_;
    return S_OK;
  }
  // A single format is offered once.
  if (formats_.size() == 1 || position > static_cast<int>(formats_.size())) return VFW_S_NO_MORE_ITEMS;
  type = formats_[static_cast<size_t>(position - 1)];
  return S_OK;
}

CaptureOutputPin::BufferNeeds CaptureOutputPin::buffersFor(const MediaType& type) const {
  return {4, static_cast<int32_t>(type.lSampleSize)};
}

int32_t CaptureOutputPin::pcmBlockBytes(const MediaType& type, int ms) {
  const auto wave = type.waveFormat();
  return wave ? static_cast<int32_t>(int64_t(wave->nAvgBytesPerSec) * ms / 1000) : 0;
}

HRESULT CaptureOutputPin::DecideBufferSize(MemAllocator& allocator, ALLOCATOR_PROPERTIES& request) {
  const BufferNeeds needs = buffersFor(currentMediaType());
  ALLOCATOR_PROPERTIES want = request, actual;
  want.cBuffers = std::max(want.cBuffers, needs.count);
  want.cbBuffer = std::max({want.cbBuffer, needs.bytes, 1});
  want.cbAlign = std::max(want.cbAlign, 1);
  const HRESULT hr = allocator.SetProperties(want, actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer >= want.cbBuffer ? S_OK : E_FAIL;
}

HRESULT CaptureOutputPin::SetFormat(const MediaType& type) {
  if (!filter_) return E_UNEXPECTED;
  const MediaType* listed = listedType(type);
  if (!listed) return VFW_E_INVALIDMEDIATYPE;
  if (filter_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  const MediaType chosen = *listed;
  if (const MediaType* imposed = imposedType(); imposed && !(*imposed == chosen))
    return VFW_E_TYPE_NOT_ACCEPTED;
  const MediaType previous = preferred_;
  preferred_ = chosen;
  if (!connected_ || mt_ == chosen) return S_OK;
  std::shared_ptr<IPin> peerPin = peer();
  if (!peerPin || peerPin->QueryAccept(chosen) != S_OK) {
    preferred_ = previous;
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The peer may still refuse the connection itself (its allocator, a check of ours): the pin
  // then goes back to the connection it had, not to the type it used to prefer.
  const MediaType current = mt_;
  peerPin->Disconnect();
  Disconnect();
  if (Connect(peerPin, &chosen) == S_OK) return S_OK;
  preferred_ = previous;
  Connect(peerPin, &current);
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CaptureOutputPin::GetFormat(MediaType& type) {
  type = connected_ ? mt_ : preferred_;
  return S_OK;
}

HRESULT CaptureOutputPin::GetNumberOfCapabilities(int32_t& count, int32_t& capsSize) {
  count = static_cast<int32_t>(formats_.size());
  // Sound formats carry no capability block.
  const bool sound = !formats_.empty() && formats_.front().waveFormat();
  capsSize = sound ? 0 : static_cast<int32_t>(sizeof(VIDEO_STREAM_CONFIG_CAPS));
  return S_OK;
}

VIDEO_STREAM_CONFIG_CAPS CaptureOutputPin::capsOf(size_t index) const {
  const MediaType& type = formats_[index];
  VIDEO_STREAM_CONFIG_CAPS caps;
  if (const auto bmi = type.bitmapHeader()) {
    caps.minWidth = caps.maxWidth = bmi->biWidth;
    caps.minHeight = caps.maxHeight = bmi->biHeight;
  }
  caps.MinFrameInterval = caps.MaxFrameInterval = type.averageTimePerFrame();
  return caps;
}

HRESULT CaptureOutputPin::GetStreamCaps(int32_t index, MediaType& type, std::vector<uint8_t>& caps) {
  if (index < 0) return E_INVALIDARG;
  if (index >= static_cast<int32_t>(formats_.size())) return S_FALSE;
  type = formats_[static_cast<size_t>(index)];
  caps.clear();
  if (type.waveFormat()) return S_OK;
  const VIDEO_STREAM_CONFIG_CAPS c = capsOf(static_cast<size_t>(index));
  caps.assign(reinterpret_cast<const uint8_t*>(&c), reinterpret_cast<const uint8_t*>(&c) + sizeof c);
  return S_OK;
}

void CaptureOutputPin::stream(StreamingThread&) {}

void CaptureOutputPin::startStreaming() {
  if (connected_) thread_.start([this](StreamingThread& t) { stream(t); });
}

void CaptureOutputPin::stopStreaming() { thread_.stop(); }

std::shared_ptr<MediaSample> CaptureOutputPin::frameBuffer(int32_t minBytes) {
  std::shared_ptr<MediaSample> sample;
  if (FAILED(GetDeliveryBuffer(sample, AM_GBF_NOWAIT)) || !sample || sample->GetSize() < minBytes) {
    dropFrames(1);
    return nullptr;
  }
  return sample;
}

void CaptureOutputPin::dropFrames(int64_t frames) {
  if (CaptureSourceFilter* s = source(); s && counted()) s->countDropped(frames);
}

HRESULT CaptureOutputPin::deliverFrame(const std::shared_ptr<MediaSample>& sample) {
  if (CaptureSourceFilter* s = source(); s && counted()) s->countDelivered(sample->GetActualDataLength());
  return Deliver(sample);
}

}  // namespace vistrel::platform::media
