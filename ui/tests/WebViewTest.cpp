/*
 * Shows a "WebView" popup through the UI manager with an address argument, then checks the view
 * that the manager holds and what was logged on the way.
 */
#include "ui/WebView.h"

#include <gtest/gtest.h>

#include "engine/runtime/Log.h"
#include "ui/tests/UIManagerTestSupport.h"

namespace {

using uimgrtest::UITest;

TEST_F(UITest, WebViewIsABuiltInPopupThatKeepsItsAddress) {
  auto& ui = Make();
  RegisterTemplate("WebView");
  engine::LogCapture log;
  ui.Show("WebView", Args{"https://faq.test/SDKFAQ/index.html?gameCode=g&userId=u1"});
  auto view = std::dynamic_pointer_cast<WebView>(ui.GetView("WebView"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->layer, UILayer::Pupop);
  EXPECT_TRUE(view->IsShow());
  EXPECT_EQ(view->url, "https://faq.test/SDKFAQ/index.html?gameCode=g&userId=u1");
  EXPECT_EQ(log.CountContaining("WebView https://faq.test/SDKFAQ/index.html"), 1u);
  // The view keeps the full address, but the query part stays out of the log.
  EXPECT_EQ(log.CountContaining("userId"), 0u);
}

}  // namespace
