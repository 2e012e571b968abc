// Extraction: selection, safety of names, the overwrite rule, progress
// events, failures by the failure table, and that an existing file is only
// ever replaced by complete, CRC-checked content.
#include "zip/Extract.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <regex>
#include <tuple>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/FolderTree.h"
#include "tests/support/RealWindows.h"
#include "tests/support/RunCommand.h"
#include "tests/zip/ZipTestSupport.h"
#include "zip/ZipMessageIds.h"
#include "zip/ZipUnpacker.h"

namespace vorn {
namespace {

using ziptest::Entry;
using ziptest::ZipBuilder;
namespace fs = std::filesystem;

// The bytes depend only on the seed, so a test gets the expected content by calling this again
// with the same arguments: RandomBytes(5000, 1) both builds Setup.exe and checks what was written.
std::string RandomBytes(size_t size, unsigned seed) {
  std::string out(size, '\0');
  std::mt19937 gen(seed);
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

// Each test gets a fresh folder whose out subfolder is the extraction base, with folder names,
// overwrite and forced folders turned on. Every message, progress order, update delta and skip is
// kept in order, so a test can compare whole sequences. Tests that need other hooks replace
// OnProgress after construction.
class ExtractTest : public ::testing::Test {
 protected:
  ExtractTest() : zip(nullptr, &dialogs) {
    fs::create_directories(temp.Host("out"));
    // A test that needs another rule calls SetExtrOptions again, for example without ExtrOverWrite
    // so that existing files are kept.
    zip.SetExtrOptions(ExtrDirNames | ExtrOverWrite | ExtrForceDirs);
    // The base is given in the program's Windows form with a trailing backslash, and the base-path
    // error text checked in MissingBaseFolderWithoutForceDirs repeats it exactly.
    zip.SetExtrBaseDir(temp.Win("out") + "\\");
    // Stored as "id text", so a success line reads like "0 Unzipped file readme.txt of size 5".
    zip.OnMessage = [this](void*, int id, const std::string& text) { messages.push_back(std::to_string(id) + " " + text); };
    zip.OnProgress = [this](void*, TZUProgressDetails& d) {
      events.push_back(d.Order());
      // Only ProgressUpdate deltas are kept, and tests sum them against the compressed sizes that
      // were read.
      if (d.Order() == ProgressUpdate) deltas.push_back(d.Delta());
    };
    zip.OnSkipped = [this](void*, const std::string& name, TZUSkipTypes reason, int& error) {
      // Stored as "name:reason:id", with the name spelled as the extractor reports it
      // (backslashes), for example "two.txt:StCRCError:24".
      skips.push_back(name + ":" + SkipTypeName(reason) + ":" + std::to_string(ZipErrId(error)));
    };
  }
  // Writes the archive as t.zip, replacing any earlier one, and hands its name to the unpacker
  // before extracting. It returns Extract's code: 0 on success, otherwise a Msg value.
  int ExtractArchive(const ZipBuilder& builder) {
    zip.SetZipFileName(temp.Write("t.zip", builder.Build()));
    return zip.Extract();
  }
  // Reads through the host path of out, so a relative name uses forward slashes on every platform.
  std::string Out(const std::string& relative) const { return temp.Read("out/" + relative); }
  bool Exists(const std::string& relative) const { return fs::exists(temp.Host("out/" + relative)); }
  // Files left anywhere in the test folder, beside the archive.
  std::vector<std::string> AllFiles() const {
    std::vector<std::string> files;
    // Walks the whole test folder, not only out, so a file written outside the base, or a
    // temporary file left anywhere, shows up.
    for (const auto& item : fs::recursive_directory_iterator(temp.Root())) {
      const std::string rel = fs::relative(item.path(), temp.Root()).generic_string();
      // rfind at position 0 tests for a prefix, so drive_c and everything below it are left out,
      // as are the archive and all folders.
      if (item.is_regular_file() && rel != "t.zip" && rel.rfind("drive_c", 0) != 0) files.push_back(rel);
    }
    // Sorted so that comparisons do not depend on the order in which the folder is read.
    std::sort(files.begin(), files.end());
    return files;
  }

  ziptest::TempFolder temp;
  ziptest::FakeDialogs dialogs;
  TZipUnpacker zip;
  std::vector<std::string> messages, skips;
  std::vector<TZUProgressType> events;
  std::vector<int64_t> deltas;
};

TEST_F(ExtractTest, EverythingWithFoldersAndTheTypicalEventSequence) {
  ZipBuilder b;
  b.Entries = {Entry("Dbe_2018/"), Entry("Dbe_2018/Setup.exe", RandomBytes(5000, 1), true),
               Entry("readme.txt", "hello")};
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(zip.ErrMessage(), "Success");
  EXPECT_EQ(zip.SuccessCnt(), 3);
  EXPECT_EQ(Out("Dbe_2018/Setup.exe"), RandomBytes(5000, 1));
  EXPECT_EQ(Out("readme.txt"), "hello");
  // After the run FSpecArgs names what was extracted, separated by backslashes, with a folder
  // keeping its trailing backslash.
  EXPECT_EQ(zip.FSpecArgs(), (std::vector<std::string>{"Dbe_2018\\", "Dbe_2018\\Setup.exe", "readme.txt"}));
  EXPECT_TRUE(zip.FSpecArgsExcl().empty());
  // The folder entry Dbe_2018/ gets only a NewFile. Each file gets NewFile, one ProgressUpdate for
  // its single block, then EndOfItem. EndOfBatch closes the run.
  const std::vector<TZUProgressType> expected = {TotalFiles2Process, TotalSize2Process, NewFile,   NewFile,
                                                 ProgressUpdate,     EndOfItem,         NewFile,   ProgressUpdate,
                                                 EndOfItem,          EndOfBatch};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(messages.back(), "0 Unzipped file readme.txt of size 5");
  EXPECT_EQ(zip.ShowProgress(), ZspFull);
  EXPECT_TRUE(dialogs.Requests.empty());
  // The archive is closed again once the run is over.
  EXPECT_FALSE(zip.Body().Reader()->IsOpen());
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"out/Dbe_2018/Setup.exe", "out/readme.txt"}));
}

TEST_F(ExtractTest, TimesAndAttributesComeFromTheEntry) {
  ZipBuilder b;
  b.Entries = {Entry("ro.txt", "r")};
  b.Entries[0].ExtAttr = FILE_ATTRIBUTE_READONLY;
  EXPECT_EQ(ExtractArchive(b), 0);
  FileTime expected = 0;
  // The expected stamp is a DOS date and time converted by DosDateTimeToFileTime, so the check
  // holds only if the file gets the entry's time and not the time it was written.
  ASSERT_TRUE(DosDateTimeToFileTime(0x58E1, 0x6000, expected));
  FileInfo info;
  ASSERT_TRUE(GetFileInfo(temp.Win("out/ro.txt"), info));
  EXPECT_EQ(info.LastWriteTime, expected);
  // Attributes come from the entry's ExtAttr, so the extracted file is read-only too.
  EXPECT_TRUE(info.Attributes & FILE_ATTRIBUTE_READONLY);
}

