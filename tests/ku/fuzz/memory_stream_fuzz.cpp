// libFuzzer target: reads of in-place arrays from untrusted bytes. A script of skips, reads
// and clears runs against a model of the read position; every address skip() hands out must
// lie inside the block, and the array borrowed there is read whole (AddressSanitizer checks).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ku/aligned_array.h"
#include "ku/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  FuzzedDataProvider fdp(input, size);
  // Exactly sized heap copy, so a read past it is caught.
  const std::vector<uint8_t> block =
      fdp.ConsumeBytes<uint8_t>(fdp.ConsumeIntegralInRange<size_t>(0, 4096));
  ku::MemoryStream in(block.data(), block.size());
  const char* begin = reinterpret_cast<const char*>(block.data());
  uint64_t pos = 0;
  bool failed = false;
  while (fdp.remaining_bytes() > 0) {
    switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: {  // an array as a reader takes it: count, then count elements in place
        const uint64_t count = fdp.ConsumeBool() ? fdp.ConsumeIntegral<uint32_t>()
                                                 : fdp.ConsumeIntegralInRange<uint64_t>(0, 64);
        const char* at = in.skip(count * 4);
        const bool fits = !failed && count * 4 <= block.size() - pos;
        if ((at != nullptr) != fits) std::abort();
        if (at == nullptr) {
          if (!in.fail()) std::abort();
          failed = true;
          break;
        }
        if (begin != nullptr && at != begin + pos) std::abort();  // no bytes: any address
        ku::AlignedArray<uint32_t> array;
        array.borrow(reinterpret_cast<const uint32_t*>(at), count);
        if (std::memcmp(array.data(), at, count * 4) != 0) std::abort();
        pos += count * 4;
        break;
      }
      case 1: {  // a huge skip
        if (in.skip(fdp.ConsumeIntegral<uint64_t>() | (uint64_t(1) << 63)) != nullptr) std::abort();
        failed = true;
        break;
      }
      case 2: {  // an unformatted read continues where skip left off
        char buf[16];
        const size_t n = fdp.ConsumeIntegralInRange<size_t>(0, sizeof buf);
        in.read(buf, std::streamsize(n));
        if (failed) break;
        const size_t got = size_t(in.gcount());
        // An empty block has no address (begin is null): nothing to compare then.
        if (got != 0 && std::memcmp(buf, begin + pos, got) != 0) std::abort();
        pos += got;
        if (got < n) failed = true;
        break;
      }
      default:
        in.clear();
        failed = false;
        break;
    }
  }
  return 0;
}
