// The decoding thread and the hand-over of its steps.
#include "zip/DecodeAhead.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace vorn {

namespace {

// Output buffers in the pool, and the most steps queued at once.
constexpr size_t kPoolBuffers = 32;
constexpr size_t kMaxSteps = 96;
// The thread, once held up for room, goes on when this many buffers are
// free again: fewer wake-ups than one per buffer.
constexpr size_t kResumeFree = kPoolBuffers / 2;
// Steps queued from which the extraction counts as behind: a small entry
// takes five, so about two entries.
constexpr size_t kBehindSteps = 10;
// Steps queued from which a waiting extraction is woken.
constexpr size_t kWakeSteps = 24;
// Steps this thread gathers before it hands them over within a job.
constexpr size_t kFlushSteps = 8;
// Free buffers it takes at once.
constexpr size_t kSpareBuffers = 8;

// The folder (parts joined by "\\") and name a raw entry name gives when it
// is plain: ASCII letters, digits, "-", "_", "." and blanks, parts split
// by "/", none empty, "." or "..", ending in "." or a blank or starting
// with "~" (the temporary names). Anything else is left to the extraction.
bool PlainName(std::string_view raw, std::string& folder, std::string_view& name) {
  const size_t slash = raw.rfind('/');
  if (slash == std::string_view::npos) return false;  // made under its name only below a new folder
  size_t start = 0;
  for (size_t i = 0; i <= raw.size(); ++i) {
    const char c = i < raw.size() ? raw[i] : '/';
    if (c == '/') {
      const std::string_view part = raw.substr(start, i - start);
      if (part.empty() || part.back() == '.' || part.back() == ' ' || part.front() == '~') return false;
      start = i + 1;
      continue;
    }
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == ' ';
    if (!plain) return false;
  }
  folder.assign(raw.substr(0, slash));
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  name = raw.substr(slash + 1);
  return true;
}

}  // namespace

TZUDecodeAhead::TZUDecodeAhead(std::unique_ptr<TZUZipReader> archive, std::vector<TJob> jobs,
                               FolderTree::TAheadFiles* files, TMaking making)
    : archive_(std::move(archive)),
      jobs_(std::move(jobs)),
      maker_(files),
      making_(making),
      pool_(new uint8_t[kPoolBuffers * kZipBufferSize]) {
  for (size_t i = 0; i < kPoolBuffers; ++i) free_.push_back(pool_.get() + i * kZipBufferSize);
  thread_ = std::thread([this] { Run(); });
}

TZUDecodeAhead::~TZUDecodeAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  producer_.notify_one();
  thread_.join();
  for (TMade& made : made_) UnmakeOne(made);
}

void TZUDecodeAhead::UnmakeOne(TMade& made) {
  if (!made.IsNamed || made.Unmade) return;
  FolderTree::TAheadFiles::Unmake(made.Named);
  made.Unmade = true;
}

void TZUDecodeAhead::DropPassedFiles() {
  while (!made_.empty() && made_.front().Job < begun_) {
    UnmakeOne(made_.front());
    made_.pop_front();
  }
  // The thread's own is closed by the thread, its name removed now.
  if (hasCurrent_ && current_.Job < begun_) UnmakeOne(current_);
}

void TZUDecodeAhead::FinishJob() {
  TMade* mine = hasCurrent_ ? &current_ : hasLocal_ ? &local_ : nullptr;
  std::unique_lock lock(mutex_);
  // The file goes to the extraction no later than the job's last step.
  if (mine) {
    if (mine->Job < begun_ || stop_) {
      UnmakeOne(*mine);
    } else {
      made_.push_back(std::move(*mine));
    }
    *mine = TMade();
  }
  hasCurrent_ = hasLocal_ = false;
  writing_ = nullptr;
  makingNamed_ = false;
  if (unmakeWaiting_) published_.notify_one();
  Flush(lock);
}

