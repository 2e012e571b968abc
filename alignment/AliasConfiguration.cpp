// See AliasConfiguration.h.
#include "alignment/AliasConfiguration.h"

#include "alignment/ArchiveAlignment.h"
#include "alignment/FixedFolder.h"
#include "engine/Session.h"
#include "platform/FileSystem.h"
#include "platform/Rights.h"
#include "platform/Shell.h"

namespace vorn {

namespace {

constexpr const char* AliasName = "ZAV";

// The folder tests below append a name with a leading backslash to
// ProductDir, which ends in one; the doubled separator counts as one.
// The folder and what was copied into it get their rights explicitly,
// whatever the umask or the parent folder hands down.
void FillNewFolder(IUserInterface& ui, const std::string& folder, const std::string& folderTest,
                   const std::string& source, bool fromThisRun, ProductItem folderRights, ProductItem fileRights) {
  if (!fromThisRun) {
    ui.AddLogLine(" Pacchetto del modulo non estratto in questa esecuzione, cartella non creata: " + folder);
    return;
  }
  if (CreateDir(folder)) {
    SetProductRights(folder, folderRights);
    if (DirectoryExists(folderTest)) ShellFileOp(128, source, folder, "Copy");
    SetProductRightsOfFolder(folder, folderRights, fileRights);
  } else {
    ui.ShowMessageBox(MessageBoxKind::Error, "Impossibile creare " + folder);
  }
}

}  // namespace

void BtnAliasClick(IUserInterface& ui, TSession& defaultSession, ArchiveAlignment& alignment,
                   const AliasStepFolders& folders) {
  const std::string& productDir = folders.ProductDir;
  const std::string& instTempDir = folders.InstTempDir;

  ui.BarrazzaTotale().StepIt();
  ui.AddLogLine(std::string(" Inizio configurazione Alias: ") + AliasName);

  const std::string archiveFolder = productDir + "Archivi";
  // An alias that exists stays as it is, whatever its path.
  if (!defaultSession.IsAlias(AliasName)) {
    defaultSession.SetConfigMode({cfmPersistent});
    defaultSession.AddStandardAlias(AliasName, archiveFolder, "NATIVE");
    defaultSession.SaveConfigFile();
  }

  // The product folder itself a link: nothing below it is ours to fill.
  const bool productLinked = RefusedLink(ui, productDir);
  if (productLinked || RefusedLink(ui, archiveFolder)) {
    // Neither aligned nor filled: the tables behind the link are not ours.
  } else if (DirectoryExists(archiveFolder)) {
    alignment.AllineaVersioneClick();
  } else {
    FillNewFolder(ui, archiveFolder, productDir + "\\ArchiviVuoti", instTempDir + "\\ArchiviVuoti\\*.*",
                   folders.ModuleUnpacked, ProductItem::ArchiveFolder, ProductItem::ArchiveTable);
  }
  ui.AddLogLine(std::string(" Fine configurazione Alias: ") + AliasName);

  ui.AddLogLine(" Inizio configurazione CriptaCF");
  ui.BarrazzaTotale().StepIt();
  const std::string criptaFolder = productDir + "CriptaCF";
  if (!productLinked && !RefusedLink(ui, criptaFolder) && !DirectoryExists(criptaFolder)) {
    FillNewFolder(ui, criptaFolder, productDir + "\\CriptaCF", instTempDir + "\\CriptaCF\\*.*",
                  folders.ModuleUnpacked, ProductItem::SecretFolder, ProductItem::Secret);
  }
  ui.AddLogLine(" Fine configurazione CriptaCF");
  ui.BarrazzaTotale().StepIt();
}

}  // namespace vorn
