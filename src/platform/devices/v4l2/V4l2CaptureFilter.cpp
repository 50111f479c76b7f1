#include "platform/devices/v4l2/V4l2CaptureFilter.h"

#include <linux/videodev2.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/devices/v4l2/V4l2Analog.h"
#include "platform/devices/v4l2/V4l2Controls.h"
#include "platform/devices/v4l2/V4l2Node.h"
#include "platform/devices/v4l2/V4l2PropertyPages.h"
#include "platform/devices/v4l2/V4l2Session.h"
#include "platform/media/BaseInputPin.h"
#include "platform/media/CaptureOutputPin.h"
#include "platform/media/StreamingThread.h"
#include "platform/ui/PropertyFrame.h"

namespace vistrel::platform::devices::v4l2 {

using namespace media;

namespace {
constexpr int kPollMs = 100;  // the longest a stop request waits for the streaming thread
constexpr int kMaxConsecutiveErrors = 20;

bool isGone(int r) { return r == -ENODEV || r == -ENXIO; }

std::vector<MediaType> typesOf(const std::vector<V4l2MediaFormat>& formats) {
  std::vector<MediaType> types;
  for (const auto& f : formats) types.push_back(f.type);
  return types;
}
}  // namespace

std::string deviceIdentity(const V4l2DeviceInfo& info) {
  if (info.busInfo.empty()) return "@v4l2:" + info.path;
  return "@v4l2:" + info.busInfo + ":" + info.card;
}

// ---------------------------------------------------------------------------------------------
// Both pins carry the frames of the one stream the device has, so a connected pin imposes its
// format on the other.
class V4l2CaptureFilter::CapturePin : public CaptureOutputPin, public ISpecifyPropertyPages {
 public:
  CapturePin(V4l2CaptureFilter* f, QString name, const GUID& category)
      : CaptureOutputPin(f, std::move(name), category, typesOf(f->formats_)), owner_(f) {}

  HRESULT GetPages(std::vector<GUID>& pages) override {
    pages.clear();
    if (filter_ && !formats().empty()) pages.push_back(PAGE_V4l2StreamFormat);
    return S_OK;
  }
  PropertyPage* CreatePage(const GUID& page, QWidget* parent) override {
    if (page != PAGE_V4l2StreamFormat || !filter_) return nullptr;
    return new StreamFormatPage(std::dynamic_pointer_cast<IAMStreamConfig>(self()), parent);
  }

 protected:
  const MediaType* listedType(const MediaType& type) const override {
    const V4l2MediaFormat* f = findFormat(owner_->formats_, type);
    return f ? &f->type : nullptr;
  }
  const MediaType* imposedType() const override {
    CapturePin* other = this == owner_->capturePin() ? owner_->previewPin() : owner_->capturePin();
    return other && other->isConnected() ? &other->currentMediaType() : nullptr;
  }
  BufferNeeds buffersFor(const MediaType& type) const override {
    // A byte stream comes in chunks of the driver's choosing.
    if (type.majortype == MEDIATYPE_Stream) return {4, 1 << 20};
    return CaptureOutputPin::buffersFor(type);
  }
  VIDEO_STREAM_CONFIG_CAPS capsOf(size_t index) const override {
    const V4l2MediaFormat& f = owner_->formats_[index];
    VIDEO_STREAM_CONFIG_CAPS c;
    c.minWidth = c.maxWidth = static_cast<int32_t>(f.width);
    c.minHeight = c.maxHeight = static_cast<int32_t>(f.height);
    c.MinFrameInterval = c.MaxFrameInterval = f.type.averageTimePerFrame();
    return c;
  }

