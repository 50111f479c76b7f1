// A filter library for the tests, built against include/vistrel/filter.h alone. Its one filter,
// "Vistrel Test Inverter", inverts every byte of RGB 24-bit video. The variants, chosen at build
// time, misbehave in the ways a dropped library can: a registration export that crashes, never
// returns or fails, no registration export, and a library that needs a neighbour library found
// only on the search path.
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "vistrel/filter.h"

#ifdef TEST_FILTER_NEEDS_NEIGHBOUR
extern "C" int test_filter_neighbour_answer();
#endif

namespace {

const char* const kClsid = "{5A17E0B1-3C2D-4E5F-8A9B-0C1D2E3F4A5B}";
const char* const kVideo = "{73646976-0000-0010-8000-00AA00389B71}";
const char* const kRgb24 = "{E436EB7D-524F-11CE-9F53-0020AF0BA770}";

const vt_filter_host* host = nullptr;

int32_t checkInput(void*, const vt_media_type* type) {
  return std::strcmp(type->majortype, kVideo) == 0 && std::strcmp(type->subtype, kRgb24) == 0
             ? VT_S_OK
             : VT_E_TYPE_NOT_ACCEPTED;
}

int32_t transform(void*, uint8_t* data, int32_t length, int64_t, int64_t) {
  for (int32_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(~data[i]);
  return VT_S_OK;
}

void destroy(void* self) { delete static_cast<int*>(self); }

const vt_filter_ops kOps{VT_FILTER_INTERFACE_VERSION, &checkInput, nullptr, nullptr, &transform, &destroy};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void vt_filter_library_init(const vt_filter_host* h) { host = h; }

#ifndef TEST_FILTER_NO_EXPORT
__attribute__((visibility("default"))) int32_t DllRegisterServer(void) {
#if defined(TEST_FILTER_CRASH)
  raise(SIGSEGV);
#elif defined(TEST_FILTER_HANG)
  for (;;) pause();
#endif
#ifdef TEST_FILTER_NEEDS_NEIGHBOUR
  if (test_filter_neighbour_answer() != 42) return VT_E_FAIL;
#endif
  if (!host) return VT_E_UNEXPECTED;
  static const vt_filter_pin_type types[] = {{kVideo, kRgb24}};
  static const vt_filter_pin pins[] = {{0, 0, 1, types}, {1, 0, 1, types}};
  const vt_filter_registration filter{kClsid, "Vistrel Test Inverter", VT_MERIT_DO_NOT_USE, nullptr, 2, pins};
  const int32_t result = host->register_filter(&filter);
#ifdef TEST_FILTER_FAIL
  // Registered, then failed: nothing may stay installed.
  return result < 0 ? result : VT_E_FAIL;
#else
  return result;
#endif
}

__attribute__((visibility("default"))) int32_t DllUnregisterServer(void) {
  return host ? host->unregister_filter(kClsid) : VT_E_UNEXPECTED;
}
#endif

__attribute__((visibility("default"))) int32_t vt_filter_create(const char* clsid, const vt_filter_ops** ops,
                                                                void** self) {
  if (std::strcmp(clsid, kClsid) != 0) return VT_E_INVALIDARG;
  *ops = &kOps;
  *self = new int(0);
  return VT_S_OK;
}
}
