#pragma once
// The render components in scene documents.



namespace torvo {

/// Registers Camera, MeshFilter, MeshRenderer, SkinnedMeshRenderer, Projector, Light,
/// ParticleSystem, ParticleSystemRenderer and SceneLightmaps with the ComponentRegistry, each with its one
/// description (the fields scene documents, copies and scripts see, written in src/register_render_components.cpp with what their values mean).
/// Scripts find them as Native.Torvo.<name>. Idempotent; main thread, before the first document
/// is instantiated.
void RegisterRenderComponents();

}  // namespace torvo
