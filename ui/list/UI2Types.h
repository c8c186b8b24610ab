#pragma once
// Registers the own tweens, the recycled list and its items, the buttons and the guide's marker
// components by name (templates carry them), with the fields templates set.
void RegisterUI2Types();
