// The "loading" picture, shown full-window while the world loads: the tank's own silhouette on
// a ridge against an evening sky, the name Vorkatt and the word loading. 1024 x 768, the
// window's shape.
#pragma once

#include "tools/Image.h"
#include "tools/ModelWriter.h"

constexpr int LoadingPictureWidth = 1024;
constexpr int LoadingPictureHeight = 768;

// `tank` is the model (model units) whose side view is drawn.
TImage GenerateLoadingPicture(const TModel& tank);
