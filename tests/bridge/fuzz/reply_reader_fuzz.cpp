// Feeds arbitrary bytes to the command client as the renderer's replies.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "bridge/link/LinkTiming.h"
#include "bridge/link/RenderSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 60000) return 0;  // must fit the socket buffer, written before reading
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  int big = 1 << 20;
  ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  if (size > 0 && ::write(fds[1], data, size) != static_cast<ssize_t>(size)) {
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
  }
  ::close(fds[1]);  // the reader sees the end of the stream, never waits

  zelk::linkTimeouts().reply = std::chrono::milliseconds(50);
  RenderSocket& socket = RenderSocket::instance();
  socket.adoptForTesting(platform::TcpConnection(fds[0]));
  // A string reply, an int reply, and another string from whatever is left.
  std::u16string text = socket.receiveString();
  auto value = socket.receiveInt();
  std::u16string more = socket.receiveString();
  // Decoded text is well-formed UTF-16: a high surrogate is always followed by a low one.
  for (const std::u16string* s : {&text, &more})
    for (std::size_t i = 0; i < s->size(); ++i) {
      const char16_t u = (*s)[i];
      if (u >= 0xD800 && u < 0xDC00 &&
          (i + 1 >= s->size() || (*s)[i + 1] < 0xDC00 || (*s)[i + 1] > 0xDFFF))
        __builtin_trap();
      if (u >= 0xDC00 && u <= 0xDFFF && (i == 0 || (*s)[i - 1] < 0xD800 || (*s)[i - 1] >= 0xDC00))
        __builtin_trap();
      if (u == 0) __builtin_trap();
    }
  (void)value;
  socket.close();
  return 0;
}
