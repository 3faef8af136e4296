#pragma once

#include "features/home/domain/header/hero_auto_start.h"
#include "features/home/presentation/home/home_road_types.h"
#include "features/source_analysis/domain/entities/source_browse_submission.h"
#include "features/source_analysis/domain/entities/tiktok_download_options.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tarvo {

class HomeRoadContext;

// What the header's one-click start needs. Without `accept` (the brand that always asks, and
// tests of the start road) every press takes the start road.
struct HomeHeroStartServices {
    // Accepts a one-item submission as an execution of its own without clearing the field; true
    // when it was accepted (a refusal has been shown).
    std::function<QCoro::Task<bool>(QWidget* context, SourceBrowseDownloadSubmission submission)> accept;
    // The TikTok download profile now; none: the default profile.
    std::function<TikTokDownloadOptions()> tiktokProfile;
};

// The header's start (its button, Enter in the field and a chosen suggestion): one start at a
// time, and a single media link under a preset that decides by itself goes straight to an
// execution that downloads it; anything else takes the start road.
class HomeHeroStartController : public QObject {
    Q_OBJECT
public:
    HomeHeroStartController(HomeRoadContext& context, HomeHeroStartServices services);

    bool isBusy() const { return m_admission.busy(); }
    // A press while a start runs starts nothing; while that start analyses its link it says so.
    QCoro::Task<> startFromHeader();
    // The one video of a playlist link the user downloads alone, with its preset: true when it was
    // taken as a one-click start (accepted or refused), false when it takes the start road.
    QCoro::Task<bool> offerPrimaryVideo(QString videoUrl, HomePresetChoice preset, QString playlistText);

    // What one press does, inside the guard.
    QCoro::Task<> startBody();

private:
    // The submission accepted; the field cleared when it still holds `fieldText`.
    QCoro::Task<> acceptSubmission(SourceBrowseDownloadSubmission submission, QString fieldText);

    HomeRoadContext& m_context;
    HomeHeroStartServices m_services;
    HeroDownloadAdmission m_admission;
    // The link of the latest press, as the start road reads it.
    std::optional<QString> m_roadText;
};

} // namespace tarvo
