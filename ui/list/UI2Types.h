#pragma once
// Registers the own tweens, the recycled list and its items, the buttons and the guide's marker
// components by name (templates carry them), with the fields templates set.
void RegisterUI2Types();

namespace engine::lua {
class BindingSets;
}
// The Lua glue of the recycled list ("ScrollController": ScrollController, ScrollData,
// ScrollItem) and of TweenProgressBar ("TweenProgressBar"); the script host adds them.
void AddUI2Bindings(engine::lua::BindingSets& sets);
void AddTweenProgressBarBindings(engine::lua::BindingSets& sets);
