#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo {

// What the download controls need of the gallery-dl engine.
class GalleryDlDataSource {
public:
    virtual ~GalleryDlDataSource() = default;

    // Kills the gallery-dl process (or the direct item fetch) started for that plan.
    virtual QCoro::Task<void> cancelDownloadForPlan(QString outputFilename, std::optional<QString> range,
                                                    QString url) = 0;
};

} // namespace tarvo
