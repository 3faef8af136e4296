#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace tarvo {

struct ConversionJob;

// A job's ffmpeg log over parent, in lines spaced to be read one by one, with a copy button; a
// short notice when none was kept.
void showStudioJobLog(QWidget* parent, const ConversionJob& job, const std::optional<QString>& log);
// Asks for a new preset's name over parent; none when cancelled.
QCoro::Task<std::optional<QString>> askStudioPresetName(QWidget* parent);

} // namespace tarvo
