#pragma once
// Drops every application singleton so that the next Instance() makes a fresh one (tests, and
// a relaunch within one process). Each area adds its singletons' resets here.
void ResetApplicationSingletons();
