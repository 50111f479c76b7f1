#include "app/RecordingRepair.h"

#include <QFile>
#include <QFileInfo>

#include "app/AviFrameRate.h"
#include "app/SceneFile.h"
#include "filters/WaveFile.h"
#include "platform/media/asf/AsfRepair.h"
#include "platform/media/avi/AviRepair.h"
#include "settings/CaptureFormats.h"

namespace vistrel::app {

using Outcome = TRepairResult::Outcome;
using platform::media::RandomAccessBytes;

namespace {

template <class Report, class From>
Outcome outcomeOf(const Report& report) {
  switch (report.outcome) {
    case From::Repaired: return Outcome::Repaired;
    case From::AlreadyWhole: return Outcome::AlreadyWhole;
    case From::NotOurs: return Outcome::NotARecording;
    case From::WriteFailed: return Outcome::Failed;
  }
  return Outcome::NotARecording;
}

}  // namespace

TRepairResult RepairRecordingBytes(RandomAccessBytes& bytes) {
  TRepairResult result;
  uint32_t riff = 0, form = 0;
  if (bytes.read32(0, riff) && bytes.read32(8, form) && riff == platform::media::avi::fourcc("RIFF")) {
    if (form == platform::media::avi::fourcc("AVI ")) {
      const auto report = platform::media::avi::repairAvi(bytes);
      result.outcome =
          outcomeOf<platform::media::avi::AviRepairReport, platform::media::avi::AviRepairReport::Outcome>(
              report);
      result.why = report.why;
      if (result.outcome == Outcome::Repaired || result.outcome == Outcome::AlreadyWhole)
        result.videoFrames = static_cast<int32_t>(report.videoFrames);
      return result;
    }
    if (form == platform::media::avi::fourcc("WAVE")) {
      const auto report = filters::RepairWaveFile(bytes);
      result.outcome = outcomeOf<filters::WaveRepairReport, filters::WaveRepairReport::Outcome>(report);
      result.why = report.why;
      return result;
    }
  }
  const auto report = platform::media::asf::repairAsf(bytes);
  result.outcome =
      outcomeOf<platform::media::asf::AsfRepairReport, platform::media::asf::AsfRepairReport::Outcome>(
          report);
  result.why = report.why;
  return result;
}

TRepairResult RepairRecording(const TJournalEntry& entry) {
  TRepairResult result;
  const QFileInfo info(entry.Path);
  if (!info.exists()) {
    result.outcome = Outcome::Gone;
    return result;
  }
  // MPEG program streams play whatever their end: nothing to complete.
  if (entry.Format == settings::fcMpeg1Natif || entry.Format == settings::fcMpeg2Natif) {
    result.outcome = Outcome::AlreadyWhole;
    return result;
  }
  {
    QString why;
    const auto bytes = platform::media::openFileBytes(entry.Path, true, &why);
    if (!bytes) {
      // A file that cannot be opened for writing may still be one of ours: say so.
      result.outcome = info.isFile() ? Outcome::Failed : Outcome::NotARecording;
      result.why = why;
      return result;
    }
    result = RepairRecordingBytes(*bytes);
  }
  if (result.outcome != Outcome::Repaired && result.outcome != Outcome::AlreadyWhole) return result;
  // An image-by-image film gets the frame rate its stop would have written, or goes when it
  // holds no picture, as its stop would have removed it.
  if (entry.Format == settings::fcImageImage && result.outcome == Outcome::Repaired) {
    if (result.videoFrames == 0) {
      QFile::remove(entry.Path);
      result.outcome = Outcome::Gone;
      return result;
    }
    if (entry.Framerate > 0) RewriteAviFrameRate(entry.Path, entry.Framerate);
  }
  if (!entry.ScenePath.isEmpty() && QFileInfo(entry.ScenePath).isFile()) {
    if (const auto scene = platform::media::openFileBytes(entry.ScenePath, true)) {
      std::optional<int32_t> frames;
      if (result.videoFrames >= 0) frames = result.videoFrames;
      RepairSceneFile(*scene, frames);
    }
  }
  return result;
}

QString RepairedRecordingsText(const QStringList& repaired, const QStringList& failed) {
  QString text = QString::fromUtf8("Vistrel s'est arrêté pendant un enregistrement.");
  if (!repaired.isEmpty())
    text += QString::fromUtf8("\r\nFichiers réparés et ajoutés à la liste de la session :\r\n") +
            repaired.join(QStringLiteral("\r\n"));
  if (!failed.isEmpty())
    text += QString::fromUtf8("\r\nFichiers qui n'ont pas pu être réparés :\r\n") +
            failed.join(QStringLiteral("\r\n"));
  return text;
}

}  // namespace vistrel::app