TEST_F(ExtractTest, ExistingReadOnlyAndNewerTargetsAreReplaced) {
  std::ofstream(temp.Host("out/a.txt")) << "old content";
  // Neither a read-only target nor a target newer than the entry may stop the replacement.
  SetFileAttributes(temp.Win("out/a.txt"), FILE_ATTRIBUTE_READONLY);
  std::ofstream(temp.Host("out/b.txt")) << "newer";
  SetFileLastWriteTime(temp.Win("out/b.txt"), FileTimeNow());
  ZipBuilder b;
  // B.TXT matches the existing b.txt whatever the case, so the file is replaced rather than
  // doubled, and Out("b.txt") reads it.
  b.Entries = {Entry("a.txt", "new a"), Entry("B.TXT", "new b")};
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(Out("a.txt"), "new a");
  EXPECT_EQ(Out("b.txt"), "new b");
  // The new file carries the entry's attributes, which have no read-only bit, so the old file's
  // attribute does not survive.
  EXPECT_FALSE(GetFileAttributes(temp.Win("out/a.txt")) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(zip.SuccessCnt(), 2);
}

// A temporary file left by an extraction that was killed while replacing a
// file (or a temporary folder, left while making a folder) goes when the
// next extraction writes a file or makes a folder in its folder; those of a
// writer that still runs, and names that are not ours, stay.
TEST_F(ExtractTest, WritingClearsTheTemporaryFilesOfKilledExtractions) {
  // A process id known to have ended, so names carrying it count as left by a dead writer; the
  // test's own id stands for a writer that is still running.
  const unsigned child = test::EndedProcessId();
  ASSERT_GT(child, 0u);
  auto name = [](unsigned writer, const char* tail = "abcd") {
    char text[32];
    // A name is ~vzt, eight hex digits of the writer's id, "0000", a four-character tail and .tmp.
    // Writer 0x1a2b with the default tail gives "~vzt00001a2b0000abcd.tmp", 24 characters, which
    // fits the 32-byte buffer.
    std::snprintf(text, sizeof text, "~vzt%08x0000%s.tmp", writer, tail);
    return std::string(text);
  };
  fs::create_directories(temp.Host("out/sub"));
  std::ofstream(temp.Host("out/sub/a.txt")) << "old";
  const std::string dead = name(child), running = name(test::CurrentProcessId());
  // Three leftovers sit beside sub/a.txt. The dead writer's one goes when sub/a.txt is written;
  // the running writer's one and ~vztnotours.tmp, which does not follow the name form, stay.
  for (const std::string& left : {dead, running, std::string("~vztnotours.tmp")}) {
    std::ofstream(temp.Host("out/sub/" + left)) << "half";
  }
  // b.txt is written into out itself, so the dead writer's file here is swept too.
  std::ofstream(temp.Host("out/" + dead)) << "half";  // a new file written there too
  fs::create_directories(temp.Host("out/other"));
  std::ofstream(temp.Host("out/other/" + dead)) << "half";  // nothing written there: left alone
  // Folders holding a folder and files; a new folder is made beside them.
  const std::string deadFolder = name(child, "beef"), runningFolder = name(test::CurrentProcessId(), "beef");
  // The tail "beef" names temporary folders, one per writer, each holding a subfolder and files,
  // inside new, where new/made is created during the run.
  for (const std::string& left : {deadFolder, runningFolder}) {
    fs::create_directories(temp.Host("out/new/" + left + "/inner"));
    std::ofstream(temp.Host("out/new/" + left + "/inner/c.txt")) << "half";
    std::ofstream(temp.Host("out/new/" + left + "/d.txt")) << "half";
  }
  ZipBuilder b;
  b.Entries = {Entry("sub/a.txt", "new"), Entry("b.txt", "new b"), Entry("new/made/e.txt", "new e")};
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(Out("sub/a.txt"), "new");
  EXPECT_EQ(Out("new/made/e.txt"), "new e");
  EXPECT_FALSE(Exists("sub/" + dead));
  EXPECT_TRUE(Exists("sub/" + running));
  EXPECT_TRUE(Exists("sub/~vztnotours.tmp"));
  EXPECT_FALSE(Exists(dead));
  EXPECT_TRUE(Exists("other/" + dead));
  // Temporary folders are made, and swept, only where new folders are
  // published whole.
  EXPECT_EQ(Exists("new/" + deadFolder), !FolderTree::PublishesFolders());
  // The running writer's folder stays whole in both cases.
  EXPECT_TRUE(Exists("new/" + runningFolder + "/inner/c.txt"));
}

// A folder the extraction makes appears at the end, whole: until then its
// files are in a temporary folder beside it (where folders can be renamed),
// and a file that fails inside it is not there either.
TEST_F(ExtractTest, NewFoldersAppearWhole) {
  // Vecchia exists beforehand, so only its new subfolder Altra is made during the run, while Nuova
  // is wholly new.
  fs::create_directories(temp.Host("out/Vecchia"));
  ZipBuilder b;
  // nuova/Sotto names the same folder as Nuova in another case, and entry 3, Nuova/bad.txt, gets a
  // wrong CRC.
  b.Entries = {Entry("Nuova/"), Entry("Nuova/a.txt", "a"), Entry("nuova/Sotto/b.txt", RandomBytes(90000, 3), true),
               Entry("Nuova/bad.txt", "bad"), Entry("Vecchia/Altra/c.txt", "c"), Entry("d.txt", "d")};
  b.Entries[3].CrcDelta = 1;
  std::vector<std::string> during;  // what is there before the last entry, temporary names as "~vzt"
  zip.OnProgress = [&](void*, TZUProgressDetails& d) {
    // The snapshot is taken once, at the NewFile of the last entry, before the run ends.
    if (d.Order() != NewFile || d.ItemName() != "d.txt") return;
    for (const auto& item : fs::recursive_directory_iterator(temp.Host("out"))) {
      const std::string name = fs::relative(item.path(), temp.Host("out")).generic_string();
      // A temporary name has 16 hex digits after ~vzt, starting with the writer's id, so it is
      // reduced to "~vzt" to keep the comparison stable.
      during.push_back(std::regex_replace(name, std::regex("~vzt[0-9a-f]{16}\\.tmp"), "~vzt"));
    }
    std::sort(during.begin(), during.end());
  };
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(skips, std::vector<std::string>{"Nuova\\bad.txt:StCRCError:24"});
  // The five successes are Nuova/, a.txt, Sotto/b.txt, Altra/c.txt and d.txt; bad.txt is the
  // skipped sixth entry.
  EXPECT_EQ(zip.SuccessCnt(), 5);
  EXPECT_EQ(Out("Nuova/Sotto/b.txt"), RandomBytes(90000, 3));
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"out/Nuova/Sotto/b.txt", "out/Nuova/a.txt",
                                                  "out/Vecchia/Altra/c.txt", "out/d.txt"}));
  EXPECT_EQ(ListDirectory(temp.Win("out")).size(), 3u);  // no temporary folder left
  const std::vector<std::string> hidden = {"Vecchia", "Vecchia/~vzt", "Vecchia/~vzt/c.txt", "~vzt",
                                           "~vzt/Sotto", "~vzt/Sotto/b.txt", "~vzt/a.txt"};
  const std::vector<std::string> plain = {"Nuova",   "Nuova/Sotto",   "Nuova/Sotto/b.txt",  "Nuova/a.txt",
                                          "Vecchia", "Vecchia/Altra", "Vecchia/Altra/c.txt"};
  // With publishing, Nuova's content waits in out/~vzt and Altra's in Vecchia/~vzt, and neither
  // Nuova nor Altra exists yet. Without publishing, the folders are made in place.
  EXPECT_EQ(during, FolderTree::PublishesFolders() ? hidden : plain);
}

