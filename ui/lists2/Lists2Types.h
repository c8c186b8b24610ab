#pragma once
// Registers the recycled lists and drag widgets with the type registry (RegisterUITypes
// calls it).
void RegisterLists2Types();
