// Byte device of the fiscal memory.
//
// The fiscal memory is a 524288-byte write-once store.  A journal dump starts
// with its image, every byte stored complemented: memory value = 255 - stored
// byte, so a stored 0xFF is a memory 0 and an unwritten cell reads all zero.
//
// Ways to get an image:
//   Init(source) the first 524288 bytes of a journal dump (a file opened for
//                reading only, or bytes in memory); bytes past the end of a
//                short dump read as unwritten.  The dump is never written.
//   OpenBlank()  an in-memory image with every byte unwritten, which accepts
//                writes and can be saved as the start of a journal dump.
//   OpenImage()  an in-memory copy of stored bytes, writable or not.
//
// A write refuses offsets from 0x80000 on, a read-only image, and a byte that
// is already written (memory value not 0); a written byte holds the
// complement of the new value.  Block writes stop at the first refused byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/dump_source.h"

namespace teskmfd {

class DdMf {
 public:
  static constexpr std::uint32_t kSize = 0x80000;

  // Loads the image from a journal dump for reading.  False, leaving an
  // empty, read-only memory, when the dump cannot be read (the caller
  // reports it: kDumpOpenErrorText).
  bool Init(const DumpSource& source);
  // Blank writable image.
  void OpenBlank();
  // Copies up to kSize stored (complemented) bytes; the rest is unwritten.
  void OpenImage(const std::uint8_t* stored, std::size_t n, bool writable);
  // Drops the image; later reads see an empty memory.
  void Close();

  bool IsOpen() const { return !stored_.empty(); }
  bool IsWritable() const { return writable_; }

  // Memory value of byte `offset`; 0 outside the image or when closed.
  std::uint8_t Read(std::uint32_t offset) const;
  // Reads n bytes from offset; bytes outside the image read 0.  Returns false
  // when any byte lay outside the image.
  bool Read(std::uint32_t offset, void* out, std::uint32_t n) const;

  bool Write(std::uint32_t offset, std::uint8_t value);
  bool Write(std::uint32_t offset, const void* in, std::uint32_t n);

  // Bytes as they are stored in the file (complemented); n is clipped to the
  // image.  Returns the number of bytes copied.
  std::uint32_t Dump(std::uint32_t offset, void* out, std::uint32_t n) const;
  // The whole stored image (kSize bytes, or empty when closed).
  const std::vector<std::uint8_t>& Stored() const { return stored_; }
  // Writes the stored image to a file (the first kSize bytes of a dump).
  bool Save(const char* fileName) const;

 private:
  std::vector<std::uint8_t> stored_;
  bool writable_ = false;
};

}  // namespace teskmfd
