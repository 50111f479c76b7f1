// The journal of the recording being written, and the completion at the start of the recordings
// an earlier run left unfinished (killed, crashed, or its power gone).
#include "app/CaptureForm.h"
#include "app/RecordingRepair.h"
#include "platform/Environment.h"
#include "platform/ui/MessageBoxes.h"
#include "settings/CaptureFormats.h"
#include "settings/Parameters.h"

namespace vistrel::app {

namespace {

QString journalFolder() { return platform::configFolder() + QStringLiteral("/vistrel"); }

}  // namespace

void TCaptureForm::beginJournal(uint8_t format) {
  if (!journal_) journal_ = std::make_unique<TRecordingJournal>(journalFolder());
  TJournalEntry entry;
  entry.Path = videoFileName_;
  entry.Format = format;
  if (sceneFile_->IsOpen()) entry.ScenePath = sceneFile_->Path();
  if (format == settings::fcImageImage) entry.Framerate = params_->Real(QStringLiteral("Framerate")).Value;
  // Without a journal (a read-only configuration folder) the recording goes on unprotected.
  journal_->Begin(entry);
}

void TCaptureForm::endJournal() {
  if (journal_) journal_->End();
}

void TCaptureForm::ReparerEnregistrements() {
  QStringList repaired, failed;
  for (const TJournalEntry& entry : TRecordingJournal::TakeOrphans(journalFolder())) {
    const TRepairResult result = RepairRecording(entry);
    switch (result.outcome) {
      case TRepairResult::Outcome::Repaired: {
        TDataFichier item = TDataFichier::ForFile(entry.Path);
        item.CaptureFormat = settings::FormatCaptureToStr(entry.Format);
        sessionFiles_->Add(std::move(item));
        repaired << entry.Path;
        break;
      }
      case TRepairResult::Outcome::Failed:
        failed << entry.Path + QStringLiteral(" (") + result.why + QStringLiteral(")");
        break;
      // Moved or deleted since, finished after all, or not a recording: nothing to say.
      case TRepairResult::Outcome::AlreadyWhole:
      case TRepairResult::Outcome::Gone:
      case TRepairResult::Outcome::NotARecording: break;
    }
  }
  if (!repaired.isEmpty() || !failed.isEmpty())
    platform::ui::showMessage(
        failed.isEmpty() ? platform::ui::MessageKind::Information : platform::ui::MessageKind::Warning,
        RepairedRecordingsText(repaired, failed));
}

}  // namespace vistrel::app
