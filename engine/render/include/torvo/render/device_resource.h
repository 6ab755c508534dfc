#pragma once
// GPU-side state a device attaches to engine objects.



namespace torvo {

/// GPU-side state a device attaches to a texture or mesh; freed with its owner. A resource
/// outliving its device frees nothing on the GPU (the context is already gone).
class DeviceResource {
 public:
  virtual ~DeviceResource() = default;
};

}  // namespace torvo