// In a new folder the decoding thread makes small files ahead under their
// names; those an earlier entry needs (a name cleaned to the same, a
// folder) give way, a bad one is removed, and after a stop (the parameter)
// none of the entries passed over appears: the same as extracting one
// entry at a time.
class ExtractAheadTest : public ExtractTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ExtractAheadTest, FilesMadeAheadInANewFolderGiveWay) {
  const bool stop = GetParam();
  ZipBuilder b;
  std::vector<std::string> expected;
  std::map<std::string, std::string> contents;
  for (int i = 0; i < 300; ++i) {
    std::string name = "Nuova/f" + std::to_string(1000 + i) + ".txt";
    // Entry i holds i % 40 + 1 copies of one letter, so every file is 1 to 40 bytes and lies in
    // the new folder Nuova.
    std::string data = std::string(static_cast<size_t>(i % 40 + 1), static_cast<char>('a' + i % 26));
    // Entries 100, 104 and 160 all name Nuova/dup.txt once the "." part is dropped and case is
    // ignored, and the last one, holding "third", must win.
    if (i == 100) name = "Nuova/./dup.txt";
    if (i == 104) name = "Nuova/dup.txt";
    if (i == 160) std::tie(name, data) = std::pair("Nuova/DUP.TXT", "third");
    // Entry 150 makes the folder Nuova/x, so entry 154, a file with that name, fails; entry 200
    // fails its CRC check.
    if (i == 150) std::tie(name, data) = std::pair("Nuova/x/y.txt", "inside");
    if (i == 154) name = "Nuova/x";
    b.Entries.push_back(Entry(name, data, true));
    if (i == 200) b.Entries.back().CrcDelta = 1;
    // All other entries are expected, and with a stop only those with i < 250. ItemNumber counts
    // from 1 (item 1 is a.txt in StopSkipsTheRemainingEntries), so item 250 is i = 249.
    if (i != 100 && i != 104 && i != 150 && i != 154 && i != 160 && i != 200 && (!stop || i < 250)) {
      expected.push_back("out/" + name);
      contents[name] = data;
    }
  }
  expected.push_back("out/Nuova/dup.txt");
  expected.push_back("out/Nuova/x/y.txt");
  std::sort(expected.begin(), expected.end());
  zip.OnProgress = [&](void*, TZUProgressDetails& d) {
    // Stopping after item 250 leaves entries 250 to 299, 50 of them, to be skipped; with the two
    // failures that makes the 52 skips checked below.
    if (stop && d.Order() == EndOfItem && d.ItemNumber() == 250) d.SetStop(true);
  };
  EXPECT_EQ(ExtractArchive(b), stop ? MsgEntryCancelled : 0);
  EXPECT_EQ(AllFiles(), expected);
  // The file keeps its lower-case name and holds the content of the last entry that names it.
  EXPECT_EQ(Out("Nuova/dup.txt"), "third");
  EXPECT_EQ(Out("Nuova/x/y.txt"), "inside");
  for (const auto& [name, data] : contents) EXPECT_EQ(Out(name), data) << name;
  ASSERT_GE(skips.size(), 2u);
  // The clash with the folder is met first, since entry 154 comes before entry 200.
  EXPECT_EQ(skips[0], "Nuova\\x:StGeneralExtractError:57");
  EXPECT_EQ(skips[1], "Nuova\\f1200.txt:StCRCError:24");
  EXPECT_EQ(skips.size(), stop ? 52u : 2u);
  // Only Nuova is left in out, so no temporary folder remains from files made ahead.
  EXPECT_EQ(ListDirectory(temp.Win("out")).size(), 1u);  // no temporary folder left
}

INSTANTIATE_TEST_SUITE_P(ToTheEndOrStopped, ExtractAheadTest, ::testing::Bool());

TEST_F(ExtractTest, WithoutOverwriteExistingFilesAreKept) {
  zip.SetExtrOptions(ExtrDirNames | ExtrForceDirs);
  // Without ExtrOverWrite an existing target wins, and the entry is skipped with StNoOverwrite.
  std::ofstream(temp.Host("out/a.txt")) << "keep";
  ZipBuilder b;
  b.Entries = {Entry("a.txt", "new")};
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(Out("a.txt"), "keep");
  EXPECT_EQ(skips, std::vector<std::string>{"a.txt:StNoOverwrite:92"});
}

TEST_F(ExtractTest, UnsafeNamesAreSkippedAndNothingIsWrittenOutside) {
  ZipBuilder b;
  // These are parent steps, absolute and rooted paths, drive-relative and drive paths, a UNC path,
  // device names in either case or with an extension, parts ending in a space or a dot, and a path
  // that climbs out through a folder.
  for (const std::string name : {"../x.txt", "..\\y.txt", "/abs.txt", "\\root.txt", "C:c.txt", "C:\\d.txt",
                                 "\\\\server\\share\\e.txt", "con.txt", "Con.txt", "LPT1", "trailing /f",
                                 "dot./g", "a/../../h.txt"}) {
    b.Entries.push_back(Entry(name, "x"));
  }
  // A 300-character file name is the fourteenth refusal.
  b.Entries.push_back(Entry(std::string(300, 'l') + ".txt", "x"));
  // a/.. cancels out inside the base, so this entry is allowed and written as fine.txt.
  b.Entries.push_back(Entry("a/../fine.txt", "fine"));
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(zip.SuccessCnt(), 1);
  EXPECT_EQ(AllFiles(), std::vector<std::string>{"out/fine.txt"});
  // An entry whose name was changed is listed as "original :: used".
  EXPECT_EQ(zip.FSpecArgs(), std::vector<std::string>{"a\\..\\fine.txt :: fine.txt"});
  EXPECT_EQ(skips.size(), 14u);
  EXPECT_EQ(skips[0], "..\\x.txt:StGeneralExtractError:26");
  EXPECT_EQ(zip.FSpecArgsExcl().size(), 14u);
  EXPECT_TRUE(dialogs.Requests.empty());
  // Refused names are skipped, not treated as errors, so the run still succeeds.
  EXPECT_EQ(zip.ErrCode(), 0);
}

