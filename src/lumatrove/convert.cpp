// One command-line input converted: bounded file and zip reads, background writes, the output file.

#include "lumatrove/convert.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/bound.hpp"
#include "common/json-writer.hpp"
#include "common/release.hpp"
#include "lumatrove/interrupt.hpp"
#include "lumatrove/zip-library.hpp"
#include "types/environment.hpp"
#include "types/folder.hpp"
#include "types/global.hpp"
#include "types/import.hpp"
#include "types/scenario.hpp"

namespace corvantis::lumatrove {
namespace {

using common::Failure;

// The C library's text for an errno value, lower-cased at its start as system messages are shown.
std::string ErrnoText(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// An open file descriptor, closed on every way out.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads the whole file, at most `limit` bytes of it; the failure reads like "read <path>:
// <reason>". The size a regular file has is checked before anything is read and the bytes while
// they are read (a file can grow, and a device has no size), so no more than the bound is held.
common::Result<std::string> ReadAll(int fd, const std::string& path, std::uint64_t limit) {
  const auto too_large = [&] {
    return common::BoundFailure(
        common::Sprintf("read %s: the file is larger than %d bytes, the limit set by INPUT_MAX_BYTES", path, limit),
        common::ByteBound("an input file", limit, "INPUT_MAX_BYTES"));
  };
  std::string content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<std::uint64_t>(info.st_size) > limit) return too_large();
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure::New(common::Sprintf("read %s: %s", path, ErrnoText(errno)));
    }
    if (n == 0) break;
    if (static_cast<std::uint64_t>(n) > limit - content.size()) return too_large();
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

struct ZipArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The failure of an entry past the bound of one entry.
Failure EntryTooLarge(const char* name, std::uint64_t limit) {
  return common::BoundFailure(
      common::Sprintf("zip: entry '%s' is larger than %d bytes, the limit set by ZIP_MAX_ENTRY_BYTES", name, limit),
      common::ByteBound("an archive entry", limit, "ZIP_MAX_ENTRY_BYTES"));
}

// The failure of an entry that takes the archive past the bound of all entries together.
Failure ArchiveTooLarge(const char* name, std::uint64_t limit) {
  return common::BoundFailure(
      common::Sprintf(
          "zip: the entries up to '%s' are larger than %d bytes in all, the limit set by ZIP_MAX_ARCHIVE_BYTES", name,
          limit),
      common::ByteBound("the entries of an archive", limit, "ZIP_MAX_ARCHIVE_BYTES"));
}

// Reads one entry, `total` the bytes of the entries before it. The size the archive declares is
// checked before anything is read and the bytes themselves while they are read, since a
// declaration can lie; no more than the bounds allow is ever held.
common::Result<std::string> ReadEntry(zip_t* archive, zip_uint64_t index, const char* name, std::uint64_t total,
                                      const ArchiveLimits& limits) {
  const std::uint64_t room = std::min(limits.entry_bytes, limits.archive_bytes - std::min(total, limits.archive_bytes));
  const auto too_large = [&] {
    return room == limits.entry_bytes ? EntryTooLarge(name, limits.entry_bytes)
                                      : ArchiveTooLarge(name, limits.archive_bytes);
  };
  zip_stat_t info;
  zip_stat_init(&info);
  std::uint64_t declared = 0;
  if (zip_stat_index(archive, index, 0, &info) == 0 && (info.valid & ZIP_STAT_SIZE) != 0) declared = info.size;
  if (declared > limits.entry_bytes) return EntryTooLarge(name, limits.entry_bytes);
  if (declared > room) return ArchiveTooLarge(name, limits.archive_bytes);

  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
  if (!file) return Failure::New(zip_strerror(archive));
  std::string content;
  content.reserve(static_cast<std::size_t>(declared));
  char buffer[1 << 16];
  while (true) {
    const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) return Failure::New(zip_file_strerror(file.get()));
    if (n == 0) break;
    if (static_cast<std::uint64_t>(n) > room - content.size()) return too_large();
    content.append(buffer, static_cast<std::size_t>(n));
  }
  // Closing checks the entry's checksum; a bad entry stops the whole run.
  if (zip_fclose(file.release()) != 0) return Failure::New(common::Sprintf("zip: checksum error in entry '%s'", name));
  return content;
}

// The output goes to its file in pieces of this size: small enough to keep little of it in memory,
// large enough that the writes cost nothing next to the conversion.
constexpr std::size_t kOutputChunk = std::size_t{256} << 10;

Failure WriteAllTo(int fd, std::string_view text, const std::string& shown_path) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure::New(common::Sprintf("write %s: %s", shown_path, ErrnoText(errno)));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Passes the output's pieces to the file from a thread of its own, so that the conversion goes on
// while the kernel copies them in; a long output costs its writes' time once, not on top of the
// conversion. The first `kWrittenAlone` bytes are written at once, so an output of common size
// starts no thread (which would cost its memory more than its time); later pieces are queued in
// the writer's own buffer, which is traded for one already written (at most `kQueued` wait, the
// caller waiting for room). When no thread can be started, every piece is written at once. The
// first failure of a write is returned for every later piece and by `Close`; an exception on the
// writing thread (its failure's text may not find memory) is thrown again on the caller's.
class BackgroundWrites {
 public:
  static constexpr std::size_t kQueued = 4;
  static constexpr std::size_t kWrittenAlone = std::size_t{32} << 20;

