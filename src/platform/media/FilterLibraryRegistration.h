#pragma once
// Installing and removing a filter library (include/vistrel/filter.h): its DllRegisterServer or
// DllUnregisterServer export runs in a short-lived registration process, "vistrel-regsvr", that
// the caller waits for. A library that crashes, hangs or fails there ends in a failure the
// caller reports, and the program lives on. The registration process writes what the library
// registered to the classes root (LibraryFilters.h) only after the export succeeded.
//
// The library's folder is added to the registration process's loader search path
// (LD_LIBRARY_PATH) so that libraries beside it load; the caller's own environment is never
// changed (changing it would race with the program's other threads, and the running loader
// would not read it anyway).

#include <QString>

namespace vistrel::platform::media {

enum class LibraryRegistration { Register, Unregister };

struct LibraryRegistrationResult {
  bool succeeded = false;
  QString detail;  // why it failed, in English, for traces
};

constexpr int kRegistrationTimeoutMs = 30000;

// The registration program: the one set here, else "vistrel-regsvr" beside the running program
// (a build folder) or in ../libexec/vistrel from its folder (an installed copy).
void setRegistrationHelper(const QString& path);
QString registrationHelper();

// Runs the registration and waits for it, at most `timeoutMs` (then the process is killed). On
// the user-interface thread, posted events and timers go on meanwhile (the window keeps
// painting); user input waits. Directories and missing files fail without starting anything.
LibraryRegistrationResult runLibraryRegistration(const QString& library, LibraryRegistration action,
                                                 int timeoutMs = kRegistrationTimeoutMs);

// The registration program's whole work: `argv` is {program, "register" | "unregister", path}.
// Exit codes: 0 done, 1 the export failed (or registered filters without a factory), 2 the
// export is missing, 3 the file does not load as a library, 4 bad arguments, 5 the registry
// could not be written.
int filterLibraryRegistrationMain(int argc, char** argv);

}  // namespace vistrel::platform::media
