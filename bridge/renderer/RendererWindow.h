#pragma once
// The size of the renderer's viewport window, for host scripts that fit their own view to it.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/WindowLookup.h"

// Class and titles of the renderer's main window, tried in this order.
inline constexpr std::u16string_view kRendererMainWindowClass = u"Qt5QWindowIcon";
inline constexpr std::u16string_view kRendererMainWindowTitles[] = {u"Zelk Render", u"Zelk渲染器"};
// Class and titles of its viewport child window, tried in this order (the trailing blanks
// are part of the titles).
inline constexpr std::u16string_view kRendererViewWindowClass = u"UnrealWindow";
inline constexpr std::u16string_view kRendererViewWindowTitles[] = {
    u"Zelk Render ",
    u"Zelk Render (64-bit, PCD3D_SM5)",
    u"Zelk Render (64-bit, PCD3D_SM5) ",
    u"Zelk Render  ",
    u"Zelk Render (64-bit Development PCD3D_SM5) ",
    u"Zelk Render \uFF0864-\u4F4D Development PCD3D_SM5\uFF09 ",
};

// The height in the low 16 bits and the width above them. Each side is clamped to
// 0..65535 first, so no side spills into the other's bits; a width of 32768 or more
// gives a negative number, as the 32-bit layout implies.
std::int32_t packViewportSize(const platform::WindowRect& rect);

// Finds the renderer's main and viewport windows once and keeps their handles until the
// viewport's rectangle can no longer be read (the renderer was closed or restarted).
class RendererWindow {
public:
  explicit RendererWindow(platform::IWindowLookup& lookup) : lookup_(lookup) {}

  // The packed viewport size (packViewportSize); 0 when the main window or the viewport is
  // not found, or the rectangle cannot be read (which also forgets both handles, so the
  // next call searches again).
  std::int32_t viewportSize();

private:
  platform::IWindowLookup& lookup_;
  platform::WindowHandle mainWindow_ = 0;
  platform::WindowHandle viewWindow_ = 0;
};

// The process-wide measurement on the platform's windows (0 on Linux: no window is found).
std::int32_t rendererViewportSize();