  // The writing thread neither allocates nor frees (a heap of its own would cost the run's memory
  // a large page): the queue is a ring, and the room for the spare buffers is taken here.
  BackgroundWrites(int fd, const std::string& shown_path, const ThreadStart& start)
      : fd_(fd), shown_path_(shown_path), start_(start) {
    spare_.reserve(kQueued + 2);
  }
  ~BackgroundWrites() { Join(); }
  BackgroundWrites(const BackgroundWrites&) = delete;
  BackgroundWrites& operator=(const BackgroundWrites&) = delete;

  Failure Write(std::string& buffer, std::size_t size) {
    if (!thread_.joinable()) {
      if (written_alone_ < kWrittenAlone || alone_) {
        written_alone_ += size;
        return WriteAllTo(fd_, std::string_view(buffer.data(), size), shown_path_);
      }
      thread_ = start_([this] { Run(); });
      if (!thread_.joinable()) {
        // No thread to spare: this piece and the later ones are written here, as the first were.
        alone_ = true;
        return WriteAllTo(fd_, std::string_view(buffer.data(), size), shown_path_);
      }
    }
    std::string spare;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      room_.wait(lock, [this] { return queued_ < kQueued || !failure_.IsNone() || thrown_; });
      if (thrown_) std::rethrow_exception(thrown_);
      if (!failure_.IsNone()) return failure_;
      Piece& piece = pieces_[(first_ + queued_++) % kQueued];
      piece.text.swap(buffer);
      piece.size = size;
      if (!spare_.empty()) {
        spare.swap(spare_.back());
        spare_.pop_back();
      }
    }
    queued_or_closed_.notify_one();
    buffer.swap(spare);
    return {};
  }

  // Waits until every queued piece is written and ends the thread; the first failure, if any.
  Failure Close() {
    Join();
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
    return failure_;
  }