TEST_F(ExtractTest, VORN_ON_REAL_WINDOWS(FileOrLinkInTheWayOfAFolder)) {
  VORN_SKIP_UNDER_WINE("wine's symbolic links are not the reparse points the folder walk refuses");
  // A plain file named x stands where entries need a folder named x.
  std::ofstream(temp.Host("out/x")) << "a file";
  // Links placed beforehand inside the base folder, to a folder and a file
  // outside it: a path is never walked through one, and a link where a file
  // goes is replaced by the file.
  fs::create_directories(temp.Host("outside/deep"));
  std::ofstream(temp.Host("outside/x.txt")) << "outside";
  std::ofstream(temp.Host("outside/file.txt")) << "outside file";
  // out/sub is a folder link that leads outside the base, and the SUB/ entries reach it whatever
  // the case.
  fs::create_directory_symlink(temp.Host("outside"), temp.Host("out/sub"));
  fs::create_symlink(temp.Host("outside/file.txt"), temp.Host("out/link.txt"));
  ZipBuilder b;
  b.Entries = {Entry("x/"),          Entry("x/y.txt", "y"),           Entry("z/deep/w.txt", "w"),
               Entry("sub/x.txt", "in"), Entry("SUB/new/n.txt", "n"), Entry("sub/deep/"),
               Entry("sub/"),        Entry("link.txt", "replaced")};
  EXPECT_EQ(ExtractArchive(b), 0);
  // Every entry under x or sub fails with StPathError, while z/deep/w.txt, whose folders are new,
  // and link.txt succeed.
  EXPECT_EQ(skips, (std::vector<std::string>{"x\\:StPathError:30", "x\\y.txt:StPathError:30",
                                             "sub\\x.txt:StPathError:30", "SUB\\new\\n.txt:StPathError:30",
                                             "sub\\deep\\:StPathError:30", "sub\\:StPathError:30"}));
  EXPECT_EQ(zip.SuccessCnt(), 2);
  EXPECT_EQ(Out("x"), "a file");
  EXPECT_EQ(Out("z/deep/w.txt"), "w");
  // The link itself is replaced, not followed, so outside/file.txt keeps its content, as checked
  // below.
  EXPECT_FALSE(fs::is_symlink(temp.Host("out/link.txt")));
  EXPECT_EQ(Out("link.txt"), "replaced");
  // Nothing outside changed.
  EXPECT_EQ(temp.Read("outside/x.txt"), "outside");
  EXPECT_EQ(temp.Read("outside/file.txt"), "outside file");
  EXPECT_FALSE(fs::exists(temp.Host("outside/new")));
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"out/link.txt", "out/x", "out/z/deep/w.txt", "outside/file.txt",
                                                  "outside/x.txt"}));
  EXPECT_TRUE(dialogs.Requests.empty());
}

TEST_F(ExtractTest, UnixSymbolicLinkBecomesAPlainFile) {
  ZipBuilder b;
  b.Entries = {Entry("link", "/etc/passwd")};
  // The upper 16 bits of the external attributes hold a Unix mode; 0120777 has the symbolic-link
  // type, and the entry's data is the link's target.
  b.Entries[0].ExtAttr = 0120777u << 16;
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_FALSE(fs::is_symlink(temp.Host("out/link")));
  // The target text becomes the content of a plain file.
  EXPECT_EQ(Out("link"), "/etc/passwd");
}

TEST_F(ExtractTest, ProgressCountsPerBlock) {
  ZipBuilder b;
  // The entry is stored, so its 100000 bytes are read as three full 32768-byte blocks and a last
  // block of 100000 − 98304 = 1696. The empty file adds no update.
  b.Entries = {Entry("empty.txt", ""), Entry("big.bin", RandomBytes(100000, 2))};
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(Out("empty.txt"), "");
  EXPECT_EQ(deltas, (std::vector<int64_t>{32768, 32768, 32768, 1696}));
  EXPECT_EQ(zip.ProgressDetail().TotalSize(), 100000);
  EXPECT_EQ(zip.TotalSizeToProcess(), 100000);
}

TEST_F(ExtractTest, DeclaredSizesAddUpWithoutOverflow) {
  // Four Zip64 entries that each declare 2^62 compressed bytes, standing
  // that far apart (records that overlap are refused): their sum stops at
  // the largest size instead of turning negative.
  ZipBuilder b;
  // Each entry's Zip64 extra holds 1, then 2^62, then its offset. Offsets step by 2^62 + 64, so
  // the declared ranges never overlap.
  uint64_t offset = 0;
  for (const char* name : {"e1", "e2", "e3", "e4"}) {
    auto e = Entry(name, "x");
    e.Needed = 45;
    ziptest::Put64(e.Zip64Override, 1);
    ziptest::Put64(e.Zip64Override, uint64_t{1} << 62);
    ziptest::Put64(e.Zip64Override, offset);
    // The fourth offset is 3 × (2^62 + 64), still below 2^64.
    offset += (uint64_t{1} << 62) + 64;
    b.Entries.push_back(e);
  }
  int32_t percent = 0;
  zip.OnProgress = [&](void*, TZUProgressDetails& d) {
    // Two declared sizes of 2^62 already add up to 2^63, past INT64_MAX = 2^63 − 1, so the total
    // must stop at INT64_MAX and stay there.
    if (d.Order() == TotalSize2Process) {
      EXPECT_EQ(d.TotalSize(), INT64_MAX);
    }
    percent = std::max(percent, d.TotalPerCent());
  };
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(zip.TotalSizeToProcess(), INT64_MAX);
  EXPECT_EQ(zip.ProgressDetail().TotalSize(), INT64_MAX);
  // The few hundred bytes actually read are far less than one percent of about 9.2 × 10^18.
  EXPECT_EQ(percent, 0);  // a few hundred bytes of 2^63
}

