#pragma once
// The end of the shell's process-wide services.

/// Closes the update window, unloads the script bundles and releases every process-wide service
/// of the shell: frame timers, the client socket (its threads joined), the voice facade, the
/// bundle registry, the build settings and the server configuration. Call it while the World
/// still lives: at the end of a run, and in tools and tests that boot the shell several times in
/// one process.
void ReleaseShellServices();
