#include "codec/rle.h"

#include <algorithm>
#include <cstring>

namespace teskmfd {

void RLE::SetOutput(unsigned char* out, unsigned limit) {
  out_ = out;
  outCount_ = 0;
  limit_ = limit;
  state_ = 0;
  overflow_ = false;
}

unsigned RLE::Repetitions(const unsigned char* p, unsigned char c, unsigned len) {
  unsigned n = 0;
  while (n < len && p[n] == c) ++n;
  return n;
}

void RLE::PutRun(unsigned char b, unsigned extra) {
  if (extra == 0) {
    Put(b);
    if (b == kMarker) Put(kMarker);
  } else if (extra <= 253) {
    Put(kMarker);
    Put(static_cast<unsigned char>(extra));
    Put(b);
  } else {
    Put(kMarker);
    Put(0);
    Put(static_cast<unsigned char>(extra));
    Put(static_cast<unsigned char>(extra >> 8));
    Put(b);
  }
}

void RLE::Compress(const unsigned char* in, unsigned len, unsigned maxRun) {
  maxRun = std::clamp(maxRun, 1u, 0xFFFFu);
  unsigned i = 0;
  if (state_ == 0) {
    if (len == 0) return;
    current_ = in[0];
    runCount_ = 0;
    state_ = 1;
    i = 1;
  }
  while (i < len) {
    const unsigned char c = in[i];
    if (c == current_) {
      // A run goes on: take all its bytes at once, up to the longest run.
      ++runCount_;
      ++i;
      const unsigned rep = Repetitions(in + i, c, std::min(len - i, maxRun - runCount_));
      runCount_ += rep;
      i += rep;
      if (runCount_ >= maxRun) {
        Put(kMarker);
        Put(0);
        Put(static_cast<unsigned char>(runCount_));
        Put(static_cast<unsigned char>(runCount_ >> 8));
        Put(c);
        runCount_ = 0;
        if (i < len) current_ = in[i++];
        else state_ = 0;
      }
      continue;
    }
    if (current_ == kMarker || runCount_ >= 2) {
      PutRun(current_, runCount_);
      current_ = c;
      runCount_ = 0;
      ++i;
      continue;
    }
    // A single byte or a pair goes out as it is, and so do the literals that
    // follow up to the next marker, the next pair or the end; the last of
    // them stays pending.
    Put(current_);
    if (runCount_ == 1) Put(current_);
    runCount_ = 0;
    if (c == kMarker) {
      current_ = c;
      ++i;
      continue;
    }
    unsigned j = i + 1;
    while (j < len && in[j] != kMarker && in[j] != in[j - 1]) ++j;
    for (unsigned k = i; k + 1 < j; ++k) Put(in[k]);
    current_ = in[j - 1];
    i = j;
  }
}

void RLE::CloseCompression() {
  if (state_ == 0) return;
  // A byte unlike the pending one flushes it; the byte itself is dropped.
  const unsigned char other = static_cast<unsigned char>(current_ + 1);
  Compress(&other, 1);
  state_ = 0;
}

void RLE::StartDecompression(const unsigned char* in, unsigned len) {
  in_ = in;
  inLen_ = len;
  inPos_ = 0;
}

bool RLE::Decompress(bool resetOutput) {
  if (inPos_ == inLen_ && state_ != 5) return false;
  if (resetOutput) outCount_ = 0;
  if (outCount_ >= limit_) return true;  // no room for anything
  for (;;) {
    switch (state_) {
      case 0: {
        const unsigned char g = in_[inPos_++];
        current_ = g;
        if (g == kMarker) state_ = 1;
        else Put(g);
        break;
      }
      case 1: {
        const unsigned char g = in_[inPos_++];
        if (g == 0) {
          state_ = 2;
        } else if (g == kMarker) {
          Put(kMarker);
          state_ = 0;
        } else {
          runCount_ = g;
          state_ = 4;
        }
        break;
      }
      case 2:
        runCount_ = in_[inPos_++];
        state_ = 3;
        break;
      case 3:
        runCount_ += 256u * in_[inPos_++];
        state_ = 4;
        break;
      case 4:
        current_ = in_[inPos_++];
        Put(current_);
        state_ = 5;
        if (outCount_ >= limit_) break;
        [[fallthrough]];
      case 5: {
        const unsigned room = limit_ - outCount_;
        if (runCount_ <= room) {
          std::memset(out_ + outCount_, current_, runCount_);
          outCount_ += runCount_;
          runCount_ = 0;
          state_ = 0;
        } else {
          std::memset(out_ + outCount_, current_, room);
          outCount_ = limit_;
          runCount_ -= room;
          return true;
        }
        break;
      }
      default:
        state_ = 0;
        break;
    }
    if (inPos_ >= inLen_ || outCount_ >= limit_) return true;
  }
}

}  // namespace teskmfd
