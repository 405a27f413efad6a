#pragma once
// Drops every application singleton so that the next Instance() makes a fresh one (a relaunch
// within one process). Singletons register their own reset (platform::Singleton does it on first
// use; other shared state calls platform::RegisterReset), so nothing needs adding here.
void ResetApplicationSingletons();
