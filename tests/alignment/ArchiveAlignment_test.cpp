// The alignment run from end to end on real table files with rows: the
// statements it executes, what the tables look like afterwards, its log and
// report lines, the progress bar and the completion.
#include "alignment/ArchiveAlignment.h"

#include <gtest/gtest.h>

#include "alignment/AlignmentErrors.h"
#include "alignment/TableJournal.h"
#include "engine/DatabaseError.h"
#include "platform/FileSystem.h"
#include "tests/alignment/AlignmentDrive.h"

namespace vorn::test {
namespace {

// Fixture that runs the whole alignment and records its statements and journal entries.
class ArchiveAlignmentTest : public AlignmentDrive {
 protected:
  // The hooks are set again on every call, so each run records into the same vectors until a test
  // clears them.
  void Run() {
    alignment->OnStatement = [this](const std::string& statement) { statements.push_back(statement); };
    alignment->OnTable = [this](const TableOutcome& outcome) { journal.push_back(TableJournalEntry(outcome).Dump()); };
    alignment->AllineaVersioneClick();
  }

  // The state every run that reaches the completion leaves.
  void ExpectCompleted() {
    EXPECT_FALSE(fs::exists(Host("Programma/ListaFileDB.txt")));
    EXPECT_FALSE(TemplateAliasRegistered());
    EXPECT_FALSE(principale->Connected());
    EXPECT_EQ(ui.barrazza.Position(), 0);
    EXPECT_EQ(alignment->ArchiveTable(), nullptr);
  }

  // An aligned table: the next run with the same templates executes nothing.
  void ExpectNextRunExecutesNothing(const std::string& table, const std::vector<TRecord>& rows) {
    statements.clear();
    ui.log.clear();
    Run();
    EXPECT_TRUE(statements.empty());
    EXPECT_TRUE(Logged(Success));
    EXPECT_EQ(ArchiveRows(table), rows);
  }

  std::vector<std::string> statements;
  std::vector<std::string> journal;  // each table's journal entry
};

// F2 changes from NUMERIC to CHAR(40) and is dropped and added in place, keeping its text; F3 is
// appended and left null. F1 is numbered 1 and 2 by the engine.
TEST_F(ArchiveAlignmentTest, WorkedExampleDropsAndAddsAndKeepsTheRows) {
  MakeTemplate("TAB1", {F("F1", ftAutoInc), F("F2", ftString, 40), F("F3", ftFloat)});
  MakeArchive("TAB1", {F("F1", ftAutoInc), F("F2", ftFloat)}, {{std::nullopt, "1.5"}, {std::nullopt, "2.5"}});

  Run();

  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0], "ALTER TABLE \"TAB1.db\" Drop F2, ADD F2 Char(40), ADD F3 Numeric");
  EXPECT_EQ(ArchiveFields("TAB1"),
            (TFieldDefs{F("F1", ftAutoInc), F("F2", ftString, 40), F("F3", ftFloat)}));
  const std::vector<TRecord> rows = ArchiveRows("TAB1");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (TRecord{"1", "1.5", std::nullopt}));
  EXPECT_EQ(rows[1], (TRecord{"2", "2.5", std::nullopt}));
  EXPECT_EQ(ui.log, (std::vector<std::string>{" Preparazione degli archivi in corso...", " Allineamento: TAB1",
                                                Success}));
  EXPECT_FALSE(alignment->AlignmentFailed());
  ExpectCompleted();
  // The journal counts the values of each field and shows none of them.
  ASSERT_EQ(journal.size(), 1u);
  // F1 is untouched and so not counted, F2's two values are counted as converted, and F3 is marked
  // as added.
  EXPECT_NE(journal[0].find(R"j("records before":2,"records after":2,"values":[{"field":"F1","not counted":true},)j"
                            R"j({"field":"F2","converted":2},{"field":"F3","added":true}])j"),
            std::string::npos)
      << journal[0];
  // The journal holds counts only; no value such as 1.5 appears in it.
  EXPECT_EQ(journal[0].find("1.5"), std::string::npos);
}

// Names are matched without regard to letter case. The archive's smaller size (20 against 40) is
// kept, and Extra, which the template lacks, stays; none of this needs a statement.
TEST_F(ArchiveAlignmentTest, NamesInAnotherLetterCaseSizesAndExtraArchiveFieldsNeedNoStatement) {
  MakeTemplate("ANAG", {F("Codice", ftAutoInc), F("Nome", ftString, 40)});
  MakeArchive("ANAG", {F("CODICE", ftAutoInc), F("NOME", ftString, 20), F("Extra", ftFloat)},
              {{std::nullopt, "Rossi", "3"}});

  Run();

  EXPECT_TRUE(statements.empty());
  EXPECT_EQ(ArchiveFields("ANAG"),
            (TFieldDefs{F("CODICE", ftAutoInc), F("NOME", ftString, 20), F("Extra", ftFloat)}));
  EXPECT_EQ(ArchiveRows("ANAG"), (std::vector<TRecord>{{"1", "Rossi", "3"}}));
  EXPECT_TRUE(Logged(Success));
  ExpectCompleted();
}

