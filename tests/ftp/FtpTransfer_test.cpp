// The size query and retrievals against the scripted server: command
// sequences, events, the local file afterwards, and the data connection's
// failures (time-outs, refused replies, a foreign caller on the data port).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>

#include "ftp/FtpClient.h"
#include "ftp/FtpErrors.h"
#include "platform/HostPath.h"
#include "platform/UserInterface.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "tests/ftp/FtpTestSupport.h"
#include "tests/support/RealWindows.h"
#include "tests/ftp/ScriptedFtpServer.h"

namespace vorn::test {
namespace {

using Lines = std::vector<std::string>;

// The probe, the port and the restart of a first retrieval with "EPRT".
void FirstRetrievalPrelude(FtpSession& s) {
  s.Answer("350 Restarting at 1");
  s.Answer("350 Restarting at 0");
  s.Answer("200 EPRT command successful");
  s.Answer("350 Restarting at 0");
}

Lines Without(const Lines& all, size_t count) { return Lines(all.begin() + static_cast<long>(count), all.end()); }

class FtpTransfer : public TempDriveTest {
 protected:
  void Start(ScriptedFtpServer::Script script) {
    server_ = std::make_unique<ScriptedFtpServer>(std::move(script));
    events_.Attach(client_);
    SetUpClient(client_, server_->Port());
    client_.Connect();
    events_.Take();
  }
  // The commands after the login.
  Lines Commands() { return Without(server_->Commands(), LoginCommands().size()); }
  void Finish() {
    client_.Disconnect(false);
    server_->Join();
  }
  std::string Local(const std::string& name) { return ToWinPath(Host(name)); }

  std::unique_ptr<ScriptedFtpServer> server_;
  TFtpClient client_;
  EventLog events_;
};

TEST_F(FtpTransfer, FirstRetrievalProbesRestartAndLaterOnesDoNot) {
  std::string content = Pattern(100000);
  Start([&](FtpSession& s) {
    s.Login();
    s.Answer("200 Type set to I");
    s.Answer("213 100000");
    s.Answer("200 Type set to I");
    FirstRetrievalPrelude(s);
    s.ServeRetr(content);
    s.Answer("200 EPRT command successful");
    s.Answer("350 Restarting at 0");
    s.ServeRetr("small");
  });
  EXPECT_EQ(client_.Size("/vorn/Area_Download/ZAV.ZIP"), 100000);
  EXPECT_EQ(client_.TransferType(), ftASCII);
  client_.Get("/vorn/Area_Download/ZAV.ZIP", Local("ZAV.ZIP"), true, true);
  EXPECT_EQ(ReadFile(Host("ZAV.ZIP")), content);
  EXPECT_EQ(events_.Take(), (Lines{"status 6 Starting FTP transfer", "begin read 0", "work read 32768",
                                   "work read 65536", "work read 98304", "work read 100000", "end read",
                                   "status 7 Transfer complete"}));
  EXPECT_TRUE(client_.CanResume());

  client_.Get("/vorn/Area_Download/ZAV.ZIP.sig", Local("ZAV.ZIP.sig"), true, true);
  EXPECT_EQ(ReadFile(Host("ZAV.ZIP.sig")), "small");
  EXPECT_EQ(events_.Take(), (Lines{"status 6 Starting FTP transfer", "begin read 0", "work read 5", "end read",
                                   "status 7 Transfer complete"}));
  Finish();
  Lines commands = Commands();
  ASSERT_EQ(commands.size(), 11u);
  EXPECT_EQ(Lines(commands.begin(), commands.begin() + 5),
            (Lines{"TYPE A", "SIZE /vorn/Area_Download/ZAV.ZIP", "TYPE I", "REST 1", "REST 0"}));
  std::regex eprt(R"(EPRT \|1\|127\.0\.0\.1\|[0-9]+\|)");
  EXPECT_TRUE(std::regex_match(commands[5], eprt)) << commands[5];
  EXPECT_EQ(commands[6], "REST 0");
  EXPECT_EQ(commands[7], "RETR /vorn/Area_Download/ZAV.ZIP");
  EXPECT_TRUE(std::regex_match(commands[8], eprt)) << commands[8];
  EXPECT_EQ(Lines(commands.begin() + 9, commands.end()), (Lines{"REST 0", "RETR /vorn/Area_Download/ZAV.ZIP.sig"}));
  EXPECT_EQ(server_->Failure(), "");
}

TEST_F(FtpTransfer, SizeAnswers) {
  Start([](FtpSession& s) {
    s.Login();
    for (const char* reply : {"550 No such file", "213 12 abc", "213 4831838208", "213 Size: 77"}) {
      s.Answer("200 Type set to I");
      s.Answer(reply);
      s.Answer("200 Type set to A");
    }
    s.Answer("504 Type not implemented");
  });
  EXPECT_EQ(client_.Size("/a"), -1);
  EXPECT_EQ(client_.Size("/b"), -1);  // everything up to the blank goes, "abc" is no number
  EXPECT_EQ(client_.Size("/c"), 4831838208);
  EXPECT_EQ(client_.Size("/d"), 77);
  try {
    client_.Size("/e");
    ADD_FAILURE();
  } catch (const EFtpReplyRFCError& e) {
    EXPECT_EQ(e.ErrorCode(), 504);
  }
  EXPECT_EQ(Without(Commands(), 0).at(0), "TYPE A");
  EXPECT_EQ(Commands().at(1), "SIZE /a");
  EXPECT_EQ(Commands().at(2), "TYPE I");
}

TEST_F(FtpTransfer, SettingTheTypeSendsTheLetterOfTheOldOne) {
  Start([](FtpSession& s) {
    s.Login();
    s.Answer("200 Type set to I");
    s.Answer("200 Type set to A");
  });
  client_.SetTransferType(ftBinary);
  client_.SetTransferType(ftBinary);  // unchanged: nothing sent
  client_.SetTransferType(ftASCII);
  Finish();
  EXPECT_EQ(Commands(), (Lines{"TYPE A", "TYPE I"}));
}

TEST_F(FtpTransfer, WithoutRestartSupportTheFileIsReplacedAndNoRestSent) {
  WriteFile(Host("ZAV.ZIP"), "an older download that is longer than the new one");
  Start([](FtpSession& s) {
    s.Login();
    s.Answer("502 REST not implemented");
    s.Answer("502 REST not implemented");
    s.Answer("200 EPRT command successful");
    s.ServeRetr("new");
  });
  client_.Get("/z", Local("ZAV.ZIP"), true, true);
  EXPECT_EQ(ReadFile(Host("ZAV.ZIP")), "new");
  EXPECT_FALSE(client_.CanResume());
  Finish();
  Lines commands = Commands();
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[3], "RETR /z");

