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
// MeshUtils and DrawLineRender (lua_meshbuilders.cpp); part of AddFxBindings.
void AddMeshBuilderBindings(engine::lua::BindingSets& sets);
// The flying effects (lua_FlyEffectManager.cpp); part of AddFxBindings.
void AddFlyEffectBindings(engine::lua::BindingSets& sets);
// The reward icons (lua_ItemHarvestManager.cpp); part of AddFxBindings.
void AddItemHarvestBindings(engine::lua::BindingSets& sets);
// The attachment points and the skeletal animation starter (lua_EffectObject.cpp); part of
// AddFxBindings.
void AddEffectObjectBindings(engine::lua::BindingSets& sets);
// The story timeline player, the video player and UseAssets (lua_TimelinePlayer.cpp); part of
// AddFxBindings.
void AddStoryTimelineBindings(engine::lua::BindingSets& sets);