// Shows the type written for each kind of field: memo as BLOB(..,1), graphic as BLOB(..,5), and
// date, time and boolean by name. All are added after Id, the archive's last field.
TEST_F(ArchiveAlignmentTest, ExtraTemplateFieldsMeetTheArchivesLastField) {
  MakeTemplate("REF", {F("Id", ftAutoInc), F("Testo", ftMemo, 10), F("Data", ftDate), F("Ora", ftTime),
                       F("Firmato", ftBoolean), F("Foto", ftGraphic, 20)});
  MakeArchive("REF", {F("Id", ftAutoInc)}, {{std::nullopt}, {std::nullopt}, {std::nullopt}});

  Run();

  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0],
            "ALTER TABLE \"REF.db\" ADD Testo BLOB(10,1), ADD Data Date, ADD Ora Time, ADD Firmato Boolean, "
            "ADD Foto BLOB(20,5)");
  EXPECT_EQ(ArchiveFields("REF").size(), 6u);
  EXPECT_EQ(ArchiveRows("REF").size(), 3u);
  EXPECT_TRUE(Logged(Success));
}

// The archive's fields are swapped relative to the template; after the statement both the order
// and each row's values follow the template.
TEST_F(ArchiveAlignmentTest, ReorderedFieldsAreBroughtToTheTemplatesOrderWithTheirValues) {
  MakeTemplate("ORD", {F("A", ftString, 10), F("B", ftString, 10)});
  MakeArchive("ORD", {F("B", ftString, 10), F("A", ftString, 10)}, {{"b1", "a1"}, {"b2", "a2"}});

  Run();

  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0], "ALTER TABLE \"ORD.db\" Drop B, ADD A Char(10), Drop A, ADD B Char(10)");
  EXPECT_EQ(ArchiveFields("ORD"), (TFieldDefs{F("A", ftString, 10), F("B", ftString, 10)}));
  EXPECT_EQ(ArchiveRows("ORD"), (std::vector<TRecord>{{"a1", "b1"}, {"a2", "b2"}}));
  EXPECT_TRUE(Logged(Success));
  ExpectCompleted();
}

// The field's whole name, comma and all, becomes one new field; Cognome and Mario Rossi's row stay
// as they were.
TEST_F(ArchiveAlignmentTest, FieldNameThatReadsAsAnItemCannotDropAnotherField) {
  MakeTemplate("PAZ", {F("Nome", ftString, 20), F("Cognome", ftString, 20), F("X, Drop Cognome", ftFloat)});
  MakeArchive("PAZ", {F("Nome", ftString, 20), F("Cognome", ftString, 20)}, {{"Mario", "Rossi"}});

  Run();

  EXPECT_EQ(ArchiveFields("PAZ"),
            (TFieldDefs{F("Nome", ftString, 20), F("Cognome", ftString, 20), F("X, Drop Cognome", ftFloat)}));
  EXPECT_EQ(ArchiveRows("PAZ"), (std::vector<TRecord>{{"Mario", "Rossi", std::nullopt}}));
  EXPECT_TRUE(Logged(Success));
}

TEST_F(ArchiveAlignmentTest, FieldFoundElsewhereOnlyInAnotherCaseGivesAnAdd) {
  MakeTemplate("CAS", {F("Uno", ftString, 5), F("Due", ftString, 5)});
  MakeArchive("CAS", {F("Tre", ftString, 5), F("UNO", ftString, 5)}, {{"t", "u"}});

  Run();

  // "Uno" is not found in that case, so it is only added; the engine adds
  // the field it holds under that name at the end, with its values.
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0], "ALTER TABLE \"CAS.db\" ADD Uno Char(5), ADD Due Char(5)");
  EXPECT_TRUE(Logged(Success));
  EXPECT_EQ(ArchiveFields("CAS"), (TFieldDefs{F("Tre", ftString, 5), F("Uno", ftString, 5), F("Due", ftString, 5)}));
  EXPECT_EQ(ArchiveRows("CAS"), (std::vector<TRecord>{{"t", "u", std::nullopt}}));
}

