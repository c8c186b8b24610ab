#pragma once
// The effects layer's Lua glue, gathered with the script host's binding sets.
namespace engine::lua {
class BindingSets;
}
void AddFxBindings(engine::lua::BindingSets& sets);
// The timed UI animations (lua_AniPlayManager.cpp); part of AddFxBindings.
void AddAniPlayBindings(engine::lua::BindingSets& sets);
// The sprite-sheet animations (lua_AnimationManager.cpp); part of AddFxBindings.
void AddAnimationBindings(engine::lua::BindingSets& sets);
// The story timeline player, the video player and UseAssets (lua_TimelinePlayer.cpp); part of
// AddFxBindings.
void AddStoryTimelineBindings(engine::lua::BindingSets& sets);
