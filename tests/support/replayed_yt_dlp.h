#pragma once

#include "features/downloads/domain/usecases/extract_video_info_use_case.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace tarvo::test {

class TempEnvironment;

// The real analysis (the use case over the yt-dlp data source) running the fake yt-dlp of the
// fixtures, which answers each address as the test tells it (tests/fixtures/link_analysis/
// fake_yt_dlp.py: "recorded", "stderr", "exit", "withCookies") and logs every run's arguments.
class ReplayedYtDlp {
public:
    explicit ReplayedYtDlp(TempEnvironment& env);
    ~ReplayedYtDlp();

    void answer(const QString& url, const QJsonObject& answer);
    // One object per run: "argv" and the configuration text ("config").
    QList<QJsonObject> runs() const;
    // Whether a run of the url was given a cookie file.
    static bool hadCookieFile(const QJsonObject& run);

    std::shared_ptr<ExtractVideoInfoUseCase> analysis;

private:
    QString m_scenario;
    QString m_log;
    QJsonObject m_answers;
};

} // namespace tarvo::test