// The template's .px and .mb files are copied with the table and overwrite the archive's stale
// NUOVA.px. NUOVAX, whose archive exists, is not affected by sharing the prefix.
TEST_F(ArchiveAlignmentTest, MissingTableIsCopiedWithAllItsFiles) {
  MakeTemplate("NUOVA", {F("Id", ftAutoInc), F("Nota", ftString, 30)});
  Write(TemplateFile("NUOVA.px"), "index");
  Write(TemplateFile("NUOVA.mb"), "memo");
  Write(ArchiveFile("NUOVA.px"), "old index");
  MakeTemplate("NUOVAX", {F("Id", ftAutoInc)});
  MakeArchive("NUOVAX", {F("Id", ftAutoInc)});

  Run();

  EXPECT_TRUE(statements.empty());
  EXPECT_TRUE(fs::exists(ArchiveFile("NUOVA.db")));
  EXPECT_EQ(Read(ArchiveFile("NUOVA.px")), "index");
  EXPECT_EQ(Read(ArchiveFile("NUOVA.mb")), "memo");
  EXPECT_EQ(ArchiveFields("NUOVA"), (TFieldDefs{F("Id", ftAutoInc), F("Nota", ftString, 30)}));
  EXPECT_TRUE(Logged(" Allineamento: NUOVA"));
  EXPECT_TRUE(Logged(Success));
  ExpectCompleted();
}

// The bar's maximum counts both lines, and no ANAG.old.db is created.
TEST_F(ArchiveAlignmentTest, NameWithTwoDotsIsProcessedUnderTheTextBeforeTheFirstDot) {
  MakeTemplate("ANAG", {F("Id", ftAutoInc), F("Nome", ftString, 30)});
  MakeTemplate("ANAG.old", {F("X", ftFloat)});
  MakeArchive("ANAG", {F("Id", ftAutoInc)}, {{std::nullopt}});

  Run();

  // Both lines are the table ANAG: the first aligns it, the second finds nothing to do.
  EXPECT_EQ(CountLogged(" Allineamento: ANAG"), 2);
  EXPECT_EQ(statements, (std::vector<std::string>{"ALTER TABLE \"ANAG.db\" ADD Nome Char(30)"}));
  EXPECT_FALSE(fs::exists(ArchiveFile("ANAG.old.db")));
  EXPECT_EQ(ui.barrazza.Max(), 2);
  EXPECT_TRUE(Logged(Success));
}

// Neither template enters the list, so the bar stays at 0 and the log holds only the preparation
// and success lines.
TEST_F(ArchiveAlignmentTest, EmptyListProcessesNothingAndSucceeds) {
  MakeTemplate("Struttura", {F("A", ftFloat)});
  MakeTemplate("VornTemp", {F("A", ftFloat)});
  MakeArchive("ANAG", {F("Id", ftAutoInc)});

  Run();

  EXPECT_TRUE(statements.empty());
  EXPECT_EQ(ui.log, (std::vector<std::string>{" Preparazione degli archivi in corso...", Success}));
  EXPECT_EQ(ui.barrazza.Max(), 0);
  EXPECT_EQ(ui.barrazza.steps, 0);
  // The "Vorn" template stays where it is; the "Stru" one is a leftover and goes.
  EXPECT_TRUE(fs::exists(TemplateFile("VornTemp.db")));
  EXPECT_FALSE(fs::exists(TemplateFile("Struttura.db")));
  ExpectCompleted();
}

