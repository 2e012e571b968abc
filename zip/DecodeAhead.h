// The extraction's decoding, done ahead of it on a thread of its own: there
// the archive is read and inflated and the CRC-32 computed, in the very
// blocks the extraction reads, while the extraction's thread creates and
// writes the files and reports. The extraction takes the steps of an entry
// in the order its own loop would meet them, so what it reports is the same
// as if it decoded itself; entries it passes over are dropped unread.
//
// Given a maker of nameless files, the thread also writes each entry's
// output into a file of its own, made at the entry's start, so that the
// kernel's work of making and writing files overlaps the extraction's;
// such a file has no name, and the extraction names it, in order, only if
// it takes the entry's steps to the end; its Output steps tell whether the
// write went well. The extraction may write the output itself instead.
//
// The kernel's work of making files is the larger part of extracting many
// small ones; the thread may share it with the extraction: made while the
// extraction is behind (its steps queued), a file is left to the
// extraction to make whenever it has caught up, so that neither thread
// waits for the other while the other makes files.
//
// In a folder the extraction makes and names only at its end, nobody sees
// a file before that: there the thread makes each small entry's file under
// its own name, and the extraction takes it, writes it, sets its time and
// closes it, so that the kernel's work on the files is shared by both
// threads (making one holds its folder; writing does not) and no name
// needs a second step. The name is the one a plain entry name gives; the extraction
// claims the file only where it would make the same, and otherwise, as for
// a file it does not take or that stands in its way, its name is removed.
//
// Only entries without encryption are decoded ahead (a password is asked
// for on the extraction's thread). Memory is bounded by a fixed pool of
// output buffers, open files by the steps queued.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FolderTree.h"
#include "platform/WinFile.h"
#include "zip/Decompressor.h"
#include "zip/ZipReader.h"

namespace vorn {

class TZUDecodeAhead {
 public:
  // One entry to decode: its local header's offset and its compressed size.
  struct TJob {
    uint64_t LocalOffset;
    uint64_t ComprSize;
    bool MakeFile = false;  // with a maker, the thread makes and writes its file
    // Where it may be made under its name: the entry, for its raw name;
    // none when it may not.
    const TZUEntryReader* Entry = nullptr;
  };
  // One step of an entry's decoding.
  enum class TStepKind {
    Opened,   // the entry's start: Made tells whether its file was made
    Block,    // a block read: Got bytes (-1 a read error, 0 the archive's early end; either ends the entry)
    Output,   // one output buffer of the block: Data, Size, and the CRC-32 of the entry's output so far
    Decoded,  // the block decoded: Result is Z_OK or the zlib error that ends the entry
    End,      // the entry's compressed bytes are all read
  };
  struct TStep {
    TStepKind Kind = TStepKind::End;
    int64_t Got = 0;
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    uint32_t Crc = 0;
    int Result = 0;
    size_t Job = 0;
    bool Made = false;         // Opened: the entry's file is made...
    bool Named = false;        // ...under its name (else nameless)
    bool Written = false;      // Output: written into the entry's file...
    bool WriteFailed = false;  // ...or failed to be
  };

  // The files the thread makes at the moment.
  enum class TFiles { None, Nameless, Named };
  // Which of the files asked for the thread makes.
  enum class TMaking {
    Every,        // all of them
    WhileBehind,  // those it meets while the extraction is behind; the others have Made false
  };
  // archive: opened for this decoding alone; it is read on the thread.
  // files: the maker of the entries' files, or none; it outlives this.
  TZUDecodeAhead(std::unique_ptr<TZUZipReader> archive, std::vector<TJob> jobs,
                 FolderTree::TAheadFiles* files = nullptr, TMaking making = TMaking::Every);
  ~TZUDecodeAhead();
  TZUDecodeAhead(const TZUDecodeAhead&) = delete;
  TZUDecodeAhead& operator=(const TZUDecodeAhead&) = delete;

  // Starts taking the steps of job index (jobs are taken in increasing
  // order); what is left of earlier jobs is dropped.
  void Begin(size_t index);
  // The next step of the job begun last; an Output's data stays valid until
  // the next call of Next or Begin.
  TStep Next();
  // Which files the thread makes from now on: nameless ones, as its mode
  // says (the default), files under their names in the folder the maker
  // was told (Into), or none.
  void MakeFiles(TFiles files);
  // The nameless file of the job begun, once a step that ends it has been
  // taken (End, or a Block of no bytes); false when it has none.
  bool TakeFile(WinFile& file);
  // Takes the file made under its name for the job begun, open and empty,
  // when it is at relative (below the tree's base) and still there; from
  // its Opened step on.
  bool TakeNamed(const std::string& relative, WinFile& file);
  // Removes the name of the job begun's file made under its name, or with
  // all, of every such file not taken; returns how many.
  size_t Unmake(bool all);

 private:
  void Run();
  void DecodeJob(size_t index);
  // The thread's side: false when the job was given up meanwhile.
  bool Push(const TStep& step);
  uint8_t* TakeBuffer(size_t index);
  // The extraction's side: releases the buffer handed out last and drops
  // the steps taken of jobs passed over.
  void ReleaseTaken();
  // Drops the queued steps of jobs before the one begun (the lock held).
  void DropPassedOver();

