#pragma once
// The base of every capture source filter: cameras, capture cards, sound cards, DV decks and
// the sources of plug-in modules. Its output pins are CaptureOutputPins (format list, preferred
// type, reconnect rule, delivery without waiting); the filter owns the rest of what every source
// shares, so that a backend adds only how its frames arrive:
//  - IAMDroppedFrames: frames lost at the device or because the branch downstream was late, and
//    frames delivered with their average size (a source never blocks on a slow branch);
//  - the lost device: setDeviceLost raises EC_DEVICE_LOST on the graph once per change (second
//    parameter 0 removed, 1 back). A lost device shows no output pin: the program tests a device's
//    life by asking for its output pin 0, so a lost device must not answer with one. The graph,
//    which walks pins through EnumPins, then no longer sees the links of the hidden outputs, so the
//    filter unlinks every pin itself when it leaves its graph;
//  - the streaming life cycle: Run starts every connected pin's streaming thread, and the graph's
//    first stop phase (haltStreaming) and Stop join them. A device whose one thread feeds several
//    pins overrides onRun and haltStreaming.
//
// Threads: state and pin changes on the user-interface thread; counters and setDeviceLost from any
// thread (atomics).

#include <QString>
#include <atomic>

#include "platform/media/BaseFilter.h"
#include "platform/media/IAMDroppedFrames.h"

namespace vistrel::platform::media {

class CaptureSourceFilter : public BaseFilter, public IAMDroppedFrames {
 public:
  ~CaptureSourceFilter() override;

  // Any thread.
  void countDropped(int64_t frames = 1) { dropped_.fetch_add(frames, std::memory_order_relaxed); }
  void countDelivered(int64_t bytes);
  HRESULT GetNumDropped(int32_t& dropped) override;
  HRESULT GetNumNotDropped(int32_t& delivered) override;
  HRESULT GetAverageFrameSize(int32_t& size) override;

  // Any thread: the device went away (true) or came back (false). A lost source delivers
  // nothing; a change raises EC_DEVICE_LOST.
  void setDeviceLost(bool lost);
  bool deviceLost() const { return lost_.load(); }
  HRESULT EnumPins(std::shared_ptr<IEnumPins>& pins) override;
  HRESULT JoinFilterGraph(const std::shared_ptr<IFilterGraph>& graph, const QString& name) override;

  HRESULT Stop() override;
  void haltStreaming() override;

 protected:
  CaptureSourceFilter(const GUID& clsid, QString name);
  HRESULT onRun(REFERENCE_TIME start) override;
  // Called on a real change of the lost state, before the event is raised (any thread).
  virtual void deviceLostChanged(bool /*lost*/) {}

 private:
  std::atomic<bool> lost_{false};
  std::atomic<int64_t> dropped_{0};
  std::atomic<int64_t> delivered_{0};
  std::atomic<int64_t> bytes_{0};
};

}  // namespace vistrel::platform::media
