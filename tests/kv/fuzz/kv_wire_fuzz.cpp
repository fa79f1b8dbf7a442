// libFuzzer target: the message, array and typed-value readers over untrusted bytes, on each
// kind of input stream. A reader either fails with one of its fixed texts or yields a value
// that writes and reads back to the same bytes; it never reads past the input (an exactly
// sized heap copy, checked by AddressSanitizer) nor allocates for counts the input cannot hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kv/wire/Arrays.h"
#include "kv/wire/ControlMessages.h"
#include "kv/wire/TypedValue.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

template <class T>
std::string written(const T& write) {
  std::ostringstream out;
  write(out);
  return out.str();
}

// Reads a value with `read`, then checks that what it writes reads back to the same bytes.
template <class Value>
void readAndRewrite(std::istream& in, const std::function<void(std::istream&, Value&)>& read,
                    const std::function<void(std::ostream&, const Value&)>& write) {
  Value value;
  read(in, value);
  const std::string once = written([&](std::ostream& out) { write(out, value); });
  ku::MemoryStream again(once.data(), once.size());
  Value back;
  read(again, back);
  if (written([&](std::ostream& out) { write(out, back); }) != once) std::abort();
}

template <class M>
void message(std::istream& in) {
  readAndRewrite<M>(
      in, [](std::istream& i, M& m) { m.deserialize(i); },
      [](std::ostream& o, const M& m) { m.serialize(o); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int reader = data[0] % 8;
  const auto kind = kvtest::kStreamKinds[(data[0] / 8) % 3];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  kvtest::Input input(kind, bytes);  // a memory stream reads an exactly sized block
  std::istream& in = *input;
  try {
    switch (reader) {
      case 0: message<kv::FenceMessage>(in); break;
      case 1: message<kv::DeleteMessage>(in); break;
      case 2: message<kv::QueryMessage>(in); break;
      case 3: message<kv::ResponseMessage>(in); break;
      case 4:
        readAndRewrite<ku::AlignedArray<ku::float3>>(in, kv::readArray<ku::float3>,
                                                     kv::writeArray<ku::float3>);
        break;
      case 5:
        readAndRewrite<ku::AlignedArray<ku::float4x4>>(in, kv::readArray<ku::float4x4>,
                                                       kv::writeArray<ku::float4x4>);
        break;
      case 6: readAndRewrite<ku::AlignedArray<uint8_t>>(in, kv::readBlob, kv::writeBlob); break;
      default:
        readAndRewrite<std::vector<kv::TypedValue>>(in, kv::readTypedValueList,
                                                    kv::writeTypedValueList);
        break;
    }
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    if (text != "Unexpected end of data" && text != "Protocol version doesn't match") std::abort();
  }
  return 0;
}
