/*
 * Tests for the engine's configuration file. Save writes the defaults and Load reads them back.
 * Aliases are stored as nodes of their own and are replaced or removed ignoring letter case. Parse
 * accepts loose layout but rejects damaged text with an EDatabaseError that names the line or says
 * the engine is not installed. Each test runs on the fresh drive of EngineDrive, so C:\DBE\DBE.CFG
 * is a host file under the test's scratch folder. A failed Save must leave the old file, and no
 * temporary file, behind.
 */
#include "engine/ConfigFile.h"

#include <gtest/gtest.h>

#include "EngineDrive.h"
#include "engine/DatabaseError.h"
#include "platform/FileSystem.h"

namespace vorn {
namespace {

using test::EngineDrive;
namespace fs = std::filesystem;

class ConfigFileTest : public EngineDrive {};

TEST_F(ConfigFileTest, DefaultsRoundTripThroughTheFile) {
  TConfigFile::Defaults().Save("C:\\DBE\\DBE.CFG");
  // Read looks at the host file past the engine, so this checks the exact bytes: CRLF line ends
  // and the node name with its backslashes.
  std::string text = Read(Host("DBE/DBE.CFG"));
  EXPECT_NE(text.find("[\\SYSTEM\\INIT]\r\nLOCAL SHARE=FALSE\r\n"), std::string::npos);
  // The path is given in lower case here and still finds the file written above; the node name
  // below is looked up in lower case too.
  TConfigFile config = TConfigFile::Load("c:\\dbe\\dbe.cfg");
  EXPECT_EQ(config.Params("\\system\\init"), (TConfigParams{{"LOCAL SHARE", "FALSE"}}));
  EXPECT_TRUE(config.Aliases().empty());
  EXPECT_EQ(Others(Host("DBE"), "DBE.CFG").size(), 0u);  // no temporary file left
}

TEST_F(ConfigFileTest, AliasesAreNodesOfTheirOwn) {
  TConfigFile config = TConfigFile::Defaults();
  config.SetAlias({"ZAV", "C:\\VornZAV\\Archivi", "NATIVE"});
  config.SetAlias({"Other", "Z:\\tmp", "NATIVE"});
  // The third alias replaces the first, so two aliases remain and the stored one takes the
  // spelling and path of the last call.
  config.SetAlias({"zav", "C:\\Elsewhere", "NATIVE"});  // replaces, letter case ignored
  TConfigFile read = TConfigFile::Parse(config.Text(), "test");
  ASSERT_EQ(read.Aliases().size(), 2u);
  EXPECT_EQ(read.FindAlias("ZAV"), (TAliasDef{"zav", "C:\\Elsewhere", "NATIVE"}));
  // AliasNode gives the node name of an alias, whose keys come back in this order: TYPE, PATH,
  // DEFAULT DRIVER.
  EXPECT_EQ(read.Params(AliasNode("Other")),
            (TConfigParams{{"TYPE", "STANDARD"}, {"PATH", "Z:\\tmp"}, {"DEFAULT DRIVER", "NATIVE"}}));
  EXPECT_TRUE(read.RemoveAlias("OTHER"));
  // Nothing is left to remove, so the second call reports false.
  EXPECT_FALSE(read.RemoveAlias("OTHER"));
  EXPECT_FALSE(read.FindAlias("Other"));
}

TEST_F(ConfigFileTest, ReadingIsForgivingAboutLayout) {
  // A comment line, a blank line and spaces around the node name, the key and the value are all
  // accepted.
  TConfigFile config = TConfigFile::Parse(
      "\xEF\xBB\xBF; comment\n\n [\\SYSTEM\\INIT] \n local share = true \nLANGDRIVER=\nLOCAL SHARE=TRUE\n", "x");
  // The repeated key, matched ignoring case, keeps its first spelling but takes the last value.
  EXPECT_EQ(config.Params("\\SYSTEM\\INIT"), (TConfigParams{{"local share", "TRUE"}, {"LANGDRIVER", ""}}));
}

TEST_F(ConfigFileTest, DamagedOrMissingFilesSayTheEngineIsNotInstalled) {
  // Returns the error text, or an empty string when Parse accepts the text.
  auto message = [](const std::string& text) {
    try {
      TConfigFile::Parse(text, "C:\\DBE\\DBE.CFG");
    } catch (const EDatabaseError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_NE(message("LOCAL SHARE=FALSE\n").find("line 1"), std::string::npos);
  EXPECT_NE(message("[\\SYSTEM\\INIT]\ngarbage\n").find("line 2"), std::string::npos);
  EXPECT_NE(message("[SYSTEM]\n").find("line 1"), std::string::npos);
  EXPECT_NE(message("[\\A]\n[\\a]\n").find("repeats"), std::string::npos);
  // The explicit length of 11 keeps the zero byte inside the string.
  EXPECT_NE(message(std::string("[\\A]\nX=1\0\n", 11)).find("zero byte"), std::string::npos);
  EXPECT_NE(message("[\\A\n").find("not installed"), std::string::npos);
  try {
    // No file has been written in this test, so Load fails and names the path.
    TConfigFile::Load("C:\\DBE\\DBE.CFG");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("not installed"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("C:\\DBE\\DBE.CFG"), std::string::npos);
  }
  // Q: has no host folder in this fixture.
  EXPECT_THROW(TConfigFile::Load("Q:\\DBE.CFG"), EDatabaseError);
  fs::create_directories(Host("DBE/DBE.CFG"));  // a folder where the file should be
  EXPECT_THROW(TConfigFile::Load("C:\\DBE\\DBE.CFG"), EDatabaseError);
}

TEST_F(ConfigFileTest, AFailedSaveKeepsTheOldFile) {
  TConfigFile::Defaults().Save("C:\\DBE\\DBE.CFG");
  std::string before = Read(Host("DBE/DBE.CFG"));
  // A read-only file cannot be replaced, so the Save below must fail.
  ASSERT_TRUE(SetFileAttributes("C:\\DBE\\DBE.CFG", FILE_ATTRIBUTE_READONLY));  // it cannot be replaced
  TConfigFile changed = TConfigFile::Defaults();
  changed.SetAlias({"ZAV", "C:\\x", "NATIVE"});
  EXPECT_THROW(changed.Save("C:\\DBE\\DBE.CFG"), EDatabaseError);
  EXPECT_EQ(Read(Host("DBE/DBE.CFG")), before);
  EXPECT_EQ(Others(Host("DBE"), "DBE.CFG"), std::vector<std::string>{});
  // Clears the attribute so the scratch folder can be removed in TearDown.
  SetFileAttributes("C:\\DBE\\DBE.CFG", 0);
}

}  // namespace
}  // namespace vorn