TEST_F(ExtractTest, LargeEntriesArriveWholeAndReplaceNamesInAnotherCase) {
  // Entries of many blocks, stored and deflated, next to small
  // ones; existing files named in another letter case are replaced, not
  // doubled.
  fs::create_directories(temp.Host("out/Dati"));
  // The existing files' names differ in case from the entries, and they must be overwritten in
  // place under their existing names.
  std::ofstream(temp.Host("out/Dati/grande.BIN")) << "old";
  std::ofstream(temp.Host("out/Dati/piccolo.txt")) << "old";
  std::string text;
  // Repetitive text of about 900000 bytes, which deflates to much less than it decodes to.
  for (int i = 0; text.size() < 900000; ++i) text += "riga " + std::to_string(i * 7) + " del referto\n";
  ZipBuilder b;
  // GRANDE.bin is 700001 random bytes, stored, read as 21 full blocks and one of 11873 bytes.
  // altro.bin is 262144 bytes, eight blocks' worth before compression, and is deflated.
  b.Entries = {Entry("dati/GRANDE.bin", RandomBytes(700001, 5)), Entry("DATI/Piccolo.TXT", "nuovo"),
               Entry("dati/testo.txt", text, true), Entry("dati/altro.bin", RandomBytes(262144, 6), true)};
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(zip.SuccessCnt(), 4);
  EXPECT_EQ(Out("Dati/grande.BIN"), RandomBytes(700001, 5));
  EXPECT_EQ(Out("Dati/piccolo.txt"), "nuovo");
  EXPECT_EQ(Out("Dati/testo.txt"), text);
  EXPECT_EQ(Out("Dati/altro.bin"), RandomBytes(262144, 6));
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"out/Dati/altro.bin", "out/Dati/grande.BIN", "out/Dati/piccolo.txt",
                                                  "out/Dati/testo.txt"}));
  int64_t total = 0;
  for (const int64_t delta : deltas) total += delta;
  // Every block that is read is reported once, so the deltas add up to the declared total.
  EXPECT_EQ(total, zip.TotalSizeToProcess());
}

TEST_F(ExtractTest, CrcErrorRemovesTheNewFileAndKeepsTheOld) {
  std::ofstream(temp.Host("out/two.txt")) << "precious";
  ZipBuilder b;
  b.Entries = {Entry("one.txt", "1"), Entry("two.txt", "2222", true), Entry("three.txt", "3")};
  // CrcDelta makes the recorded CRC differ from the data's, so two.txt fails the check only after
  // it has been fully decoded.
  b.Entries[1].CrcDelta = 1;
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(Out("two.txt"), "precious");
  EXPECT_EQ(Out("one.txt"), "1");
  EXPECT_EQ(Out("three.txt"), "3");
  // The failed entry is listed for exclusion, and extraction goes on to three.txt.
  EXPECT_EQ(zip.FSpecArgsExcl(), std::vector<std::string>{"two.txt"});
  EXPECT_EQ(skips, std::vector<std::string>{"two.txt:StCRCError:24"});
  // No temporary file is left where two.txt was being written.
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"out/one.txt", "out/three.txt", "out/two.txt"}));
}

TEST_F(ExtractTest, CorruptDeflateEndsTheExtractionAndKeepsTheOldFile) {
  std::ofstream(temp.Host("out/two.txt")) << "precious";
  ZipBuilder b;
  b.Entries = {Entry("one.txt", "1"), Entry("two.txt", std::string(1000, 'z'), true), Entry("three.txt", "3")};
  // 32 bytes that are not a Deflate stream replace the compressed data.
  b.Entries[1].StoredOverride = std::string("\xFF\xFF\xFF\xFF garbage that is not deflate", 32);
  // Unlike a CRC error, a decoding fault ends the whole extraction with MsgZLibData and a dialog.
  // three.txt is never reached, yet EndOfBatch is still sent.
  EXPECT_EQ(ExtractArchive(b), MsgZLibData);
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"ZLib Error: Data error"});
  EXPECT_EQ(Out("two.txt"), "precious");
  EXPECT_FALSE(Exists("three.txt"));
  EXPECT_EQ(events.back(), EndOfBatch);
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"out/one.txt", "out/two.txt"}));
}

TEST_F(ExtractTest, LongerDataThanRecordedIsWrongLength) {
  ZipBuilder b;
  b.Entries = {Entry("x.txt", "abcdef")};
  // The recorded size of 3 is below the six bytes the data yields, so the entry is refused with
  // 134 and no file is left.
  b.Entries[0].SizeOverride = 3;
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(skips, std::vector<std::string>{"x.txt:StGeneralExtractError:134"});
  EXPECT_FALSE(Exists("x.txt"));
}

TEST_F(ExtractTest, RecordedSizesThatDoNotFitTheData) {
  // More compressed bytes than the entry has: the reading runs on into the
  // directory and writes more than the recorded size.
  ZipBuilder b;
  b.Entries = {Entry("x.bin", RandomBytes(7000, 3))};
  std::string bytes = b.Build();
  // The central record starts 22 bytes (end record), 46 bytes (fixed central header) and 5 bytes
  // (the name "x.bin") before the archive's end; this arithmetic holds only with no extra field
  // and no comment.
  const size_t central = bytes.size() - 22 - 46 - 5;
  // Offset 18 of the local header and offset 20 of the central record are the compressed-size
  // fields. Only their low two bytes change, giving 0x1F40 = 8000 against the 7000 bytes stored,
  // so 1000 bytes past the data are read.
  bytes[18] = bytes[central + 20] = '\x40';
  bytes[19] = bytes[central + 21] = '\x1F';
  zip.SetZipFileName(temp.Write("t.zip", bytes));
  EXPECT_EQ(zip.Extract(), 0);
  EXPECT_EQ(skips, std::vector<std::string>{"x.bin:StGeneralExtractError:134"});

  // Fewer compressed bytes than the Deflate stream needs: the output is
  // short and the CRC check fails.
  skips.clear();
  ZipBuilder d;
  d.Entries = {Entry("y.bin", RandomBytes(70000, 5), true)};
  const std::string full = ziptest::RawDeflate(RandomBytes(70000, 5));
  // Half of the raw Deflate stream, so the data runs out before the stream ends.
  d.Entries[0].StoredOverride = full.substr(0, full.size() / 2);
  EXPECT_EQ(ExtractArchive(d), 0);
  EXPECT_EQ(skips, std::vector<std::string>{"y.bin:StCRCError:24"});
  // Neither failure leaves its file behind.
  EXPECT_FALSE(Exists("x.bin"));
  EXPECT_FALSE(Exists("y.bin"));
  EXPECT_EQ(AllFiles(), std::vector<std::string>{});
}

