#pragma once
// Registers the effects layer's components and table rows with the type registry (template
// files create the components by name; the configuration tables find the rows). Calling it
// again is harmless.
void RegisterFxTypes();
