// The alias step: first installation, update, and the half-way states a
// workstation can be found in.
#include "alignment/AliasConfiguration.h"

#include <gtest/gtest.h>

#include "engine/DatabaseError.h"
#include "tests/alignment/AlignmentDrive.h"

namespace vorn::test {
namespace {

// Fixture for the alias step. Each test starts with an empty product folder holding only
// ArchiviVuoti, and with a package in Inst_Temp that holds ArchiviVuoti and a CriptaCF key and
// certificate.
class AliasConfigurationTest : public AlignmentDrive {
 protected:
  void SetUp() override {
    AlignmentDrive::SetUp();
    // The program runs from the product folder; the package was unpacked in Inst_Temp.
    DropWindowObjects();
    // Removing the product folder first means no Archivi or CriptaCF from an earlier test is
    // found.
    fs::remove_all(Host("VornZAV"));
    fs::create_directories(Host("VornZAV/ArchiviVuoti"));
    fs::create_directories(Host("Temp/Inst_Temp/ArchiviVuoti"));
    // These two files stand for the package's CriptaCF. Later tests check whether they reach the
    // product folder: on a first installation they do, on an update they do not.
    Write(Host("Temp/Inst_Temp/CriptaCF/chiave.bin"), "chiave nuova");
    Write(Host("Temp/Inst_Temp/CriptaCF/certificato.pem"), "certificato");
  }

  // The engine, with or without the alias, and the window's objects; no archive folder yet.
  void MakeObjects(bool withAlias, const std::string& aliasPath = "C:\\VornZAV\\Archivi") {
    // The window's objects are dropped before the engine is installed again and made again
    // afterwards, with or without the ZAV alias.
    DropWindowObjects();
    InstallEngine(withAlias, aliasPath);
    // Archivi is removed after the install, so an alias registered by InstallEngine points to a
    // folder that does not yet exist.
    fs::remove_all(Host("VornZAV/Archivi"));
    programDir = "C:\\VornZAV\\";
    MakeWindowObjects();
  }

  // A template in the package and in the product folder, as the module step leaves them.
  void ShipTemplate(const std::string& name, const TFieldDefs& fields) {
    // A template is written in both places; the step reads the package copy and the product copy.
    MakeTable("C:\\Temp\\Inst_Temp\\ArchiviVuoti", name, fields);
    MakeTable("C:\\VornZAV\\ArchiviVuoti", name, fields);
  }

  // Runs the alias button handler with the engine's default session, the alignment object and the
  // folders below.
  void Press() { BtnAliasClick(ui, engine->DefaultSession(), *alignment, folders); }

  // Reads the alias back from DBE.CFG on disk, so it sees only what the step saved.
  std::optional<TAliasDef> StoredAlias() {
    return TConfigFile::Load("C:\\DBE\\DBE.CFG").FindAlias("ZAV");
  }

