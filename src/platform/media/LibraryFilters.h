#pragma once
// The filters that filter libraries registered (include/vistrel/filter.h), as the registry
// emulation's classes root keeps them:
//
//   CLSID\{clsid}                       (default) = name
//   CLSID\{clsid}\InprocServer32        (default) = library path, ThreadingModel = "Both"
//   CLSID\{category}\Instance\{clsid}   FriendlyName, CLSID, Merit (REG_DWORD), and subkeys
//                                       "Pin <n>": Direction (0 in, 1 out), Rendered (0, 1),
//                                       Types ("{major} {sub}" pairs separated by ";")
//
// The classes root is shared between processes: the registration process writes it, the
// program's filter mapper reads it at each enumeration. Thread-safe.

#include <QString>
#include <vector>

#include "platform/media/FilterMapper.h"

namespace vistrel::platform::media {

// What the classes root says of a filter (its factory is left empty), and which library serves it.
struct LibraryFilterEntry : FilterRegistration {
  QString library;
};

// Writes the entries (replacing those of the same class ids) in one change of the classes root.
bool writeLibraryFilters(const std::vector<LibraryFilterEntry>& entries);
// Removes the registrations of these class ids in one change; missing ones are skipped.
bool removeLibraryFilters(const std::vector<GUID>& clsids);
// Every filter a library registered, by category then class id. Damaged entries are skipped.
std::vector<LibraryFilterEntry> libraryFilters();
// The entry with its factory: it loads the library and asks it for an instance.
FilterRegistration libraryFilterRegistration(const LibraryFilterEntry& entry);

}  // namespace vistrel::platform::media