// T1 gains N and T3 gains D. T2's change from text to date is executed but refused, so three
// statements are seen while only two change their tables.
TEST_F(ArchiveAlignmentTest, OneFailingStatementAmongThreeTables) {
  MakeTemplate("T1", {F("A", ftString, 10), F("N", ftFloat)});
  MakeTemplate("T2", {F("A", ftString, 10), F("B", ftDate)});
  MakeTemplate("T3", {F("A", ftString, 10), F("D", ftDate)});
  MakeArchive("T1", {F("A", ftString, 10)}, {{"uno"}});
  MakeArchive("T2", {F("A", ftString, 10), F("B", ftString, 10)}, {{"a", "b"}});
  MakeArchive("T3", {F("A", ftString, 10)}, {{"tre"}});

  Run();

  EXPECT_EQ(statements.size(), 3u);
  EXPECT_EQ(ArchiveFields("T1"), (TFieldDefs{F("A", ftString, 10), F("N", ftFloat)}));
  // "b" is no date: the change would lose it and is refused.
  EXPECT_EQ(ArchiveFields("T2"), (TFieldDefs{F("A", ftString, 10), F("B", ftString, 10)}));
  EXPECT_EQ(ArchiveFields("T3"), (TFieldDefs{F("A", ftString, 10), F("D", ftDate)}));
  EXPECT_EQ(ArchiveRows("T1"), (std::vector<TRecord>{{"uno", std::nullopt}}));
  EXPECT_EQ(ArchiveRows("T2"), (std::vector<TRecord>{{"a", "b"}}));
  EXPECT_EQ(ArchiveRows("T3"), (std::vector<TRecord>{{"tre", std::nullopt}}));
  // After a failed statement the loop goes on to T3, but the run ends without the success line.
  ASSERT_EQ(ui.log.size(), 7u) << "no success line after a failed statement";
  EXPECT_EQ(ui.log[1], " Allineamento: T1");
  EXPECT_EQ(ui.log[2], " Allineamento: T2");
  // A failed statement is logged as three lines: the stars, the header naming the table file, and
  // the message.
  EXPECT_EQ(ui.log[3], Stars67);
  EXPECT_EQ(ui.log[4], " Si è verificato il seguente errore durante l'aggiornamento di T2.db");
  EXPECT_EQ(ui.log[5], " Cannot change field B of table T2.db to DATE: 1 value would not convert exactly");
  EXPECT_EQ(ui.log[6], " Allineamento: T3");
  // The journal: structures, statements and counts, the failure's message.
  ASSERT_EQ(journal.size(), 3u);
  // T1's entry is matched whole: the structures before and after, the statement as JSON, the row
  // counts and the value counts.
  EXPECT_EQ(journal[0], R"j({"table":"T1.db","outcome":"aligned","fields before":["A CHAR(10)"],)j"
                        R"j("fields after":["A CHAR(10)","N NUMERIC"],"statement":)j" +
                            Json(statements[0]).Dump() +
                            R"j(,"records before":1,"records after":1,)j"
                            R"j("values":[{"field":"A","not counted":true},{"field":"N","added":true}]})j");
  // For a refused change the fields after equal the fields before.
  const std::string failed = R"j({"table":"T2.db","outcome":"failed","fields before":["A CHAR(10)","B CHAR(10)"],)j"
                             R"j("fields after":["A CHAR(10)","B CHAR(10)"],)j";
  EXPECT_EQ(journal[1].substr(0, failed.size()), failed);
  EXPECT_NE(journal[1].find(R"j("records before":1,"records after":1,"message":")j" + ui.log[5].substr(1)),
            std::string::npos) << journal[1];
  EXPECT_NE(journal[2].find(R"j("outcome":"aligned")j"), std::string::npos);
}

// A table file of 4096 'x' bytes cannot be opened as a table. The loop ends there, T3 is never
// reached, and the completion still runs.
TEST_F(ArchiveAlignmentTest, DamagedTableEndsTheLoopWithOneReportLineAndCompletes) {
  MakeTemplate("T1", {F("A", ftString, 10), F("N", ftFloat)});
  MakeTemplate("T2", {F("A", ftString, 10)});
  MakeTemplate("T3", {F("A", ftString, 10), F("D", ftDate)});
  MakeArchive("T1", {F("A", ftString, 10)}, {{"uno"}});
  Write(ArchiveFile("T2.db"), std::string(4096, 'x'));
  MakeArchive("T3", {F("A", ftString, 10)}, {{"tre"}});

  Run();

  EXPECT_EQ(ArchiveFields("T1"), (TFieldDefs{F("A", ftString, 10), F("N", ftFloat)}));
  EXPECT_EQ(ArchiveFields("T3"), (TFieldDefs{F("A", ftString, 10)})) << "later tables are not processed";
  EXPECT_FALSE(Logged(" Allineamento: T3"));
  ASSERT_EQ(ui.log.size(), 4u);
  // Unlike a refused statement, this report sits in one log line joined by \r\r, writes "l'
  // aggiornamento" with a space, and names the table without .db.
  const std::string prefix = " Si è verificato il seguente errore durante l' aggiornamento di T2\r\r";
  const std::string suffix = "\r\rSegnare il messaggio di errore e contattare la VORN.";
  const std::string& report = ui.log[3];
  ASSERT_GT(report.size(), prefix.size() + suffix.size());
  EXPECT_EQ(report.substr(0, prefix.size()), prefix);
  EXPECT_EQ(report.substr(report.size() - suffix.size()), suffix);
  EXPECT_TRUE(alignment->AlignmentFailed());
  EXPECT_EQ(Read(ArchiveFile("T2.db")), std::string(4096, 'x'));
  ExpectCompleted();
  ASSERT_EQ(journal.size(), 2u);
  // The journal entry for T2 records it as ended, with the message.
  EXPECT_EQ(journal[1].substr(0, 43), R"j({"table":"T2","outcome":"ended","message":")j");
}