  // The probe's answer lasts for the client's life, across connections.
  ScriptedFtpServer again([](FtpSession& s) {
    s.Login();
    s.Answer("200 EPRT command successful");
    s.ServeRetr("again");
  });
  client_.Port = again.Port();
  client_.Connect();
  client_.Get("/z", Local("ZAV.ZIP"), true, true);
  EXPECT_EQ(ReadFile(Host("ZAV.ZIP")), "again");
  client_.Disconnect(false);
  again.Join();
  EXPECT_EQ(Without(again.Commands(), LoginCommands().size()).at(1), "RETR /z");
}

TEST_F(FtpTransfer, ExistingFileWithRestartSupportIsRefusedBeforeAnyTransfer) {
  WriteFile(Host("ZAV.ZIP"), "keep me");
  Start([](FtpSession& s) {
    s.Login();
    s.Answer("350 Restarting at 1");
    s.Answer("350 Restarting at 0");
  });
  try {
    client_.Get("/z", Local("ZAV.ZIP"), true, true);
    ADD_FAILURE();
  } catch (const EFtpFileAlreadyExists& e) {
    EXPECT_STREQ(e.what(), "Destination file already exists.");
  }
  EXPECT_TRUE(events_.Take().empty());
  EXPECT_EQ(ReadFile(Host("ZAV.ZIP")), "keep me");
  // Neither overwrite nor restart: refused too.
  EXPECT_THROW(client_.Get("/z", Local("ZAV.ZIP"), false, false), EFtpFileAlreadyExists);
  Finish();
  EXPECT_EQ(Commands(), (Lines{"REST 1", "REST 0"}));
}

TEST_F(FtpTransfer, RestartContinuesAnExistingFileAtItsEnd) {
  WriteFile(Host("part.bin"), "first half,");
  Start([](FtpSession& s) {
    s.Login();
    FirstRetrievalPrelude(s);  // the last REST is the restart point here
    s.ServeRetr("second half");
  });
  client_.Get("/part.bin", Local("part.bin"), false, true);
  EXPECT_EQ(ReadFile(Host("part.bin")), "first half,second half");
  Finish();
  EXPECT_EQ(Commands().at(3), "REST 11");
}

TEST_F(FtpTransfer, MissingRemoteFileLeavesAnEmptyLocalFile) {
  Start([](FtpSession& s) {
    s.Login();
    FirstRetrievalPrelude(s);
    s.Answer("550 /z: No such file or directory");
  });
  try {
    client_.Get("/z", Local("ZAV.ZIP"), true, true);
    ADD_FAILURE();
  } catch (const EFtpReplyRFCError& e) {
    EXPECT_EQ(e.ErrorCode(), 550);
    EXPECT_STREQ(e.what(), "/z: No such file or directory\r\n");
  }
  EXPECT_EQ(events_.Take(), (Lines{"status 6 Starting FTP transfer", "status 8 Transfer aborted"}));
  EXPECT_TRUE(std::filesystem::exists(Host("ZAV.ZIP")));
  EXPECT_EQ(ReadFile(Host("ZAV.ZIP")), "");
}

TEST_F(FtpTransfer, RefusedEprtFallsBackOnPortForTheRestOfTheConnection) {
  Start([](FtpSession& s) {
    s.Login();
    s.Answer("350 Restarting at 1");
    s.Answer("350 Restarting at 0");
    s.Answer("500 EPRT not understood");
    s.Answer("200 PORT command successful");
    s.Answer("350 Restarting at 0");
    s.ServeRetr("one");
    s.Answer("200 PORT command successful");
    s.Answer("350 Restarting at 0");
    s.ServeRetr("two");
  });
  client_.Get("/1", Local("1"), true, true);
  client_.Get("/2", Local("2"), true, true);
  EXPECT_EQ(ReadFile(Host("1")), "one");
  EXPECT_EQ(ReadFile(Host("2")), "two");
  EXPECT_FALSE(client_.UsingExtDataPort());
  Finish();
  Lines commands = Commands();
  std::regex port(R"(PORT 127,0,0,1,[0-9]+,[0-9]+)");
  EXPECT_TRUE(std::regex_match(commands.at(2), std::regex("EPRT .*")));
  EXPECT_TRUE(std::regex_match(commands.at(3), port)) << commands.at(3);
  EXPECT_TRUE(std::regex_match(commands.at(6), port)) << commands.at(6);
}

TEST_F(FtpTransfer, ServerWithoutEpsvGetsPortOnly) {
  Start([](FtpSession& s) {
    s.Login("211-Features:\n EPRT\n SIZE\n211 End");
    s.Answer("350 Restarting at 1");
    s.Answer("350 Restarting at 0");
    s.Answer("200 PORT command successful");
    s.Answer("350 Restarting at 0");
    s.ServeRetr("data");
  });
  client_.Get("/d", Local("d"), true, true);
  Finish();
  EXPECT_TRUE(std::regex_match(Commands().at(2), std::regex(R"(PORT 127,0,0,1,\d+,\d+)")));
}

TEST_F(FtpTransfer, BlockBoundaries) {
  for (size_t size : {size_t{0}, size_t{65536}, size_t{32769}}) {
    std::string content = Pattern(size);
    ScriptedFtpServer server([&](FtpSession& s) {
      s.Login();
      FirstRetrievalPrelude(s);
      s.ServeRetr(content);
    });
    TFtpClient client;
    EventLog events;
    events.Attach(client);
    SetUpClient(client, server.Port());
    client.Connect();
    events.Take();
    std::string name = "f" + std::to_string(size);
    client.Get("/f", Local(name), true, true);
    EXPECT_EQ(ReadFile(Host(name)), content);
    Lines expected{"status 6 Starting FTP transfer", "begin read 0"};
    if (size == 65536) expected.insert(expected.end(), {"work read 32768", "work read 65536"});
    if (size == 32769) expected.insert(expected.end(), {"work read 32768", "work read 32769"});
    expected.insert(expected.end(), {"end read", "status 7 Transfer complete"});
    EXPECT_EQ(events.Take(), expected) << size;
  }
}

// No connection within the listen time-out, whatever the final reply says,
// and then passive mode refused too: the passive attempt's error is the one
// reported, and there is no third attempt.
TEST_F(FtpTransfer, AcceptTimeOutAndPassiveRefusedReportsThePassiveError) {
  for (const char* finalReply : {"425 Can't open data connection.", "226 Nothing sent"}) {
    std::filesystem::remove(Host("f"));
    ScriptedFtpServer server([&](FtpSession& s) {
      s.Login();
      FirstRetrievalPrelude(s);
      s.Answer("150 Opening BINARY mode data connection");
      s.Sleep(400);  // never connects
      s.Reply(finalReply);
      s.Answer("500 EPSV not understood");
      s.Answer("502 PASV not allowed");
    });
    TFtpClient client;
    EventLog events;
    events.Attach(client);
    SetUpClient(client, server.Port());
    client.ListenTimeout = 200;
    client.Connect();
    events.Take();
    try {
      client.Get("/f", Local("f"), true, true);
      ADD_FAILURE();
    } catch (const EFtpReplyRFCError& e) {
      EXPECT_EQ(e.ErrorCode(), 502);
    }
    EXPECT_EQ(events.Take(), (Lines{"status 6 Starting FTP transfer", "status 7 Transfer complete",
                                    "status 5 Active mode failed, switching to passive mode",
                                    "status 6 Starting FTP transfer", "status 8 Transfer aborted"}));
    client.Disconnect(false);
    server.Join();
    EXPECT_EQ(Without(server.Commands(), LoginCommands().size() + 5), (Lines{"EPSV", "PASV"}));
  }
}

TEST_F(FtpTransfer, TransferTimeOutWritesWhatCame) {
  std::string content = Pattern(40000);
  Start([&](FtpSession& s) {
    s.Login();
    FirstRetrievalPrelude(s);
    s.Answer("150 Opening BINARY mode data connection");
    Fd data = s.ConnectBack();
    FtpSession::SendData(data, content);
    FtpSession::WaitPeerClose(data, 3000);  // stalls until the client gives up
    s.Reply("226 Transfer complete");
  });
  client_.TransferTimeout = 300;
  client_.ResumeAttempts = 0;
  try {
    client_.Get("/f", Local("f"), true, true);
    ADD_FAILURE();
  } catch (const EFtpReadTimeout& e) {
    EXPECT_STREQ(e.what(), "Read timed out.");
  }
  EXPECT_EQ(ReadFile(Host("f")), content);
  EXPECT_EQ(events_.Take(), (Lines{"status 6 Starting FTP transfer", "begin read 0", "work read 32768",
                                   "work read 40000", "end read", "status 7 Transfer complete"}));
}

TEST_F(FtpTransfer, BrokenOffTransferReportsTheFinalReply) {
  Start([](FtpSession& s) {
    s.Login();
    FirstRetrievalPrelude(s);
    s.ServeRetr("partial", "426 Connection closed; transfer aborted.");
  });
  client_.ResumeAttempts = 0;
  try {
    client_.Get("/f", Local("f"), true, true);
    ADD_FAILURE();
  } catch (const EFtpReplyRFCError& e) {
    EXPECT_EQ(e.ErrorCode(), 426);
    EXPECT_STREQ(e.what(), "Connection closed; transfer aborted.\r\n");
  }
  EXPECT_EQ(events_.Lines.back(), "status 7 Transfer complete");
  EXPECT_EQ(ReadFile(Host("f")), "partial");
}

TEST_F(FtpTransfer, ForeignCallerOnTheDataPortIsTurnedAway) {
  std::string content = Pattern(50000);
  bool foreignClosed = false;
  Start([&](FtpSession& s) {
    s.Login();
    FirstRetrievalPrelude(s);
    s.Answer("150 Opening BINARY mode data connection");
    {
      // On Linux all of 127.0.0.0/8 is local: 127.0.0.2 is another host
      // as far as the client can tell.
      Fd forged = s.ConnectBack("127.0.0.2");
      FtpSession::SendData(forged, "FORGED BYTES");
      foreignClosed = FtpSession::WaitPeerClose(forged, 2000);
    }
    Fd data = s.ConnectBack();
    FtpSession::SendData(data, content);
    data.Close();
    s.Reply("226 Transfer complete");
  });
  client_.Get("/f", Local("f"), true, true);
  EXPECT_EQ(ReadFile(Host("f")), content);
  Finish();
  EXPECT_TRUE(foreignClosed);
  EXPECT_EQ(server_->Failure(), "");
}

// Only foreign callers: for the client no connection came, and it turns to
// passive mode.
TEST_F(FtpTransfer, OnlyForeignCallersEndInPassiveMode) {
  Start([](FtpSession& s) {
    s.Login();
    FirstRetrievalPrelude(s);
    s.Answer("150 Opening BINARY mode data connection");
    Fd forged = s.ConnectBack("127.0.0.3");
    FtpSession::SendData(forged, "FORGED");
    FtpSession::WaitPeerClose(forged, 2000);
    s.Reply("425 No data connection");
    s.AnswerEpsv();
    s.Answer("350 Restarting at 0");
    s.ServeRetr("genuine");
  });
  client_.ListenTimeout = 500;
  client_.Get("/f", Local("f"), true, true);
  EXPECT_EQ(ReadFile(Host("f")), "genuine");
  EXPECT_TRUE(client_.SwitchedToPassive());
}

TEST_F(FtpTransfer, FailingWorkBeginLeavesTheReadLevelRaisedForever) {
  Start([](FtpSession& s) {
    s.Login();
    FirstRetrievalPrelude(s);
    s.ServeRetr(Pattern(100));
    s.Answer("200 EPRT command successful");
    s.Answer("350 Restarting at 0");
    s.ServeRetr(Pattern(1000));
  });
  auto record = client_.OnWorkBegin;
  client_.OnWorkBegin = [&](void* sender, TWorkMode mode, int64_t max) {
    record(sender, mode, max);
    throw EInvalidOperation("Property value out of range");
  };
  EXPECT_THROW(client_.Get("/f", Local("f"), true, true), EInvalidOperation);
  // "226 Transfer complete" CR LF is 23 bytes, now counted as work.
  EXPECT_EQ(events_.Take(), (Lines{"status 6 Starting FTP transfer", "begin read 0", "status 7 Transfer complete",
                                   "work read 23"}));
  std::filesystem::remove(Host("f"));
  client_.Get("/f", Local("f"), true, true);
  EXPECT_EQ(ReadFile(Host("f")).size(), 1000u);
  // Reply lines are counted too now; begin and end only move the level.
  int64_t count = 23;
  auto after = [&](const std::string& reply) { return "work read " + std::to_string(count += reply.size() + 2); };
  Lines expected{"status 6 Starting FTP transfer", after("200 EPRT command successful"),
                 after("350 Restarting at 0"), after("150 Opening BINARY mode data connection")};
  count += 1000;
  expected.push_back("work read " + std::to_string(count));
  expected.push_back("status 7 Transfer complete");
  expected.push_back(after("226 Transfer complete"));
  EXPECT_EQ(events_.Take(), expected);
}

TEST_F(FtpTransfer, StreamRetrievalRestartsAtThePositionAndCutsTheRest) {
  Start([](FtpSession& s) {
    s.Login();
    FirstRetrievalPrelude(s);
    s.ServeRetr("def");
    s.Answer("200 EPRT command successful");
    s.ServeRetr("XY");
  });
  TFtpMemoryStream resumed("abc", 3);
  client_.Get("/s", resumed, true);
  EXPECT_EQ(resumed.Data(), "abcdef");
  TFtpMemoryStream overwritten("abcdef", 2);
  client_.Get("/s", overwritten, false);
  EXPECT_EQ(overwritten.Data(), "abXY");
  Finish();
  EXPECT_EQ(Commands().at(3), "REST 3");
  EXPECT_EQ(Commands().at(6), "RETR /s");
}

TEST_F(FtpTransfer, DataPortSettings) {
  // A port taken by someone else cannot be listened on.
  Fd taken(OpenStreamSocket());
  ASSERT_TRUE(BindSocket(taken.Get(), 0x7F000001, 0));
  ListenSocket(taken.Get(), 1);
  const uint16_t takenPort = LocalPort(taken.Get());
  Start([](FtpSession& s) {
    s.Login();
    s.Answer("350 Restarting at 1");
    s.Answer("350 Restarting at 0");
    s.Answer("200 EPRT command successful");
    s.Answer("350 Restarting at 0");
    s.ServeRetr("ranged");
  });
  client_.DataPort = takenPort;
  try {
    client_.Get("/f", Local("f"), true, true);
    ADD_FAILURE();
  } catch (const EFtpCouldNotBindSocket& e) {
    EXPECT_STREQ(e.what(), "Could not bind socket. Address and port are already in use.");
  }
  // The last reply was the probe's 350: nothing more is read.
  EXPECT_EQ(events_.Take(), (Lines{"status 6 Starting FTP transfer", "status 8 Transfer aborted"}));

  // A range: the first free port in it. The port is announced with the
  // external address when one is set.
  std::filesystem::remove(Host("f"));
  client_.DataPort = 0;
  client_.DataPortMin = takenPort;
  client_.DataPortMax = static_cast<uint16_t>(takenPort + 20);
  client_.ExternalIP = "127.0.0.1";
  client_.Get("/f", Local("f"), true, true);
  EXPECT_EQ(ReadFile(Host("f")), "ranged");

  // After a good retrieval the last reply is its 226: a port that cannot be
  // listened on is still reported at once, with no wait for a final reply
  // that no command asked for.
  std::filesystem::remove(Host("f"));
  client_.DataPort = takenPort;
  events_.Take();
  EXPECT_THROW(client_.Get("/f", Local("f"), true, true), EFtpCouldNotBindSocket);
  taken.Close();
  EXPECT_EQ(events_.Take(), (Lines{"status 6 Starting FTP transfer", "status 8 Transfer aborted"}));
  Finish();
  EXPECT_EQ(Commands().back(), "RETR /f");
  unsigned port = 0;
  ASSERT_EQ(std::sscanf(Commands().at(2).c_str(), "EPRT |1|127.0.0.1|%u|", &port), 1);
  EXPECT_GE(port, takenPort);
  EXPECT_LE(port, takenPort + 20u);
}

TEST_F(FtpTransfer, UncreatableLocalFileRaisesBeforeAnyTransferCommand) {
  Start([](FtpSession& s) {
    s.Login();
    s.Answer("502 No restarts");
    s.Answer("502 No restarts");
  });
  try {
    client_.Get("/z", "C:\\missing folder\\ZAV.ZIP", true, true);
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("ZAV.ZIP"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(events_.Take().empty());
  Finish();
  EXPECT_EQ(Commands(), (Lines{"REST 1", "REST 0"}));
}

// Each expected line is a pattern: "EPRT" and "PORT" carry a port of the system's choosing.
void ExpectMatches(const Lines& actual, const Lines& patterns, const std::string& name) {
  ASSERT_EQ(actual.size(), patterns.size()) << name << ": " << ::testing::PrintToString(actual);
  for (size_t i = 0; i < patterns.size(); ++i)
    EXPECT_TRUE(std::regex_match(actual[i], std::regex(patterns[i]))) << name << ": " << actual[i];
}

const char* const kEprt = R"(EPRT \|1\|127\.0\.0\.1\|\d+\|)";
const char* const kPort = R"(PORT 127,0,0,1,\d+,\d+)";

// Every way an active data connection fails ends in one passive retry, and
// passive mode then stays: for the next transfer, and on the next connection.
TEST_F(FtpTransfer, FailedActiveConnectionSwitchesToPassiveForTheClientsLife) {
  struct Case {
    const char* Name;
    std::function<void(FtpSession&)> Active;  // the failed attempt, after the probe
    Lines Commands;
    Lines Statuses;
  };
  const Lines aborted{"status 6 Starting FTP transfer", "status 8 Transfer aborted"};
  const std::vector<Case> cases{
      {"RETR answered with 425",
       [](FtpSession& s) {
         s.Answer("200 EPRT command successful");
         s.Answer("350 Restarting at 0");
         s.Answer("425 Can't open data connection.");
       },
       {kEprt, "REST 0", "RETR /f"}, aborted},
      {"425 instead of connecting",
       [](FtpSession& s) {
         s.Answer("200 EPRT command successful");
         s.Answer("350 Restarting at 0");
         s.Answer("150 Opening BINARY mode data connection");
         s.Reply("425 Can't open data connection.");
       },
       {kEprt, "REST 0", "RETR /f"}, aborted},
      {"passive only: EPRT and PORT refused",
       [](FtpSession& s) {
         s.Answer("500 Command \"EPRT\" not understood.");
         s.Answer("502 Active mode not allowed.");
       },
       {kEprt, kPort}, aborted},
      {"no connection within the listen time-out",
       [](FtpSession& s) {
         s.Answer("200 EPRT command successful");
         s.Answer("350 Restarting at 0");
         s.Answer("150 Opening BINARY mode data connection");
         s.Sleep(600);  // the client gives up after 300 ms
         s.Reply("425 Can't open data connection.");
       },
       {kEprt, "REST 0", "RETR /f"}, {"status 6 Starting FTP transfer", "status 7 Transfer complete"}},
  };
  std::string content = Pattern(70000);
  for (const Case& c : cases) {
    std::filesystem::remove(Host("f"));
    ScriptedFtpServer server([&](FtpSession& s) {
      s.Login();
      s.Answer("350 Restarting at 1");
      s.Answer("350 Restarting at 0");
      c.Active(s);
      s.AnswerEpsv();
      s.Answer("350 Restarting at 0");
      s.ServeRetr(content);
      s.AnswerEpsv();
      s.Answer("350 Restarting at 0");
      s.ServeRetr("second");
    });
    TFtpClient client;
    EventLog events;
    events.Attach(client);
    SetUpClient(client, server.Port());
    // A server's 425 ends the wait for its connection at once: with a wait
    // longer than the server's patience, a client that waited it out fails.
    client.ListenTimeout = c.Statuses == aborted ? 60000 : 300;
    client.Connect();
    events.Take();
    std::filesystem::remove(Host("f"));
    client.Get("/f", Local("f"), true, true);
    EXPECT_EQ(ReadFile(Host("f")), content) << c.Name;
    Lines expected = c.Statuses;
    expected.insert(expected.end(), {"status 5 Active mode failed, switching to passive mode",
                                     "status 6 Starting FTP transfer", "begin read 0", "work read 32768",
                                     "work read 65536", "work read 70000", "end read", "status 7 Transfer complete"});
    EXPECT_EQ(events.Take(), expected) << c.Name;
    EXPECT_TRUE(client.SwitchedToPassive()) << c.Name;

    std::filesystem::remove(Host("g"));
    client.Get("/g", Local("g"), true, true);
    EXPECT_EQ(ReadFile(Host("g")), "second") << c.Name;
    client.Disconnect(false);
    server.Join();
    EXPECT_EQ(server.Failure(), "") << c.Name;
    Lines patterns{"REST 1", "REST 0"};
    patterns.insert(patterns.end(), c.Commands.begin(), c.Commands.end());
    patterns.insert(patterns.end(), {"EPSV", "REST 0", "RETR /f", "EPSV", "REST 0", "RETR /g"});
    ExpectMatches(Without(server.Commands(), LoginCommands().size()), patterns, c.Name);

    // The client's life, not the connection's: the next connection starts passive.
    ScriptedFtpServer again([&](FtpSession& s) {
      s.Login();
      s.AnswerEpsv();
      s.Answer("350 Restarting at 0");
      s.ServeRetr("third");
    });
    client.Port = again.Port();
    client.Connect();
    std::filesystem::remove(Host("h"));
    client.Get("/h", Local("h"), true, true);
    EXPECT_EQ(ReadFile(Host("h")), "third") << c.Name;
    client.Disconnect(false);
    again.Join();
    ExpectMatches(Without(again.Commands(), LoginCommands().size()), {"EPSV", "REST 0", "RETR /h"}, c.Name);
  }
}

// A "227" that names another host is not followed: the client connects to
// the port at the address of the control connection. A refused "EPSV" is
// not sent again on that connection.
TEST_F(FtpTransfer, PassiveConnectsToTheServersAddressWhateverThe227Names) {
  Start([](FtpSession& s) {
    s.Login();
    s.Answer("350 Restarting at 1");
    s.Answer("350 Restarting at 0");
    s.Answer("200 EPRT command successful");
    s.Answer("350 Restarting at 0");
    s.Answer("425 Can't open data connection.");
    s.Answer("500 EPSV not understood");
    // Only 127.0.0.1 listens: a client that went to 127.0.0.2 would be refused.
    s.AnswerPasv("127,0,0,2");
    s.Answer("350 Restarting at 0");
    s.ServeRetr("one");
    s.AnswerPasv("127,0,0,2");
    s.Answer("350 Restarting at 0");
    s.ServeRetr("two");
  });
  client_.Get("/1", Local("1"), true, true);
  client_.Get("/2", Local("2"), true, true);
  EXPECT_EQ(ReadFile(Host("1")), "one");
  EXPECT_EQ(ReadFile(Host("2")), "two");
  Finish();
  EXPECT_EQ(server_->Failure(), "");
  ExpectMatches(Commands(),
                {"REST 1", "REST 0", kEprt, "REST 0", "RETR /1", "EPSV", "PASV", "REST 0", "RETR /1", "PASV", "REST 0",
                 "RETR /2"},
                "227");
}

// Transfers cut after a number of bytes, once or every time, with and
// without restarts: resumed with "REST" where the server has it, started
// again otherwise, at most three more times.
TEST_F(FtpTransfer, CutTransferIsResumedOrStartedAgain) {
  enum class Cut { Reply426, Reply451, Short226, Reset };
  struct Case {
    const char* Name;
    bool Restarts;
    Cut How;
    size_t Length;  // bytes sent by each cut attempt
    int Cuts;       // attempts cut; 4 is every one
  };
  const std::vector<Case> cases{
      {"426 once, restarts", true, Cut::Reply426, 40000, 1},
      {"short with 226 once, restarts", true, Cut::Short226, 40000, 1},
      {"reset once, no restarts", false, Cut::Reset, 40000, 1},
      {"451 once, no restarts", false, Cut::Reply451, 40000, 1},
      {"426 every time, restarts", true, Cut::Reply426, 20000, 4},
      {"short with 226 every time, no restarts", false, Cut::Short226, 20000, 4},
  };
  const size_t size = 100000;
  const std::string content = Pattern(size);
  for (const Case& c : cases) {
    // Wine drops a connection reset before the client took it without a
    // trace, where Windows reports WSAECONNRESET: that case needs a real machine.
    if (c.How == Cut::Reset && test::UnderWine()) continue;
    ScriptedFtpServer server([&](FtpSession& s) {
      s.Login();
      s.Answer("200 Type set to I");
      s.Answer("213 " + std::to_string(size));
      s.Answer("200 Type set to A");
      s.Answer(c.Restarts ? "350 Restarting at 1" : "502 REST not implemented");
      s.Answer(c.Restarts ? "350 Restarting at 0" : "502 REST not implemented");
      size_t offset = 0;
      for (int attempt = 0; attempt < 4; ++attempt) {
        s.Answer("200 EPRT command successful");
        if (c.Restarts) s.Answer("350 Restarting at " + std::to_string(offset));
        if (attempt >= c.Cuts) {
          s.ServeRetr(content.substr(offset));
          return;
        }
        s.Answer("150 Opening BINARY mode data connection");
        Fd data = s.OpenData();
        FtpSession::SendData(data, content.substr(offset, c.Length));
        if (c.How == Cut::Reset) FtpSession::Reset(data);
        data.Close();
        s.Note("D: " + std::to_string(std::min(c.Length, size - offset)) + " bytes sent, " +
               (c.How == Cut::Reset ? "reset" : "closed"));
        s.Reply(c.How == Cut::Reply426   ? "426 Connection closed; transfer aborted."
                : c.How == Cut::Reply451 ? "451 Local error in processing."
                                         : "226 Transfer complete");
        if (c.Restarts) offset += c.Length;
      }
    });
    TFtpClient client;
    EventLog events;
    events.Attach(client);
    SetUpClient(client, server.Port());
    client.ResumePause = 5;
    client.Connect();
    std::filesystem::remove(Host("f"));
    ASSERT_EQ(client.Size("/f"), static_cast<int64_t>(size));
    events.Take();
    bool failed = false;
    try {
      client.Get("/f", Local("f"), true, true);
    } catch (const EFtpError& e) {
      failed = true;
      if (c.How == Cut::Short226) {
        EXPECT_STREQ(e.ClassName(), "EFtpIncompleteTransfer") << c.Name;
        EXPECT_EQ(std::string(e.what()), "Transfer incomplete: " + std::to_string(c.Restarts ? 4 * c.Length : c.Length) +
                                             " of 100000 bytes received.")
            << c.Name;
      } else {
        EXPECT_STREQ(e.ClassName(), "EFtpReplyRFCError") << c.Name;
      }
    }
    EXPECT_EQ(failed, c.Cuts == 4) << c.Name;
    // The file holds exactly what was received, never a mix of attempts.
    size_t kept = c.Cuts < 4 ? size : c.Restarts ? 4 * c.Length : c.Length;
    EXPECT_EQ(ReadFile(Host("f")), content.substr(0, kept)) << c.Name;

    Lines statuses;
    for (const auto& line : events.Lines)
      if (line.rfind("status 5 ", 0) == 0) statuses.push_back(line);
    Lines expected;
    // A reset may drop bytes the client had not read yet: any count will do.
    for (int cut = 1; cut <= std::min(c.Cuts, 3); ++cut)
      expected.push_back("status 5 Transfer interrupted at " +
                         (c.How == Cut::Reset ? std::string("\\d+")
                                              : std::to_string(c.Restarts ? cut * c.Length : c.Length)) +
                         " bytes, " + (c.Restarts ? "resuming" : "starting again") + " \\(attempt " +
                         std::to_string(cut + 1) + " of 4\\)");
    ExpectMatches(statuses, expected, c.Name);

    client.Disconnect(false);
    server.Join();
    Lines patterns;
    size_t offset = 0;
    for (int attempt = 0; attempt <= std::min(c.Cuts, 3); ++attempt) {
      patterns.push_back(kEprt);
      if (c.Restarts) patterns.push_back("REST " + std::to_string(offset));
      patterns.push_back("RETR /f");
      if (c.Restarts) offset += c.Length;
    }
    ExpectMatches(Without(server.Commands(), LoginCommands().size() + 5), patterns, c.Name);
  }
}

// A resumed transfer's progress goes on from where the cut one stopped.
TEST_F(FtpTransfer, ResumedTransferCountsOnFromTheCut) {
  const std::string content = Pattern(100000);
  Start([&](FtpSession& s) {
    s.Login();
    FirstRetrievalPrelude(s);
    s.ServeRetr(content.substr(0, 40000), "426 Connection closed; transfer aborted.");
    s.Answer("200 EPRT command successful");
    s.Answer("350 Restarting at 40000");
    s.ServeRetr(content.substr(40000));
  });
  client_.ResumePause = 5;
  client_.Get("/f", Local("f"), true, true);
  EXPECT_EQ(ReadFile(Host("f")), content);
  EXPECT_EQ(events_.Take(),
            (Lines{"status 6 Starting FTP transfer", "begin read 0", "work read 32768", "work read 40000", "end read",
                   "status 7 Transfer complete", "status 5 Transfer interrupted at 40000 bytes, resuming (attempt 2 of 4)",
                   "status 6 Starting FTP transfer", "begin read 0", "work read 72768", "work read 100000", "end read",
                   "status 7 Transfer complete"}));
}

// A restart past the start that brings nothing means the file ends there,
// whatever size the server gave: taken as whole after one more attempt.
TEST_F(FtpTransfer, RestartThatBringsNothingEndsTheFile) {
  Start([](FtpSession& s) {
    s.Login();
    s.Answer("200 Type set to I");
    s.Answer("213 120");
    s.Answer("200 Type set to A");
    FirstRetrievalPrelude(s);
    s.ServeRetr("100 bytes" + std::string(91, '.'));
    s.Answer("200 EPRT command successful");
    s.Answer("350 Restarting at 100");
    s.ServeRetr("");
  });
  client_.ResumePause = 5;
  client_.Size("/f");
  client_.Get("/f", Local("f"), true, true);
  EXPECT_EQ(ReadFile(Host("f")).size(), 100u);
  Finish();
  EXPECT_EQ(Commands().back(), "RETR /f");
}


// The login and the restart probe, with the size query (answered with
// sizeReply) between them when one is given.
void LoginAndProbe(FtpSession& s, const std::string& sizeReply = "") {
  s.Login();
  if (!sizeReply.empty()) {
    s.Answer("200 Type set to I");
    s.Answer(sizeReply);
    s.Answer("200 Type set to A");
  }
  s.Answer("350 Restarting at 1");
  s.Answer("350 Restarting at 0");
}

// The port, the restart and "150", then the data connection.
Fd OpenAttempt(FtpSession& s, bool rest = true) {
  s.Answer("200 EPRT command successful");
  if (rest) s.Answer("350 Restarting");
  s.Answer("150 Opening BINARY mode data connection");
  return s.OpenData();
}

// Servers that send more than they said, never end, ignore "REST" or
// trickle: each ends in an error with nothing beyond the bound on disk, or,
// where the file can still be had whole, in the whole file.
TEST_F(FtpTransfer, HostileServersEndWithNothingBeyondTheBound) {
  const std::string content = Pattern(100000);
  auto endless = [](FtpSession& s) {
    Fd data = OpenAttempt(s);
    FtpSession::SendUntilClosed(data, Pattern(32768), 64 << 20);
    data.Close();
    s.Reply("426 Connection closed; transfer aborted.");
  };
  struct Case {
    const char* Name;
    const char* SizeReply;
    int64_t MaxSize;                              // the caller's bound, -1 none
    std::function<void(TFtpClient&)> Settings;    // besides the usual ones
    std::function<void(FtpSession&)> Retrievals;  // after the probe
    const char* Error;                            // its class, or "" for a whole file
    std::string Message;                          // a pattern
    size_t MaxOnDisk;
    Lines Statuses;                               // "status 5" patterns
    Lines Commands;                               // patterns, after the probe
  };
  const std::vector<Case> cases{
      {"longer than its size", "213 100000", -1, {}, endless, "EFtpTransferTooLarge",
       "Transfer larger than 100000 bytes\\.", 100000, {}, {kEprt, "REST 0", "RETR /f"}},
      {"endless without a size, the caller's bound", "550 SIZE not allowed", 50000, {}, endless,
       "EFtpTransferTooLarge", "Transfer larger than 50000 bytes\\.", 50000, {}, {kEprt, "REST 0", "RETR /f"}},
      {"endless without a size or a bound", "550 SIZE not allowed", -1,
       [](TFtpClient& c) { c.MaxRetrievalWithoutSize = 70000; }, endless, "EFtpTransferTooLarge",
       "Transfer larger than 70000 bytes\\.", 70000, {}, {kEprt, "REST 0", "RETR /f"}},
      {"a caller's bound below the size", "213 100000", 40000, {}, endless, "EFtpTransferTooLarge",
       "Transfer larger than 40000 bytes\\.", 40000, {}, {kEprt, "REST 0", "RETR /f"}},
      {"restart ignored: sent from the start again", "213 100000", -1, {},
       [&](FtpSession& s) {
         s.Answer("200 EPRT command successful");
         s.Answer("350 Restarting at 0");
         s.ServeRetr(content.substr(0, 40000), "426 Connection closed; transfer aborted.");
         Fd data = OpenAttempt(s);
         FtpSession::SendUntilClosed(data, content, content.size());
         data.Close();
         s.Reply("226 Transfer complete");
         s.Answer("200 EPRT command successful");
         s.ServeRetr(content);
       },
       "", "", 100000,
       {"status 5 Transfer interrupted at 40000 bytes, resuming \\(attempt 2 of 4\\)",
        "status 5 Transfer longer than 100000 bytes after resuming, starting again \\(attempt 3 of 4\\)"},
       {kEprt, "REST 0", "RETR /f", kEprt, "REST 40000", "RETR /f", kEprt, "RETR /f"}},
      {"a trickle, one byte at a time", "213 100000", -1,
       [](TFtpClient& c) {
         c.StallTime = 300;
         c.ResumeAttempts = 1;
       },
       [](FtpSession& s) {
         for (int attempt = 0; attempt < 2; ++attempt) {
           Fd data = OpenAttempt(s);
           FtpSession::SendUntilClosed(data, "x", 100000, 20);
           data.Close();
           s.Reply("426 Connection closed; transfer aborted.");
         }
       },
       "EFtpTransferStalled", "Transfer stalled: fewer than 1024 bytes in 0\\.3 seconds\\.", 1024,
       {"status 5 Transfer interrupted at \\d+ bytes, resuming \\(attempt 2 of 2\\)"},
       {kEprt, "REST 0", "RETR /f", kEprt, "REST \\d+", "RETR /f"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Host("f"));
    ScriptedFtpServer server([&](FtpSession& s) {
      LoginAndProbe(s, c.SizeReply);
      c.Retrievals(s);
    });
    TFtpClient client;
    EventLog events;
    events.Attach(client);
    SetUpClient(client, server.Port());
    client.ResumePause = 5;
    if (c.Settings) c.Settings(client);
    client.Connect();
    client.Size("/f");
    std::string error;
    try {
      client.Get("/f", Local("f"), true, true, c.MaxSize);
    } catch (const EFtpError& e) {
      error = e.ClassName();
      EXPECT_TRUE(std::regex_match(std::string(e.what()), std::regex(c.Message))) << c.Name << ": " << e.what();
    }
    EXPECT_EQ(error, c.Error) << c.Name;
    const std::string got = ReadFile(Host("f"));
    EXPECT_LE(got.size(), c.MaxOnDisk) << c.Name;
    if (error.empty()) {
      EXPECT_EQ(got, content) << c.Name;
    }
    Lines statuses;
    for (const auto& line : events.Lines)
      if (line.rfind("status 5 ", 0) == 0) statuses.push_back(line);
    ExpectMatches(statuses, c.Statuses, c.Name);
    client.Disconnect(false);
    server.Join();
    ExpectMatches(Without(server.Commands(), LoginCommands().size() + 5), c.Commands, c.Name);
  }
}

// A stream whose writes fail past a size, as a full disk or a failing one
// makes them.
class FailingStream : public TFtpMemoryStream {
 public:
  FailingStream(int64_t failAt, int code) : failAt_(failAt), code_(code) {}
  void Write(const char* data, size_t size) override {
    if (Size() + static_cast<int64_t>(size) > failAt_) throw FileError(code_, SysErrorMessage(code_) + " (C:\\f)");
    TFtpMemoryStream::Write(data, size);
  }

 private:
  int64_t failAt_;
  int code_;
};

// A write that fails here is this machine's fault, whatever the server then
// answers (426): a full disk says so, and neither is tried again.
TEST_F(FtpTransfer, LocalWriteFailureIsReportedAsItsOwnNotTheServers) {
  for (const int code : {ERROR_DISK_FULL, ERROR_WRITE_FAULT}) {
    ScriptedFtpServer server([](FtpSession& s) {
      s.Login();
      FirstRetrievalPrelude(s);
      s.ServeRetr(Pattern(100000), "426 Connection closed; transfer aborted.");
    });
    TFtpClient client;
    SetUpClient(client, server.Port());
    client.ResumePause = 5;
    client.Connect();
    FailingStream stream(40000, code);
    try {
      client.Get("/f", stream, true);
      ADD_FAILURE() << code;
    } catch (const EFtpDiskFull& e) {
      EXPECT_EQ(code, ERROR_DISK_FULL);
      EXPECT_EQ(std::string(e.what()), "Local disk full: " + SysErrorMessage(ERROR_DISK_FULL) + " (C:\\f)");
    } catch (const FileError& e) {
      EXPECT_EQ(e.Code(), code);
    }
    EXPECT_EQ(stream.Data(), Pattern(32768)) << code;
    client.Disconnect(false);
    server.Join();
    const Lines commands = server.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "RETR /f"), 1) << code;
  }
}

// Every network wait gives the window its turn (OnWaiting), and an abort
// asked for there, or at a block, ends the retrieval at once: the server's
// final reply is not waited for, and the connection is closed.
TEST_F(FtpTransfer, EveryWaitGivesTheWindowItsTurnAndAnAbortEndsIt) {
  struct Case {
    const char* Name;
    std::function<void(FtpSession&)> Script;  // after the probe
    bool AtBlock;                             // abort from OnWork rather than OnWaiting
    Lines Events;                             // work lines left out
  };
  const Lines connectionClosed{"status 8 Transfer aborted", "status 3 Disconnecting.", "status 4 Disconnected."};
  auto plus = [&](Lines head) {
    head.insert(head.end(), connectionClosed.begin(), connectionClosed.end());
    return head;
  };
  const std::vector<Case> cases{
      {"waiting for the server's connection",
       [](FtpSession& s) {
         s.Answer("200 EPRT command successful");
         s.Answer("350 Restarting at 0");
         s.Answer("150 Opening BINARY mode data connection");
       },
       false, plus({"status 6 Starting FTP transfer"})},
      {"reading a reply",
       [](FtpSession& s) { s.Read(); },
       false, plus({"status 6 Starting FTP transfer"})},
      {"reading slow data",
       [](FtpSession& s) {
         Fd data = OpenAttempt(s);
         FtpSession::SendUntilClosed(data, "x", 100000, 20);
       },
       false, plus({"status 6 Starting FTP transfer", "begin read 0", "end read"})},
      {"at a block",
       [](FtpSession& s) {
         Fd data = OpenAttempt(s);
         FtpSession::SendUntilClosed(data, Pattern(32768), 64 << 20);
       },
       true, plus({"status 6 Starting FTP transfer", "begin read 0", "end read"})},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Host("f"));
    ScriptedFtpServer server([&](FtpSession& s) {
      LoginAndProbe(s);
      c.Script(s);
    });
    TFtpClient client;
    EventLog events;
    events.Attach(client);
    SetUpClient(client, server.Port());
    // Far longer than the test may take: only the abort can end the waits.
    client.ReadTimeout = client.ListenTimeout = client.TransferTimeout = 60000;
    int waits = 0;
    client.OnWaiting = [&] {
      if (++waits == 3 && !c.AtBlock) client.Abort();
    };
    client.Connect();
    if (c.AtBlock) {
      client.OnWork = [&](void*, TWorkMode, int64_t) { client.Abort(); };
    }
    events.Take();
    waits = 0;
    EXPECT_THROW(client.Get("/f", Local("f"), true, true), EFtpAborted) << c.Name;
    if (!c.AtBlock) {
      EXPECT_GE(waits, 3) << c.Name;
    }
    Lines withoutWork;
    for (const auto& line : events.Lines)
      if (line.rfind("work ", 0) != 0) withoutWork.push_back(line);
    EXPECT_EQ(withoutWork, c.Events) << c.Name;
    EXPECT_FALSE(client.Connected()) << c.Name;
    server.Join();
    EXPECT_EQ(server.Commands().back(), "QUIT") << c.Name;
    EXPECT_EQ(server.Failure(), "") << c.Name;
  }
}

#ifndef _WIN32
// A connect that the server does not answer (its queue of connections is
// full, as a firewall that drops them makes it look): the window gets its
// turn, and an abort ends the connect. Windows refuses such a connect at
// once instead.
TEST_F(FtpTransfer, ConnectGivesTheWindowItsTurnAndAnAbortEndsIt) {
  Fd listener(OpenStreamSocket());
  ASSERT_TRUE(BindSocket(listener.Get(), 0x7F000001, 0));
  ASSERT_TRUE(ListenSocket(listener.Get(), 0));
  const uint16_t port = LocalPort(listener.Get());
  // Fills the queue; the connects that find it full are left waiting.
  std::vector<Socket> fillers;
  for (int i = 0; i < 2; ++i) {
    Socket filler = Socket::Create();
    try {
      filler.Connect(SocketAddress{0x7F000001, port}, 200);
    } catch (const SocketError&) {
    }
    fillers.push_back(std::move(filler));
  }
  TFtpClient client;
  SetUpClient(client, port);
  int waits = 0;
  client.OnWaiting = [&] {
    if (++waits == 3) client.Abort();
  };
  EXPECT_THROW(client.Connect(), EFtpAborted);
  EXPECT_GE(waits, 3);
  EXPECT_FALSE(client.Connected());
}
#endif

// The TLS handshake waits as every other wait: a server that answers
// "AUTH TLS" and then says nothing gives the window its turn, and an abort,
// or else the read time-out, ends the connect; one that closes instead
// fails the handshake. Each is one status line and the error.
TEST_F(FtpTransfer, TlsHandshakeWaitsInSlicesAndEndsOnAbortTimeOutOrClose) {
  enum class End { Abort, TimeOut, Close };
  for (const End end : {End::Abort, End::TimeOut, End::Close}) {
    ScriptedFtpServer server([&](FtpSession& s) {
      s.Reply("220 Scripted FTP server ready");
      s.Answer("500 Unknown command");  // HOST
      s.Answer("234 AUTH TLS successful");
      if (end != End::Close) s.Sleep(3000);
      s.Close();
    });
    TFtpClient client;
    EventLog events;
    events.Attach(client);
    SetUpClient(client, server.Port());
    client.UseTLS = utUseRequireTLS;
    client.ReadTimeout = end == End::Abort ? 60000 : 300;
    int waits = 0;
    client.OnWaiting = [&] {
      if (++waits == 3 && end == End::Abort) client.Abort();
    };
    std::string error;
    try {
      client.Connect();
    } catch (const EFtpAborted&) {
      error = "aborted";
    } catch (const EFtpTlsError& e) {
      error = e.what();
    }
    EXPECT_FALSE(client.Connected());
    if (end == End::Abort) {
      EXPECT_EQ(error, "aborted");
      EXPECT_GE(waits, 3);
      continue;
    }
    const std::string expected = end == End::TimeOut ? "TLS handshake timed out." : "TLS handshake failed: ";
    EXPECT_EQ(error.substr(0, expected.size()), expected);
    EXPECT_EQ(std::count(events.Lines.begin(), events.Lines.end(), "status 5 " + error), 1) << error;
  }
}

// A control connection lost during a transfer is made again, once per
// retrieval, and the transfer resumed where it stopped, in image type again.
TEST_F(FtpTransfer, LostControlConnectionIsMadeAgainOnceAndTheTransferResumed) {
  enum class Loss { Closed, Silent, Twice };
  struct Case {
    const char* Name;
    Loss How;
    Lines Before;  // the statuses between the cut attempt and the new connection
  };
  const std::string lost = "status 5 Control connection lost, reconnecting (attempt 2 of 4)";
  const std::vector<Case> cases{
      {"closed by the server", Loss::Closed, {"status 4 Disconnected.", lost}},
      {"silent, as a router that forgot it", Loss::Silent, {lost, "status 3 Disconnecting.", "status 4 Disconnected."}},
      {"lost again after the new connection", Loss::Twice, {"status 4 Disconnected.", lost}},
  };
  const std::string content = Pattern(100000);
  for (const Case& c : cases) {
    std::filesystem::remove(Host("f"));
    ScriptedFtpServer server([&](FtpSession& s) {
      LoginAndProbe(s, "213 100000");
      Fd data = OpenAttempt(s);
      FtpSession::SendData(data, content.substr(0, 40000));
      data.Close();
      s.AcceptAgain(c.How == Loss::Silent);
      s.Login();
      s.Answer("200 Type set to I");
      if (c.How == Loss::Twice) {
        data = OpenAttempt(s);
        FtpSession::SendData(data, content.substr(40000, 10000));
        data.Close();
        s.Close();
        return;
      }
      s.Answer("200 EPRT command successful");
      s.Answer("350 Restarting at 40000");
      s.ServeRetr(content.substr(40000));
    });
    TFtpClient client;
    EventLog events;
    events.Attach(client);
    SetUpClient(client, server.Port());
    client.ResumePause = 5;
    client.ReadTimeout = 300;
    client.Connect();
    client.Size("/f");
    events.Take();
    bool failed = false;
    try {
      client.Get("/f", Local("f"), true, true);
    } catch (const EFtpConnClosedGracefully&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.How == Loss::Twice) << c.Name;
    EXPECT_EQ(ReadFile(Host("f")), content.substr(0, c.How == Loss::Twice ? 50000 : 100000)) << c.Name;
    Lines expected{"status 6 Starting FTP transfer", "begin read 0", "work read 32768", "work read 40000", "end read",
                   "status 7 Transfer complete"};
    expected.insert(expected.end(), c.Before.begin(), c.Before.end());
    expected.insert(expected.end(), {"status 1 Connecting to 127.0.0.1.", "status 2 Connected.",
                                     "status 7 Connection established",
                                     "status 5 Transfer interrupted at 40000 bytes, resuming (attempt 2 of 4)",
                                     "status 6 Starting FTP transfer", "begin read 0", "work read 72768"});
    if (c.How == Loss::Twice) {
      expected.back() = "work read 50000";
      expected.insert(expected.end(), {"end read", "status 7 Transfer complete", "status 4 Disconnected."});
    } else {
      expected.insert(expected.end(), {"work read 100000", "end read", "status 7 Transfer complete"});
    }
    // A close by the server shows whenever the client next looks at the
    // connection: while it waits for the data connection or after the data.
    const std::string closed = "status 4 Disconnected.";
    auto withoutClosed = [&](Lines lines) {
      const long count = std::count(lines.begin(), lines.end(), closed);
      if (c.How != Loss::Silent) lines.erase(std::remove(lines.begin(), lines.end(), closed), lines.end());
      lines.push_back(std::to_string(count) + " closed");
      return lines;
    };
    const Lines got = withoutClosed(events.Take());
    expected = withoutClosed(expected);
    EXPECT_EQ(got, expected) << c.Name;
    client.Disconnect(false);
    server.Join();
    const Lines again = Without(server.Commands(), LoginCommands().size() + 5 + 3);
    ASSERT_GE(again.size(), LoginCommands().size()) << c.Name;
    EXPECT_EQ(Lines(again.begin(), again.begin() + static_cast<long>(LoginCommands().size())), LoginCommands()) << c.Name;
    ExpectMatches(Without(again, LoginCommands().size()), {"TYPE I", kEprt, "REST 40000", "RETR /f"}, c.Name);
  }
}
}  // namespace
}  // namespace vorn::test
