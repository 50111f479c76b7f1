#include "platform/media/LibraryFilter.h"

#include <QFileInfo>
#include <map>
#include <mutex>

#include "platform/media/MediaSample.h"
#include "platform/shell/Library.h"
#include "vistrel/filter.h"

namespace vistrel::platform::media {
namespace {

int32_t refuseRegistration(const vt_filter_registration*) { return VT_E_UNEXPECTED; }
int32_t refuseUnregistration(const char*) { return VT_E_UNEXPECTED; }

const vt_filter_host kProgramHost{VT_FILTER_INTERFACE_VERSION, &refuseRegistration, &refuseUnregistration};

// Libraries loaded for filter instances, by path; each unloads with its last instance.
std::mutex librariesLock;
std::map<QString, std::weak_ptr<shell::Library>>& loadedLibraries() {
  static std::map<QString, std::weak_ptr<shell::Library>> libraries;
  return libraries;
}

std::shared_ptr<shell::Library> loadLibrary(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) return nullptr;
  std::lock_guard g(librariesLock);
  if (auto loaded = loadedLibraries()[canonical].lock()) return loaded;
  auto library = std::make_shared<shell::Library>();
  if (!library->load(canonical)) return nullptr;
  using Init = void (*)(const vt_filter_host*);
  if (auto init = reinterpret_cast<Init>(library->symbol("vt_filter_library_init"))) init(&kProgramHost);
  loadedLibraries()[canonical] = library;
  return library;
}

}  // namespace

const vt_filter_host* programFilterHost() { return &kProgramHost; }

LibraryFilter::LibraryFilter(const GUID& clsid, QString name, std::shared_ptr<shell::Library> library,
                             const vt_filter_ops* ops, void* self)
    : TransInPlaceFilter(clsid, std::move(name), true),
      library_(std::move(library)),
      ops_(ops),
      self_(self) {}

LibraryFilter::~LibraryFilter() {
  if (ops_->destroy) ops_->destroy(self_);
}

HRESULT LibraryFilter::CheckInputType(const MediaType& in) {
  if (!ops_->check_input) return S_OK;
  const QByteArray major = in.majortype.toString().toLatin1();
  const QByteArray sub = in.subtype.toString().toLatin1();
  const QByteArray format = in.formattype.toString().toLatin1();
  const vt_media_type type{major.constData(), sub.constData(), format.constData(),
                           in.pbFormat(),     in.cbFormat(),   in.lSampleSize};
  return ops_->check_input(self_, &type) == 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT LibraryFilter::Transform(MediaSample& sample) {
  REFERENCE_TIME start = VT_NO_TIME, stop = VT_NO_TIME;
  if (FAILED(sample.GetTime(&start, &stop))) start = stop = VT_NO_TIME;
  const int32_t result = ops_->transform(self_, sample.data(), sample.GetActualDataLength(), start, stop);
  if (result < 0) return result;
  return result == 1 ? S_FALSE : S_OK;
}

HRESULT LibraryFilter::StartStreaming() {
  if (!ops_->start) return S_OK;
  const int32_t result = ops_->start(self_);
  return result < 0 ? result : S_OK;
}

HRESULT LibraryFilter::StopStreaming() {
  if (ops_->stop) ops_->stop(self_);
  return S_OK;
}

HRESULT createLibraryFilter(const QString& library, const GUID& clsid, const QString& name,
                            std::shared_ptr<IBaseFilter>& filter) {
  filter = nullptr;
  std::shared_ptr<shell::Library> loaded = loadLibrary(library);
  if (!loaded) return REGDB_E_CLASSNOTREG;
  using Create = int32_t (*)(const char*, const vt_filter_ops**, void**);
  auto create = reinterpret_cast<Create>(loaded->symbol("vt_filter_create"));
  if (!create) return REGDB_E_CLASSNOTREG;
  const vt_filter_ops* ops = nullptr;
  void* self = nullptr;
  const int32_t result = create(clsid.toString().toLatin1().constData(), &ops, &self);
  if (result < 0) return result;
  if (!ops || !ops->transform) {
    if (ops && ops->destroy) ops->destroy(self);
    return E_FAIL;
  }
  filter = std::make_shared<LibraryFilter>(clsid, name, std::move(loaded), ops, self);
  return S_OK;
}

}  // namespace vistrel::platform::media
