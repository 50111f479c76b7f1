#include "platform/media/FilterLibraryRegistration.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/media/LibraryFilters.h"
#include "platform/shell/Library.h"
#include "vistrel/filter.h"

namespace vistrel::platform::media {
namespace {

constexpr int kMaxNameLength = 255;
constexpr int kMaxPins = 16;
constexpr int kMaxTypesPerPin = 16;

QString& helperOverride() {
  static QString path;
  return path;
}

// ---- The registration process's side ----------------------------------------------------------

// What the library asks for while its export runs; written only once the export succeeded.
struct Session {
  bool open = false;
  QString library;
  std::vector<LibraryFilterEntry> registered;
  std::vector<GUID> removed;
};

Session& session() {
  static Session s;
  return s;
}

bool parseGuidText(const char* text, GUID& out, const GUID& otherwise) {
  if (!text) {
    out = otherwise;
    return true;
  }
  return GUID::fromString(QString::fromUtf8(text), out);
}

int32_t hostRegister(const vt_filter_registration* filter) {
  Session& s = session();
  if (!s.open) return VT_E_UNEXPECTED;
  if (!filter || !filter->clsid || !filter->name) return VT_E_INVALIDARG;
  LibraryFilterEntry e;
  e.library = s.library;
  e.name = QString::fromUtf8(filter->name);
  e.merit = filter->merit;
  if (!GUID::fromString(QString::fromUtf8(filter->clsid), e.clsid) || e.clsid.isNull() || e.name.isEmpty() ||
      e.name.size() > kMaxNameLength ||
      !parseGuidText(filter->category, e.category, CLSID_LegacyAmFilterCategory) || filter->pin_count < 0 ||
      filter->pin_count > kMaxPins || (filter->pin_count > 0 && !filter->pins))
    return VT_E_INVALIDARG;
  for (int32_t i = 0; i < filter->pin_count; ++i) {
    const vt_filter_pin& pin = filter->pins[i];
    if (pin.type_count < 0 || pin.type_count > kMaxTypesPerPin || (pin.type_count > 0 && !pin.types))
      return VT_E_INVALIDARG;
    RegFilterPin reg;
    reg.dir = pin.output ? PINDIR_OUTPUT : PINDIR_INPUT;
    reg.rendered = pin.rendered != 0;
    for (int32_t t = 0; t < pin.type_count; ++t) {
      RegPinType type{};
      if (!parseGuidText(pin.types[t].majortype, type.majortype, GUID_NULL) ||
          !parseGuidText(pin.types[t].subtype, type.subtype, GUID_NULL))
        return VT_E_INVALIDARG;
      reg.types.push_back(type);
    }
    e.pins.push_back(std::move(reg));
  }
  auto same = [&](const LibraryFilterEntry& other) { return other.clsid == e.clsid; };
  s.registered.erase(std::remove_if(s.registered.begin(), s.registered.end(), same), s.registered.end());
  s.removed.erase(std::remove(s.removed.begin(), s.removed.end(), e.clsid), s.removed.end());
  s.registered.push_back(std::move(e));
  return VT_S_OK;
}

int32_t hostUnregister(const char* clsidText) {
  Session& s = session();
  if (!s.open) return VT_E_UNEXPECTED;
  GUID clsid;
  if (!clsidText || !GUID::fromString(QString::fromUtf8(clsidText), clsid)) return VT_E_INVALIDARG;
  s.registered.erase(std::remove_if(s.registered.begin(), s.registered.end(),
                                    [&](const LibraryFilterEntry& e) { return e.clsid == clsid; }),
                     s.registered.end());
  if (std::find(s.removed.begin(), s.removed.end(), clsid) == s.removed.end()) s.removed.push_back(clsid);
  const auto installed = libraryFilters();
  const bool known = std::any_of(installed.begin(), installed.end(),
                                 [&](const LibraryFilterEntry& e) { return e.clsid == clsid; });
  return known ? VT_S_OK : VT_S_FALSE;
}

const vt_filter_host kRegistrationHost{VT_FILTER_INTERFACE_VERSION, &hostRegister, &hostUnregister};

int fail(int code, const QString& why) {
  std::fprintf(stderr, "vistrel-regsvr: %s\n", why.toLocal8Bit().constData());
  return code;
}

// `library` is the caller's, so that it stays loaded until the process ends.
int registrationWork(int argc, char** argv, shell::Library& library) {
  if (argc != 3) return fail(4, QStringLiteral("usage: vistrel-regsvr register|unregister <library>"));
  const QByteArray verb = argv[1];
  if (verb != "register" && verb != "unregister") return fail(4, QStringLiteral("unknown action ") + verb);
  const bool install = verb == "register";
  const QString path = QFileInfo(QFile::decodeName(argv[2])).absoluteFilePath();
  if (!library.load(path)) return fail(3, library.errorText());
  Session& s = session();
  s.library = QFileInfo(path).canonicalFilePath();
  using Init = void (*)(const vt_filter_host*);
  if (auto init = reinterpret_cast<Init>(library.symbol("vt_filter_library_init"))) init(&kRegistrationHost);
  using Export = int32_t (*)();
  const char* name = install ? "DllRegisterServer" : "DllUnregisterServer";
  auto entry = reinterpret_cast<Export>(library.symbol(name));
  if (!entry) return fail(2, QStringLiteral("no %1 in %2").arg(QLatin1String(name), path));
  s.open = true;
  const int32_t result = entry();
  s.open = false;
  if (result < 0)
    return fail(1, QStringLiteral("%1 answered 0x%2").arg(QLatin1String(name)).arg(uint32_t(result), 8, 16));
  if (!s.registered.empty() && !library.symbol("vt_filter_create"))
    return fail(1, QStringLiteral("filters registered without vt_filter_create"));
  if (!removeLibraryFilters(s.removed) || !writeLibraryFilters(s.registered))
    return fail(5, QStringLiteral("the classes root could not be written"));
  return 0;
}

// ---- The caller's side --------------------------------------------------------------------------

QString extendedSearchPath(const QString& current, const QString& folder) {
  return current.isEmpty() ? folder : current + QLatin1Char(':') + folder;
}

// Waits for the process, keeping a user-interface thread's events going; false on timeout.
bool waitForProcess(QProcess& process, int timeoutMs) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return process.waitForFinished(timeoutMs);
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) loop.quit();
  });
  limit.start(timeoutMs);
  if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return !timedOut;
}

}  // namespace

