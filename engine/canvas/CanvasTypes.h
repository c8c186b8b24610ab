#pragma once
// Registration of the canvas UI components with the type registry, and the reset of the
// canvas UI's singletons for tests.
namespace engine {

void RegisterCanvasTypes();
void ResetCanvasForTests();

}  // namespace engine
