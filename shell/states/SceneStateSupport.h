#pragma once
// Helpers the scene states share (private to shell/states).
#include <map>
#include <string>
#include <vector>

#include "engine/value/Value.h"
#include "shell/fsm/ChangeSceneManager.h"

namespace scenestates {

// ChangeSceneManager.instance; NullReferenceException while there is none.
ChangeSceneManager& CSM();
// A GM step log and a loading-funnel step through the root object.
void GM(int32_t step);
void GameLog(int32_t step);
// The elements 1..n of an array result of a Lua call (a Lua table or a host array); empty for
// nil. Any other result raises InvalidCastException naming the function.
std::vector<Value> ListResult(const Value& v, const std::string& function);
// Field `key` of an element that is a Lua table; any other element raises
// InvalidCastException naming the function.
Value Field(const Value& element, const std::string& key, const std::string& function);
// Adds name -> Type of every {"name", "Type"} entry of the group; other entries are skipped.
// The first entry of a name is kept.
void AddGroupEntries(const std::string& group, std::map<std::string, std::string>& into);
bool IsLoadingViewShown();
void ShowView(const std::string& name, const Args& data);
void HideView(const std::string& name);
// The cover of a state whose scene follows a load: a shown loading view is hidden and covered
// by the mask, otherwise the mask fades in.
void HideLoadingOrBeginMask(ChangeSceneManager& csm);
// Shows "ChangeSceneView" with the view mode.
void ShowChangeSceneView(ChangeSceneViewMode mode);
void SendCover();  // command 1006 with null data
std::string BoolText(bool b);  // "True" / "False"

}  // namespace scenestates
