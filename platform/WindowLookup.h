#pragma once
// Other applications' windows, as the plug-in looks for the renderer's viewport: the
// stand-in for the Windows window search and window rectangle.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// An opaque window handle; 0 is no window.
using WindowHandle = std::uintptr_t;

// A window's rectangle in screen pixels.
struct WindowRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

class IWindowLookup {
public:
  virtual ~IWindowLookup() = default;
  // A top-level window of the window class `className` titled exactly `title`; 0 when none.
  [[nodiscard]] virtual WindowHandle findTopLevel(std::u16string_view className,
                                                  std::u16string_view title) = 0;
  // A child of `parent`, searched from its first child, of `className` titled exactly
  // `title`; 0 when none.
  [[nodiscard]] virtual WindowHandle findChild(WindowHandle parent, std::u16string_view className,
                                               std::u16string_view title) = 0;
  // The rectangle of `window`; empty when the window no longer exists.
  [[nodiscard]] virtual std::optional<WindowRect> rect(WindowHandle window) = 0;
};

// The process-wide lookup. A Linux desktop offers a plug-in no search through other
// applications' windows, so here every search reports "not found".
IWindowLookup& windowLookup();

}  // namespace platform
