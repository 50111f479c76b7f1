#pragma once
// A filter served by a filter library (include/vistrel/filter.h): an in-place transform whose
// type check and sample work are the library's. The library is loaded on the first instance and
// stays loaded while any instance of it lives.
//
// Threads: creation, the type check, start and stop on the user-interface thread; Transform on
// the upstream filter's streaming thread, calling the library's transform without a lock.

#include <QString>
#include <memory>

#include "platform/media/TransInPlaceFilter.h"

struct vt_filter_ops;
struct vt_filter_host;

namespace vistrel::platform::shell {
class Library;
}

namespace vistrel::platform::media {

class LibraryFilter : public TransInPlaceFilter {
 public:
  LibraryFilter(const GUID& clsid, QString name, std::shared_ptr<shell::Library> library,
                const vt_filter_ops* ops, void* self);
  ~LibraryFilter() override;

  HRESULT CheckInputType(const MediaType& in) override;
  HRESULT Transform(MediaSample& sample) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;

 private:
  std::shared_ptr<shell::Library> library_;
  const vt_filter_ops* ops_;
  void* self_;
};

// Loads `library` (once per path while instances live) and asks it for an instance of `clsid`.
// REGDB_E_CLASSNOTREG when the library cannot be loaded or has no factory, the library's code
// when it refuses, E_FAIL when it hands back an unusable instance.
HRESULT createLibraryFilter(const QString& library, const GUID& clsid, const QString& name,
                            std::shared_ptr<IBaseFilter>& filter);

// The host table a library gets in the program, where registration is refused.
const vt_filter_host* programFilterHost();

}  // namespace vistrel::platform::media