  // Product folder, package folder and whether the module was unpacked in this run; single tests
  // change ProductDir or ModuleUnpacked before pressing.
  AliasStepFolders folders{"C:\\VornZAV\\", "C:\\Temp\\Inst_Temp", true};
  // The log of a run that aligns nothing: only the begin and end lines of the two parts.
  const std::vector<std::string> plainLog{" Inizio configurazione Alias: ZAV", " Fine configurazione Alias: ZAV",
                                          " Inizio configurazione CriptaCF", " Fine configurazione CriptaCF"};
};

// With no alias and no archive folder, the step registers the alias, creates Archivi from the
// templates and copies CriptaCF, without any alignment lines.
TEST_F(AliasConfigurationTest, FirstInstallationRegistersTheAliasAndFillsBothFolders) {
  MakeObjects(false);
  ShipTemplate("ANAG", {F("Id", ftAutoInc), F("Nome", ftString, 30)});
  ShipTemplate("REFERTI", {F("Id", ftAutoInc)});

  Press();

  const std::optional<TAliasDef> alias = StoredAlias();
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->Path, "C:\\VornZAV\\Archivi");
  EXPECT_EQ(alias->DefaultDriver, "NATIVE");
  EXPECT_EQ(Fields("C:\\VornZAV\\Archivi", "ANAG"), (TFieldDefs{F("Id", ftAutoInc), F("Nome", ftString, 30)}));
  EXPECT_TRUE(fs::exists(ArchiveFile("REFERTI.db")));
  EXPECT_EQ(Read(Host("VornZAV/CriptaCF/chiave.bin")), "chiave nuova");
  EXPECT_EQ(Read(Host("VornZAV/CriptaCF/certificato.pem")), "certificato");
  EXPECT_EQ(ui.log, plainLog);
  // One bar step for each of the three parts, whether or not anything is aligned.
  EXPECT_EQ(ui.barrazzaTotale.steps, 3);
  EXPECT_TRUE(ui.boxes.empty());
  // The default session is left in persistent mode, the mode in which the alias was saved to
  // DBE.CFG.
  EXPECT_EQ(engine->DefaultSession().ConfigMode(), TConfigModes({cfmPersistent}));
}

// With both the alias and the folder present, the archive is aligned in place, keeping its two
// rows. CriptaCF keeps the customer's key and gets no certificate, and DBE.CFG is not rewritten.
TEST_F(AliasConfigurationTest, UpdateAlignsTheArchiveAndLeavesCriptaCfAlone) {
  MakeObjects(true);
  ShipTemplate("ANAG", {F("Id", ftAutoInc), F("Nome", ftString, 30)});
  fs::create_directories(Host("VornZAV/Archivi"));
  MakeArchive("ANAG", {F("Id", ftAutoInc)}, {{std::nullopt}, {std::nullopt}});
  Write(Host("VornZAV/CriptaCF/chiave.bin"), "chiave del cliente");
  // Captured so the test can show that DBE.CFG is byte-for-byte unchanged afterwards.
  const std::string configBefore = Read(Host("DBE/DBE.CFG"));

  Press();

  EXPECT_EQ(ArchiveFields("ANAG"), (TFieldDefs{F("Id", ftAutoInc), F("Nome", ftString, 30)}));
  EXPECT_EQ(ArchiveRows("ANAG").size(), 2u);
  EXPECT_EQ(Read(Host("VornZAV/CriptaCF/chiave.bin")), "chiave del cliente");
  EXPECT_FALSE(fs::exists(Host("VornZAV/CriptaCF/certificato.pem")));
  EXPECT_EQ(Read(Host("DBE/DBE.CFG")), configBefore);
  EXPECT_EQ(ui.log, (std::vector<std::string>{" Inizio configurazione Alias: ZAV",
                                                " Preparazione degli archivi in corso...", " Allineamento: ANAG",
                                                " ALLINEAMENTO ARCHIVI ESEGUITO CORRETTAMENTE",
                                                " Fine configurazione Alias: ZAV", " Inizio configurazione CriptaCF",
                                                " Fine configurazione CriptaCF"}));
  EXPECT_EQ(ui.barrazzaTotale.steps, 3);
}

// With an alias but no folder, the folder is made and filled from the templates, so nothing is
// left to align and the log stays plain.
TEST_F(AliasConfigurationTest, AliasPresentButFolderMissingMakesAndFillsTheFolderWithoutAlignment) {
  MakeObjects(true);
  ShipTemplate("ANAG", {F("Id", ftAutoInc)});

  Press();

  EXPECT_TRUE(fs::exists(ArchiveFile("ANAG.db")));
  EXPECT_EQ(ui.log, plainLog);
}

// The alias is added first, and then the existing ANAG, which lacks Nome, is aligned.
TEST_F(AliasConfigurationTest, FolderPresentButAliasMissingAddsTheAliasThenAligns) {
  MakeObjects(false);
  ShipTemplate("ANAG", {F("Id", ftAutoInc), F("Nome", ftString, 30)});
  fs::create_directories(Host("VornZAV/Archivi"));
  MakeArchive("ANAG", {F("Id", ftAutoInc)}, {{std::nullopt}});

  Press();

  ASSERT_TRUE(StoredAlias());
  EXPECT_EQ(StoredAlias()->Path, "C:\\VornZAV\\Archivi");
  EXPECT_EQ(ArchiveFields("ANAG"), (TFieldDefs{F("Id", ftAutoInc), F("Nome", ftString, 30)}));
  // Index 3 follows the begin line, the preparation line and the "Allineamento: ANAG" line.
  EXPECT_EQ(ui.log.at(3), " ALLINEAMENTO ARCHIVI ESEGUITO CORRETTAMENTE");
}

// The existing alias is not rewritten to point at the product folder, yet Archivi is still made
// under the product folder.
TEST_F(AliasConfigurationTest, ExistingAliasKeepsItsPathWhateverItIs) {
  MakeObjects(true, "C:\\Altrove");

  Press();

  EXPECT_EQ(StoredAlias()->Path, "C:\\Altrove");
  EXPECT_TRUE(fs::is_directory(Host("VornZAV/Archivi")));
}

// ProductDir lies under a parent that does not exist, so both folders fail. Each failure is shown
// as a box, and the step still runs to the end with the plain log and all three bar steps.
TEST_F(AliasConfigurationTest, FolderThatCannotBeCreatedShowsAnErrorBoxAndGoesOn) {
  MakeObjects(false);
  folders.ProductDir = "C:\\Manca\\VornZAV\\";

  Press();

  EXPECT_EQ(ui.boxes, (std::vector<std::string>{"Error: Impossibile creare C:\\Manca\\VornZAV\\Archivi",
                                                  "Error: Impossibile creare C:\\Manca\\VornZAV\\CriptaCF"}));
  EXPECT_EQ(ui.log, plainLog);
  EXPECT_EQ(ui.barrazzaTotale.steps, 3);
  // The box comes before the end of the alias part.
  EXPECT_EQ(ui.journal.at(2), "Box:Error: Impossibile creare C:\\Manca\\VornZAV\\Archivi");
}

// Without DBE.CFG the engine's error leaves the step after its first line and its first bar step,
// before any folder is made.
TEST_F(AliasConfigurationTest, EngineNotInstalledEndsTheStepWithTheEnginesError) {
  MakeObjects(false);
  fs::remove(Host("DBE/DBE.CFG"));

  EXPECT_THROW(Press(), EDatabaseError);

  EXPECT_EQ(ui.log, (std::vector<std::string>{" Inizio configurazione Alias: ZAV"}));
  EXPECT_EQ(ui.barrazzaTotale.steps, 1);
  EXPECT_FALSE(fs::exists(Host("VornZAV/Archivi")));
}

// After the first press the alias and Archivi exist, so the second press takes the update path and
// aligns.
TEST_F(AliasConfigurationTest, SecondPressAfterAFirstInstallationAligns) {
  MakeObjects(false);
  ShipTemplate("ANAG", {F("Id", ftAutoInc)});
  Press();
  ui.log.clear();

  Press();

  EXPECT_EQ(ui.log.at(1), " Preparazione degli archivi in corso...");
  EXPECT_EQ(ui.log.at(3), " ALLINEAMENTO ARCHIVI ESEGUITO CORRETTAMENTE");
  // The bar's steps are not reset between presses: 3 for each of the two runs.
  EXPECT_EQ(ui.barrazzaTotale.steps, 6);
}

// What stands in Inst_Temp without this run's package having put it there
// (another user's key, an earlier run's templates) is never copied, and a
// link at a fixed folder name is neither written through nor aligned.
struct ForeignCase {
  // Used as the test name and in failure messages.
  const char* name;
  // Copied into folders.ModuleUnpacked.
  bool moduleUnpacked;
  // Folder under VornZAV to replace with a link to Altrove.
  const char* linkAt;  // "" for none
  // The log expected for the case.
  std::vector<std::string> log;
};

// Lets googletest print a case by its name instead of its raw bytes.
void PrintTo(const ForeignCase& c, std::ostream* out) { *out << c.name; }

class AliasForeignSourceTest : public AliasConfigurationTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(AliasForeignSourceTest, CopiesNothingForeignAndWritesNothingThroughALink) {
  const ForeignCase& c = GetParam();
#ifdef _WIN32
  // A Windows program under wine makes no host link; the refusal itself is
  // host-neutral (IsLink).
  if (*c.linkAt) GTEST_SKIP() << "no link can be made here";
#endif
  MakeObjects(false);
  ShipTemplate("ANAG", {F("Id", ftAutoInc)});
  fs::create_directories(Host("Altrove"));
  // MakeObjects removed Archivi and no CriptaCF exists yet, so the link can take either name.
  if (*c.linkAt) fs::create_directory_symlink(Host("Altrove"), Host(std::string("VornZAV/") + c.linkAt));
  folders.ModuleUnpacked = c.moduleUnpacked;