// T1's fields differ, so building its statement needs the field lookup, and that lookup fails; the
// report names T1.db, and T2 is left unchanged.
TEST_F(ArchiveAlignmentTest, FieldLookupErrorNamesTheTableFileAndEndsTheLoop) {
  // "ZAV" known to the private session only: the lookup through the default
  // session fails once the statement is being built.
  DropWindowObjects();
  InstallEngine(false);
  MakeWindowObjects();
  sessionVORN->AddStandardAlias("ZAV", "C:\\VornZAV\\Archivi", "NATIVE");
  MakeTemplate("T1", {F("A", ftString, 10), F("B", ftFloat)});
  MakeTemplate("T2", {F("A", ftString, 10), F("B", ftFloat)});
  MakeArchive("T1", {F("X", ftString, 10)}, {{"x"}});
  MakeArchive("T2", {F("A", ftString, 10)}, {{"a"}});

  Run();

  EXPECT_TRUE(statements.empty());
  ASSERT_EQ(ui.log.size(), 3u);
  const std::string prefix = " Si è verificato il seguente errore durante l' aggiornamento di T1.db\r\r";
  EXPECT_EQ(ui.log[2].substr(0, prefix.size()), prefix);
  EXPECT_EQ(ArchiveFields("T2"), (TFieldDefs{F("A", ftString, 10)}));
  ExpectCompleted();
}

// A template alias left pointing at Altrove is replaced, so the statement is built from the real
// template.
TEST_F(ArchiveAlignmentTest, TemplateAliasLeftBehindByAnEarlierRunIsReplaced) {
  fs::create_directories(Host("Altrove"));
  sessionVORN->AddStandardAlias(ArchiveAlignment::TemplateAlias, "C:\\Altrove", "NATIVE");
  MakeTemplate("TAB1", {F("A", ftString, 10), F("B", ftFloat)});
  MakeArchive("TAB1", {F("A", ftString, 10)}, {{"x"}});

  Run();

  EXPECT_EQ(statements, (std::vector<std::string>{"ALTER TABLE \"TAB1.db\" ADD B Numeric"}));
  EXPECT_TRUE(Logged(Success));
  ExpectCompleted();
}

// The error comes before any table is named, so the report's header holds an empty table name.
TEST_F(ArchiveAlignmentTest, DatabaseErrorBeforeTheFirstTableNamesNoTable) {
  // A stored alias of the template alias's name survives the deletion of the
  // session's own one, so adding it again is refused.
  sessionVORN->AddStandardAlias(ArchiveAlignment::TemplateAlias, "C:\\Programma\\ArchiviVuoti", "NATIVE");
  TSession& standard = engine->DefaultSession();
  standard.SetConfigMode({cfmPersistent});
  standard.AddStandardAlias(ArchiveAlignment::TemplateAlias, "C:\\Programma\\ArchiviVuoti", "NATIVE");
  MakeTemplate("TAB1", {F("A", ftString, 10)});
  MakeArchive("TAB1", {F("B", ftString, 10)});

  Run();

  ASSERT_EQ(ui.log.size(), 2u);
  const std::string prefix = " Si è verificato il seguente errore durante l' aggiornamento di \r\r";
  EXPECT_EQ(ui.log[1].substr(0, prefix.size()), prefix);
  EXPECT_TRUE(statements.empty());
  // The private session's configuration mode is put back to all modes even though the run failed.
  EXPECT_EQ(sessionVORN->ConfigMode(), TConfigModes::All());
  EXPECT_EQ(ui.barrazza.Position(), 0);
  EXPECT_FALSE(principale->Connected());
}

// Without the ZAV alias the engine's error leaves the click itself; the list file is never written
// and the run is no longer marked as running.
TEST_F(ArchiveAlignmentTest, MissingModuleAliasEndsTheRunBeforeTheList) {
  DropWindowObjects();
  InstallEngine(false);
  MakeWindowObjects();
  MakeTemplate("TAB1", {F("A", ftString, 10)});

  EXPECT_THROW(alignment->AllineaVersioneClick(), EDatabaseError);

  EXPECT_EQ(ui.log, (std::vector<std::string>{" Preparazione degli archivi in corso..."}));
  EXPECT_FALSE(fs::exists(Host("Programma/ListaFileDB.txt")));
  EXPECT_FALSE(alignment->Running());
}

// A file where ArchiviLocale should be makes the folder error leave the click before the list and
// before the completion.
TEST_F(ArchiveAlignmentTest, LocalArchiveFolderThatCannotBeMadeEndsTheRunWithoutCompletion) {
  Write(Host("Programma/ArchiviLocale"), "a file in the way");
  MakeTemplate("TAB1", {F("A", ftString, 10)});

  try {
    alignment->AllineaVersioneClick();
    FAIL() << "no error";
  } catch (const EFolderError& error) {
    EXPECT_STREQ(error.what(), "Impossibile creare C:\\Programma\\ArchiviLocale");
  }
  EXPECT_FALSE(TemplateAliasRegistered());
  EXPECT_FALSE(fs::exists(Host("Programma/ListaFileDB.txt")));
  EXPECT_FALSE(Logged(Success));
  // The connection stays until the next run replaces it.
  EXPECT_TRUE(principale->Connected());
}

