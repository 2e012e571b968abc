// The installation journal: its JSON, the chain of digests, what a change,
// a removal or a stopped program leaves, and the tool that reads it.
#include "journal/Journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/Digest.h"
#include "journal/Json.h"
#include "platform/HostPath.h"
#include "platform/WinPath.h"
#include "tests/support/Environment.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ScratchFolder.h"

namespace vorn {
namespace {

// Texts in and out of the journal's JSON: what is written reads back the
// same; what is not JSON of its kind is refused.
class JsonText : public testing::TestWithParam<const char*> {};

TEST_P(JsonText, ReadsBackWhatItWrites) {
  const Json value = Json::Parse(GetParam());
  EXPECT_EQ(Json::Parse(value.Dump()).Dump(), value.Dump());
}

INSTANTIATE_TEST_SUITE_P(Values, JsonText,
                         testing::Values(R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})",
                                         R"({"z":-9223372036854775807,"a":0})",
                                         R"(["quote \" backslash \\ tab \t line \n cr \r", "\u0001\u007f"])",
                                         R"("\u00e8 \ud83d\ude00 già")", R"([[], {}, ""])"));

class NotJson : public testing::TestWithParam<const char*> {};

TEST_P(NotJson, IsRefused) { EXPECT_THROW(Json::Parse(GetParam()), EJsonFormat); }

INSTANTIATE_TEST_SUITE_P(Texts, NotJson,
                         testing::Values("", "{", R"({"a":1,"a":2})", "[1,]", "1.5", "01", "\"\\ud800\"",
                                         "\"a\nb\"", "99999999999999999999", "[1] 2", "nul",
                                         "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"));

TEST(JsonText, KeepsMembersInOrderAndReplacesByKey) {
  Json object = Json::Object();
  object.Set("b", 1).Set("a", "x").Set("b", 2);
  EXPECT_EQ(object.Dump(), R"({"b":2,"a":"x"})");
}

TEST(Digest, IsSha256OfBytesAndFiles) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  test::ScratchFolder scratch("vorn-journal");
  test::ScratchFolder::Write(scratch.Root() / "f", "abc");
  const auto digest = DigestFile(ToWinPath(scratch.Root() / "f"));
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->Size, 3);
  EXPECT_EQ(digest->Sha256, Sha256Hex("abc"));
  EXPECT_FALSE(DigestFile(ToWinPath(scratch.Root() / "missing")));
}

// A journal of a few records written by AppendJournalRecord.
class JournalFile : public testing::Test {
 protected:
  static constexpr int Count = 4;

  JournalFile() : scratch_("vorn-journal") {
    for (int i = 1; i <= Count; ++i) Append("step " + std::to_string(i));
    text_ = test::ScratchFolder::Read(Host());
  }

  std::filesystem::path Host() const { return scratch_.Root() / "VornZAV" / "Registro" / "Registro.jsonl"; }
  std::string Path() const { return JournalPath(ToWinPath(scratch_.Root() / "VornZAV")); }
  int64_t Append(const std::string& step) {
    Json record = NewJournalRecord(step);
    record.Set("digest", "not the journal's").Set("files", Json::Array().Push(Json::Object().Set("name", "a\"b")));
    return AppendJournalRecord(Path(), record);
  }
  // Where each record's line starts, and the end.
  std::vector<size_t> LineStarts() const {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] == '\n') starts.push_back(i + 1);
    }
    return starts;
  }

  test::ScratchFolder scratch_;
  std::string text_;
};

TEST_F(JournalFile, ChainsItsRecords) {
  const JournalCheck check = CheckJournal(Path());
  ASSERT_TRUE(check.Intact()) << check.Problem;
  ASSERT_EQ(check.Records.size(), static_cast<size_t>(Count));
  std::string previous(64, '0');
  for (int i = 0; i < Count; ++i) {
    const Json& record = check.Records[i].Record;
    EXPECT_EQ(check.Records[i].Number, i + 1);
    EXPECT_EQ(record.Find("prev")->AsString(), previous);
    EXPECT_EQ(record.Find("step")->AsString(), "step " + std::to_string(i + 1));
    EXPECT_EQ(record.Find("files")->Items()[0].Find("name")->AsString(), "a\"b");
    // The journal's members first, the digest last, the writer's own in between.
    EXPECT_EQ(record.Members().front().first, "record");
    EXPECT_EQ(record.Members().back().first, "digest");
    for (const char* key : {"utc", "local", "user", "computer", "version"}) EXPECT_TRUE(record.Find(key)) << key;
    previous = record.Find("digest")->AsString();
  }
  EXPECT_TRUE(check.IncompleteLines.empty());
}

// Any byte of a record before the last changed: that record is the first
// broken one.
TEST_F(JournalFile, FindsEveryChangedByteOfAnEarlierRecord) {
  const std::vector<size_t> starts = LineStarts();
  for (int record = 1; record < Count; ++record) {
    for (size_t at = starts[record - 1]; at < starts[record]; ++at) {
      std::string changed = text_;
      changed[at] = changed[at] == 'x' ? 'y' : 'x';
      const JournalCheck check = CheckJournalText(changed);
      ASSERT_FALSE(check.Intact()) << "byte " << at;
      EXPECT_EQ(check.BrokenRecord, record) << "byte " << at;
    }
  }
}

