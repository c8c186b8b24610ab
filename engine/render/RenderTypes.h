#pragma once
// Registration of the render components with the type registry (scene and template files
// create them by name), and the reset of every render-side singleton for tests.
namespace engine {

// Registers Camera, the colliders and the renderers with their fields. Calling it again is
// harmless (after TypeRegistry::ResetForTests it must be called again).
void RegisterRenderTypes();
// Clears the camera and collider lists, the shader table, the temporary render textures,
// the blit record, the font rebuild listeners, the lightmap table, the render and quality
// settings and the GL record.
void ResetRenderForTests();

}  // namespace engine