 private:
  void Join() noexcept {
    if (thread_.joinable()) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
      }
      queued_or_closed_.notify_one();
      thread_.join();
    }
    spare_.clear();
  }

  // An exception cannot leave a thread's body: it is kept for the caller's thread, and the pieces
  // still queued are dropped as after a failure.
  void Run() noexcept {
    try {
      Drain();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      thrown_ = std::current_exception();
      queued_ = 0;
      room_.notify_one();
    }
  }

  void Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      queued_or_closed_.wait(lock, [this] { return queued_ > 0 || closing_; });
      if (queued_ == 0) return;
      std::string buffer;
      buffer.swap(pieces_[first_].text);
      const std::size_t size = pieces_[first_].size;
      first_ = (first_ + 1) % kQueued;
      --queued_;
      const bool failed = !failure_.IsNone() || thrown_;
      lock.unlock();
      // After a failure the document is dropped: what is still queued is not written.
      Failure failure = failed ? Failure() : WriteAllTo(fd_, std::string_view(buffer.data(), size), shown_path_);
      lock.lock();
      if (failure && failure_.IsNone()) failure_ = std::move(failure);
      // The buffer goes back to the caller's thread, which made it, to be filled again.
      spare_.push_back(std::move(buffer));
      room_.notify_one();
    }
  }

  const int fd_;
  const std::string& shown_path_;
  const ThreadStart& start_;
  std::size_t written_alone_ = 0;
  bool alone_ = false;  // no thread could be started
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable queued_or_closed_;
  std::condition_variable room_;
  // The queue: `queued_` pieces from `first_` on, in a ring.
  struct Piece {
    std::string text;
    std::size_t size = 0;
  };
  std::array<Piece, kQueued> pieces_;
  std::size_t first_ = 0;
  std::size_t queued_ = 0;
  std::vector<std::string> spare_;
  bool closing_ = false;
  Failure failure_;
  std::exception_ptr thrown_;
};

// The output document at `path`, mode 0644, written as its records come: the text goes to a new
// file beside it in pieces of the writer's buffer, and each record is let go of once written, so
// neither the records nor the text are all held. Only a complete document replaces an older file
// of that name, by one rename over it, so that the name always holds either file; on any failure,
// when it is dropped before `Commit`, or when the process is ended by a signal it catches before
// the rename (see interrupt.hpp), the new file is removed and the older one stays as it was.
class OutputDocument {
 public:
  OutputDocument(std::string path, const ThreadStart& start_writer)
      : path_(std::move(path)),
        partial_(path_ + ".partial-" + std::to_string(::getpid())),
        start_writer_(start_writer),
        writer_({2, true}) {}
  ~OutputDocument() {
    if (out_ >= 0) Discard();
  }
  OutputDocument(const OutputDocument&) = delete;
  OutputDocument& operator=(const OutputDocument&) = delete;

  // Creates the new file and begins the document; "open <path>: <reason>" when it cannot be made.
  Failure Open() {
    ::unlink(partial_.c_str());
    // Named for removal before it exists, so that no moment leaves it behind.
    RemoveOnSignal(partial_);
    out_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out_ < 0) {
      const int error = errno;
      KeepOnSignal();
      return Failure::New(common::Sprintf("open %s: %s", path_, ErrnoText(error)));
    }
    writes_.emplace(out_, path_, start_writer_);
    writer_.StreamBuffersTo([this](std::string& buffer, std::size_t size) { return writes_->Write(buffer, size); },
                            kOutputChunk);
    writer_.BeginObject();
    return {};
  }

  // Writes the next record of the list, opening the list at the first.
  void Put(const std::shared_ptr<types::ImportRecord>& record) {
    OpenList();
    common::WriteJson(writer_, record);
  }

  // Ends the document with the records `result` still holds and its type, and puts the file in
  // place. With no record put, the list is that of `result`: null when it was never created.
  Failure Commit(const types::ImportResult& result) {
    if (result.Records) {
      OpenList();
      for (const auto& record : *result.Records) Put(record);
    }
    if (listed_) {
      writer_.EndArray();
    } else {
      writer_.Key("records");
      writer_.Null();
    }
    common::WriteField(writer_, "type", result.Type);
    writer_.EndObject();
    Failure failure = writer_.Finish().error();
    Failure written = writes_->Close();
    if (!failure) failure = std::move(written);
    ::close(std::exchange(out_, -1));
    // Once the rename is done, a signal no longer removes anything: it ends the run well.
    if (const int error = failure ? 0 : PutInPlace(partial_.c_str(), path_.c_str()); error != 0) {
      // What stands in the way (a folder) is reported as its removal failing, as it was when the
      // older entry was removed before the rename.
      struct stat info {};
      const char* step = ::lstat(path_.c_str(), &info) == 0 ? "remove" : "write";
      failure = Failure::New(common::Sprintf("%s %s: %s", step, path_, ErrnoText(error)));
    }
    if (failure) Discard();
    return failure;
  }

 private:
  void OpenList() {
    if (listed_) return;
    writer_.Key("records");
    writer_.BeginArray();
    listed_ = true;
  }
  void Discard() {
    writes_.reset();
    if (out_ >= 0) ::close(std::exchange(out_, -1));
    ::unlink(partial_.c_str());
    KeepOnSignal();
  }

  std::string path_;
  std::string partial_;
  const ThreadStart& start_writer_;
  int out_ = -1;
  common::JsonWriter writer_;
  bool listed_ = false;
  // Declared last: its thread writes to `out_`, so it ends first.
  std::optional<BackgroundWrites> writes_;
};

