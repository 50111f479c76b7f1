/*
 * Vistrel filter libraries.
 *
 * A filter library is a shared library that serves media filters to Vistrel's filter graphs.
 * The user installs it by dropping it on the help panel's "installer" zone and removes it by
 * dropping it on the "Désinstaller" zone. The library is built against this header alone: it
 * links nothing of Vistrel's, and everything it needs of the program comes through the host
 * table handed to vt_filter_library_init.
 *
 * Installing: Vistrel starts a short-lived registration process that loads the library, calls
 * vt_filter_library_init (when exported), then DllRegisterServer. During that call the library
 * describes each of its filters with host->register_filter. The registrations are written to the
 * registry emulation's classes root only when DllRegisterServer returns a success code: a failure
 * code, a crash or a call that never returns (the program gives up after a while) installs
 * nothing. Removing works the same way with DllUnregisterServer and host->unregister_filter.
 * While the registration runs, the library's folder is on the loader's search path
 * (LD_LIBRARY_PATH), so that libraries beside it are found.
 *
 * What is written:
 *   HKEY_CLASSES_ROOT\CLSID\{clsid}                       (default) = name
 *   HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32        (default) = the library's path
 *   HKEY_CLASSES_ROOT\CLSID\{category}\Instance\{clsid}   FriendlyName, CLSID, Merit, and one
 *                                                         subkey "Pin <n>" per pin (Direction,
 *                                                         Rendered, Types)
 * The filter mapper lists these filters beside the system's (a system filter keeps its class id),
 * and creates one by loading the library in the program and calling vt_filter_create.
 *
 * The filters: each is an in-place transform with one input pin and one output pin of the same
 * media type. The graph asks check_input whether it takes a type, then hands every sample to
 * transform on the upstream source's streaming thread; transform may change the bytes (a sample
 * shared with other branches is copied first), must not block for long and must not call back
 * into the host.
 *
 * Texts are zero-terminated UTF-8; identifiers are "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" texts.
 * Result codes are the media framework's: 0 (S_OK) and other non-negative values succeed,
 * negative values fail.
 *
 * A library runs inside Vistrel once a graph uses one of its filters: a crash there ends the
 * program. Only the registration calls are kept at arm's length.
 */
#ifndef VISTREL_FILTER_H
#define VISTREL_FILTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VT_FILTER_INTERFACE_VERSION 1

#define VT_S_OK 0
#define VT_S_FALSE 1
#define VT_E_FAIL ((int32_t)0x80004005)
#define VT_E_INVALIDARG ((int32_t)0x80070057)
#define VT_E_UNEXPECTED ((int32_t)0x8000FFFF)
#define VT_E_TYPE_NOT_ACCEPTED ((int32_t)0x8004022A)

/* A sample without a time. */
#define VT_NO_TIME INT64_MIN

/* The category of ordinary filters ("DirectShow Filters"): the default when none is given. */
#define VT_CATEGORY_LEGACY_FILTERS "{083863F1-70DE-11D0-BD40-00A0C911CE86}"
/* Merits: the mapper offers filters of higher merit first; intelligent connection skips those
 * below VT_MERIT_DO_NOT_USE + 1. */
#define VT_MERIT_PREFERRED 0x800000u
#define VT_MERIT_NORMAL 0x600000u
#define VT_MERIT_UNLIKELY 0x400000u
#define VT_MERIT_DO_NOT_USE 0x200000u

/* ---- Registration ---- */

typedef struct vt_filter_pin_type {
  const char* majortype; /* null: any */
  const char* subtype;   /* null: any */
} vt_filter_pin_type;

typedef struct vt_filter_pin {
  int32_t output;   /* 0: input pin, 1: output pin */
  int32_t rendered; /* 1: an input that renders its stream (the end of a chain) */
  int32_t type_count;
  const vt_filter_pin_type* types;
} vt_filter_pin;

typedef struct vt_filter_registration {
  const char* clsid;    /* the filter's class identifier */
  const char* name;     /* its display name, 1 to 255 characters */
  uint32_t merit;       /* VT_MERIT_... */
  const char* category; /* null: VT_CATEGORY_LEGACY_FILTERS */
  int32_t pin_count;    /* 0 to 16 */
  const vt_filter_pin* pins;
} vt_filter_registration;

/* What the program offers a library. Outside DllRegisterServer and DllUnregisterServer both
 * functions answer VT_E_UNEXPECTED. */
typedef struct vt_filter_host {
  uint32_t version; /* VT_FILTER_INTERFACE_VERSION */
  /* Registers a filter of this library (or replaces its registration: same class id). The
   * registration is copied. VT_E_INVALIDARG for a bad identifier, name or pin list. */
  int32_t (*register_filter)(const vt_filter_registration* filter);
  /* Removes a filter's registration; VT_S_FALSE when it was not registered. */
  int32_t (*unregister_filter)(const char* clsid);
} vt_filter_host;

/* ---- Filters ---- */

typedef struct vt_media_type {
  const char* majortype;
  const char* subtype;
  const char* formattype;
  const uint8_t* format; /* the format block (VIDEOINFOHEADER, WAVEFORMATEX...), may be null */
  uint32_t format_size;
  uint32_t sample_size; /* 0: variable */
} vt_media_type;

/* The operations of one filter instance; `self` is what vt_filter_create gave. Null entries
 * other than transform are skipped. */
typedef struct vt_filter_ops {
  uint32_t version; /* VT_FILTER_INTERFACE_VERSION */
  /* 0 when the filter takes this type on its input (and gives it on its output). */
  int32_t (*check_input)(void* self, const vt_media_type* type);
  /* Before the first sample and after the last of a run (user-interface thread). */
  int32_t (*start)(void* self);
  void (*stop)(void* self);
  /* One sample, in place: 0 passes it on, 1 drops it, a negative code stops the stream.
   * Streaming thread. */
  int32_t (*transform)(void* self, uint8_t* data, int32_t length, int64_t start_time, int64_t stop_time);
  /* The instance is no longer used. */
  void (*destroy)(void* self);
} vt_filter_ops;

/* ---- Exports of a library (C linkage) ---- */

/* Optional: called once right after the library is loaded, in the registration process and in
 * the program; `host` stays valid while the library is loaded. */
void vt_filter_library_init(const vt_filter_host* host);
/* Required for installing and removing. */
int32_t DllRegisterServer(void);
int32_t DllUnregisterServer(void);
/* Required for its filters to be created: a new instance of the filter `clsid`. */
int32_t vt_filter_create(const char* clsid, const vt_filter_ops** ops, void** self);

#ifdef __cplusplus
}
#endif

#endif /* VISTREL_FILTER_H */
