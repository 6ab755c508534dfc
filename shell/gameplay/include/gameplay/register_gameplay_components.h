#pragma once
// The gameplay components' descriptions, under the names scripts use (Native.Destructable, ...):
//   Destructable (no fields: it finds its parts itself), Destructor explosionForce,
//   explosionRadius; Ragdoll force, up; TableDestruction; TableTrigger; TablePhysical Tag.
// Registers the physics components too. Idempotent; main thread, before loading documents.
void RegisterGameplayComponents();
