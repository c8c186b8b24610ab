#pragma once
// Registers the carousel, dials, rolling numbers, text and placement components with the type
// registry (RegisterUITypes calls it).
void RegisterWidgets2Types();
