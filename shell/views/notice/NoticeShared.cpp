/*
 * Hands a link to the platform bridge, raising NullReference first when no ExtendManager instance
 * exists.
 */
#include "shell/views/notice/NoticeShared.h"

#include "engine/value/ScriptError.h"
#include "platform/ExtendManager.h"

namespace notice {
void OpenUrl(const std::string& url) {
  auto extend = ExtendManager::Instance();
  if (!extend) errors::NullReference("ExtendManager");
  extend->OpenUrl(url);
}
}  // namespace notice
