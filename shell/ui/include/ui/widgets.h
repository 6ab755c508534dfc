#pragma once
// The small text and image widgets the scripts attach to their screens, in one include.
#include "ui/empty_wall_mono.h"
#include "ui/fps.h"
#include "ui/mask_image.h"
#include "ui/order_in_layer.h"
#include "ui/pell_empty_image.h"
#include "ui/spin_with_mouse.h"
#include "ui/sticker.h"
#include "ui/text_animation.h"
#include "ui/tween_scale.h"