// Every entry of the archive in `bytes`, in central-directory order, each handed to the facade;
// the records of the entries that convert go to `output` in turn. An entry is converted whole
// before its records are written, since an entry that fails adds none of them.
Failure ConvertArchive(db::repos::XImportRepo& facade, const std::string& bytes, const ArchiveLimits& limits,
                       OutputDocument* output) {
  if (Failure failure = LoadZipLibrary()) return failure;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    Failure failure = Failure::New(zip_error_strerror(&error));
    zip_error_fini(&error);
    return failure;
  }
  std::unique_ptr<zip_t, ZipArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    zip_source_free(source);
    Failure failure = Failure::New(zip_error_strerror(&error));
    zip_error_fini(&error);
    return failure;
  }
  zip_error_fini(&error);

  std::uint64_t total = 0;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t entry_idx = 0; entry_idx < count; ++entry_idx) {
    const auto index = static_cast<zip_uint64_t>(entry_idx);
    const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
    if (name == nullptr) return Failure::New(zip_strerror(archive.get()));
    common::Result<std::string> content = ReadEntry(archive.get(), index, name, total, limits);
    if (!content) return content.error();
    total += content->size();

    auto result = facade.Parse(name, *content);
    if (!result || !*result) continue;  // an entry that does not convert is skipped
    // An entry that converts to no records adds nothing: the list stays null until one does.
    if (output == nullptr || !(*result)->Records) continue;
    for (auto& record : *(*result)->Records) {
      output->Put(record);
      record.reset();
    }
  }
  return {};
}

}  // namespace

Failure ConvertFile(db::repos::XImportRepo& facade, const std::string& path, const ArchiveLimits& limits,
                    const ThreadStart& start_writer) {
  FileHandle input(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (input.get() < 0) return Failure::New(common::Sprintf("open %s: %s", path, ErrnoText(errno)));
  const bool is_archive = db::repos::FileExtension(path) == ".zip";
  auto bytes = ReadAll(input.get(), path, limits.input_bytes);
  if (!bytes) return is_archive ? bytes.error() : common::Errorf("unable to read file '%s': %w", path, bytes.error());

  // The output is begun before the conversion so that records are written as they are made. When
  // it cannot be, the conversion still runs, its records dropped, so that a conversion failure is
  // the one reported, as it comes first.
  OutputDocument output(path + "_converted.json", start_writer);
  const Failure opened = output.Open();
  OutputDocument* const to = opened ? nullptr : &output;

  std::shared_ptr<types::ImportResult> result;
  if (is_archive) {
    if (Failure failure = ConvertArchive(facade, *bytes, limits, to)) return failure;
    result = std::make_shared<types::ImportResult>();
  } else {
    const types::RecordSink sink = [to](std::shared_ptr<types::ImportRecord> record) {
      if (to != nullptr) to->Put(record);
    };
    // A reader done with the text (an API description, once its tree is built) has it freed, so
    // that it is not held beside the records.
    common::DroppableText text(*bytes);
    auto parsed = facade.ParseInto(path, text, sink);
    if (!parsed) return common::Errorf("unable to parse file '%s': %w", path, parsed.error());
    result = *parsed ? *parsed : std::make_shared<types::ImportResult>();
  }
  if (opened) return opened;
  return output.Commit(*result);
}

}  // namespace corvantis::lumatrove