TEST_F(ExtractTest, UnsupportedMethodAndVersion) {
  ZipBuilder b;
  b.Entries = {Entry("imploded", "x"), Entry("deflate64", "x"), Entry("future", "x"), Entry("ok", "x")};
  // Methods 6 and 9 are not decoded, and version needed 63 is refused as well, so all three are
  // skipped with StCompressionUnknown.
  b.Entries[0].Method = 6;
  b.Entries[1].Method = 9;
  b.Entries[2].Needed = 63;
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(skips, (std::vector<std::string>{"imploded:StCompressionUnknown:131", "deflate64:StCompressionUnknown:131",
                                             "future:StCompressionUnknown:131"}));
  EXPECT_EQ(Out("ok"), "x");
  // Entries refused before their start get no NewFile.
  EXPECT_EQ(std::count(events.begin(), events.end(), NewFile), 2);
}

TEST_F(ExtractTest, SelectionBySpecificationsAndExclusions) {
  ZipBuilder b;
  b.Entries = {Entry("a.txt", "a"), Entry("b.log", "b"), Entry("dir/c.txt", "c"), Entry("dir/d.dat", "d")};
  // B.LOG matches b.log in another case, "|" joins alternatives, and missing.txt matches nothing.
  zip.FSpecArgs() = {"B.LOG", "dir/*.txt|*.dat", "missing.txt"};
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"out/b.log", "out/dir/c.txt", "out/dir/d.dat"}));
  // A specification that matched nothing is reported as StNotFound and added to FSpecArgsExcl.
  EXPECT_EQ(skips, std::vector<std::string>{"missing.txt:StNotFound:102"});
  EXPECT_EQ(zip.FSpecArgsExcl(), std::vector<std::string>{"missing.txt"});

  // The skipped names become the next exclusion list.
  fs::remove_all(temp.Host("out"));
  zip.FSpecArgs().clear();
  // With no specifications every entry is taken except the exclusions, and "?" matches the single
  // letter d of d.dat.
  zip.FSpecArgsExcl() = {"a.txt", "dir\\?.dat"};
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"out/b.log", "out/dir/c.txt"}));
}

TEST_F(ExtractTest, QuestionMarkNeverMatchesASeparator) {
  EXPECT_TRUE(ZipSpecMatch("dir?c.txt", "dirXc.txt"));
  // "?" must not match the backslash between folder and name, though "*" does cross it, as the
  // next line shows, and matching ignores case.
  EXPECT_FALSE(ZipSpecMatch("dir?c.txt", "dir\\c.txt"));
  EXPECT_TRUE(ZipSpecMatch("*.TXT", "dir\\c.txt"));
  // Any one alternative of a "|" list may match.
  EXPECT_TRUE(ZipSpecMatch("x|*.*", "anything"));
  // Many stars against a long run of a's with no b: the matcher must finish and return false.
  EXPECT_FALSE(ZipSpecMatch("a*b*c*d*e*f*g*h*i*j*k", std::string(5000, 'a')));
}

TEST_F(ExtractTest, ManySpecificationsReportExtraProgress) {
  ZipBuilder b;
  for (int i = 0; i < 12; ++i) b.Entries.push_back(Entry("f" + std::to_string(i), "x"));
  // Twelve specifications to resolve: a NewExtra comes before every other event, followed by one
  // ExtraUpdate per specification.
  for (int i = 0; i < 12; ++i) zip.FSpecArgs().push_back("f" + std::to_string(i));
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(events[0], NewExtra);
  EXPECT_EQ(std::count(events.begin(), events.end(), ExtraUpdate), 12);
  EXPECT_EQ(zip.SuccessCnt(), 12);
}

TEST_F(ExtractTest, NothingSelectedOrNoArchive) {
  ZipBuilder b;
  b.Entries = {Entry("a.txt", "a")};
  zip.FSpecArgs() = {"zzz"};
  // A specification that selects nothing ends the run with MsgNothingToDo and a dialog.
  EXPECT_EQ(ExtractArchive(b), MsgNothingToDo);
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Nothing to do"});

  // A fresh unpacker with no archive named fails at once.
  TZipUnpacker fresh(nullptr, &dialogs);
  EXPECT_EQ(fresh.Extract(), MsgNoZipSpecified);
  EXPECT_EQ(fresh.ErrMessage(), "Error - no zip file specified!");
}

TEST_F(ExtractTest, MissingArchiveIsShownAtExtract) {
  zip.SetZipFileName(temp.Win("missing.zip"));
  // Naming a missing file shows nothing yet; only Extract reports it.
  EXPECT_TRUE(dialogs.Requests.empty());
  EXPECT_EQ(zip.Extract(), MsgNoInputFile);
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Input file does not exist"});
}

TEST_F(ExtractTest, TruncatedArchiveIsShownAtLoadAndAgainAtExtract) {
  // Thirty bytes with no Zip structure: the dialog appears once when the name is set and once more
  // at Extract.
  zip.SetZipFileName(temp.Write("t.zip", std::string(30, 'x')));
  EXPECT_EQ(zip.Extract(), MsgNotZip);
  EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"This archive is not a valid Zip archive",
                                                       "This archive is not a valid Zip archive"}));
}

TEST_F(ExtractTest, ArchiveChangedAfterLoading) {
  ZipBuilder b;
  b.Entries = {Entry("a.txt", "a")};
  zip.SetZipFileName(temp.Write("t.zip", b.Build()));
  // After loading, the archive is replaced by one a byte longer; Extract notices the change,
  // writes nothing and sends no EndOfBatch.
  fs::remove(temp.Host("t.zip"));
  temp.Write("t.zip", b.Build() + "x");
  EXPECT_EQ(zip.Extract(), MsgFileChanged);
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"File changed"});
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_EQ(std::count(events.begin(), events.end(), EndOfBatch), 0);
}

TEST_F(ExtractTest, ExtractFromProgressIsRefused) {
  ZipBuilder b;
  b.Entries = {Entry("a.txt", "a"), Entry("b.txt", "b")};
  int nested = -1;
  zip.OnProgress = [&](void*, TZUProgressDetails& d) {
    // A nested Extract at the first entry's NewFile is refused with MsgBusy. The outer run still
    // extracts both entries, counts the refused call in BlockedCnt and leaves State at
    // ZsReentered.
    if (d.Order() == NewFile && d.ItemNumber() == 1) nested = zip.Extract();
  };
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(nested, MsgBusy);
  EXPECT_EQ(zip.SuccessCnt(), 2);
  EXPECT_EQ(zip.BlockedCnt(), 1);
  EXPECT_EQ(zip.State(), ZsReentered);
  EXPECT_TRUE(dialogs.Requests.empty());
}

