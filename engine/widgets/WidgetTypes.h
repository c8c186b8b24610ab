#pragma once
// Registration of the widget toolkit's components with the type registry, and the reset of
// the toolkit's singletons for tests.
namespace engine {

// Registers the toolkit's components with their fields (and the render types they use).
// Calling it again is harmless.
void RegisterWidgetTypes();
// Forgets the panels, UI cameras, pointer states and global drag listeners.
void ResetWidgetsForTests();

}  // namespace engine