 private:
  V4l2CaptureFilter* owner_;
};

// ---------------------------------------------------------------------------------------------
// The analogue video input: fed only by the crossbar of the same card (the medium of the link).
class V4l2CaptureFilter::AnalogInputPin : public BaseInputPin {
 public:
  explicit AnalogInputPin(V4l2CaptureFilter* f)
      : BaseInputPin(f, QStringLiteral("Analog Video In"), PIN_CATEGORY_ANALOGVIDEOIN), owner_(f) {}
  HRESULT CheckMediaType(const MediaType& type) override {
    return type.majortype == MEDIATYPE_AnalogVideo ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, MediaType& type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    type = analogVideoType();
    return S_OK;
  }
  HRESULT CheckConnect(const std::shared_ptr<IPin>& peer) override {
    PIN_INFO info;
    if (!peer || FAILED(peer->QueryPinInfo(info))) return E_POINTER;
    auto crossbar = std::dynamic_pointer_cast<V4l2Crossbar>(info.pFilter);
    if (!crossbar || !filter_ || crossbar->identity() != owner_->identity()) return VFW_E_NO_ACCEPTABLE_TYPES;
    return BaseInputPin::CheckConnect(peer);
  }

 protected:
  HRESULT receiveSample(const std::shared_ptr<MediaSample>&) override { return S_OK; }