bool TZUDecodeAhead::Flush(std::unique_lock<std::mutex>& lock) {
  // The job's file, once its first step is seen, is where the extraction
  // may ask about it.
  if (hasLocal_) {
    current_ = std::move(local_);
    local_ = TMade();
    hasLocal_ = false;
    hasCurrent_ = true;
    if (writing_) writing_ = &current_.Nameless;  // a file under its name is the extraction's to write
    makingNamed_ = false;
    if (unmakeWaiting_) published_.notify_one();
  }
  bool wanted = true;
  for (const TStep& step : pending_) {
    if (stop_ || step.Job < begun_) {
      if (step.Kind == TStepKind::Output) free_.push_back(const_cast<uint8_t*>(step.Data));
      wanted = false;
      continue;
    }
    while (steps_.size() >= kMaxSteps && !stop_ && step.Job >= begun_) {
      if (consumerWaiting_) consumer_.notify_one();
      producerWaiting_ = true;
      producer_.wait(lock);
      producerWaiting_ = false;
    }
    if (stop_ || step.Job < begun_) {
      if (step.Kind == TStepKind::Output) free_.push_back(const_cast<uint8_t*>(step.Data));
      wanted = false;
      continue;
    }
    steps_.push_back(step);
  }
  pending_.clear();
  // The extraction, waiting, is woken when a few steps wait, or when this
  // thread stops or waits itself: one wake-up per step or per entry costs
  // both threads more than the steps.
  if (consumerWaiting_ && steps_.size() >= kWakeSteps) consumer_.notify_one();
  return wanted;
}

void TZUDecodeAhead::ReleaseTaken() {
  if (taken_) {
    released_.push_back(const_cast<uint8_t*>(taken_));
    taken_ = nullptr;
  }
  while (!ready_.empty() && ready_.front().Job < begun_) {
    if (ready_.front().Kind == TStepKind::Output) released_.push_back(const_cast<uint8_t*>(ready_.front().Data));
    ready_.pop_front();
  }
}

void TZUDecodeAhead::GiveBack() {
  free_.insert(free_.end(), released_.begin(), released_.end());
  released_.clear();
}

void TZUDecodeAhead::DropPassedOver() {
  while (!steps_.empty() && steps_.front().Job < begun_) {
    if (steps_.front().Kind == TStepKind::Output) free_.push_back(const_cast<uint8_t*>(steps_.front().Data));
    steps_.pop_front();
  }
}

bool TZUDecodeAhead::TakeFile(WinFile& file) {
  std::lock_guard lock(mutex_);
  if (made_.empty() || made_.front().Job != begun_ || made_.front().IsNamed) return false;
  file = std::move(made_.front().Nameless);
  made_.pop_front();
  return true;
}

bool TZUDecodeAhead::TakeNamed(const std::string& relative, WinFile& file) {
  std::lock_guard lock(mutex_);
  TMade* made = hasCurrent_ && current_.Job == begun_             ? &current_
                : !made_.empty() && made_.front().Job == begun_ ? &made_.front()
                                                                 : nullptr;
  if (!made || !made->IsNamed || made->Unmade || made->Named.Relative != relative) return false;
  // The extraction's from now on: its record keeps no file to drop.
  file = std::move(made->Named.File);
  made->IsNamed = false;
  return true;
}

size_t TZUDecodeAhead::Unmake(bool all) {
  std::unique_lock lock(mutex_);
  if (all) {
    // None made under a name any more in this folder, and the one being
    // made is waited for: it stands in the way as much as the others.
    makeFiles_ = TFiles::None;
    while (makingNamed_) {
      unmakeWaiting_ = true;
      published_.wait(lock);
      unmakeWaiting_ = false;
    }
  }
  size_t count = 0;
  const auto one = [&](TMade& made) {
    if ((all || made.Job == begun_) && made.IsNamed && !made.Unmade) {
      UnmakeOne(made);
      ++count;
    }
  };
  for (TMade& made : made_) one(made);
  if (hasCurrent_) one(current_);
  return count;
}

void TZUDecodeAhead::Begin(size_t index) {
  std::lock_guard lock(mutex_);
  begun_ = index;
  ReleaseTaken();
  GiveBack();
  DropPassedOver();
  DropPassedFiles();
  // The thread is woken only to give up a job passed over or when there is
  // room enough again, not at every entry: with thousands of small entries
  // a wake-up per entry costs more than their decoding.
  if (producerWaiting_ && (decoding_ < begun_ || (free_.size() >= kResumeFree && steps_.size() < kMaxSteps / 2))) {
    producer_.notify_one();
  }
}

TZUDecodeAhead::TStep TZUDecodeAhead::Next() {
  ReleaseTaken();
  if (ready_.empty()) {
    // Every step queued is taken at once: one lock for many steps.
    std::unique_lock lock(mutex_);
    GiveBack();
    for (;;) {
      DropPassedOver();
      if (!steps_.empty()) break;
      if (producerWaiting_) producer_.notify_one();
      consumerWaiting_ = true;
      consumer_.wait(lock);
      consumerWaiting_ = false;
    }
    ready_.swap(steps_);
    if (producerWaiting_ && free_.size() >= kResumeFree) producer_.notify_one();
  }
  const TStep step = ready_.front();
  ready_.pop_front();
  if (step.Kind == TStepKind::Output) taken_ = step.Data;
  return step;
}

