// What follows an attempt at a retrieval that did not end well.
//
// Active mode comes first and, where it works, nothing changes on the wire.
// When the server cannot connect back (behind the routers and firewalls of
// most sites it never can) the transfer is tried once more in passive mode,
// and passive mode stays for the client's life, as the restart probe's
// answer does, so that the next download does not wait again.
//
// A transfer broken off on the way (426 or 451, a failed data connection,
// or one that closed before the size the server gave) is tried again up to
// ResumeAttempts times after a short, growing pause: from where it stopped
// ("REST" and "RETR") when the server accepts restarts, from the start
// otherwise. A control connection that fails meanwhile is made again, once
// per retrieval, within the same attempts. In the end the file is whole, or
// the last attempt's error is reported.
#include <algorithm>
#include <chrono>
#include <thread>

#include "ftp/FtpClient.h"
#include "ftp/FtpErrors.h"

namespace vorn {

void TFtpClient::Get(const std::string& ASourceFile, TFtpStream& ADest, bool AResume, int64_t AMaxSize) {
  abortRequested_ = false;
  const bool restart = AResume && CanResume();
  const std::string command = "RETR " + ASourceFile;
  const int64_t startPosition = ADest.Position();
  // Where the remote file's first byte goes in the stream.
  const int64_t base = restart ? 0 : startPosition;
  auto known = sizes_.find(ASourceFile);
  const int64_t expected = known == sizes_.end() ? -1 : known->second;
  // The most the remote file may bring: the caller's bound and the
  // server's own size, whichever is smaller; without either, a fixed one.
  int64_t limit = AMaxSize >= 0 ? AMaxSize : MaxRetrievalWithoutSize;
  if (expected >= 0) limit = AMaxSize >= 0 ? std::min(AMaxSize, expected) : expected;

  int64_t restOffset = restart ? startPosition : -1;
  bool triedPassive = false;
  bool reconnected = false;  // once per retrieval
  bool restTrusted = true;   // false once a resumed part passed the bound
  int resumes = 0;
  for (;;) {
    const int64_t before = ADest.Position();
    Attempt attempt = Retrieve(command, ADest, restOffset, std::max<int64_t>(before - startPosition, 0), base, limit);
    const int64_t received = ADest.Position() - base;
    // Accepted by the server but short of the size it gave. A restart past
    // the start that brings nothing at all is the server saying the file
    // ends there: its size was not the file's (the size query asks in ASCII
    // mode, where a server may count line ends differently).
    if (attempt.End == AttemptEnd::Complete) {
      if (expected < 0 || received >= expected || (restOffset > 0 && ADest.Position() == before)) return;
      attempt.End = AttemptEnd::Cut;
      attempt.Failure = std::make_exception_ptr(EFtpIncompleteTransfer(
          "Transfer incomplete: " + std::to_string(received) + " of " + std::to_string(expected) +
          " bytes received."));
    }

    if (attempt.End == AttemptEnd::ActiveFailed && !triedPassive) {
      triedPassive = true;
      switchedToPassive_ = true;
      Status(hsStatusText, "Active mode failed, switching to passive mode");
      continue;
    }
    // A resumed part that passes the bound is a server that ignored "REST"
    // and sent from the start again: the file is fetched again whole. One
    // that passes it from the start is a server sending more than it said.
    bool again = attempt.End == AttemptEnd::Cut || attempt.End == AttemptEnd::ControlLost ||
                 (attempt.End == AttemptEnd::Overrun && restOffset > 0);
    if (attempt.ControlLost && reconnected) again = false;
    if (!again || resumes >= ResumeAttempts) std::rethrow_exception(attempt.Failure);

    ++resumes;
    const std::string attemptText =
        " (attempt " + std::to_string(resumes + 1) + " of " + std::to_string(ResumeAttempts + 1) + ")";
    if (attempt.ControlLost) {
      // A router that forgot the idle control connection during a long
      // transfer: a new connection takes over, and the transfer goes on.
      reconnected = true;
      Status(hsStatusText, "Control connection lost, reconnecting" + attemptText);
      PauseBeforeResume(resumes);
      Reconnect();
    }
    if (attempt.End == AttemptEnd::Overrun) {
      restTrusted = false;
      ADest.SetSize(base);
      restOffset = -1;
      Status(hsStatusText, "Transfer longer than " + std::to_string(limit) + " bytes after resuming, starting again" +
                               attemptText);
    } else if (restTrusted && CanResume()) {
      restOffset = received;
      Status(hsStatusText, "Transfer interrupted at " + std::to_string(received) + " bytes, resuming" + attemptText);
    } else {
      ADest.SetSize(base);
      restOffset = -1;
      Status(hsStatusText,
             "Transfer interrupted at " + std::to_string(received) + " bytes, starting again" + attemptText);
    }
    if (!attempt.ControlLost) PauseBeforeResume(resumes);
  }
}

// A new control connection in place of one that failed, in the type the
// server was left in (the login announces the recorded type, which the
// size query leaves one change behind the server's).
void TFtpClient::Reconnect() {
  const bool binary = serverTypeBinary_;
  DisconnectAfterFailure(false);
  Connect();
  if (binary && !serverTypeBinary_) {
    SendCmd("TYPE I", {200});
    serverTypeBinary_ = true;
  }
}

// ResumePause before the first further attempt, doubled before each next
// one, and never longer than TransferTimeout when that is set. The window
// stays alive meanwhile.
void TFtpClient::PauseBeforeResume(int resume) {
  int64_t pause = std::max<int32_t>(ResumePause, 0);
  for (int i = 1; i < resume && pause < (int64_t{1} << 31); ++i) pause *= 2;
  if (TransferTimeout > 0) pause = std::min<int64_t>(pause, TransferTimeout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(pause);
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(WaitSlice)));
    Waiting();
  }
}

}  // namespace vorn
