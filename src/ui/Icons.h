#pragma once

#include "upload/UploadHost.h"

#include <QIcon>
#include <QPixmap>

namespace quelvar {

// The program's pictures, drawn as SVG and built into the program.
enum class Picture { Application, Upload, Quit, StepFailed, StepDone, StepPending, About };

// The picture at the common icon sizes (16 to 64 pixels), for windows and buttons.
QIcon PictureIcon(Picture picture);

// The picture at `size` logical pixels, sharp on the given device pixel ratio.
QPixmap PicturePixmap(Picture picture, int size, qreal devicePixelRatio = 1.0);

// The picture a step's status icon shows in each state.
Picture StepStatePicture(StepState state);

} // namespace quelvar
