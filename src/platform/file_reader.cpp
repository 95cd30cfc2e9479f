#include "platform/file_reader.h"

std::size_t FileReader::read(char* buffer, std::size_t size) {
  if (at_end_) return 0;
  std::size_t count;
  if (SystemError error = read_some(file_, buffer, size, &count))
    throw_system_error(error);
  read_ += count;
  // A read that comes back short once the file's whole size is in says
  // that the end is reached, so no call is spent on hearing it again. A
  // file that grows meanwhile is read as it was, and one whose size was
  // not known (a file system that reports 0) to its last byte.
  at_end_ = count == 0 || (count < size && size_ > 0 && read_ >= size_);
  return count;
}
