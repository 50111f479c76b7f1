#include "platform/media/CaptureSourceFilter.h"

#include <vector>

#include "platform/media/CaptureOutputPin.h"

namespace vistrel::platform::media {

CaptureSourceFilter::CaptureSourceFilter(const GUID& clsid, QString name)
    : BaseFilter(clsid, std::move(name)) {}

CaptureSourceFilter::~CaptureSourceFilter() { CaptureSourceFilter::haltStreaming(); }

void CaptureSourceFilter::countDelivered(int64_t bytes) {
  delivered_.fetch_add(1, std::memory_order_relaxed);
  bytes_.fetch_add(bytes, std::memory_order_relaxed);
}

HRESULT CaptureSourceFilter::GetNumDropped(int32_t& dropped) {
  dropped = static_cast<int32_t>(dropped_.load());
  return S_OK;
}

HRESULT CaptureSourceFilter::GetNumNotDropped(int32_t& delivered) {
  delivered = static_cast<int32_t>(delivered_.load());
  return S_OK;
}

HRESULT CaptureSourceFilter::GetAverageFrameSize(int32_t& size) {
  const int64_t n = delivered_.load();
  size = n ? static_cast<int32_t>(bytes_.load() / n) : 0;
  return S_OK;
}

void CaptureSourceFilter::setDeviceLost(bool lost) {
  if (lost_.exchange(lost) == lost) return;
  deviceLostChanged(lost);
  NotifyEvent(GraphEvent{EC_DEVICE_LOST, 0, lost ? 0 : 1, self()});
}

HRESULT CaptureSourceFilter::EnumPins(std::shared_ptr<IEnumPins>& pins) {
  const bool lost = lost_.load();
  std::vector<std::shared_ptr<IPin>> shown;
  for (const auto& pin : pins_)
    if (!lost || pin->direction() == PINDIR_INPUT) shown.push_back(pin);
  pins = std::make_shared<IEnumPins>(std::move(shown));
  return S_OK;
}

HRESULT CaptureSourceFilter::JoinFilterGraph(const std::shared_ptr<IFilterGraph>& graph,
                                             const QString& name) {
  if (!graph) {
    // The graph cannot unlink the outputs that a lost device no longer shows.
    for (const auto& pin : pins_) {
      if (std::shared_ptr<IPin> peer = pin->peer()) {
        peer->Disconnect();
        pin->Disconnect();
      }
    }
  }
  return BaseFilter::JoinFilterGraph(graph, name);
}

HRESULT CaptureSourceFilter::Stop() {
  haltStreaming();
  return BaseFilter::Stop();
}

void CaptureSourceFilter::haltStreaming() {
  for (const auto& p : pins_)
    if (auto* pin = dynamic_cast<CaptureOutputPin*>(p.get())) pin->stopStreaming();
}

HRESULT CaptureSourceFilter::onRun(REFERENCE_TIME) {
  for (const auto& p : pins_)
    if (auto* pin = dynamic_cast<CaptureOutputPin*>(p.get())) pin->startStreaming();
  return S_OK;
}

}  // namespace vistrel::platform::media
