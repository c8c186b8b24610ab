#pragma once
// Registers the world scenes' components by name, for scene and template files.
void RegisterScenesTypes();
