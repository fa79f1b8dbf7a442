// Measuring the renderer's viewport: the search order of the window titles, the cached
// handles and when they are dropped, and the packing of the size.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/renderer/RendererWindow.h"

namespace {

using platform::WindowHandle;
using platform::WindowRect;

// A desktop of named windows that records every search.
class FakeWindows : public platform::IWindowLookup {
public:
  WindowHandle findTopLevel(std::u16string_view cls, std::u16string_view title) override {
    searches.push_back(std::u16string(cls) + u"|" + std::u16string(title));
    const auto found = topLevel.find(std::u16string(cls) + u"|" + std::u16string(title));
    return found == topLevel.end() ? 0 : found->second;
  }
  WindowHandle findChild(WindowHandle parent, std::u16string_view cls,
                         std::u16string_view title) override {
    searches.push_back(std::u16string(cls) + u"|" + std::u16string(title));
    const auto found = children.find(std::u16string(cls) + u"|" + std::u16string(title));
    return found == children.end() || parent != mainParent ? 0 : found->second;
  }
  std::optional<WindowRect> rect(WindowHandle window) override {
    const auto found = rects.find(window);
    if (found == rects.end()) return std::nullopt;
    return found->second;
  }

  // Shows the renderer: a main window titled `mainTitle` with a viewport titled `viewTitle`
  // of rectangle `rect`, replacing any renderer shown before.
  void showRenderer(std::u16string_view mainTitle, WindowHandle main, std::u16string_view viewTitle,
                    WindowHandle view, WindowRect rect) {
    topLevel.clear();
    children.clear();
    rects.clear();
    topLevel[u"Qt5QWindowIcon|" + std::u16string(mainTitle)] = mainParent = main;
    children[u"UnrealWindow|" + std::u16string(viewTitle)] = view;
    rects[view] = rect;
  }

  std::map<std::u16string, WindowHandle> topLevel, children;
  std::map<WindowHandle, WindowRect> rects;
  WindowHandle mainParent = 0;
  std::vector<std::u16string> searches;
};

TEST(RendererWindow, FindsByTheLaterTitlesCachesAndPacks) {
  FakeWindows desk;
  desk.showRenderer(u"Zelk渲染器", 11, u"Zelk Render \uFF0864-\u4F4D Development PCD3D_SM5\uFF09 ",
                    22, WindowRect{100, 50, 1380, 770});
  RendererWindow window(desk);
  EXPECT_EQ(window.viewportSize(), 1280 * 65536 + 720);
  EXPECT_EQ(desk.searches.size(), 2u + 6u);  // both main titles, then all six viewport titles
  EXPECT_EQ(desk.searches[2], u"UnrealWindow|Zelk Render ");
  EXPECT_EQ(desk.searches[5], u"UnrealWindow|Zelk Render  ");
  EXPECT_EQ(window.viewportSize(), 1280 * 65536 + 720);
  EXPECT_EQ(desk.searches.size(), 8u);  // the handles are not looked up again
}

TEST(RendererWindow, StaleViewportReturnsZeroOnceThenTheNewWindowsAreFound) {
  FakeWindows desk;
  desk.showRenderer(u"Zelk Render", 1, u"Zelk Render ", 2, WindowRect{0, 0, 800, 600});
  RendererWindow window(desk);
  EXPECT_EQ(window.viewportSize(), 800 * 65536 + 600);
  // The renderer restarts with new windows.
  desk.showRenderer(u"Zelk Render", 3, u"Zelk Render ", 4, WindowRect{0, 0, 1920, 1080});
  EXPECT_EQ(window.viewportSize(), 0);
  EXPECT_EQ(window.viewportSize(), 1920 * 65536 + 1080);
}

TEST(RendererWindow, MissingWindowsGiveZero) {
  FakeWindows desk;
  RendererWindow window(desk);
  EXPECT_EQ(window.viewportSize(), 0);
  EXPECT_EQ(desk.searches.size(), 2u);  // no viewport search without a main window
  desk.topLevel[u"Qt5QWindowIcon|Zelk Render"] = desk.mainParent = 1;
  EXPECT_EQ(window.viewportSize(), 0);
  EXPECT_EQ(rendererViewportSize(), 0);  // this platform finds no window at all
}

TEST(RendererWindow, PackingClampsEachSideToSixteenBits) {
  struct Case {
    WindowRect rect;
    std::int32_t packed;
  } cases[] = {
      {{0, 0, 1280, 720}, 1280 * 65536 + 720},
      {{0, 0, 0, 0}, 0},
      {{0, 0, 1, 70000}, 1 * 65536 + 0xFFFF},  // a tall side does not reach the width bits
      {{0, 10, 5, 0}, 5 * 65536},              // an upside-down rectangle has no height
      {{0, 0, 40000, 2},
       static_cast<std::int32_t>(0x9C400002u)},  // wide: negative, as the layout implies
      {{-2147483647 - 1, 0, 2147483647, 1}, static_cast<std::int32_t>(0xFFFF0001u)},
  };
  for (const Case& c : cases) EXPECT_EQ(packViewportSize(c.rect), c.packed);
}

}  // namespace
