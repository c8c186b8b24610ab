#pragma once
// Registration of the audio components with the type registry (scene and template files
// create them by name).
namespace engine {

// Registers AudioSource with its fields. Calling it again is harmless.
void RegisterAudioTypes();

}  // namespace engine
