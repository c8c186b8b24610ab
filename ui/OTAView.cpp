/*
 * Asks whether to download the pending update and turns the answer into either a forced update or
 * an exit. Start wires the buttons, LanguageText reads totalSize from CheckVersionManager when it
 * runs, and Dispose unhooks the buttons before View::Dispose runs.
 */
#include "ui/OTAView.h"

#include "core/DotNetFormat.h"
#include "core/LanguageManager.h"
#include "engine/runtime/Application.h"
#include "resources/update/CheckVersionManager.h"

OTAView::OTAView() {
  viewName = kName;
  layer = kLayer;
}

void OTAView::Start() {
  go_btn = GetChildGO("content/BT_YES");
  go_close = GetChildGO("content/BT_NO");
  SetClick(go_btn, [this] { OnOk(); });
  SetClick(go_close, [this] { OnCancel(); });
}

std::string OTAView::SizeText(int64_t bytes) {
  // Divides by 1024 * 1024, so 1572864 bytes give "1.50".
  return DotNetFormat::FormatDouble(static_cast<double>(bytes) / 1048576.0, "f2");
}

void OTAView::LanguageText() {
  const auto& lang = LanguageManager::Instance();
  SetLabel("BG/LB_Title", lang.GetPreLanguage("resource_download_requirements_box_title"));
  SetLabel("content/BT_YES/LB_YES", lang.GetPreLanguage("resource_download_requirements_box_button"));
  SetLabel("content/LB_Text",
           DotNetFormat::Format(lang.GetPreLanguage("resource_download_requirements_box_contents"),
                                Args{Value(SizeText(CheckVersionManager::Instance().totalSize))}));
}

void OTAView::Dispose() {
  // The buttons are still null when Start has not run.
  if (go_btn) SetClick(go_btn, nullptr);
  if (go_close) SetClick(go_close, nullptr);
  View::Dispose();
}

void OTAView::OnOk() {
  Services::Platform().SendCustomEvent("custom_loss", "update_confirm_close", "1");
  CheckVersionManager::Instance().StartUpdate(true);
  Services::View().Destroy(kName);
}

void OTAView::OnCancel() {
  Services::View().Destroy(kName);
  // Uses no member, since Destroy may already have ended this view.
  engine::Application::Quit();
}
