// Lua glue of the effects layer's own classes: ParticleEntity (the entities the script facade
// returns; Lua calls their members), CommonFxLogic, ParticleSystemClipper01 and ShaderMgr.
// The LuaUtils sound, particle and shader members belong to the script facade.
#include "engine/lua/Binding.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/GameObject.h"
#include "engine/widgets/UIPanel.h"
#include "fx/CommonFxLogic.h"
#include "fx/FxBindings.h"
#include "fx/ParticleClipper.h"
#include "fx/ParticleManager.h"
#include "fx/ShaderManager.h"

namespace {

using engine::lua::ClassBuilder;
using GameObjectPtr = std::shared_ptr<engine::GameObject>;
using TransformPtr = std::shared_ptr<engine::Transform>;

// Describes the effect classes to the Lua binding layer, so that scripts can build effects, play
// them and tune their fields. The Register functions take a Lua state and chain small lambdas onto
// a builder; the lambdas forward to the C++ object, so the playing rules stay in the classes.
// AddFxBindings is the entry point: it files those functions in a BindingSets by name, and they
// run later, when the sets are registered on a state. Getters over weak links lock them first, so
// a script gets a null pointer once the target is gone.
void RegisterParticleEntity(engine::lua::LuaState& s) {
  using E = ParticleEntity;
  // The quoted names are what scripts call, spellings such as "Disopse" and "DeadWatiTime"
  // included, so changing one here breaks the scripts that use it. SetData is registered twice,
  // with four arguments and with none, and both forms must stay callable. Assigning position,
  // rotation or scale writes just the field, while SetPosition, SetRotation and SetScale go
  // through the entity's methods. A property with one lambda, such as id or obj, has no setter.
  ClassBuilder<E>(s, "ParticleEntity")
      .function("New", [](std::string package, std::string id, bool isUI) {
        return std::make_shared<E>(std::move(package), std::move(id), isUI, nullptr);
      })
      .method("Create", [](E& e) { e.Create(); })
      .method("SetData", [](E& e, float time, TransformPtr parent, bool isDestroy,
                            int32_t queue) { e.SetData(time, parent, isDestroy, queue); })
      .method("SetData", [](E& e) { e.SetData(); })
      .method("SetPosition", [](E& e, float x, float y, float z) { e.SetPosition(x, y, z); })
      .method("SetScale", [](E& e, float x, float y, float z) { e.SetScale(x, y, z); })
      .method("SetRotation", [](E& e, float x, float y, float z, float w) { e.SetRotation(x, y, z, w); })
      .method("SetFollowWidget", [](E& e, GameObjectPtr w, int32_t offset,
                                    bool shared) { e.SetFollowWidget(w, offset, shared); })
      .method("Play", [](E& e) { e.Play(); })
      .method("StopPlay", [](E& e) { e.StopPlay(); })
      .method("Clear", [](E& e) { e.Clear(); })
      .method("Disopse", [](E& e) { e.Disopse(); })
      .method("SetReduceList", [](E& e) { e.SetReduceList(); })
      .method("DeadTimeToRemove", [](E& e) { return e.DeadTimeToRemove(); })
      .property("id", [](const E& e) { return e.id; })
      .property("package", [](const E& e) { return e.package; })
      .property("isUI", [](const E& e) { return e.isUI; })
      .property("time", [](const E& e) { return e.time(); }, [](E& e, float v) { e.SetTime(v); })
      .property("isDestroy", [](const E& e) { return e.isDestroy; }, [](E& e, bool v) { e.isDestroy = v; })
      .property("isPlaying", [](const E& e) { return e.isPlaying; }, [](E& e, bool v) { e.isPlaying = v; })
      .property("obj", [](const E& e) { return e.obj && !e.obj->destroyed() ? e.obj : nullptr; })
      .property("transform", [](const E& e) { return e.transform.lock(); })
      .property("psList",
                [](const E& e) {
                  // A new vector is built on each read, so adding to or removing from the returned
                  // list leaves the entity's own psList as it was.
                  std::vector<std::shared_ptr<engine::ParticleSystem>> out;
                  // Null and destroyed systems are skipped, which closes the gaps: a psList of
                  // live, null, live comes back with two entries, so an index in the result need
                  // not match the index in psList.
                  for (const auto& p : e.psList)
                    if (p && !p->destroyed()) out.push_back(p);
                  return out;
                })
      .property("parent", [](const E& e) { return e.parent.lock(); },
                [](E& e, TransformPtr p) { e.parent = p; })
      .property("position", [](const E& e) { return e.position; }, [](E& e, engine::Vector3 v) { e.position = v; })
      .property("rotation", [](const E& e) { return e.rotation; },
                [](E& e, engine::Quaternion q) { e.rotation = q; })
      .property("scale", [](const E& e) { return e.scale; }, [](E& e, engine::Vector3 v) { e.scale = v; })
      .property("DeadWatiTime", [](const E& e) { return e.DeadWatiTime; }, [](E& e, float v) { e.DeadWatiTime = v; })
      .property("renderQueueIndex", [](const E& e) { return e.renderQueueIndex; })
      .property("PlayTime", [](const E& e) { return e.PlayTime(); });
}

// The play hooks are plain calls, so a script can drive them itself. Scale and SetScale are
// separate routes: the property stores the number in the field, the method runs the component's
// own code.
void RegisterCommonFxLogic(engine::lua::LuaState& s) {
  using C = CommonFxLogic;
  ClassBuilder<C>(s, "CommonFxLogic")
      .base<engine::Component>()
      .method("OnInit", [](C& c) { c.OnInit(); })
      .method("OnPlay", [](C& c) { c.OnPlay(); })
      .method("OnPause", [](C& c) { c.OnPause(); })
      .method("OnResume", [](C& c) { c.OnResume(); })
      .method("OnEnd", [](C& c) { c.OnEnd(); })
      .method("SetScale", [](C& c, float v) { c.SetScale(v); })
      .property("liveTime", [](const C& c) { return c.liveTime; }, [](C& c, float v) { c.liveTime = v; })
      .property("Scale", [](const C& c) { return c.Scale; }, [](C& c, float v) { c.Scale = v; })
      .property("isEnablePlay", [](const C& c) { return c.isEnablePlay; }, [](C& c, bool v) { c.isEnablePlay = v; })
      .property("isEnablePlayOnlyOne", [](const C& c) { return c.isEnablePlayOnlyOne; },
                [](C& c, bool v) { c.isEnablePlayOnlyOne = v; });
}

// m_targetPanel is a weak link: assigning a panel does not keep it alive, and reading it after the
// panel has gone gives null. The setters store values and do not call ReClipCnt; a script makes
// that call itself.
void RegisterClipper01(engine::lua::LuaState& s) {
  using C = ParticleSystemClipper01;
  ClassBuilder<C>(s, "ParticleSystemClipper01")
      .base<engine::Component>()
      .method("ReClipCnt", [](C& c) { c.ReClipCnt(); })
      .property("m_targetPanel", [](const C& c) { return c.m_targetPanel.lock(); },
                [](C& c, std::shared_ptr<engine::UIPanel> p) { c.m_targetPanel = p; })
      .property("type", [](const C& c) { return c.type; }, [](C& c, int32_t v) { c.type = v; })
      .property("maxClipCnt", [](const C& c) { return c.maxClipCnt; }, [](C& c, int32_t v) { c.maxClipCnt = v; })
      .property("HighLight", [](const C& c) { return c.HighLight; }, [](C& c, float v) { c.HighLight = v; });
}

// One set fills two Lua tables, ShaderMgr and ShaderManager. Both are static, so scripts call
// their functions without an instance.
void RegisterShaderMgr(engine::lua::LuaState& s) {
  engine::lua::StaticBuilder(s, "ShaderMgr").function("Find", [](std::string name) { return ShaderMgr::Find(name); });
  engine::lua::StaticBuilder(s, "ShaderManager")
      .function("SetEffectRender", [](TransformPtr t, int32_t type) { ShaderManager::SetEffectRender(t, type); });
}

}  // namespace

// Only function pointers are stored here and no Lua state is touched, so this must run before
// RegisterAll for the names to exist in that state.
void AddFxBindings(engine::lua::BindingSets& sets) {
  sets.Add("ParticleEntity", RegisterParticleEntity);
  sets.Add("CommonFxLogic", RegisterCommonFxLogic);
  sets.Add("ParticleSystemClipper01", RegisterClipper01);
  sets.Add("ShaderMgr", RegisterShaderMgr);
  // These calls add the sets of the other effect bindings to the same collection;
  // AddMeshBuilderBindings, for one, adds MeshUtils and DrawLineRender. Leaving a call out removes
  // its names from Lua.
  AddAniPlayBindings(sets);
  AddAnimationBindings(sets);
  AddMeshBuilderBindings(sets);
  AddFlyEffectBindings(sets);
  AddItemHarvestBindings(sets);
  AddEffectObjectBindings(sets);
  AddStoryTimelineBindings(sets);
}