TEST_F(ExtractTest, StopSkipsTheRemainingEntries) {
  ZipBuilder b;
  b.Entries = {Entry("a.txt", "a"), Entry("b.txt", "b"), Entry("c.txt", "c")};
  bool stopSeenAtEnd = true;
  zip.OnProgress = [&](void*, TZUProgressDetails& d) {
    // Item numbers count from 1, so the stop comes after a.txt, and b.txt and c.txt are skipped
    // with StUser.
    if (d.Order() == EndOfItem && d.ItemNumber() == 1) d.SetStop(true);
    // By EndOfBatch the stop flag reads as cleared.
    if (d.Order() == EndOfBatch) stopSeenAtEnd = d.Stop();
  };
  EXPECT_EQ(ExtractArchive(b), MsgEntryCancelled);
  EXPECT_FALSE(stopSeenAtEnd);
  EXPECT_EQ(zip.SuccessCnt(), 1);
  EXPECT_EQ(skips, (std::vector<std::string>{"b.txt:StUser:45", "c.txt:StUser:45"}));
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Entry cancelled"});
}

TEST_F(ExtractTest, CancelDuringDecodingKeepsTheOldFile) {
  std::ofstream(temp.Host("out/big.bin")) << "old";
  ZipBuilder b;
  b.Entries = {Entry("big.bin", RandomBytes(100000, 4))};
  zip.OnProgress = [&](void*, TZUProgressDetails& d) {
    // Cancelling at the first block of the 100000-byte entry ends the run with MsgUserAbort and no
    // dialog; the old big.bin is kept, and no temporary file is left beside it.
    if (d.Order() == ProgressUpdate) zip.SetCancel(true);
  };
  EXPECT_EQ(ExtractArchive(b), MsgUserAbort);
  EXPECT_TRUE(dialogs.Requests.empty());
  EXPECT_EQ(Out("big.bin"), "old");
  EXPECT_EQ(AllFiles(), std::vector<std::string>{"out/big.bin"});
}

TEST_F(ExtractTest, EntriesPassedOverLeaveTheOthersWhole) {
  // The data is decoded ahead of the writing; entries kept (no overwrite)
  // are passed over, a large one among them, and the rest still arrive
  // whole with one progress event per block read.
  zip.SetExtrOptions(ExtrDirNames | ExtrForceDirs);
  ZipBuilder b;
  std::vector<std::string> kept;
  for (int i = 0; i < 24; ++i) {
    std::string text;
    // Entry i holds at least 20000 + 9000 · i bytes of text, and even-numbered entries are
    // deflated.
    for (int line = 0; text.size() < static_cast<size_t>(20000 + i * 9000); ++line) {
      text += "entry " + std::to_string(i) + " line " + std::to_string(line) + "\n";
    }
    const std::string name = "f" + std::to_string(i) + ".txt";
    // f3 is 6 MB of one letter, a large entry among those passed over.
    b.Entries.push_back(i == 3 ? Entry(name, std::string(6 << 20, 'k'), true) : Entry(name, text, i % 2 == 0));
    // Every third entry (0, 3, …, 21, eight in all) has an existing file and overwrite is off, so
    // it is skipped and the other 16 are written.
    if (i % 3 == 0) {
      std::ofstream(temp.Host("out/" + name)) << "kept " << i;
      kept.push_back(name + ":StNoOverwrite:92");
    }
  }
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(skips, kept);
  int64_t read = 0;
  for (size_t i = 0; i < b.Entries.size(); ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    if (i % 3 == 0) {
      EXPECT_EQ(Out(name), "kept " + std::to_string(i));
      continue;
    }
    EXPECT_EQ(Out(name), b.Entries[i].Data) << name;
    // Adds each written entry's compressed size, its RawDeflate output when deflated; entries
    // passed over must add nothing to the deltas.
    read += static_cast<int64_t>(b.Entries[i].Deflate ? ziptest::RawDeflate(b.Entries[i].Data).size()
                                                      : b.Entries[i].Data.size());
  }
  int64_t total = 0;
  for (const int64_t delta : deltas) {
    // Each update covers one block of at most 32768 bytes.
    EXPECT_LE(delta, 32768);
    total += delta;
  }
  EXPECT_EQ(total, read);
  EXPECT_EQ(zip.SuccessCnt(), 16);
}

TEST_F(ExtractTest, CancelWhileLaterEntriesAreDecodedAheadLeavesOnlyTheFinishedOnes) {
  ZipBuilder b;
  // Twelve entries of 70000 bytes, odd-numbered ones deflated, so later entries are decoded ahead
  // while earlier ones are being written.
  for (int i = 0; i < 12; ++i) b.Entries.push_back(Entry("r" + std::to_string(i) + ".bin", RandomBytes(70000, 40 + i), i % 2 == 1));
  int newFiles = 0;
  zip.OnProgress = [&](void*, TZUProgressDetails& d) {
    if (d.Order() == NewFile) ++newFiles;
    // Cancels at the first block of the fifth entry, r4, so only r0 to r3 are complete, and
    // nothing decoded ahead for r4 or later may remain.
    if (d.Order() == ProgressUpdate && newFiles == 5) zip.SetCancel(true);
  };
  EXPECT_EQ(ExtractArchive(b), MsgUserAbort);
  EXPECT_EQ(zip.SuccessCnt(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Out("r" + std::to_string(i) + ".bin"), RandomBytes(70000, 40 + i));
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"out/r0.bin", "out/r1.bin", "out/r2.bin", "out/r3.bin"}));
}

TEST_F(ExtractTest, MissingBaseFolderWithoutForceDirs) {
  // Without ExtrForceDirs a missing base is an error that ends the run before any entry, and the
  // base folder is not created.
  zip.SetExtrOptions(ExtrDirNames | ExtrOverWrite);
  zip.SetExtrBaseDir(temp.Win("nowhere") + "\\");
  ZipBuilder b;
  b.Entries = {Entry("a.txt", "a")};
  EXPECT_EQ(ExtractArchive(b), MsgBuildBasePath);  // ends the extraction
  EXPECT_EQ(dialogs.Texts(),
            std::vector<std::string>{"Error building extract base path '" + temp.Win("nowhere") + "\\'"});
  EXPECT_TRUE(skips.empty());
  EXPECT_FALSE(fs::exists(temp.Host("nowhere")));
}

TEST_F(ExtractTest, WildcardBaseFolderIsIllegal) {
  // A wildcard in the base path is refused as illegal.
  zip.SetExtrBaseDir(temp.Win("o*t") + "\\");
  ZipBuilder b;
  b.Entries = {Entry("a.txt", "a")};
  EXPECT_EQ(ExtractArchive(b), MsgIllegalPath);
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Invalid or illegal path"});
}