TEST_F(JournalFile, FindsARemovedOrReorderedRecord) {
  const std::vector<size_t> starts = LineStarts();
  auto line = [&](int record) { return text_.substr(starts[record - 1], starts[record] - starts[record - 1]); };
  for (int removed = 1; removed < Count; ++removed) {
    std::string without = text_;
    without.erase(starts[removed - 1], starts[removed] - starts[removed - 1]);
    const JournalCheck check = CheckJournalText(without);
    ASSERT_FALSE(check.Intact());
    EXPECT_EQ(check.BrokenRecord, removed);
  }
  const JournalCheck swapped = CheckJournalText(line(2) + line(1) + line(3) + line(4));
  ASSERT_FALSE(swapped.Intact());
  EXPECT_EQ(swapped.BrokenRecord, 1);
}

// The program stopped while writing the last record, at any byte: the
// earlier records are whole, the last line is reported cut short (not a
// break), and the next record carries on from the last whole one.
TEST_F(JournalFile, SurvivesAStopAtAnyByteOfTheLastRecord) {
  const std::vector<size_t> starts = LineStarts();
  const std::string before = text_.substr(0, starts[Count - 1]);
  for (size_t cut = starts[Count - 1] + 1; cut < text_.size(); ++cut) {
    const JournalCheck check = CheckJournalText(text_.substr(0, cut));
    ASSERT_TRUE(check.Intact()) << "cut at " << cut << ": " << check.Problem;
    const bool whole = cut == text_.size() - 1;  // only the line's end missing
    EXPECT_EQ(check.Records.size(), static_cast<size_t>(whole ? Count : Count - 1)) << cut;
    EXPECT_EQ(check.IncompleteLines, whole ? std::vector<size_t>{} : std::vector<size_t>{Count}) << cut;
  }

  const size_t cut = starts[Count - 1] + 40;
  test::ScratchFolder::Write(Host(), text_.substr(0, cut));
  EXPECT_EQ(Append("after the stop"), Count);
  const JournalCheck check = CheckJournal(Path());
  ASSERT_TRUE(check.Intact()) << check.Problem;
  EXPECT_EQ(check.IncompleteLines, std::vector<size_t>{Count});
  ASSERT_EQ(check.Records.size(), static_cast<size_t>(Count));
  EXPECT_EQ(check.Records.back().Record.Find("torn")->AsNumber(), 40);
  EXPECT_EQ(check.Records.back().Line, static_cast<size_t>(Count + 1));

  // A cut line that a later record does not account for is a break.
  std::string forged = test::ScratchFolder::Read(Host());
  forged.insert(starts[1], text_.substr(starts[1], 30) + "\n");
  EXPECT_FALSE(CheckJournalText(forged).Intact());
}

TEST(JournalMissing, IsEmptyAndIntact) {
  test::ScratchFolder scratch("vorn-journal");
  const JournalCheck check = CheckJournal(JournalPath(ToWinPath(scratch.Root())));
  EXPECT_TRUE(check.Intact());
  EXPECT_TRUE(check.Records.empty());
}

// The tool over a journal: show and verify, their exit statuses.
TEST_F(JournalFile, ToolShowsAndVerifies) {
  const std::string tool = test::ToolProgram("vorn-journal");
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "vorn-journal is not built";
  const std::string folder = "'" + test::PathText(scratch_.Root() / "VornZAV") + "'";
  auto run = [&](const std::string& arguments) { return test::RunCommand(tool + " " + arguments + " 2>&1"); };
  const test::CommandRun verify = run("verify " + folder);
  EXPECT_EQ(verify.Status, 0) << verify.Output;
  EXPECT_NE(verify.Output.find("intact: 4 records"), std::string::npos) << verify.Output;

  const test::CommandRun show = run("show " + folder + " --since 2000-01-01");
  EXPECT_EQ(show.Status, 0);
  EXPECT_NE(show.Output.find("Record 4 "), std::string::npos) << show.Output;
  EXPECT_NE(show.Output.find("  step: step 4\n"), std::string::npos) << show.Output;
  EXPECT_LT(show.Output.find("Record 1 "), show.Output.find("Record 4 "));
  EXPECT_EQ(run("show " + folder + " --until 2000-01-01").Output.find("Record"), std::string::npos);
  EXPECT_EQ(run("show " + folder + " --since yesterday").Status, 2);

  std::string changed = text_;
  changed[LineStarts()[1] + 5] ^= 1;
  test::ScratchFolder::Write(Host(), changed);
  const test::CommandRun broken = run("verify " + folder);
  EXPECT_EQ(broken.Status, 1);
  EXPECT_NE(broken.Output.find("broken at record 2 (line 2)"), std::string::npos) << broken.Output;
}

}  // namespace
}  // namespace vorn