// Journal entries not starting with "Log:" are the bar moves and event processing. The maximum is
// 2 because two templates are listed, each table gives one ProcessMessages and then one StepIt,
// and the bar ends back at 0.
TEST_F(ArchiveAlignmentTest, BarAndEventProcessingFollowTheTables) {
  MakeTemplate("T1", {F("A", ftString, 10)});
  MakeTemplate("T2", {F("A", ftString, 10)});
  MakeArchive("T1", {F("A", ftString, 10)});

  Run();

  std::vector<std::string> moves;
  for (const std::string& entry : ui.journal) {
    if (entry.rfind("Log:", 0) != 0) moves.push_back(entry);
  }
  EXPECT_EQ(moves, (std::vector<std::string>{"ProcessMessages", "Barrazza.Position=0", "Barrazza.Position=0",
                                             "Barrazza.Max=2", "ProcessMessages", "Barrazza.StepIt",
                                             "ProcessMessages", "Barrazza.StepIt", "Barrazza.Position=0"}));
}

// The first ProcessMessages belongs to the preparation and only installs the second hook. The
// second, inside the table loop, clicks again, and that click must not start a new run: one
// preparation line, one statement.
TEST_F(ArchiveAlignmentTest, ClickDuringTheTableLoopDoesNotStartASecondRun) {
  MakeTemplate("T1", {F("A", ftString, 10), F("B", ftFloat)});
  MakeArchive("T1", {F("A", ftString, 10)});
  // The first processing is the preparation's; the click lands in the loop.
  ui.onProcessMessages = [this] {
    ui.onProcessMessages = [this] { alignment->AllineaVersioneClick(); };
  };

  Run();

  EXPECT_EQ(CountLogged(" Preparazione degli archivi in corso..."), 1);
  EXPECT_EQ(statements.size(), 1u);
  EXPECT_TRUE(Logged(Success));
}

// Only the three named files are removed from the current folder; any other file there stays.
TEST_F(ArchiveAlignmentTest, CompletionRemovesTheOlderVersionsFilesFromTheCurrentFolder) {
  for (const char* name : {"CampiTabellaNuova.txt", "CampiTabellaVecchia.txt", "Indice.txt", "Altro.txt"}) {
    Write(Host(std::string("Lavoro/") + name), "x");
  }

  Run();

  EXPECT_FALSE(fs::exists(Host("Lavoro/CampiTabellaNuova.txt")));
  EXPECT_FALSE(fs::exists(Host("Lavoro/CampiTabellaVecchia.txt")));
  EXPECT_FALSE(fs::exists(Host("Lavoro/Indice.txt")));
  EXPECT_TRUE(fs::exists(Host("Lavoro/Altro.txt")));
}

// After the first run has aligned TAB1, the same templates give no statement and the single row
// stays.
TEST_F(ArchiveAlignmentTest, SecondRunFindsNothingLeftToDo) {
  MakeTemplate("TAB1", {F("F1", ftAutoInc), F("F2", ftString, 40), F("F3", ftFloat)});
  MakeArchive("TAB1", {F("F1", ftAutoInc), F("F2", ftFloat)}, {{std::nullopt, "1"}});
  Run();
  ASSERT_EQ(statements.size(), 1u);
  statements.clear();
  ui.log.clear();

  Run();

  EXPECT_TRUE(statements.empty());
  EXPECT_TRUE(Logged(Success));
  EXPECT_EQ(ArchiveRows("TAB1").size(), 1u);
}

// A type changed in the template: the field is dropped and added again in
// its place with its values converted, so a second run with the same
// templates finds nothing to do.
struct TypeChange {
  const char* Name;
  TFieldDefs Archive;
};

// Runs one table through a type change at a different field position for each parameter.
class TypeChangeTest : public ArchiveAlignmentTest, public ::testing::WithParamInterface<TypeChange> {
 protected:
  // Values whose text is the same in the archive's type and the template's.
  static std::optional<std::string> Value(const TFieldDef& field, int row) {
    // Smallint and autoinc values are row*3. Text shorter than 10 holds digits, so Eta (CHAR(3))
    // can turn into a smallint and back; longer text holds "Cog-n". Floats are "n.5" and dates are
    // "2001-02-dd" with the day padded to two digits. Any other type gets null, so a memo field
    // converts with no value.
    switch (field.DataType) {
      case ftAutoInc:
      case ftSmallint: return std::to_string(row * 3);
      case ftString: return field.Size < 10 ? std::to_string(row) : "Cog-" + std::to_string(row);
      case ftFloat: return std::to_string(row) + ".5";
      case ftDate: return "2001-02-" + std::string(row < 10 ? "0" : "") + std::to_string(row);
      default: return std::nullopt;
    }
  }
  const TFieldDefs templateFields = {F("Id", ftAutoInc), F("Cognome", ftString, 20), F("Eta", ftString, 3),
                                     F("Nato", ftDate), F("Note", ftString, 10)};
};

