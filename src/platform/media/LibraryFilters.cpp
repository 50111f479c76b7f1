#include "platform/media/LibraryFilters.h"

#include <algorithm>

#include "platform/media/LibraryFilter.h"
#include "platform/registry/Registry.h"

namespace vistrel::platform::media {
namespace {

using registry::Hive;

const QString kClsidRoot = QStringLiteral("CLSID");

QString clsidKey(const GUID& clsid) { return kClsidRoot + QLatin1Char('\\') + clsid.toString(); }

QString instanceKey(const GUID& category, const GUID& clsid) {
  return clsidKey(category) + QStringLiteral("\\Instance\\") + clsid.toString();
}

QString typesText(const std::vector<RegPinType>& types) {
  QStringList pairs;
  for (const RegPinType& t : types) pairs << t.majortype.toString() + QLatin1Char(' ') + t.subtype.toString();
  return pairs.join(QLatin1Char(';'));
}

bool parseTypes(const QString& text, std::vector<RegPinType>& types) {
  for (const QString& pair : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QStringList guids = pair.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    RegPinType type{};
    if (guids.size() != 2 || !GUID::fromString(guids[0], type.majortype) ||
        !GUID::fromString(guids[1], type.subtype))
      return false;
    types.push_back(type);
  }
  return true;
}

QString stringOf(const QString& key, const QString& name) {
  const auto value = registry::queryValue(Hive::ClassesRoot, key, name);
  return value ? registry::decodeString(value->data) : QString();
}

uint32_t dwordOf(const QString& key, const QString& name, uint32_t otherwise) {
  const auto value = registry::queryValue(Hive::ClassesRoot, key, name);
  const auto number = value ? registry::decodeDword(*value) : std::nullopt;
  return number.value_or(otherwise);
}

// The category under which a class id is registered, if any.
std::optional<GUID> categoryOf(const GUID& clsid) {
  for (const QString& name : registry::subkeyNames(Hive::ClassesRoot, kClsidRoot)) {
    GUID category;
    if (GUID::fromString(name, category) &&
        registry::keyExists(Hive::ClassesRoot, instanceKey(category, clsid)))
      return category;
  }
  return std::nullopt;
}

void removeOne(const GUID& clsid) {
  if (auto category = categoryOf(clsid))
    registry::deleteKey(Hive::ClassesRoot, instanceKey(*category, clsid));
  registry::deleteKey(Hive::ClassesRoot, clsidKey(clsid));
}

bool writeOne(const LibraryFilterEntry& e) {
  using registry::dwordValue;
  using registry::stringValue;
  const QString server = clsidKey(e.clsid) + QStringLiteral("\\InprocServer32");
  const QString instance = instanceKey(e.category, e.clsid);
  if (!registry::createKey(Hive::ClassesRoot, server) || !registry::createKey(Hive::ClassesRoot, instance))
    return false;
  bool ok = registry::setValue(Hive::ClassesRoot, clsidKey(e.clsid), QString(), stringValue(e.name));
  ok = registry::setValue(Hive::ClassesRoot, server, QString(), stringValue(e.library)) && ok;
  ok = registry::setValue(Hive::ClassesRoot, server, QStringLiteral("ThreadingModel"),
                          stringValue(QStringLiteral("Both"))) &&
       ok;
  ok = registry::setValue(Hive::ClassesRoot, instance, QStringLiteral("FriendlyName"), stringValue(e.name)) &&
       ok;
  ok = registry::setValue(Hive::ClassesRoot, instance, QStringLiteral("CLSID"),
                          stringValue(e.clsid.toString())) &&
       ok;
  ok = registry::setValue(Hive::ClassesRoot, instance, QStringLiteral("Merit"), dwordValue(e.merit)) && ok;
  for (size_t i = 0; i < e.pins.size(); ++i) {
    const RegFilterPin& pin = e.pins[i];
    const QString key = instance + QStringLiteral("\\Pin ") + QString::number(i);
    ok = registry::createKey(Hive::ClassesRoot, key) && ok;
    ok = registry::setValue(Hive::ClassesRoot, key, QStringLiteral("Direction"),
                            dwordValue(pin.dir == PINDIR_OUTPUT ? 1 : 0)) &&
         ok;
    ok = registry::setValue(Hive::ClassesRoot, key, QStringLiteral("Rendered"),
                            dwordValue(pin.rendered ? 1 : 0)) &&
         ok;
    ok = registry::setValue(Hive::ClassesRoot, key, QStringLiteral("Types"),
                            stringValue(typesText(pin.types))) &&
         ok;
  }
  return ok;
}

std::optional<LibraryFilterEntry> readOne(const GUID& category, const QString& clsidText) {
  LibraryFilterEntry e;
  e.category = category;
  if (!GUID::fromString(clsidText, e.clsid)) return std::nullopt;
  const QString instance = instanceKey(category, e.clsid);
  e.name = stringOf(instance, QStringLiteral("FriendlyName"));
  e.library = stringOf(clsidKey(e.clsid) + QStringLiteral("\\InprocServer32"), QString());
  if (e.name.isEmpty() || e.library.isEmpty()) return std::nullopt;
  e.merit = dwordOf(instance, QStringLiteral("Merit"), MERIT_NORMAL);
  QStringList pinKeys = registry::subkeyNames(Hive::ClassesRoot, instance);
  // "Pin 10" after "Pin 9": the pins keep the order they were registered in.
  std::sort(pinKeys.begin(), pinKeys.end(),
            [](const QString& a, const QString& b) { return a.mid(4).toInt() < b.mid(4).toInt(); });
  for (const QString& pinKey : pinKeys) {
    if (!pinKey.startsWith(QLatin1String("Pin "), Qt::CaseInsensitive)) continue;
    const QString key = instance + QLatin1Char('\\') + pinKey;
    RegFilterPin pin;
    pin.dir = dwordOf(key, QStringLiteral("Direction"), 0) == 1 ? PINDIR_OUTPUT : PINDIR_INPUT;
    pin.rendered = dwordOf(key, QStringLiteral("Rendered"), 0) == 1;
    if (!parseTypes(stringOf(key, QStringLiteral("Types")), pin.types)) return std::nullopt;
    e.pins.push_back(std::move(pin));
  }
  return e;
}

}  // namespace

bool writeLibraryFilters(const std::vector<LibraryFilterEntry>& entries) {
  registry::WriteBatch batch(Hive::ClassesRoot);
  bool ok = true;
  for (const LibraryFilterEntry& e : entries) {
    // A filter that moved to another category leaves nothing under the old one.
    removeOne(e.clsid);
    ok = writeOne(e) && ok;
  }
  return ok;
}

bool removeLibraryFilters(const std::vector<GUID>& clsids) {
  registry::WriteBatch batch(Hive::ClassesRoot);
  for (const GUID& clsid : clsids) removeOne(clsid);
  return true;
}

std::vector<LibraryFilterEntry> libraryFilters() {
  std::vector<LibraryFilterEntry> entries;
  for (const QString& categoryText : registry::subkeyNames(Hive::ClassesRoot, kClsidRoot)) {
    GUID category;
    if (!GUID::fromString(categoryText, category)) continue;
    const QString instances = clsidKey(category) + QStringLiteral("\\Instance");
    for (const QString& clsidText : registry::subkeyNames(Hive::ClassesRoot, instances))
      if (auto e = readOne(category, clsidText)) entries.push_back(std::move(*e));
  }
  return entries;
}

FilterRegistration libraryFilterRegistration(const LibraryFilterEntry& entry) {
  FilterRegistration r = entry;
  r.create = [library = entry.library, clsid = entry.clsid,
              name = entry.name]() -> std::shared_ptr<IBaseFilter> {
    std::shared_ptr<IBaseFilter> filter;
    createLibraryFilter(library, clsid, name, filter);
    return filter;
  };
  return r;
}

}  // namespace vistrel::platform::media
