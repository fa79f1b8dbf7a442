/*
 * Supplies the process-wide window lookup as one static NoWindows object, whose searches return
 * handle 0 and whose rectangle queries return no value.
 */
#include "platform/WindowLookup.h"

namespace platform {
namespace {

class NoWindows final : public IWindowLookup {
public:
  WindowHandle findTopLevel(std::u16string_view, std::u16string_view) override { return 0; }
  WindowHandle findChild(WindowHandle, std::u16string_view, std::u16string_view) override {
    return 0;
  }
  std::optional<WindowRect> rect(WindowHandle) override { return std::nullopt; }
};

}  // namespace

IWindowLookup& windowLookup() {
  static NoWindows lookup;
  return lookup;
}

}  // namespace platform
