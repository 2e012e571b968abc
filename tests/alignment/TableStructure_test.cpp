// Field comparison and statement writing, first on field lists alone, then
// the field lookup on real tables.
#include "alignment/TableStructure.h"

#include <gtest/gtest.h>

#include "engine/DatabaseError.h"
#include "tests/alignment/AlignmentDrive.h"

namespace vorn::test {
namespace {

// Every clause starts with a space so it can follow the field name directly; only the string, memo
// and graphic cases carry the size given, e.g. ftString with 40 gives " Char(40)".
TEST(FieldTypeClause, EightClausesOfTheAlignment) {
  EXPECT_EQ(FieldTypeClause(ftString, 40), " Char(40)");
  EXPECT_EQ(FieldTypeClause(ftFloat, 0), " Numeric");
  EXPECT_EQ(FieldTypeClause(ftBoolean, 0), " Boolean");
  EXPECT_EQ(FieldTypeClause(ftMemo, 10), " BLOB(10,1)");
  EXPECT_EQ(FieldTypeClause(ftDate, 0), " Date");
  EXPECT_EQ(FieldTypeClause(ftTime, 0), " Time");
  EXPECT_EQ(FieldTypeClause(ftGraphic, 240), " BLOB(240,5)");
  EXPECT_EQ(FieldTypeClause(ftAutoInc, 0), " AutoInc");
}

// Types outside the eight get the engine's own clause; ftUnknown gets an empty string, which later
// leaves an empty item in the statement.
TEST(FieldTypeClause, OtherTypesGetTheEnginesClause) {
  EXPECT_EQ(FieldTypeClause(ftInteger, 0), " INTEGER");
  EXPECT_EQ(FieldTypeClause(ftSmallint, 0), " SMALLINT");
  EXPECT_EQ(FieldTypeClause(ftBlob, 0), " BLOB(0,2)");
  EXPECT_EQ(FieldTypeClause(ftDateTime, 0), " TIMESTAMP");
  EXPECT_EQ(FieldTypeClause(ftUnknown, 0), "");
}

// Builds against table "TAB.db" with a lookup that records each name asked and answers true only
// for names in archiveHas, compared in exact case.
class BuildAlterStatementTest : public ::testing::Test {
 protected:
  std::optional<std::string> Build(const TFieldDefs& templ, const TFieldDefs& archive,
                                   std::vector<std::string> archiveHas = {}) {
    // Cleared per call, so each expectation sees only the lookups of the Build just made.
    asked.clear();
    return BuildAlterStatement("TAB.db", templ, archive, [&, archiveHas](const std::string& name) {
      asked.push_back(name);
      return std::find(archiveHas.begin(), archiveHas.end(), name) != archiveHas.end();
    });
  }
  std::vector<std::string> asked;
};

// Fields at the same position match by name in any letter case and compare by type only: 40
// against 20 characters makes no item, and no lookup happens. A type change drops the archive's
// spelling and adds the template's.
TEST_F(BuildAlterStatementTest, MatchingNamesCompareTypesOnly) {
  EXPECT_EQ(Build({F("a", ftString, 40), F("B", ftFloat)}, {F("A", ftString, 20), F("b", ftFloat)}), std::nullopt);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(Build({F("Nome", ftString, 40)}, {F("NOME", ftFloat)}),
            "ALTER TABLE \"TAB.db\" Drop NOME, ADD Nome Char(40)");
  EXPECT_TRUE(asked.empty());
}

// Names that differ at a position ask the archive for the template's name: absent gives only ADD;
// present gives Drop of the archive's field, then ADD, e.g. X/Y with both held gives "Drop Y, ADD
// X Date".
TEST_F(BuildAlterStatementTest, DifferentNamesAskTheArchiveByTheTemplatesName) {
  EXPECT_EQ(Build({F("X", ftDate)}, {F("Y", ftDate)}), "ALTER TABLE \"TAB.db\" ADD X Date");
  EXPECT_EQ(asked, (std::vector<std::string>{"X"}));
  EXPECT_EQ(Build({F("X", ftDate), F("Y", ftTime)}, {F("Y", ftDate), F("X", ftTime)}, {"X", "Y"}),
            "ALTER TABLE \"TAB.db\" Drop Y, ADD X Date, Drop X, ADD Y Time");
}

// Past the archive's end each template field meets "A": B differs, is asked for and added; "a"
// matches "A" and adds nothing. With no archive field there is nothing to drop, even when the
// lookup answers true.
TEST_F(BuildAlterStatementTest, TemplateFieldsPastTheArchivesEndMeetItsLastField) {
  EXPECT_EQ(Build({F("A", ftAutoInc), F("B", ftBoolean), F("a", ftAutoInc)}, {F("A", ftAutoInc)}),
            "ALTER TABLE \"TAB.db\" ADD B Boolean");
  EXPECT_EQ(asked, (std::vector<std::string>{"B"}));
  // A table with no field at all: every template field is added.
  EXPECT_EQ(Build({F("A", ftAutoInc)}, {}, {"A"}), "ALTER TABLE \"TAB.db\" ADD A AutoInc");
}

// Archive fields beyond the template's count produce no Drop and no lookup.
TEST_F(BuildAlterStatementTest, ArchiveFieldsPastTheTemplatesEndAreNeverLookedAt) {
  EXPECT_EQ(Build({F("A", ftString, 5)}, {F("A", ftString, 5), F("Vecchio", ftFloat), F("Altro", ftMemo, 3)}),
            std::nullopt);
  EXPECT_TRUE(asked.empty());
}

// "Drop E, ADD T" where the archive holds T elsewhere: E is added again last
// with its own type, once, unless the statement adds a field of its name.
TEST_F(BuildAlterStatementTest, ADroppedFieldNoItemAddsAgainIsAddedLastWithItsOwnType) {
  // Trace: ID matches; Nome meets Vecchio, the archive holds Nome, so Vecchio is dropped and Nome
  // added; Vecchio is then added again at the end as Numeric.
  EXPECT_EQ(Build({F("ID", ftAutoInc), F("Nome", ftString, 30)},
                  {F("ID", ftAutoInc), F("Vecchio", ftFloat), F("Nome", ftString, 30)}, {"Nome"}),
            "ALTER TABLE \"TAB.db\" Drop Vecchio, ADD Nome Char(30), ADD Vecchio Numeric");
  // Added again by the template further on, in another letter case.
  EXPECT_EQ(Build({F("B", ftDate), F("a", ftMemo, 4)}, {F("A", ftMemo, 9), F("B", ftDate)}, {"A", "B"}),
            "ALTER TABLE \"TAB.db\" Drop A, ADD B Date, ADD a BLOB(4,1)");
  // Met twice past the archive's end, added again once.
  EXPECT_EQ(Build({F("A", ftDate), F("B", ftDate), F("X", ftDate), F("Y", ftDate)},
                  {F("X", ftDate), F("Y", ftDate), F("Z", ftString, 5)}, {"X", "Y", "Z"}),
            "ALTER TABLE \"TAB.db\" ADD A Date, ADD B Date, Drop Z, ADD X Date, Drop Z, ADD Y Date, ADD Z Char(5)");
}

// Items are joined with ", ": an empty clause gives "Drop A, " with nothing after, or a leading ",
// " when it is the first item.
TEST_F(BuildAlterStatementTest, TypeWithoutClauseLeavesAnEmptyItemForTheEngineToRefuse) {
  EXPECT_EQ(Build({F("A", ftUnknown)}, {F("A", ftString, 5)}), "ALTER TABLE \"TAB.db\" Drop A, ");
  EXPECT_EQ(Build({F("A", ftUnknown), F("B", ftDate)}, {F("Z", ftString, 5)}), "ALTER TABLE \"TAB.db\" , ADD B Date");
}

// Names holding a space, comma, parenthesis or semicolon are double-quoted; accented letters, °,
// underscore, hyphen and dot stay bare.
TEST_F(BuildAlterStatementTest, NamesThatLocalSqlCannotTakeBareAreQuoted) {
  EXPECT_EQ(Build({F("Data Nascita", ftDate)}, {F("Data Nascita", ftString, 10)}),
            "ALTER TABLE \"TAB.db\" Drop \"Data Nascita\", ADD \"Data Nascita\" Date");
  EXPECT_EQ(Build({F("Nome", ftString, 5), F("X, Drop Cognome", ftFloat)}, {F("Nome", ftString, 5)}),
            "ALTER TABLE \"TAB.db\" ADD \"X, Drop Cognome\" Numeric");
  EXPECT_EQ(Build({F("Peso(kg);", ftFloat)}, {F("Peso", ftFloat)}), "ALTER TABLE \"TAB.db\" ADD \"Peso(kg);\" Numeric");
  EXPECT_EQ(Build({F("N°_è-1.5", ftFloat)}, {F("Peso", ftFloat)}), "ALTER TABLE \"TAB.db\" ADD N°_è-1.5 Numeric");
  // A double quote inside the table name is doubled, so the whole text stays one quoted name.
  EXPECT_EQ(BuildAlterStatement("T\" Drop Nome, ADD \"Q.db", {F("A", ftDate)}, {F("B", ftDate)},
                                [](const std::string&) { return false; }),
            "ALTER TABLE \"T\"\" Drop Nome, ADD \"\"Q.db\" ADD A Date");
}

class FindTableFieldTest : public AlignmentDrive {};

TEST_F(FindTableFieldTest, FindsTheFieldInItsExactCaseAndClosesTheTable) {
  MakeArchive("ANAG", {F("Id", ftAutoInc), F("Nome", ftString, 30)}, {{std::nullopt, "Rossi"}});
  TSession& standard = engine->DefaultSession();

  // Lookup is exact in case, unlike the statement builder's name matching.
  EXPECT_EQ(FindTableField(standard, "ZAV", "ANAG.db", "Nome"), F("Nome", ftString, 30));
  EXPECT_EQ(FindTableField(standard, "ZAV", "ANAG.db", "NOME"), std::nullopt);
  EXPECT_EQ(FindTableField(standard, "ZAV", "ANAG.db", "Cognome"), std::nullopt);

  // Closed again: a statement may change the table at once.
  TQuery query(standard);
  query.SetDatabaseName("ZAV");
  query.SQL = {"ALTER TABLE \"ANAG.db\" ADD Cognome Char(30)"};
  EXPECT_NO_THROW(query.ExecSQL());
}

// A missing table or an unknown alias throws EDatabaseError rather than returning nullopt.
TEST_F(FindTableFieldTest, MissingTableRaisesADatabaseError) {
  EXPECT_THROW(FindTableField(engine->DefaultSession(), "ZAV", "MANCA.db", "Id"), EDatabaseError);
  EXPECT_THROW(FindTableField(engine->DefaultSession(), "NESSUNO", "ANAG.db", "Id"), EDatabaseError);
}

TEST_F(FindTableFieldTest, FinderReadsTheTableOnceForAllItsLookups) {
  MakeArchive("ANAG", {F("Id", ftAutoInc), F("Nome", ftString, 30)});
  // The finder reads the table's fields once; after the file is removed, later lookups still
  // answer from what was read.
  TableFieldFinder finder(engine->DefaultSession(), "ZAV", "ANAG.db");
  EXPECT_EQ(finder.Find("Id"), F("Id", ftAutoInc));
  fs::remove(ArchiveFile("ANAG.db"));
  EXPECT_EQ(finder.Find("Nome"), F("Nome", ftString, 30));
  EXPECT_EQ(finder.Find("nome"), std::nullopt);

  // Construction does not touch the table: the missing file is found only at the first Find.
  TableFieldFinder missing(engine->DefaultSession(), "ZAV", "ANAG.db");
  EXPECT_THROW(missing.Find("Id"), EDatabaseError);
}

}  // namespace
}  // namespace vorn::test