bool TZUDecodeAhead::Push(const TStep& step) {
  // Steps go to the extraction a job, or a few steps, at a time: one lock
  // for many steps.
  pending_.push_back(step);
  if (pending_.size() < kFlushSteps) return true;
  std::unique_lock lock(mutex_);
  return Flush(lock);
}

uint8_t* TZUDecodeAhead::TakeBuffer(size_t index) {
  if (spare_.empty()) {
    // A few at a time, under one lock.
    std::unique_lock lock(mutex_);
    if (free_.empty() && !Flush(lock)) return nullptr;
    for (;;) {
      if (stop_ || index < begun_) return nullptr;
      if (!free_.empty()) break;
      if (consumerWaiting_) consumer_.notify_one();
      producerWaiting_ = true;
      producer_.wait(lock);
      producerWaiting_ = false;
    }
    while (!free_.empty() && spare_.size() < kSpareBuffers) {
      spare_.push_back(free_.back());
      free_.pop_back();
    }
  }
  uint8_t* buffer = spare_.back();
  spare_.pop_back();
  return buffer;
}

void TZUDecodeAhead::Run() {
  for (size_t index = 0; index < jobs_.size(); ++index) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      index = std::max(index, begun_);  // jobs passed over are never decoded
      if (index >= jobs_.size()) return;
      decoding_ = index;
    }
    DecodeJob(index);
    if (hasLocal_ || hasCurrent_ || !pending_.empty()) FinishJob();  // a job that ended early
  }
  std::lock_guard lock(mutex_);
  if (consumerWaiting_) consumer_.notify_one();  // the last steps are queued
}

void TZUDecodeAhead::MakeFiles(TFiles files) { makeFiles_ = files; }

TZUDecodeAhead::TFiles TZUDecodeAhead::MakesFile(const TJob& job) {
  if (!maker_ || !job.MakeFile) return TFiles::None;
  const TFiles files = makeFiles_;
  // While the extraction waits for this thread it makes the file itself:
  // whichever thread is ahead takes part of the other's making of files.
  if (files == TFiles::Named) return job.Entry && !consumerWaiting_ ? TFiles::Named : TFiles::None;
  std::lock_guard lock(mutex_);
  if (making_ == TMaking::Every || steps_.size() >= kBehindSteps) return files;
  return TFiles::None;
}

