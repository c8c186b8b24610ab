#pragma once
// Plain views for the built-in view classes the start-up road opens (the launcher, loading,
// login notice and dialog views) while no subsystem has registered a real one: each logs
// its show with the shown data, so the timeline tells where the road stands. A class whose
// factory is registered already keeps it; a real view registered later replaces these.

// Registers the plain view for every road view class without a factory.
void RegisterRoadViews();
