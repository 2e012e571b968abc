// The plan of an alignment against the run that follows it on the same
// archive: the same statements, the same outcome table by table, and not a
// byte changed by the plan.
#include "alignment/AlignmentPlan.h"

#include <gtest/gtest.h>

#include <map>

#include "alignment/ArchiveAlignment.h"
#include "tests/alignment/AlignmentDrive.h"

namespace vorn::test {
namespace {

// Fixture that compares the plan of an alignment with the run that follows it.
class AlignmentPlanTest : public AlignmentDrive {
 protected:
  // Every file of the drive and its bytes.
  std::map<std::string, std::string> Files() const {
    // Snapshot of every regular file under the drive's root with its full bytes. Comparing two
    // snapshots shows that the planning step wrote, created and deleted nothing.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(Host(""))) {
      if (entry.is_regular_file()) files[entry.path().string()] = Read(entry.path());
    }
    return files;
  }
};

// Each table sets up one planned case, as listed in the comment above.
TEST_F(AlignmentPlanTest, ThePlanIsWhatTheRunThenDoesAndChangesNothing) {
  // Converted, refused, moved (the field a first update added at the end),
  // kept after the template's fields (one the template no longer holds),
  // added, nothing to do, missing.
  MakeTemplate("Pazienti", {F("Id", ftAutoInc), F("Peso", ftString, 10)});
  // Three rows, one of which is empty; the plan counts only the 2 values that will be converted.
  MakeArchive("Pazienti", {F("Id", ftAutoInc), F("Peso", ftFloat)}, {{"", "71.5"}, {"", ""}, {"", "72.5"}});
  MakeTemplate("Misure", {F("Id", ftAutoInc), F("Valore", ftString, 4)});
  // 1.5 fits in 4 characters but 1234.25 does not, so 1 of 2 values refuses the change.
  MakeArchive("Misure", {F("Id", ftAutoInc), F("Valore", ftFloat)}, {{"", "1.5"}, {"", "1234.25"}});
  MakeTemplate("Referti", {F("ID", ftAutoInc), F("Nome", ftString, 30), F("Medico", ftString, 30),
                           F("Esito", ftString, 40)});
  // Medico was appended at the end by an earlier update, while the template puts it before Esito.
  MakeArchive("Referti", {F("ID", ftAutoInc), F("Nome", ftString, 30), F("Esito", ftString, 40),
                          F("Medico", ftString, 30)},
              {{"", "Rossi", "Negativo", ""}, {"", "Bianchi", "Positivo", "Verdi"}});
  MakeTemplate("Storico", {F("Id", ftAutoInc), F("Nota", ftString, 20), F("Data", ftDate)});
  // Vecchio is no longer in the template and stands before Nota, so it is moved after the
  // template's fields, and Data is added.
  MakeArchive("Storico", {F("Id", ftAutoInc), F("Vecchio", ftString, 20), F("Nota", ftString, 20)},
              {{"", "via", "resta"}, {"", "", "resta"}, {"", "via", ""}});
  MakeTemplate("Anag", {F("Id", ftAutoInc)});
  MakeArchive("Anag", {F("Id", ftAutoInc)}, {{""}});
  // There is no archive for Nuova, so the plan copies it from the template.
  MakeTemplate("Nuova", {F("Id", ftAutoInc)});
  const std::map<std::string, std::string> before = Files();

  // The plan is taken before the run, over the same template folder the run uses.
  const std::vector<TablePlan> plans = PlanAlignment(*sessionVORN, TemplateDir);

  EXPECT_EQ(Files(), before);
  std::map<std::string, std::vector<std::string>> described;
  for (const TablePlan& plan : plans) described[plan.TableName] = DescribeTablePlan(plan);
  EXPECT_EQ(described["Pazienti"],
            (std::vector<std::string>{"Pazienti: ALTER TABLE \"Pazienti.db\" Drop Peso, ADD Peso Char(10)",
                                      "  records 3", "  converted Peso NUMERIC to CHAR(10): 2 values"}));
  EXPECT_EQ(described["Misure"],
            (std::vector<std::string>{"Misure: ALTER TABLE \"Misure.db\" Drop Valore, ADD Valore Char(4)",
                                      "  refused Valore NUMERIC to CHAR(4): 1 of 2 values would not convert"}));
  EXPECT_EQ(described["Referti"],
            (std::vector<std::string>{"Referti: ALTER TABLE \"Referti.db\" Drop Esito, ADD Medico Char(30), Drop "
                                      "Medico, ADD Esito Char(40)",
                                      "  records 2", "  moved Medico: 1 value", "  moved Esito: 2 values"}));
  EXPECT_EQ(described["Storico"],
            (std::vector<std::string>{"Storico: ALTER TABLE \"Storico.db\" Drop Vecchio, ADD Nota Char(20), ADD "
                                      "Data Date, ADD Vecchio Char(20)",
                                      "  records 3", "  moved Nota: 2 values", "  added Data DATE",
                                      "  moved Vecchio: 2 values"}));
  EXPECT_EQ(described["Anag"], std::vector<std::string>{"Anag: nothing to do"});
  EXPECT_EQ(described["Nuova"], std::vector<std::string>{"Nuova: missing, copied from the template"});

  std::vector<std::pair<std::string, AlterResult>> done;
  // Records each executed statement and its result in order, so the plans can be matched against
  // them one by one.
  alignment->OnStatementDone = [&](const std::string& statement, const AlterResult& result) {
    done.emplace_back(statement, result);
  };
  alignment->AllineaVersioneClick();

  size_t next = 0;
  bool allSucceed = true;
  // Plans without a statement (nothing to do, or copied from the template) execute nothing, so
  // next advances only on plans that have a statement.
  for (const TablePlan& plan : plans) {
    SCOPED_TRACE(plan.TableName);
    allSucceed = allSucceed && plan.WouldSucceed();
    // A table counts as copied exactly when its archive file was absent from the snapshot.
    EXPECT_EQ(plan.CopiedFromTemplate, !before.count(ArchiveFile(plan.TableName + ".db").string()));
    if (!plan.Statement) continue;
    ASSERT_LT(next, done.size());
    const auto& [statement, result] = done[next++];
    EXPECT_EQ(statement, *plan.Statement);
    EXPECT_EQ(result.Failed, !plan.WouldSucceed());
    // A refused run must report the same message the plan gave as its refusal.
    if (result.Failed) {
      EXPECT_EQ(result.Message, plan.Outcome->Refusal);
      continue;
    }
    // The run counts the values of the fields its change touches.
    TAlterOutcome expected = *plan.Outcome;
    ASSERT_TRUE(result.Outcome);
    ASSERT_EQ(result.Outcome->Fields.size(), expected.Fields.size());
    // The plan counts every field, while the run counts only the fields its change touches and
    // reports -1 for the rest; the expected outcome is masked to match.
    for (size_t i = 0; i < expected.Fields.size(); ++i) {
      if (result.Outcome->Fields[i].Values < 0) expected.Fields[i].Values = -1;
    }
    EXPECT_EQ(*result.Outcome, expected);
  }
  // Every executed statement has been matched to a plan.
  EXPECT_EQ(next, done.size());
  EXPECT_EQ(alignment->AlignmentFailed(), !allSucceed);
  // The plan taken after the run still lists the same tables.
  EXPECT_EQ(PlanAlignment(*sessionVORN, TemplateDir).size(), plans.size());
}

}  // namespace
}  // namespace vorn::test
