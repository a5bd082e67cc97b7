// A store file of one test's own in the temporary folder, removed with its write-ahead log and
// shared-memory files when the test ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace store_files {

class ScratchStoreFile {
 public:
  explicit ScratchStoreFile(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              (name + "-" + std::to_string(::getpid()) + ".sqlite3")) {
    remove_all();
  }
  ~ScratchStoreFile() { remove_all(); }
  ScratchStoreFile(const ScratchStoreFile&) = delete;
  ScratchStoreFile& operator=(const ScratchStoreFile&) = delete;

  std::string path() const { return path_.string(); }

 private:
  void remove_all() {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::error_code ignored;
      std::filesystem::remove(path_.string() + suffix, ignored);
    }
  }

  std::filesystem::path path_;
};

}  // namespace store_files
