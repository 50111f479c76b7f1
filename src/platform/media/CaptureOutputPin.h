#pragma once
// The output pin of a capture source (see CaptureSourceFilter.h). It owns what every capture pin
// shares, so that a backend adds only how its frames arrive:
//  - the formats the device offers, in their stable order, and the preferred type: the type the
//    pin proposes first. The enumeration is the preferred type, then the whole list when the list
//    holds more than one format (the program addresses formats by that position). The backend
//    chooses the first preferred type (the list's first by default, or the device's own current
//    format); the program changes it with IAMStreamConfig::SetFormat;
//  - the one reconnect rule: SetFormat on a connected pin, with the graph stopped, reconnects to
//    the same peer with the new type; when the peer refuses it, the pin reconnects with the type it
//    had and the preferred type goes back to what it was;
//  - its own streaming thread, for devices that stream pin by pin (stream() below);
//  - delivery that never waits: a frame finds a free buffer of the connection's pool or is lost
//    and counted in the filter's IAMDroppedFrames. A preview pin loses frames without counting
//    them, and its frames are not counted as delivered: the counters are the recording's.
//
// Threads: formats, types and connections change on the user-interface thread while the filter is
// stopped; the streaming thread reads them without a lock (they are fixed while the filter runs)
// and calls frameBuffer(), dropFrames() and deliverFrame() only.

#include <QString>
#include <memory>
#include <vector>

#include "platform/media/BaseOutputPin.h"
#include "platform/media/IAMStreamConfig.h"
#include "platform/media/StreamingThread.h"

namespace vistrel::platform::media {

class CaptureSourceFilter;

class CaptureOutputPin : public BaseOutputPin, public IAMStreamConfig {
 public:
  // `preferred` indexes `formats` (ignored when out of range).
  CaptureOutputPin(CaptureSourceFilter* filter, QString name, const GUID& category,
                   std::vector<MediaType> formats, size_t preferred = 0);
  ~CaptureOutputPin() override;

  const std::vector<MediaType>& formats() const { return formats_; }
  const MediaType& preferredType() const { return preferred_; }
  // The backend's choice, without reconnecting (user-interface thread, before connecting).
  void setPreferredType(const MediaType& type) { preferred_ = type; }

  HRESULT CheckMediaType(const MediaType& type) override;
  HRESULT GetMediaType(int position, MediaType& type) override;
  HRESULT DecideBufferSize(MemAllocator& allocator, ALLOCATOR_PROPERTIES& request) override;

  // IAMStreamConfig. SetFormat: VFW_E_INVALIDMEDIATYPE for a type the list does not hold,
  // VFW_E_NOT_STOPPED unless stopped, VFW_E_TYPE_NOT_ACCEPTED when the device or the peer refuses
  // it (the connection and the preferred type then stay as they were).
  HRESULT SetFormat(const MediaType& type) override;
  // The connection's type, else the preferred type.
  HRESULT GetFormat(MediaType& type) override;
  HRESULT GetNumberOfCapabilities(int32_t& count, int32_t& capsSize) override;
  HRESULT GetStreamCaps(int32_t index, MediaType& type, std::vector<uint8_t>& caps) override;

  // User-interface thread: runs stream() on the pin's own thread while connected; stop joins it.
  void startStreaming();
  void stopStreaming();

  // Streaming thread. A free buffer of at least `minBytes` from the pool, without waiting; null
  // when there is none (the branch downstream is late), the frame then counted as dropped.
  std::shared_ptr<MediaSample> frameBuffer(int32_t minBytes = 0);
  // Streaming thread: frames lost at the device or on the way (counted unless a preview pin).
  void dropFrames(int64_t frames = 1);
  // Streaming thread: counts the frame as delivered (its actual length) and hands it on.
  HRESULT deliverFrame(const std::shared_ptr<MediaSample>& sample);
  // Whether this pin's frames count in the filter's IAMDroppedFrames (a preview pin's do not).
  bool counted() const { return counted_; }

 protected:
  // A secondary stream of the device (a video card's sound) leaves the counters to the main one.
  void setCounted(bool counted) { counted_ = counted; }
  struct BufferNeeds {
    int32_t count = 4;
    int32_t bytes = 0;
  };
  // The buffers a connection of `type` needs: four of one sample by default.
  virtual BufferNeeds buffersFor(const MediaType& type) const;
  // Buffers of `ms` milliseconds of a PCM type (sound devices deliver blocks of that length).
  static int32_t pcmBlockBytes(const MediaType& type, int ms);
  // The list entry a caller's type stands for (the complete type, whatever block the caller
  // built), or null. Exact equality by default.
  virtual const MediaType* listedType(const MediaType& type) const;
  // A type the device imposes at the moment (another pin already streams in it), or null.
  virtual const MediaType* imposedType() const { return nullptr; }
  // The capability block of list entry `index` (sizes and intervals of a video type).
  virtual VIDEO_STREAM_CONFIG_CAPS capsOf(size_t index) const;
  // The pin's streaming thread body, for devices that stream pin by pin: runs until the thread is
  // asked to stop. Pins fed by a thread of their filter leave it empty.
  virtual void stream(StreamingThread& thread);
  // The filter, or null once it has gone.
  CaptureSourceFilter* source() const;

 private:
  std::vector<MediaType> formats_;
  MediaType preferred_;
  bool counted_;
  StreamingThread thread_;
};

}  // namespace vistrel::platform::media