  std::unique_ptr<TZUZipReader> archive_;
  std::vector<TJob> jobs_;
  FolderTree::TAheadFiles* maker_;
  TMaking making_;
  std::atomic<TFiles> makeFiles_{TFiles::Nameless};
  // Which file to make for a job starting now.
  TFiles MakesFile(const TJob& job);
  // A job's file: the thread's while it decodes the job (current_), then,
  // in job order, the extraction's to take (made_); dropped (closed, its
  // name removed) when the job is passed over.
  struct TMade {
    size_t Job = 0;
    WinFile Nameless;
    FolderTree::TAheadFiles::TNamed Named;
    bool IsNamed = false;
    bool Unmade = false;  // its name is removed
  };
  TMade current_;  // the thread's, once the extraction may see it (the lock)
  bool hasCurrent_ = false;
  TMade local_;    // the thread's alone, before
  bool hasLocal_ = false;
  WinFile* writing_ = nullptr;  // the job's nameless file, where it is
  std::deque<TMade> made_;
  // The thread's side: steps gathered, and free buffers taken, not yet
  // handed over.
  std::vector<TStep> pending_;
  std::vector<uint8_t*> spare_;
  uint8_t* lent_ = nullptr;  // the pool's buffer the inflating writes into next
  // Hands the steps gathered over (the lock held, and released while there
  // is no room); false when the job was given up.
  bool Flush(std::unique_lock<std::mutex>& lock);
  // The lock held: removes the name of a file made under one, once.
  static void UnmakeOne(TMade& made);
  // Drops the files of jobs before the one begun (the lock held).
  void DropPassedFiles();
  // The thread's side, at a job's end: its file (written, or the job ended
  // early) goes to the extraction unless the job was passed over, and the
  // steps gathered with it.
  void FinishJob();
  std::vector<uint8_t> input_ = std::vector<uint8_t>(kZipBufferSize);
  TZUCoDecStore store_;
  TZUCoDecInflate inflate_;
  std::unique_ptr<uint8_t[]> pool_;

  std::mutex mutex_;
  std::condition_variable producer_;  // the thread waits for room
  std::condition_variable consumer_;  // the extraction waits for a step
  std::condition_variable published_;  // Unmake waits for the file being made
  bool unmakeWaiting_ = false;
  // A file under its name is being made and not yet where Unmake finds it
  // (set by the thread alone, cleared under the lock).
  std::atomic<bool> makingNamed_{false};
  std::deque<TStep> steps_;
  std::vector<uint8_t*> free_;
  size_t begun_ = 0;        // the job the extraction takes
  size_t decoding_ = 0;     // the job the thread decodes
  bool producerWaiting_ = false;
  std::atomic<bool> consumerWaiting_{false};  // read without the lock by MakesFile
  const uint8_t* taken_ = nullptr;  // the buffer of the Output handed out last
  // The extraction's side, without the lock: the steps it took at once,
  // and the buffers it is done with, given back at its next lock.
  std::deque<TStep> ready_;
  std::vector<uint8_t*> released_;
  void GiveBack();
  bool stop_ = false;
  std::thread thread_;
};

// Two decoding threads, for two cores: the entries are dealt between them
// and taken back in order, so that large entries are inflated two at a
// time. A large entry goes to the other thread than the large one before
// it; a small one stays with the thread of the entry before it, so that a
// run of small files costs no more hand-overs than one thread's. The same
// steps as from one thread; memory twice one thread's.
class TZUDecoders {
 public:
  // archives: one for each thread (one alone: a single thread), each opened
  // for this decoding alone. large: whether each job is a large one.
  TZUDecoders(std::vector<std::unique_ptr<TZUZipReader>> archives, std::vector<TZUDecodeAhead::TJob> jobs,
              const std::vector<bool>& large, FolderTree::TAheadFiles* files, TZUDecodeAhead::TMaking making);
  void Begin(size_t index);
  // As TZUDecodeAhead's; Job is the index given to Begin.
  TZUDecodeAhead::TStep Next() {
    TZUDecodeAhead::TStep step = threads_[current_]->Next();
    step.Job = job_;
    return step;
  }
  bool TakeFile(WinFile& file) { return threads_[current_]->TakeFile(file); }
  bool TakeNamed(const std::string& relative, WinFile& file) {
    return threads_[current_]->TakeNamed(relative, file);
  }
  size_t Unmake(bool all);
  void MakeFiles(TZUDecodeAhead::TFiles files);

 private:
  std::vector<std::unique_ptr<TZUDecodeAhead>> threads_;
  std::vector<uint8_t> owner_;  // by job: its thread
  // By job and thread: how many of the thread's jobs come before the job
  // (for its own thread, the job's index there).
  std::vector<size_t> before_;
  std::vector<size_t> begun_;  // by thread: the job (its own index) begun there last
  size_t current_ = 0;  // the thread of the job begun
  size_t job_ = 0;      // the job begun
};

}  // namespace vorn
