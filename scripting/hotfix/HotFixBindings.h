#pragma once
// The host side of the host classes the hot-fix assembly reaches (engine/il/cs/Bindings.cs):
// every member whose subsystem exists is registered here; the others keep raising
// NotImplementedException naming the member.
namespace hotfix {

// Registers the bound members (idempotent). Called by HotFixManager's bridge registration.
void RegisterBindings();
// The managed JSON surface (JSONObject, JSONArray, JSONConvert) over core/JSONConvert.h.
void RegisterJsonBindings();
// The members of the own tweens and the game button (HotFixUIBindings.cpp).
void RegisterUIBindings();

}  // namespace hotfix
