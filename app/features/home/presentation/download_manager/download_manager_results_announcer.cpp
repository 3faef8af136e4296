/*
 * Turns a run of filter changes into one delayed change of the accessible name. A changed state
 * passed to update drops the waiting call and starts a new one, so a burst ends in its last count;
 * an update without filtering clears the text at once.
 */
#include "features/home/presentation/download_manager/download_manager_results_announcer.h"

#include "core/l10n/app_localizations.h"

namespace tarvo {

DownloadResultsAnnouncer::DownloadResultsAnnouncer(std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("download_results_announcer"));
    setFixedSize(0, 0);
    setFocusPolicy(Qt::NoFocus);
}

void DownloadResultsAnnouncer::update(bool isFiltering, int resultCount)
{
    // Both members start unset, so the first call passes this test even with false and 0.
    if (m_filtering == isFiltering && m_count == resultCount)
        return;
    m_filtering = isFiltering;
    m_count = resultCount;
    if (m_pending) {
        m_pending->cancel();
        m_pending.reset();
    }
    if (!isFiltering) {
        announce(QString());
        return;
    }
    m_pending = m_clock->callAfter(kDelay, this, [this, resultCount] {
        m_pending.reset();
        announce(AppLocalizations::homeSearchResultsCount(resultCount));
    });
}

void DownloadResultsAnnouncer::announce(const QString& text)
{
    // With 5 already announced, counts going 6 and back to 5 within the delay produce the same
    // text, so no signal follows.
    if (text == m_announcement)
        return;
    m_announcement = text;
    // Renaming the accessible node is the announcement (Qt 6.4 has no announcement event).
    setAccessibleName(text);
    Q_EMIT announced(text);
}

} // namespace tarvo
