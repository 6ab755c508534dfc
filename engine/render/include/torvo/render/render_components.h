#pragma once
// The render components in scene documents.



namespace torvo {

/// Registers the scene's render components with the ComponentRegistry, under these names and
/// serialised fields (enumerations as their numbers):
///   "Camera"       clearFlags (0 skybox, 1 solid colour, 2 depth only, 3 nothing),
///                  backgroundColor, fieldOfView (vertical degrees), orthographic,
///                  orthographicSize (half height), nearClipPlane, farClipPlane, depth,
///                  rect ([x, y, width, height], normalised), allowHdr, allowMsaa
///   "MeshFilter"   mesh (an asset: "Cube", "Quad" or a mesh asset)
///   "MeshRenderer" material (the first shared material), sortingOrder
///   "Light"        type (0 directional, 1 point, 2 spot), color, intensity, range, spotAngle,
///                  shadows
/// Idempotent; main thread, before the first document is instantiated.
void RegisterRenderComponents();

}  // namespace torvo