TEST_F(ExtractTest, WithoutFolderNamesOnlyTheLastPartIsUsed) {
  // Without ExtrDirNames each entry keeps only its last name part: deep/ and deep/er/x.txt give
  // just out/x.txt, yet both count as successes.
  zip.SetExtrOptions(ExtrOverWrite | ExtrForceDirs);
  ZipBuilder b;
  b.Entries = {Entry("deep/"), Entry("deep/er/x.txt", "x")};
  EXPECT_EQ(ExtractArchive(b), 0);
  EXPECT_EQ(AllFiles(), std::vector<std::string>{"out/x.txt"});
  EXPECT_EQ(zip.SuccessCnt(), 2);
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Archives made by other programs extract to the same files, bytes and
// modification times as unzip gives from the same archive.
class ExtractInteropTest : public ::testing::Test {
 protected:
  // Builds a tree with nested folders, an empty folder, an empty file and a 150000-byte random
  // file, then gives the files one modification time.
  void SetUp() override {
#ifdef _WIN32
    // GTEST_SKIP in SetUp skips the whole test, so the body never runs.
    GTEST_SKIP() << "the peers (zip, unzip, 7z, bsdtar, python3) are Debian's programs";
#endif
    // Both zip and unzip are needed, and without either one the test is skipped.
    if (std::system("command -v zip >/dev/null && command -v unzip >/dev/null") != 0) GTEST_SKIP();
    const auto tree = temp.Host("tree");
    fs::create_directories(tree / "sub" / "deeper");
    fs::create_directories(tree / "vuota");
    std::ofstream(tree / "a.txt") << "alpha\n";
    std::ofstream(tree / "sub" / "b.bin", std::ios::binary) << RandomBytes(150000, 9);
    std::ofstream(tree / "sub" / "deeper" / "c.txt") << std::string(90000, 'c') << "tail";
    std::ofstream(tree / "empty.txt");
    // Even seconds: MS-DOS times hold two-second steps.
    Shell("touch -d '2021-03-04 05:06:08' a.txt sub/b.bin sub/deeper/c.txt empty.txt");
  }
  void Shell(const std::string& command) {
    // Runs inside the tree, so an archive named ../name lands in the test folder beside it; output
    // is discarded and only the exit status is checked.
    const std::string full = "cd '" + temp.Host("tree").string() + "' && (" + command + ") >/dev/null 2>&1";
    ASSERT_EQ(std::system(full.c_str()), 0) << command;
  }
  // "path size mtime crc" of every file under a folder.
  static std::string Listing(const fs::path& folder) {
    // Each regular file becomes one "path size mtime crc" line, with mtime in whole seconds since
    // the epoch. The lines are sorted, so two trees compare as one string, and folders, the empty
    // one included, are not listed.
    std::vector<std::string> lines;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
      if (!item.is_regular_file()) continue;
      std::ifstream in(item.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // file_clock times are converted to system time, so both trees' stamps count the same
      // seconds.
      const auto modified = std::chrono::file_clock::to_sys(fs::last_write_time(item.path()));
      const auto seconds = std::chrono::floor<std::chrono::seconds>(modified).time_since_epoch().count();
      lines.push_back(fs::relative(item.path(), folder).string() + " " + std::to_string(bytes.size()) + " " +
                      std::to_string(seconds) + " " + std::to_string(ziptest::Crc(bytes)));
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
  }
  void ExpectSameAsUnzip(const std::string& archive, const std::string& password = "") {
    const std::string ref = temp.Host("ref-" + archive).string();
    // unzip's -o overwrites and -q keeps it quiet; the reference goes to ref-ARCHIVE and this
    // extractor's output to out-ARCHIVE, both in the test folder.
    const std::string unzip = "unzip -o -q " + (password.empty() ? "" : "-P " + password + " ") + "'" +
                              temp.Host(archive).string() + "' -d '" + ref + "'";
    ASSERT_EQ(std::system((unzip + " >/dev/null 2>&1").c_str()), 0) << unzip;
    ziptest::FakeDialogs dialogs;
    TZipUnpacker zip(nullptr, &dialogs);
    zip.SetExtrOptions(ExtrDirNames | ExtrOverWrite | ExtrForceDirs);
    zip.SetExtrBaseDir(temp.Win("out-" + archive) + "\\");
    zip.SetPassword(password);
    zip.SetZipFileName(temp.Win(archive));
    const int result = zip.Extract();
    // A structure warning is accepted as well as plain success.
    EXPECT_TRUE(result == 0 || result == MsgStructureWarning) << result << " " << zip.ErrMessage();
    const std::string ours = Listing(temp.Host("out-" + archive));
    // Keeps two empty listings from passing as equal.
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, Listing(ref)) << archive;
  }

  ziptest::TempFolder temp;
};

TEST_F(ExtractInteropTest, InfoZipAtSeveralLevelsAndZip64) {
  // -0 stores, -1 and -9 are the fastest and the smallest Deflate levels, and -fz forces Zip64
  // records.
  Shell("zip -q -r -0 ../z0.zip . && zip -q -r -1 ../z1.zip . && zip -q -r -9 ../z9.zip . && zip -q -r -fz ../z64.zip .");
  for (const std::string archive : {"z0.zip", "z1.zip", "z9.zip", "z64.zip"}) ExpectSameAsUnzip(archive);
}

TEST_F(ExtractInteropTest, InfoZipEncryptedAndStreamed) {
  // zip's -P encrypts with the given password, and the same password is set on the extractor.
  Shell("zip -q -r -P pw4test ../enc.zip .");
  ExpectSameAsUnzip("enc.zip", "pw4test");
  // Written to a pipe: sizes and CRCs come in data descriptors.
  Shell("zip -q -r - . | cat > ../stream.zip");
  ExpectSameAsUnzip("stream.zip");
}

TEST_F(ExtractInteropTest, SevenZipBsdtarAndPython) {
  // 7z and bsdtar are used only when installed, while python3 is assumed to be present.
  if (std::system("command -v 7z >/dev/null") == 0) {
    Shell("7z a -tzip ../7.zip .");
    ExpectSameAsUnzip("7.zip");
  }
  if (std::system("command -v bsdtar >/dev/null") == 0) {
    // bsdtar is given the tree's items by name rather than ".".
    Shell("bsdtar --format zip -cf ../bsd.zip a.txt sub vuota empty.txt");
    ExpectSameAsUnzip("bsd.zip");
  }
  // The script is written beside the tree and adds only the files os.walk finds, deflated, to
  // ../py.zip.
  std::ofstream(temp.Host("make.py")) << "import zipfile, os\n"
                                         "with zipfile.ZipFile('../py.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                         "  for root, dirs, files in os.walk('.'):\n"
                                         "    for f in files: z.write(os.path.join(root, f))\n";
  // Run from inside the tree, so the archive's paths are relative to it.
  Shell("python3 ../make.py");
  ExpectSameAsUnzip("py.zip");
}

}  // namespace
}  // namespace vorn
