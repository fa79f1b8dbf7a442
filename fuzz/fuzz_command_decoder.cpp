// Feeds arbitrary bytes to the test renderer's command decoder (it reads what a client sends).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/fixtures/RendererProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    zelk::standin::CommandRecord record;
    std::memcpy(&record.code, data, 4);
    std::size_t at = 4;
    auto read = [&](void* dst, std::size_t n) {
        if (n > size - at) return false;
        std::memcpy(dst, data + at, n);
        at += n;
        return true;
    };
    const bool ok = zelk::standin::decodeFields(read, record);
    if (ok && record.bytes.size() + 4 != at) __builtin_trap();  // every byte read is recorded
    (void)zelk::standin::toJsonLine(record);
    return 0;
}
