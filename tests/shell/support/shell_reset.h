#pragma once
// The shell keeps process-wide singletons, as its classes must; tests that boot it several times
// in one process end each boot with this.

/// Closes the update window, unloads the script bundles and releases every shell singleton
/// (frame timers, socket, voice, bundle registry, build settings, server configuration).
/// Call it while the World still lives.
void ResetShell();