 private:
  V4l2CaptureFilter* owner_;
};

// ---------------------------------------------------------------------------------------------
V4l2CaptureFilter::V4l2CaptureFilter(std::shared_ptr<V4l2Kernel> kernel, V4l2DeviceInfo info)
    : CaptureSourceFilter(CLSID_V4l2VideoCapture, QString::fromStdString(info.card)),
      kernel_(std::move(kernel)),
      info_(std::move(info)),
      identity_(deviceIdentity(info_)),
      formats_(mediaFormats(info_)),
      node_(std::make_shared<V4l2Node>(kernel_, info_.path)),
      controls_(std::make_shared<V4l2Controls>(node_, info_.controls)),
      cameraControl_(controls_->cameraControl()) {
  addPin(std::make_shared<CapturePin>(this, QStringLiteral("Capture"), PIN_CATEGORY_CAPTURE));
  addPin(std::make_shared<CapturePin>(this, QStringLiteral("Preview"), PIN_CATEGORY_PREVIEW));
  if (hasAnalogInput()) addPin(std::make_shared<AnalogInputPin>(this));
}

V4l2CaptureFilter::~V4l2CaptureFilter() { session_.reset(); }

bool V4l2CaptureFilter::hasAnalogInput() const { return hasAnalogInputs(info_); }

std::string V4l2CaptureFilter::path() const { return node_->path(); }

V4l2CaptureFilter::CapturePin* V4l2CaptureFilter::capturePin() const {
  return pins_.empty() ? nullptr : static_cast<CapturePin*>(pins_[0].get());
}
V4l2CaptureFilter::CapturePin* V4l2CaptureFilter::previewPin() const {
  return pins_.size() < 2 ? nullptr : static_cast<CapturePin*>(pins_[1].get());
}

HRESULT V4l2CaptureFilter::GetRange(int32_t property, int32_t& min, int32_t& max, int32_t& step,
                                    int32_t& deflt, int32_t& flags) {
  return controls_->procAmpRange(property, min, max, step, deflt, flags);
}

HRESULT V4l2CaptureFilter::Set(int32_t property, int32_t value, int32_t flags) {
  return controls_->procAmpSet(property, value, flags);
}

HRESULT V4l2CaptureFilter::Get(int32_t property, int32_t& value, int32_t& flags) {
  return controls_->procAmpGet(property, value, flags);
}

namespace {
ControlAccess cameraAccess(const std::shared_ptr<IAMCameraControl>& c) {
  return {[c](int32_t p, int32_t& min, int32_t& max, int32_t& step, int32_t& deflt, int32_t& flags) {
            return c->GetRange(p, min, max, step, deflt, flags);
          },
          [c](int32_t p, int32_t v, int32_t f) { return c->Set(p, v, f); },
          [c](int32_t p, int32_t& v, int32_t& f) { return c->Get(p, v, f); }};
}
}  // namespace

HRESULT V4l2CaptureFilter::GetPages(std::vector<GUID>& pages) {
  pages.clear();
  auto me = std::dynamic_pointer_cast<IAMVideoProcAmp>(self());
  if (!me) return E_UNEXPECTED;
  if (!supportedControls(procAmpAccess(me), procAmpControls()).empty())
    pages.push_back(PAGE_V4l2VideoProcAmp);
  if (!supportedControls(cameraAccess(cameraControl_), cameraControls()).empty())
    pages.push_back(PAGE_V4l2CameraControl);
  return S_OK;
}

PropertyPage* V4l2CaptureFilter::CreatePage(const GUID& page, QWidget* parent) {
  auto me = std::dynamic_pointer_cast<IAMVideoProcAmp>(self());
  if (!me) return nullptr;
  if (page == PAGE_V4l2VideoProcAmp)
    return new ControlPage(QStringLiteral("Réglages vidéo"), procAmpAccess(me), procAmpControls(), parent);
  if (page == PAGE_V4l2CameraControl)
    return new ControlPage(QStringLiteral("Caméra"), cameraAccess(cameraControl_), cameraControls(), parent);
  return nullptr;
}

HRESULT V4l2CaptureFilter::HasDialog(int dialog) {
  std::vector<GUID> pages;
  switch (dialog) {
    case VfwCaptureDialog_Format: return formats_.empty() ? S_FALSE : S_OK;
    case VfwCaptureDialog_Source: return SUCCEEDED(GetPages(pages)) && !pages.empty() ? S_OK : S_FALSE;
    default: return S_FALSE;
  }
}

HRESULT V4l2CaptureFilter::ShowDialog(int dialog, QWidget* parent) {
  if (HasDialog(dialog) != S_OK) return E_INVALIDARG;
  if (state() != State_Stopped) return VFW_E_NOT_STOPPED;  // a dialog may change the format
  std::shared_ptr<Unknown> object;
  if (dialog == VfwCaptureDialog_Format)
    object = std::dynamic_pointer_cast<Unknown>(pins_.at(0));
  else
    object = std::dynamic_pointer_cast<Unknown>(self());
  return ui::OleCreatePropertyFrame(parent, 30, 30, name(), object);
}

HRESULT V4l2CaptureFilter::SendDriverMessage(int, int, intptr_t, intptr_t) { return E_NOTIMPL; }

std::shared_ptr<Unknown> V4l2CaptureFilter::getInterface(const std::type_info& type) {
  if (type == typeid(IAMCameraControl)) return cameraControl_;
  return nullptr;
}

void V4l2CaptureFilter::deviceLostChanged(bool lost) {
  if (!lost) return;
  node_->setLost();
  reportError(path() + ": the device was removed", 0);
}

void V4l2CaptureFilter::setDeviceBack(const std::string& path) {
  node_->setBack(path);
  setDeviceLost(false);
}

// ---------------------------------------------------------------------------------------------
// State changes (user-interface thread).

HRESULT V4l2CaptureFilter::onPause() {
  CapturePin* cap = capturePin();
  CapturePin* pre = previewPin();
  const BasePin* active = cap->isConnected() ? cap : pre->isConnected() ? pre : nullptr;
  if (!active) return S_OK;  // nothing to capture for
  if (deviceLost()) return VFW_E_DEVICE_LOST;
  const auto* format = findFormat(formats_, active->currentMediaType());
  if (!format) return VFW_E_TYPE_NOT_ACCEPTED;
  return V4l2Session::open(kernel_, path(), *format, session_);
}

HRESULT V4l2CaptureFilter::onRun(REFERENCE_TIME) {
  if (!session_) return S_OK;
  if (int r = session_->start(); r != 0) {
    reportError(path() + ": VIDIOC_STREAMON", r);
    if (isGone(r)) setDeviceLost(true);
    return E_FAIL;
  }
  session_->thread().start([this](StreamingThread& t) { stream(t); });
  return S_OK;
}

void V4l2CaptureFilter::haltStreaming() {
  if (session_) session_->stop();
}

HRESULT V4l2CaptureFilter::onStop() {
  session_.reset();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Streaming thread. Uses the session (which the user-interface thread keeps until it has joined
// this thread), the pins' connections (fixed while running) and atomics only.

void V4l2CaptureFilter::stream(StreamingThread& thread) {
  V4l2Session& s = *session_;
  const std::string node = path();
  int errors = 0;  // in a row
  std::string failing;
  int lastError = 0;
  bool gone = false;
  bool saidBadIndex = false;
  CapturePin* cap = capturePin();
  while (!thread.stopRequested() && !deviceLost()) {
    short revents = 0;
    int r = s.wait(revents, kPollMs);
    if (r == 0) continue;
    if (r < 0) {
      if (isGone(r)) {
        gone = true;
        break;
      }
      failing = "poll", lastError = r;
      if (++errors > kMaxConsecutiveErrors) break;
      continue;
    }
    v4l2_buffer b;
    r = s.dequeue(b);
    if (r == -EAGAIN) {
      // Ready but no buffer: an error condition (POLLERR) that persists means a dead device.
      if (revents & (POLLERR | POLLHUP)) {
        failing = "poll (the driver reports an error condition)", lastError = 0;
        if (++errors > kMaxConsecutiveErrors) break;
      }
      continue;
    }
    if (r != 0) {
      if (isGone(r)) {
        gone = true;
        break;
      }
      failing = "VIDIOC_DQBUF", lastError = r;
      if (++errors > kMaxConsecutiveErrors) break;
      continue;
    }
    errors = 0;
    // Gaps in the driver's numbering are frames it lost; a frame we lose below is counted there.
    cap->dropFrames(s.framesLostBefore(b));
    const std::span<const uint8_t> bytes = s.bytesOf(b);
    if (bytes.empty()) {
      // A buffer we never mapped: nothing sane to read or requeue. The driver has one less.
      cap->dropFrames(1);
      if (!saidBadIndex)
        reportError(node + ": the driver returned capture buffer " + std::to_string(b.index) + " of " +
                        std::to_string(s.bufferCount()),
                    0);
      saidBadIndex = true;
      if (s.queued() > 0) continue;
      failing = "VIDIOC_DQBUF (no capture buffer left)", lastError = 0;
      break;
    }
    const REFERENCE_TIME start = s.stamp(b, streamTime());
    if (b.flags & V4L2_BUF_FLAG_ERROR)
      cap->dropFrames(1);
    else
      deliverFrame(bytes, b.sequence, start);
    r = s.requeue(b);
    if (r == 0) continue;
    if (isGone(r)) {
      gone = true;
      break;
    }
    if (s.queued() == 0) {
      // Every buffer the driver refused back: nothing will ever come again.
      failing = "VIDIOC_QBUF", lastError = r;
      break;
    }
  }
  if (thread.stopRequested() || deviceLost()) return;
  if (gone) {
    setDeviceLost(true);
    return;
  }
  // Persistent errors: stop capturing and tell the graph, rather than spin.
  reportError(node + ": capture stopped after repeated errors on " + failing, lastError);
  NotifyEvent(GraphEvent{EC_ERRORABORT, E_FAIL, 0, nullptr});
}

void V4l2CaptureFilter::deliverFrame(std::span<const uint8_t> bytes, uint32_t sequence,
                                     REFERENCE_TIME start) {
  const V4l2MediaFormat& format = session_->format();
  const uint32_t bytesPerLine = session_->bytesPerLine();
  const REFERENCE_TIME interval =
      format.type.averageTimePerFrame() > 0 ? format.type.averageTimePerFrame() : 0;
  REFERENCE_TIME stop = start + interval;
  int64_t m0 = sequence, m1 = int64_t(sequence) + 1;
  auto fill = [&](const std::shared_ptr<MediaSample>& sample) {
    const int32_t n = copyFrame(format, bytes.data(), static_cast<uint32_t>(bytes.size()), bytesPerLine,
                                sample->data(), sample->GetSize());
    if (n < 0) return false;
    sample->SetActualDataLength(n);
    if (interval)
      sample->SetTime(&start, &stop);
    else
      sample->SetTime(&start, nullptr);
    sample->SetMediaTime(&m0, &m1);
    sample->SetSyncPoint(true);
    return true;
  };
  // The branch that is late loses this frame rather than make the device wait; a short or broken
  // frame from the driver is lost too. The preview pin's losses are not counted (CaptureOutputPin).
  for (CapturePin* pin : {capturePin(), previewPin()}) {
    if (!pin->isConnected()) continue;
    std::shared_ptr<MediaSample> sample = pin->frameBuffer();
    if (!sample) continue;
    if (fill(sample))
      pin->deliverFrame(sample);
    else
      pin->dropFrames(1);
  }
}

}  // namespace vistrel::platform::devices::v4l2