  Press();

  // An empty Altrove shows that nothing was written through a link.
  EXPECT_TRUE(fs::is_empty(Host("Altrove")));
  // The package's own key, only from this run's package and not through a link.
  EXPECT_EQ(fs::exists(Host("VornZAV/CriptaCF/chiave.bin")), c.moduleUnpacked && std::string(c.linkAt) != "CriptaCF");
  EXPECT_EQ(ui.log, c.log);
  EXPECT_TRUE(ui.boxes.empty());
}

// LinkAtCriptaCF also runs with the module not unpacked, so its log shows the not-unpacked line
// for Archivi and the link line for CriptaCF.
INSTANTIATE_TEST_SUITE_P(
    Cases, AliasForeignSourceTest,
    ::testing::Values(
        ForeignCase{"NotUnpackedThisRun", false, "",
                    {" Inizio configurazione Alias: ZAV",
                     " Pacchetto del modulo non estratto in questa esecuzione, cartella non creata: C:\\VornZAV\\Archivi",
                     " Fine configurazione Alias: ZAV", " Inizio configurazione CriptaCF",
                     " Pacchetto del modulo non estratto in questa esecuzione, cartella non creata: C:\\VornZAV\\CriptaCF",
                     " Fine configurazione CriptaCF"}},
        ForeignCase{"LinkAtArchivi", true, "Archivi",
                    {" Inizio configurazione Alias: ZAV", " Collegamento non ammesso, non usato: C:\\VornZAV\\Archivi",
                     " Fine configurazione Alias: ZAV", " Inizio configurazione CriptaCF",
                     " Fine configurazione CriptaCF"}},
        ForeignCase{"LinkAtCriptaCF", false, "CriptaCF",
                    {" Inizio configurazione Alias: ZAV",
                     " Pacchetto del modulo non estratto in questa esecuzione, cartella non creata: C:\\VornZAV\\Archivi",
                     " Fine configurazione Alias: ZAV", " Inizio configurazione CriptaCF",
                     " Collegamento non ammesso, non usato: C:\\VornZAV\\CriptaCF", " Fine configurazione CriptaCF"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::test