void setRegistrationHelper(const QString& path) { helperOverride() = path; }

QString registrationHelper() {
  if (!helperOverride().isEmpty()) return helperOverride();
  // Beside the program in a build folder; in libexec once installed.
  const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  for (const QString& candidate : {folder + QStringLiteral("/vistrel-regsvr"),
                                   folder + QStringLiteral("/../libexec/vistrel/vistrel-regsvr")})
    if (QFileInfo(candidate).isExecutable()) return QFileInfo(candidate).canonicalFilePath();
  return folder + QStringLiteral("/vistrel-regsvr");
}

LibraryRegistrationResult runLibraryRegistration(const QString& library, LibraryRegistration action,
                                                 int timeoutMs) {
  const QFileInfo file(library);
  if (!file.isFile()) return {false, QStringLiteral("not a file: ") + library};
  const QString helper = registrationHelper();
  if (!QFileInfo(helper).isExecutable())
    return {false, QStringLiteral("no registration program at ") + helper};

  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(
      QStringLiteral("LD_LIBRARY_PATH"),
      extendedSearchPath(environment.value(QStringLiteral("LD_LIBRARY_PATH")), file.absolutePath()));
  process.setProcessEnvironment(environment);
  process.setProgram(helper);
  process.setArguments(
      {action == LibraryRegistration::Register ? QStringLiteral("register") : QStringLiteral("unregister"),
       file.absoluteFilePath()});
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start();
  if (!waitForProcess(process, timeoutMs)) {
    process.kill();
    process.waitForFinished(5000);
    return {false, QStringLiteral("the registration did not end within %1 ms").arg(timeoutMs)};
  }
  const QString output = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
  if (process.error() == QProcess::FailedToStart) return {false, QStringLiteral("cannot start ") + helper};
  if (process.exitStatus() != QProcess::NormalExit)
    return {false, QStringLiteral("the registration crashed")};
  if (process.exitCode() != 0) return {false, output.isEmpty() ? QStringLiteral("failed") : output};
  return {true, output};
}

int filterLibraryRegistrationMain(int argc, char** argv) {
  // The library is never unloaded: once the registry is written its own teardown (which may be
  // as broken as the rest of it) has nothing left to decide, so the process ends without it.
  static shell::Library library;
  const int code = registrationWork(argc, argv, library);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace vistrel::platform::media
