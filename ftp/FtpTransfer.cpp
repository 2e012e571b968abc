// The size query, the restart probe and one attempt at a retrieval: the data
// connection (FtpDataConnection.cpp), the command, the reading and the
// finishing. FtpResume.cpp decides what follows an attempt that failed.
#include <chrono>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "ftp/FtpClient.h"
#include "ftp/FtpErrors.h"
#include "platform/WinFile.h"

namespace vorn {

namespace {

constexpr size_t kDataBlock = 32768;

// Milliseconds as seconds, without trailing zeros: "15", "0.3".
std::string Seconds(int32_t milliseconds) {
  std::string text = std::to_string(milliseconds / 1000);
  if (int32_t rest = milliseconds % 1000) {
    std::string fraction = std::to_string(1000 + rest).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text;
}

}  // namespace

// The letter sent is that of the type in force before the change, so the
// server's type follows one change behind the recorded one. The size query
// relies on this: with the default type the server is left in image type
// for the retrieval that follows, and the client writes bytes unchanged.
void TFtpClient::SetTransferType(TFtpTransferType value) {
  if (value == transferType_ || dataConnectionOpen_) return;
  if (Connected()) {
    SendCmd(transferType_ == ftBinary ? "TYPE I" : "TYPE A", {200});
    serverTypeBinary_ = transferType_ == ftBinary;
  }
  transferType_ = value;
}

int64_t TFtpClient::Size(const std::string& AFileName) {
  abortRequested_ = false;
  int64_t result = -1;
  TFtpTransferType previous = transferType_;
  bool changed = previous != ftBinary;
  if (changed) SetTransferType(ftBinary);
  try {
    if (SendCmd("SIZE " + AFileName, {}) == 213) result = SizeFromReply(LastCmdResult);
    // Kept for the retrieval of the same file, which can then tell a
    // transfer that ended early.
    if (result >= 0) sizes_[AFileName] = result;
    else sizes_.erase(AFileName);
  } catch (...) {
    if (changed) SetTransferType(previous);
    throw;
  }
  if (changed) SetTransferType(previous);
  return result;
}

bool TFtpClient::CanResume() {
  if (!resumeProbed_) {
    canResume_ = SendCmd("REST 1", {}) == 350;
    resumeProbed_ = true;
    SendCmd("REST 0", {});
  }
  return canResume_;
}

// One attempt: the data connection, "REST" when asked for, the command,
// the reading, and the finishing, which runs in every case. What the
// attempt ended with decides whether the caller tries again: only when the
// control connection is still in step (the reply that ended it was read),
// or when it failed and a new one can take over.
TFtpClient::Attempt TFtpClient::Retrieve(const std::string& command, TFtpStream& dest, int64_t restOffset,
                                         int64_t startCount, int64_t base, int64_t limit) {
  if (!channel_) throw EFtpNotConnected();
  Status(ftpTransfer, "Starting FTP transfer");
  const bool passive = Passive || switchedToPassive_;
  std::exception_ptr failure;
  Socket listener;
  Socket data;
  dataConnectionOpen_ = true;
  controlFailed_ = false;
  // Only a retrieval command answered with a preliminary reply owes a final
  // one; a failure before that (a port that cannot be listened on, a refused
  // command) is reported as it is, without waiting for a reply nobody asked for.
  bool finalReplyOwed = false;
  int finalCode = 0;          // the code of the reply that ended the attempt, once read
  bool refused = false;       // the server refused instead of transferring
  bool activeFailed = false;  // the server did not connect back
  bool dataBroken = false;    // the data connection failed during the reading
  bool overBound = false;     // the server sent more than the bound
  bool ownCause = false;      // this side ended the reading: its reason is the one to report
  bool aborted = false;
  try {
    if (passive) {
      data = OpenPassiveConnection();
    } else {
      listener = OpenListener();
      if (!AnnouncePort(listener)) {
        finalCode = LastCmdResult.NumericCode;
        refused = activeFailed = true;
        RaiseLastReply();
      }
    }
    if (restOffset >= 0) SendCmd("REST " + std::to_string(restOffset), {350});
    const int code = SendCmd(command, {});
    if (code != 125 && code != 150 && code != 154) {
      finalCode = code;
      refused = true;
      activeFailed = !passive && code == 425;
      RaiseLastReply();
    }
    finalReplyOwed = true;
    if (!passive) {
      activeFailed = true;  // until the server connects
      try {
        data = AcceptDataConnection(listener);
      } catch (const EFtpSocketError& e) {
        // The server connected, and the connection broke before it was
        // taken (its bytes are lost): a cut, not a failure of active mode.
        if (e.ErrorCode() == WSAECONNRESET) {
          activeFailed = false;
          dataBroken = true;
        }
        throw;
      }
      if (!data.IsOpen()) {
        // The server answered instead of connecting: that was its final reply.
        finalReplyOwed = false;
        finalCode = GetResponse({});
        refused = true;
        activeFailed = finalCode == 425 || finalCode < 300;
        if (finalCode < 300) throw EFtpAcceptTimeout();
        RaiseLastReply();
      }
      activeFailed = false;
    }
    ReadData(data, dest, startCount, base, limit, dataBroken);
  } catch (const EFtpAborted&) {
    aborted = true;
    failure = std::current_exception();
  } catch (const EFtpTransferTooLarge&) {
    overBound = ownCause = true;
    failure = std::current_exception();
  } catch (const EFtpTransferStalled&) {
    ownCause = true;
    failure = std::current_exception();
  } catch (const EFtpDiskFull&) {
    ownCause = true;
    failure = std::current_exception();
  } catch (const FileError&) {
    ownCause = true;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // Finishing. An error raised here replaces the one on its way, unless
  // this side broke the transfer off: the server's complaint about that
  // (426) must not hide why.
  const bool failedBefore = failure != nullptr;
  data.Close();
  listener.Close();
  dataConnectionOpen_ = false;
  if (aborted) {
    // Nobody waits for the server any more; a reply still owed would put
    // the connection out of step, so it goes.
    Status(ftpAborted, "Transfer aborted");
    DisconnectAfterFailure(true);
  } else if (!finalReplyOwed) {
    Status(ftpAborted, "Transfer aborted");
  } else {
    Status(ftpReady, "Transfer complete");
    try {
      finalCode = GetResponse({});
      if (finalCode != 226 && finalCode != 225 && finalCode != 250) RaiseLastReply();
    } catch (const EFtpAborted&) {
      aborted = true;
      failure = std::current_exception();
      DisconnectAfterFailure(true);
    } catch (...) {
      if (!ownCause) failure = std::current_exception();
    }
  }

  Attempt attempt;
  attempt.Failure = failure;
  const bool accepted = finalCode == 226 || finalCode == 225 || finalCode == 250;
  // Broken off on the way, and not by a failure on this side (a local file
  // that cannot be written: the server answers 426 to that too).
  const bool brokenOff = (finalCode == 426 || finalCode == 451) && (!failedBefore || dataBroken || refused);
  if (aborted) {
    attempt.End = AttemptEnd::Failed;
  } else if (overBound) {
    attempt.End = AttemptEnd::Overrun;
  } else if (finalCode == 0) {
    // No reply ended it: the control connection is out of step, and when it
    // failed (rather than the server's passing on active mode) it may be
    // made again.
    attempt.End = controlFailed_ && !activeFailed && !ownCause ? AttemptEnd::ControlLost : AttemptEnd::Failed;
  } else if (activeFailed) {
    attempt.End = AttemptEnd::ActiveFailed;
  } else if (brokenOff || (accepted && dataBroken)) {
    attempt.End = AttemptEnd::Cut;
  } else if (failure) {
    attempt.End = AttemptEnd::Failed;
  }
  attempt.ControlLost = finalCode == 0 && !aborted;
  return attempt;
}

// Blocks of 32768 bytes are reported and written as soon as they are full;
// the rest when the server closes the connection, or when reading fails (the
// bytes held are then written before the error goes on). Nothing that would
// take the stream past base + limit is written.
// dataBroken tells that the data connection failed (a socket error, no data
// within TransferTimeout, a stall) rather than anything on this side.
// The waits are cut into slices of WaitSlice, so that OnWaiting keeps the
// window alive however slowly the bytes come.
void TFtpClient::ReadData(Socket& data, TFtpStream& dest, int64_t startCount, int64_t base, int64_t limit,
                          bool& dataBroken) {
  using Clock = std::chrono::steady_clock;
  BeginWork(wmRead, 0, startCount);
  std::vector<char> block(kDataBlock);
  size_t held = 0;
  // What the stream holds of the remote file; counted here rather than asked
  // of the stream at every block (a file would seek for it).
  int64_t stored = dest.Position() - base;
  auto deliver = [&]() {
    const size_t size = held;
    held = 0;
    if (stored + static_cast<int64_t>(size) > limit)
      throw EFtpTransferTooLarge("Transfer larger than " + std::to_string(limit) + " bytes.");
    stored += static_cast<int64_t>(size);
    try {
      DoWork(wmRead, static_cast<int64_t>(size));
    } catch (...) {
      Store(dest, block.data(), size);
      throw;
    }
    Store(dest, block.data(), size);
  };
  // The stall check: every StallBytes must come within StallTime of the
  // last StallBytes.
  auto lastData = Clock::now();
  auto mark = lastData;
  int64_t sinceMark = 0;
  try {
    for (;;) {
      const auto now = Clock::now();
      if (StallTime > 0 && now - mark >= std::chrono::milliseconds(StallTime)) {
        dataBroken = true;
        throw EFtpTransferStalled("Transfer stalled: fewer than " + std::to_string(StallBytes) + " bytes in " +
                                  Seconds(StallTime) + " seconds.");
      }
      TimeoutMs wait = WaitSlice;
      if (TransferTimeout > 0) {
        const auto left = TransferTimeout - std::chrono::duration_cast<std::chrono::milliseconds>(now - lastData).count();
        if (left <= 0) {
          dataBroken = true;
          throw EFtpReadTimeout();
        }
        if (left < wait) wait = static_cast<TimeoutMs>(left);
      }
      int64_t n = 0;
      try {
        n = data.Receive(block.data() + held, kDataBlock - held, wait);
      } catch (const SocketError& e) {
        dataBroken = true;
        RaiseFtpSocketError(e);
      }
      if (n == 0) break;
      if (n > 0) {
        lastData = Clock::now();
        held += static_cast<size_t>(n);
        sinceMark += n;
        if (sinceMark >= StallBytes) {
          sinceMark = 0;
          mark = lastData;
        }
        if (held == kDataBlock) deliver();
      }
      Waiting();
    }
    if (held > 0) deliver();
  } catch (...) {
    try {
      if (held > 0) deliver();
    } catch (...) {
      // The reading's own error is the one to report.
    }
    EndWork(wmRead);
    throw;
  }
  EndWork(wmRead);
  if (dest.Size() > dest.Position()) dest.SetSize(dest.Position());
}

// A full disk is this machine's fault, and says so; other write failures go
// on as the platform raised them.
void TFtpClient::Store(TFtpStream& dest, const char* bytes, size_t size) {
  try {
    dest.Write(bytes, size);
  } catch (const FileError& e) {
    if (e.Code() == ERROR_DISK_FULL) throw EFtpDiskFull(std::string("Local disk full: ") + e.what());
    throw;
  }
}

}  // namespace vorn
