#pragma once
// Puts every singleton and static of the effects layer back to its first state (tests).
void ResetFxForTests();