// 25 rows keep every date within February (2001-02-01 to 2001-02-25) and every Eta within three
// digits (at most 75).
TEST_P(TypeChangeTest, SecondRunExecutesNothingAndEveryValueStays) {
  const TFieldDefs& archive = GetParam().Archive;
  std::vector<TRecord> rows;
  for (int r = 1; r <= 25; ++r) {
    TRecord row;
    for (size_t i = 0; i < archive.size(); ++i) {
      TFieldDef valueKind = archive[i];
      // A text field that becomes a date holds dates.
      if (archive[i].DataType == ftString && templateFields[i].DataType == ftDate) valueKind = templateFields[i];
      row.push_back(Value(valueKind, r));
    }
    rows.push_back(row);
  }
  MakeTemplate("T1", templateFields);
  MakeArchive("T1", archive, rows);

  Run();
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_TRUE(Logged(Success));
  EXPECT_EQ(ArchiveFields("T1"), templateFields);
  EXPECT_EQ(ArchiveRows("T1"), rows);
  // No journal file is left beside the table after the change.
  EXPECT_FALSE(fs::exists(ArchiveFile("T1.db-journal")));
  statements.clear();
  ui.log.clear();

  Run();
  // The streamed statements[0] is evaluated only when the expectation fails, so an empty vector is
  // not indexed.
  EXPECT_TRUE(statements.empty()) << statements[0];
  EXPECT_EQ(ui.log, (std::vector<std::string>{" Preparazione degli archivi in corso...", " Allineamento: T1",
                                                Success}));
  EXPECT_EQ(ArchiveFields("T1"), templateFields);
  EXPECT_EQ(ArchiveRows("T1"), rows);
}

// First: Id smallint to autoinc. Middle: Eta smallint to CHAR(3). Last: Note float to CHAR(10).
// Two: Cognome memo to CHAR(20) and Nato CHAR(10) to date.
INSTANTIATE_TEST_SUITE_P(
    Positions, TypeChangeTest,
    ::testing::Values(
        TypeChange{"First", {F("Id", ftSmallint), F("Cognome", ftString, 20), F("Eta", ftString, 3), F("Nato", ftDate),
                             F("Note", ftString, 10)}},
        TypeChange{"Middle", {F("Id", ftAutoInc), F("Cognome", ftString, 20), F("Eta", ftSmallint), F("Nato", ftDate),
                              F("Note", ftString, 10)}},
        TypeChange{"Last", {F("Id", ftAutoInc), F("Cognome", ftString, 20), F("Eta", ftString, 3),
                            F("Nato", ftDate), F("Note", ftFloat)}},
        TypeChange{"Two", {F("Id", ftAutoInc), F("Cognome", ftMemo, 0), F("Eta", ftString, 3),
                           F("Nato", ftString, 10), F("Note", ftString, 10)}}),
    [](const ::testing::TestParamInfo<TypeChange>& info) { return std::string(info.param.Name); });

// The two faults met at sites, with their records: a number field that the
// template turns into text, and a field the template inserts in the middle.
TEST_F(ArchiveAlignmentTest, NumbersBecomeTextAndAreKept) {
  MakeTemplate("Pazienti", {F("Id", ftAutoInc), F("Peso", ftString, 10)});
  // Every weight needs at most 4 characters, so all five fit in CHAR(10) and keep their text.
  MakeArchive("Pazienti", {F("Id", ftAutoInc), F("Peso", ftFloat)},
              {{"1", "71.5"}, {"2", "72.5"}, {"3", "73.5"}, {"4", "74.5"}, {"5", "75.5"}});
  Run();
  EXPECT_EQ(statements, std::vector<std::string>{"ALTER TABLE \"Pazienti.db\" Drop Peso, ADD Peso Char(10)"});
  EXPECT_TRUE(Logged(Success));
  EXPECT_EQ(ArchiveFields("Pazienti"), (TFieldDefs{F("Id", ftAutoInc), F("Peso", ftString, 10)}));
  EXPECT_EQ(ArchiveRows("Pazienti"),
            (std::vector<TRecord>{{"1", "71.5"}, {"2", "72.5"}, {"3", "73.5"}, {"4", "74.5"}, {"5", "75.5"}}));
  statements.clear();
  Run();
  EXPECT_TRUE(statements.empty());
}

