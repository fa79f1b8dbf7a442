/*
 * Finds the renderer's main window and then its viewport child by class and one of several titles,
 * caches both handles, and packs the viewport's height and width into one int32.
 */
#include "bridge/renderer/RendererWindow.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

// Negative lengths become 0 and anything above 65535 becomes 65535, so each side fits 16 bits.
std::uint32_t clampSide(std::int64_t length) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(length, 0, 0xFFFF));
}

template <class Find>
platform::WindowHandle firstFound(std::span<const std::u16string_view> titles, Find&& find) {
  for (std::u16string_view title : titles)
    if (const platform::WindowHandle handle = find(title)) return handle;
  return 0;
}

}  // namespace

std::int32_t packViewportSize(const platform::WindowRect& rect) {
  // Subtracts in 64 bits so extreme coordinates cannot overflow int32; a 1920x1080 view gives 1080
  // | (1920 << 16) = 125830200.
  const std::uint32_t height = clampSide(std::int64_t{rect.bottom} - rect.top);
  const std::uint32_t width = clampSide(std::int64_t{rect.right} - rect.left);
  return std::bit_cast<std::int32_t>(height | (width << 16));
}

std::int32_t RendererWindow::viewportSize() {
  if (mainWindow_ == 0) {
    mainWindow_ = firstFound(kRendererMainWindowTitles, [&](std::u16string_view title) {
      return lookup_.findTopLevel(kRendererMainWindowClass, title);
    });
    // The handle stays 0, so the next call searches again.
    if (mainWindow_ == 0) return 0;
  }
  if (viewWindow_ == 0) {
    viewWindow_ = firstFound(kRendererViewWindowTitles, [&](std::u16string_view title) {
      return lookup_.findChild(mainWindow_, kRendererViewWindowClass, title);
    });
    // The main handle is kept, so the next call searches only for the child.
    if (viewWindow_ == 0) return 0;
  }
  const auto rect = lookup_.rect(viewWindow_);
  if (!rect) {
    // A rectangle that cannot be read means a stale handle; forgetting both makes the next call
    // start over from the main window.
    mainWindow_ = viewWindow_ = 0;
    return 0;
  }
  return packViewportSize(*rect);
}

std::int32_t rendererViewportSize() {
  static RendererWindow window(platform::windowLookup());
  return window.viewportSize();
}
