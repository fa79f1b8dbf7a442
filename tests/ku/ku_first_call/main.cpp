// Makes one kernel call; on a processor without SSE4.1 it must end by abort, not by SIGILL
// in baseline code and not by returning.
#include <cstdio>

#include "ku/ku.h"

int main() {
  const unsigned words[3] = {1, 2, 3};
  std::printf("%llu\n", static_cast<unsigned long long>(ku::checksum(words, sizeof words)));
  return 0;
}
