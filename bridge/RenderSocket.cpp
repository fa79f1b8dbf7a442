#include "bridge/RenderSocket.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bridge/LinkTiming.h"
#include "bridge/RenderBlocks.h"
#include "bridge/ZelkLinkState.h"

static_assert(std::endian::native == std::endian::little,
              "the command wire is little-endian and is written from memory as it stands");

namespace {

// UTF-8 bytes up to the first zero byte to UTF-16; ill-formed sequences (overlong forms,
// surrogates, values above U+10FFFF, truncations) become U+FFFD, one per bad byte.
// TODO(merge): replace with the shared fromUtf8 once the text utilities land.
std::u16string decodeUtf8UntilZero(const std::uint8_t* s, std::size_t n) {
    std::u16string out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n && s[i] != 0) {
        const std::uint8_t b = s[i];
        std::size_t len = 0;
        char32_t cp = 0, min = 0;
        if (b < 0x80) { out.push_back(b); ++i; continue; }
        if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; min = 0x80; }
        else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; min = 0x800; }
        else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; min = 0x10000; }
        bool ok = len != 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) { out.push_back(u'\uFFFD'); ++i; continue; }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

}  // namespace

RenderSocket::RenderSocket() : ioTimeout_(zelk::linkTimeouts().reply) {}

RenderSocket::~RenderSocket() { close(); }

RenderSocket& RenderSocket::instance() {
    static RenderSocket client;
    return client;
}

bool RenderSocket::connect(std::uint16_t port) {
    // A new connection never leaks the old one: the renderer sees it end as on DisConnect.
    close();
    if (port != 0xFFFF)
        conn_ = zelk::platform::TcpConnection::connectTo(kHost, port, zelk::linkTimeouts().connect);
    if (!conn_.valid()) {
        fail();
        return false;
    }
    open_ = true;
    ioTimeout_ = zelk::linkTimeouts().reply;
    return true;
}

void RenderSocket::close() {
    open_ = false;
    conn_.close();
}

void RenderSocket::fail() {
    conn_.close();
    readRenderPort(zelkLinkState());
    open_ = false;
}

void RenderSocket::sendOrFail(const void* data, std::size_t size) {
    if (!conn_.valid()) return;
    if (conn_.sendAll(data, size, ioTimeout_) == zelk::platform::IoResult::Ok)
        open_ = true;
    else
        fail();
}

void RenderSocket::sendInt(std::int32_t value) { sendOrFail(&value, sizeof value); }

void RenderSocket::sendString(const std::u16string& text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        // Its count cannot be written: sending anything would leave the stream out of step.
        if (conn_.valid()) fail();
        return;
    }
    const auto count = static_cast<std::int32_t>(text.size());
    sendInt(count);
    if (count > 0) sendOrFail(text.data(), text.size() * sizeof(char16_t));
}

void RenderSocket::sendBytes(const void* data, std::size_t size) { sendOrFail(data, size); }

std::optional<std::int32_t> RenderSocket::receiveInt() {
    std::int32_t value = 0;
    if (conn_.receiveExact(&value, sizeof value, ioTimeout_) != zelk::platform::IoResult::Ok)
        return std::nullopt;
    return value;
}

std::u16string RenderSocket::receiveString() {
    const auto n = receiveInt();
    if (!n || *n <= 0 || *n > kMaxStringReplyBytes) return {};
    // Grown as bytes arrive, so an announced length costs nothing until it is really sent.
    // Bytes that never arrive would count as zero, and the text ends at the first zero.
    constexpr std::size_t kChunk = 64 * 1024;
    std::vector<std::uint8_t> bytes;
    for (std::size_t left = static_cast<std::size_t>(*n); left > 0;) {
        const std::size_t want = std::min(left, kChunk);
        const std::size_t at = bytes.size();
        bytes.resize(at + want);
        std::size_t got = 0;
        const auto result = conn_.receiveExact(bytes.data() + at, want, ioTimeout_, &got);
        bytes.resize(at + got);
        if (result != zelk::platform::IoResult::Ok) break;
        left -= want;
    }
    return decodeUtf8UntilZero(bytes.data(), bytes.size());
}

void RenderSocket::adoptForTesting(zelk::platform::TcpConnection connection) {
    close();
    conn_ = std::move(connection);
    open_ = conn_.valid();
    ioTimeout_ = zelk::linkTimeouts().reply;
}