// Takes two runs: the first appends Medico at the end, and the second puts Medico and Esito in the
// template's order while Esito keeps its values.
TEST_F(ArchiveAlignmentTest, AFieldInsertedInTheMiddleIsAddedThenPutInItsPlaceWithEveryValue) {
  const TFieldDefs templateFields = {F("ID", ftAutoInc), F("Nome", ftString, 30), F("Medico", ftString, 30),
                                     F("Esito", ftString, 40)};
  MakeTemplate("Referti", templateFields);
  MakeArchive("Referti", {F("ID", ftAutoInc), F("Nome", ftString, 30), F("Esito", ftString, 40)},
              {{"1", "Rossi", "Negativo"}, {"2", "Bianchi", "Positivo"}, {"3", "Verdi", "Da ripetere"}});
  // The first update adds the field at the end, as it always has.
  Run();
  EXPECT_EQ(statements, std::vector<std::string>{"ALTER TABLE \"Referti.db\" ADD Medico Char(30)"});
  EXPECT_EQ(ArchiveFields("Referti"), (TFieldDefs{F("ID", ftAutoInc), F("Nome", ftString, 30),
                                                  F("Esito", ftString, 40), F("Medico", ftString, 30)}));
  // The next one puts both fields where the template has them.
  statements.clear();
  Run();
  EXPECT_EQ(statements, std::vector<std::string>{"ALTER TABLE \"Referti.db\" Drop Esito, ADD Medico Char(30), "
                                                 "Drop Medico, ADD Esito Char(40)"});
  EXPECT_TRUE(Logged(Success));
  EXPECT_EQ(ArchiveFields("Referti"), templateFields);
  const std::vector<TRecord> expected = {{"1", "Rossi", std::nullopt, "Negativo"},
                                         {"2", "Bianchi", std::nullopt, "Positivo"},
                                         {"3", "Verdi", std::nullopt, "Da ripetere"}};
  EXPECT_EQ(ArchiveRows("Referti"), expected);
  ExpectNextRunExecutesNothing("Referti", expected);
}

// A template that no longer holds a field, with a field the archive holds
// further on in its place: the dropped field keeps its values after the
// template's fields.
TEST_F(ArchiveAlignmentTest, AFieldTheTemplateNoLongerHoldsKeepsItsValuesAfterTheTemplatesFields) {
  MakeTemplate("Anagrafe", {F("ID", ftAutoInc), F("Nome", ftString, 30)});
  // Rows 2 and 3 hold a null in Vecchio and in Nome; the nulls stay where they are after the move.
  MakeArchive("Anagrafe", {F("ID", ftAutoInc), F("Vecchio", ftString, 20), F("Nome", ftString, 30)},
              {{"1", "via Roma", "Rossi"}, {"2", std::nullopt, "Bianchi"}, {"3", "via Po", std::nullopt}});
  Run();
  EXPECT_EQ(statements, std::vector<std::string>{"ALTER TABLE \"Anagrafe.db\" Drop Vecchio, ADD Nome Char(30), "
                                                 "ADD Vecchio Char(20)"});
  EXPECT_TRUE(Logged(Success));
  const TFieldDefs aligned = {F("ID", ftAutoInc), F("Nome", ftString, 30), F("Vecchio", ftString, 20)};
  const std::vector<TRecord> expected = {{"1", "Rossi", "via Roma"}, {"2", "Bianchi", std::nullopt},
                                         {"3", std::nullopt, "via Po"}};
  EXPECT_EQ(ArchiveFields("Anagrafe"), aligned);
  EXPECT_EQ(ArchiveRows("Anagrafe"), expected);
  ExpectNextRunExecutesNothing("Anagrafe", expected);
}

// A value that would not convert refuses its table's change, which is
// reported as any failed statement; the table keeps every byte and the next
// table is aligned.
TEST_F(ArchiveAlignmentTest, AChangeThatWouldLoseValuesIsRefusedAndTheNextTableGoesOn) {
  // In A1, 71.5 fits in 4 characters, but 172.25 and 1234.5 do not, so 2 values refuse the change.
  // A2 still gains Nota afterwards.
  MakeTemplate("A1", {F("Id", ftAutoInc), F("Peso", ftString, 4)});
  MakeTemplate("A2", {F("Id", ftAutoInc), F("Nota", ftString, 10)});
  MakeArchive("A1", {F("Id", ftAutoInc), F("Peso", ftFloat)}, {{"1", "71.5"}, {"2", "172.25"}, {"3", "1234.5"}});
  MakeArchive("A2", {F("Id", ftAutoInc)}, {{"1"}});
  const std::string before = Read(ArchiveFile("A1.db"));

  Run();

  // The refused table's file is byte-for-byte the same as before the run.
  EXPECT_EQ(Read(ArchiveFile("A1.db")), before);
  EXPECT_EQ(ui.log, (std::vector<std::string>{
                        " Preparazione degli archivi in corso...", " Allineamento: A1", Stars67,
                        " Si è verificato il seguente errore durante l'aggiornamento di A1.db",
                        " Cannot change field Peso of table A1.db to CHAR(4): 2 values would not convert exactly",
                        " Allineamento: A2"}));
  EXPECT_EQ(ArchiveFields("A2"), (TFieldDefs{F("Id", ftAutoInc), F("Nota", ftString, 10)}));
  EXPECT_TRUE(alignment->AlignmentFailed());
}

}  // namespace
}  // namespace vorn::test