void TZUDecodeAhead::DecodeJob(size_t index) {
  const TJob& job = jobs_[index];
  TStep step;
  step.Job = index;
  // The job's file is this thread's until the job's last step is pushed
  // (writing_ tells where it is meanwhile).
  local_ = TMade();
  local_.Job = index;
  switch (MakesFile(job)) {
    case TFiles::None: break;
    case TFiles::Nameless:
      if (maker_->Make(local_.Nameless)) writing_ = &local_.Nameless;
      break;
    case TFiles::Named: {
      std::string folder;
      std::string_view name;
      if (!PlainName(job.Entry->RawName(), folder, name)) break;
      // Told before it is made, and made only while still asked for: an
      // Unmake that stops the making either sees it told and waits for it,
      // or is seen here. The extraction takes it at once and writes it.
      makingNamed_ = true;
      if (makeFiles_ == TFiles::Named && maker_->MakeNamed(folder, name, local_.Named)) {
        local_.IsNamed = true;
      } else {
        std::lock_guard lock(mutex_);
        makingNamed_ = false;
        if (unmakeWaiting_) published_.notify_one();
      }
      break;
    }
  }
  hasLocal_ = writing_ != nullptr || local_.IsNamed;
  step.Kind = TStepKind::Opened;
  step.Made = hasLocal_;
  step.Named = local_.IsNamed;
  if (!Push(step)) return;
  step.Made = step.Named = false;
  step.Kind = TStepKind::End;
  if (job.ComprSize == 0) {
    pending_.push_back(step);  // nothing to read; sent with the file
    FinishJob();
    return;
  }

  // The local header, for where the data starts and how it is stored.
  uint8_t local[kLocalHeaderSize];
  const bool headerRead = job.LocalOffset <= static_cast<uint64_t>(INT64_MAX) &&
                          archive_->Seek(static_cast<int64_t>(job.LocalOffset)) &&
                          archive_->Read(local, sizeof local) == static_cast<int64_t>(sizeof local) &&
                          Get32(local) == kLocalHeaderSig;
  const uint16_t method = headerRead ? Get16(local + 8) : 0;
  const int64_t skip = headerRead ? static_cast<int64_t>(Get16(local + 26)) + Get16(local + 28) : 0;
  if (!headerRead || (method != 0 && method != 8) ||
      !archive_->Seek(static_cast<int64_t>(job.LocalOffset) + static_cast<int64_t>(sizeof local) + skip)) {
    step.Kind = TStepKind::Block;
    step.Got = -1;
    Push(step);
    return;
  }
  TZUCoDec& codec = method == 8 ? static_cast<TZUCoDec&>(inflate_) : store_;
  codec.Reset();
  // Inflated output goes straight into the pool's buffers: the codec is
  // lent one, which its output step keeps, and is given the next.
  if (method == 8 && !lent_) {
    lent_ = TakeBuffer(index);
    if (!lent_) return;
    inflate_.UseOutput(lent_);
  }

  uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  bool givenUp = false;
  const auto write = [&](const uint8_t* data, size_t size) {
    uint8_t* buffer = nullptr;
    if (data == lent_) {
      buffer = lent_;
      lent_ = TakeBuffer(index);
      inflate_.UseOutput(lent_);
      givenUp = lent_ == nullptr;
    } else {
      buffer = TakeBuffer(index);
      if (!buffer) {
        givenUp = true;
        return false;
      }
      std::memcpy(buffer, data, size);
    }
    crc = static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
    TStep output;
    output.Kind = TStepKind::Output;
    output.Job = index;
    output.Data = buffer;
    output.Size = size;
    output.Crc = crc;
    if (writing_) {
      output.Written = true;
      try {
        writing_->Write(data, size);
      } catch (const FileError&) {
        output.WriteFailed = true;
      }
    }
    if (!Push(output)) givenUp = true;
    return !givenUp;
  };

  uint64_t remaining = job.ComprSize;
  while (remaining > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(remaining, input_.size()));
    step.Kind = TStepKind::Block;
    step.Got = archive_->Read(input_.data(), want);
    if (!Push(step) || step.Got <= 0) return;
    remaining -= static_cast<uint64_t>(step.Got);
    const int result = codec.Decode(input_.data(), static_cast<size_t>(step.Got), write);
    if (givenUp) return;
    step.Kind = TStepKind::Decoded;
    step.Result = result;
    if (!Push(step) || result != Z_OK) return;
  }
  step.Kind = TStepKind::End;
  pending_.push_back(step);  // sent with the file
  FinishJob();
}

TZUDecoders::TZUDecoders(std::vector<std::unique_ptr<TZUZipReader>> archives, std::vector<TZUDecodeAhead::TJob> jobs,
                         const std::vector<bool>& large, FolderTree::TAheadFiles* files,
                         TZUDecodeAhead::TMaking making) {
  const size_t count = archives.size();
  std::vector<std::vector<TZUDecodeAhead::TJob>> dealt(count);
  size_t thread = 0;
  for (size_t job = 0; job < jobs.size(); ++job) {
    if (large[job] && job > 0) thread = (thread + 1) % count;
    owner_.push_back(static_cast<uint8_t>(thread));
    for (const auto& before : dealt) before_.push_back(before.size());
    dealt[thread].push_back(jobs[job]);
  }
  for (size_t i = 0; i < count; ++i) {
    threads_.push_back(std::make_unique<TZUDecodeAhead>(std::move(archives[i]), std::move(dealt[i]), files, making));
  }
  begun_.assign(count, 0);
}

void TZUDecoders::Begin(size_t index) {
  current_ = owner_[index];
  job_ = index;
  for (size_t thread = 0; thread < threads_.size(); ++thread) {
    // The others drop what comes before this job: they begin their next.
    const size_t first = before_[index * threads_.size() + thread];
    if (thread == current_ || first != begun_[thread]) {
      threads_[thread]->Begin(first);
      begun_[thread] = first;
    }
  }
}

void TZUDecoders::MakeFiles(TZUDecodeAhead::TFiles files) {
  for (const auto& thread : threads_) thread->MakeFiles(files);
}

size_t TZUDecoders::Unmake(bool all) {
  if (!all) return threads_[current_]->Unmake(false);
  size_t count = 0;
  for (const auto& thread : threads_) count += thread->Unmake(true);
  return count;
}

}  // namespace vorn
