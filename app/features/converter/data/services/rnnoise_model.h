#pragma once

#include "core/providers/provider_container.h"

#include <QString>

#include <optional>

namespace tarvo {

// The Voice denoiser's model: the packaged asset written once to <support>/models/rnnoise.rnnn,
// where ffmpeg's arnndn filter reads it. The first answer, a path or none after a failure, is
// kept for the program's life.
class RnnoiseModel {
public:
    std::optional<QString> path();

private:
    bool m_resolved = false;
    std::optional<QString> m_path;
};

extern const Provider<RnnoiseModel> rnnoiseModelPathProvider;

} // namespace tarvo
