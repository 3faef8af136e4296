/*
 * Builds the panel in which a download's preferences are chosen, and turns the choices into a
 * PreferencesOverrides value. The choices live in members seeded from the settings, and the
 * widgets are only a picture of them: a handler writes its member and calls notifyChanged, which
 * builds the content anew and then hands currentState to the onChanged callback. Folding or
 * unfolding a section rebuilds without reporting. Typing a time or dragging the slider reports
 * without rebuilding, because a rebuild would replace the widget in use. Since widgets do not
 * outlive a rebuild, the values shown last time are kept by key, and the small painted pieces use
 * them to decide whether to animate.
 */
#include "features/downloads/presentation/widgets/config_preferences_panel.h"

#include "core/config/brand_look.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/downloads/domain/entities/audio_track.h"
#include "core/utils/language_tag_matcher.h"
#include "features/downloads/presentation/widgets/accessible_tap_target.h"
#include "features/downloads/presentation/widgets/widget_texts.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/leading_icon_button.h"
#include "core/widgets/range_slider.h"
#include "core/widgets/reading_arrow.h"
#include "features/settings/domain/entities/settings_enums.h"

#include <QComboBox>
#include <QEasingCurve>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

using widget_texts::l10n;
using widget_texts::plainLabel;

namespace {

using std::chrono::seconds;

// Read from the current brand look on each call and not stored, so pieces that are built or
// painted later follow a changed look.
int brandRadius() { return currentBrandLook().home.preferencesPanelRadius; }

// A value from 0 to 1 that moves from its old end to its new one when the piece has just changed,
// and otherwise stands at its end.
class PanelMotion {
public:
    // The animation's callback captures this, so a PanelMotion has to be a direct member of the
    // owner widget and must not be copied or moved while it runs. The owner is also the
    // animation's parent and the connection's context, which ends both together with the widget.
    PanelMotion(QWidget* owner, bool on, bool moving, int milliseconds)
        : m_position(on ? 1.0 : 0.0)
    {
        if (!moving)
            return;
        // The value first jumps back to the end it is leaving: a switch just turned on starts at 0
        // and runs to 1. This has to come before setStartValue, which reads it.
        m_position = on ? 0.0 : 1.0;
        auto* animation = new QVariantAnimation(owner);
        animation->setStartValue(m_position);
        animation->setEndValue(on ? 1.0 : 0.0);
        animation->setDuration(milliseconds);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        // A new position only becomes visible through a repaint, so each step also asks the owner
        // to update.
        QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [this, owner](const QVariant& v) {
            m_position = v.toDouble();
            owner->update();
        });
        // The animation deletes itself when it ends, so no pointer to it is kept.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    double position() const { return m_position; }

private:
    double m_position;
};

// Blends each channel linearly, alpha included: t = 0 gives from and t = 1 gives to. Halfway
// between an alpha of 71 and one of 255 the result has about 163.
QColor panelMix(QRgb from, QRgb to, double t)
{
    return QColor::fromRgbF(qRed(from) / 255.0 * (1 - t) + qRed(to) / 255.0 * t,
                            qGreen(from) / 255.0 * (1 - t) + qGreen(to) / 255.0 * t,
                            qBlue(from) / 255.0 * (1 - t) + qBlue(to) / 255.0 * t,
                            qAlpha(from) / 255.0 * (1 - t) + qAlpha(to) / 255.0 * t);
}

// Replaces the colour's own alpha and does not multiply it. The fraction is cut, so 0.28 becomes
// 71 of 255.
QRgb panelWithAlpha(QRgb colour, double alpha) { return qRgba(qRed(colour), qGreen(colour), qBlue(colour), int(alpha * 255)); }

// The section switch: a 38 x 22 pill whose white knob stands right when on and left when off.
class PanelSwitchPill : public QWidget {
public:
    PanelSwitchPill(bool on, bool moving, QWidget* parent) : QWidget(parent), m_motion(this, on, moving, 160)
    {
        setFixedSize(38, 22);
        // The pill only paints. Letting the mouse through leaves the click to the tap target
        // around it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppSemanticColors roles = AppTheme::installed().roles;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(panelMix(panelWithAlpha(roles.textMuted, 0.28), roles.accent, m_motion.position()));
        p.drawRoundedRect(QRectF(rect()), 11, 11);
        p.setBrush(Qt::white);
        // The knob is 18 wide and travels width - 22 = 16 pixels, so its left edge goes from 2 to
        // 18 and its right edge ends at 36, which leaves the same 2 pixel gap at either end. A
        // change of the pill's or the knob's size has to keep these numbers in step.
        p.drawEllipse(QRectF(2 + m_motion.position() * (width() - 22), 2, 18, 18));
    }

private:
    PanelMotion m_motion;
};

// The chevron at a section header's end: it points to the reading end while closed and turns a
// quarter turn down while open.
class PanelChevron : public QWidget {
public:
    PanelChevron(bool open, bool moving, bool faint, QWidget* parent)
        : QWidget(parent), m_motion(this, open, moving, 200), m_faint(faint)
    {
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Faint marks a section whose switch is off, where opening the header shows no body.
        p.setOpacity(m_faint ? 0.35 : 1.0);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The origin moves to the centre first, so that the turn and the mirroring below happen
        // around the middle of the icon. That is why the icon is painted from -10 to 10.
        p.translate(width() / 2.0, height() / 2.0);
        // The painter applies the last transform to the icon first. In a right-to-left layout the
        // chevron is therefore mirrored to point left and then turned by -90 degrees, in the other
        // layout it is turned by +90 from the right. Both end up pointing down.
        p.rotate((rtl ? -90.0 : 90.0) * m_motion.position());
        if (rtl)
            p.scale(-1, 1);
        AppIcon::paint(p, QRectF(-10, -10, 20, 20), QStringLiteral("chevron_right"), palette().color(QPalette::WindowText));
    }

private:
    PanelMotion m_motion;
    bool m_faint;
};

// A chip's face: the brand's rounded box behind its label, in the accent colours while selected
// and the surface colours otherwise, moving between them when the chip has just changed.
class PanelChipFace : public QWidget {
public:
    PanelChipFace(const QString& text, bool on, bool moving, QWidget* parent)
        : QWidget(parent), m_text(text), m_motion(this, on, moving, 120)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The height stays at the size hint while the width may follow the grid cell.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Painting keeps 12 pixels free on either side of the text, so 24 of the 26 are used by
        // those margins and 2 are left over, which keeps a label at its natural width from being
        // elided.
        return {metrics.horizontalAdvance(m_text) + 26, metrics.height() + 12};
    }
    // Much narrower than the size hint on purpose of the layout: a long label can shrink with its
    // cell, and paintEvent then shortens it with an ellipsis.
    QSize minimumSizeHint() const override { return {QFontMetrics(font()).height() + 12, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppSemanticColors roles = AppTheme::installed().roles;
        const double t = m_motion.position();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(panelMix(roles.border, roles.accent, t), 1));
        // The selected fill is the surface colour with 12 % of the accent mixed in, so the inner
        // mix is the end colour and the outer one is the way towards it.
        p.setBrush(panelMix(roles.surface1, panelMix(roles.surface1, roles.accent, 0.12).rgba(), t));
        const double radius = brandRadius();
        // Moving the outline in by half a pixel puts the 1 pixel pen on whole pixels and keeps it
        // from being cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.setPen(panelMix(roles.textMuted, roles.accent, t));
        const QRect inside = rect().adjusted(12, 0, -12, 0);
        p.drawText(inside, Qt::AlignCenter, QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, inside.width()));
    }

private:
    QString m_text;
    PanelMotion m_motion;
};

// The key becomes the object name. rebuild finds the focused widget again by that name, so a key
// has to be unique within the panel and the same from one build to the next.
QComboBox* dropdown(QWidget* parent, const QString& key)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(key);
    box->setFixedSize(192, 38);
    box->setStyleSheet(QStringLiteral("QComboBox { border-radius: %1px; }").arg(brandRadius()));
    return box;
}

QWidget* dropdownRow(QWidget* parent, const QString& label, QComboBox* box)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto* text = plainLabel(label, row);
    QFont f = text->font();
    f.setWeight(QFont::DemiBold);
    text->setFont(f);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppTheme::installed().roles.textSecondary)));
    line->addWidget(text, 2);
    // The box was created under another parent; from here on the row owns it and takes it along
    // when it is deleted.
    box->setParent(row);
    line->addWidget(box);
    return row;
}

} // namespace

// Seeds the choices from the settings in an order that matters: the container before the codecs
// that depend on it, the subtitle language and the automatic captions flag before the subtitle
// source is resolved from them, and all of it before the first rebuild. The callback is not
// invoked for these starting values.
ConfigPreferencesPanel::ConfigPreferencesPanel(ConfigPreferencesPanelParams params, QWidget* parent)
    : QWidget(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("config-preferences-panel"));
    const SettingsState& s = m_params.settings;
    m_containerFormat = s.containerFormatPreference;
    const auto videoCodecs = videoCodecsFor(m_containerFormat);
    const auto audioCodecs = audioCodecsFor(m_containerFormat);
    // A saved codec that the container does not offer falls back to auto_. With webm as the
    // container a saved h264 is dropped, while vp9 is kept.
    m_videoCodec = std::find(videoCodecs.begin(), videoCodecs.end(), s.videoCodecPreference) != videoCodecs.end()
                       ? s.videoCodecPreference : VideoCodecPreference::auto_;
    m_audioCodec = std::find(audioCodecs.begin(), audioCodecs.end(), s.audioCodecPreference) != audioCodecs.end()
                       ? s.audioCodecPreference : AudioCodecPreference::auto_;
    m_fps = s.fpsPreference;
    m_maxResolution = s.maxResolution;
    m_subtitlesEnabled = s.subtitlesEnabled;
    // Only the first saved language is taken over, because the panel works with at most one picked
    // subtitle language.
    if (!s.subtitlesLanguages.isEmpty())
        m_subtitlesLanguages = {s.subtitlesLanguages.first()};
    m_subtitlesFormat = s.subtitlesFormat;
    m_includeAutoSubs = s.includeAutoSubs;
    // Reads m_subtitlesLanguages and m_includeAutoSubs, so both have to be set above.
    m_subtitleSourceIsAuto = resolveInitialSubtitleSource();
    m_embedThumbnail = s.postProcessing.embedThumbnail;
    m_embedMetadata = s.postProcessing.embedMetadata;
    m_embedChapters = s.postProcessing.embedChapters;
    m_sponsorBlockEnabled = s.postProcessing.sponsorBlockEnabled;
    m_sponsorBlockAction = s.postProcessing.sponsorBlockAction;
    m_sponsorBlockCategories = s.postProcessing.sponsorBlockCategories;
    // The range starts as the whole media. Without a duration the time range section is not built
    // at all, and the range and its texts stay unset.
    if (m_params.videoInfo.duration) {
        m_sectionEnd = mediaDuration();
        m_startText = formatTimestamp(seconds(0));
        m_endText = formatTimestamp(m_sectionEnd);
    }
    m_formatExpanded = false;
    // The extras start open as soon as one of the three embed settings is off, so a departure from
    // embedding everything is visible at once. The other sections start folded.
    m_extrasExpanded =
        !(s.postProcessing.embedThumbnail && s.postProcessing.embedMetadata && s.postProcessing.embedChapters);
    m_subtitlesExpanded = false;
    resolveInitialAudioTrack();

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// ---- rules

std::vector<VideoCodecPreference> ConfigPreferencesPanel::videoCodecsFor(ContainerFormatPreference container)
{
    using V = VideoCodecPreference;
    // Each list contains auto_, and the fallback in the constructor and in setContainerFormat
    // relies on that. It also comes first, so it is the entry a dropdown shows when nothing else
    // is chosen.
    switch (container) {
    case ContainerFormatPreference::mkv: return {V::auto_, V::h264, V::h265, V::vp9, V::av1};
    case ContainerFormatPreference::mp4:
    case ContainerFormatPreference::mov:
    case ContainerFormatPreference::m4v: return {V::auto_, V::h264, V::h265};
    case ContainerFormatPreference::webm: return {V::auto_, V::vp9, V::av1};
    case ContainerFormatPreference::avi:
    case ContainerFormatPreference::flv: return {V::auto_, V::h264};
    }
    // Reached only by a value outside the enumerators above, which leaves the choice at auto_.
    return {V::auto_};
}

std::vector<AudioCodecPreference> ConfigPreferencesPanel::audioCodecsFor(ContainerFormatPreference container)
{
    using A = AudioCodecPreference;
    // The same rules hold as for the video codecs: auto_ is in each list and comes first.
    switch (container) {
    case ContainerFormatPreference::mkv: return {A::auto_, A::aac, A::opus, A::mp3};
    case ContainerFormatPreference::webm: return {A::auto_, A::opus};
    case ContainerFormatPreference::mp4:
    case ContainerFormatPreference::mov:
    case ContainerFormatPreference::m4v:
    case ContainerFormatPreference::avi:
    case ContainerFormatPreference::flv: return {A::auto_, A::aac};
    }
    return {A::auto_};
}

// Hours appear only when there are some, and without padding: 65 seconds give 01:05 and 3725
// seconds give 1:02:05. parseTimestamp reads both forms back to the same number of seconds.
QString ConfigPreferencesPanel::formatTimestamp(seconds value)
{
    const qint64 total = value.count();
    const qint64 h = total / 3600;
    const qint64 m = (total / 60) % 60;
    const qint64 s = total % 60;
    const QString mm = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(mm, ss) : QStringLiteral("%1:%2").arg(mm, ss);
}

// Accepts m:s and h:m:s, and returns nothing for any other number of parts, for an empty part or
// for a part that is not all digits. Minutes and seconds may exceed 59: 90:00 gives 5400 seconds.
// Whether the time fits the media is for the callers to check.
std::optional<seconds> ConfigPreferencesPanel::parseTimestamp(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    qint64 values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const QString& part = parts.at(i);
        // The digits are checked before converting because toLongLong alone would also take a sign
        // or surrounding spaces. isDigit is true for the digits of other scripts too, hence the
        // extra limit to ASCII. As a result a parsed time has no negative part.
        const bool digits = !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        values[i] = digits ? part.toLongLong(&ok) : 0;
        if (!digits || !ok)
            return std::nullopt;
    }
    // With two parts the first one means minutes; with three it means hours.
    if (parts.size() == 2)
        return seconds(values[0] * 60 + values[1]);
    return seconds(values[0] * 3600 + values[1] * 60 + values[2]);
}

// Tells captions in the spoken language from machine translations of them, either by a language
// tag such as en-orig or by a name that contains (original). Both tests ignore case.
bool ConfigPreferencesPanel::isSourceAutoSubtitle(const SubtitleTrackInfo& track)
{
    return track.lang.toLower().endsWith(QStringLiteral("-orig")) || track.langName.toLower().contains(QStringLiteral("(original)"));
}

QList<SubtitleTrackInfo> ConfigPreferencesPanel::sourceAutoSubtitles(const QList<SubtitleTrackInfo>& automatic)
{
    QList<SubtitleTrackInfo> result;
    for (const SubtitleTrackInfo& track : automatic)
        if (isSourceAutoSubtitle(track))
            result.append(track);
    return result;
}

// Returns the automatic tracks that are neither a source track nor a second entry for a source
// language. From en-orig, en and de only de remains: en-orig is a source, and en repeats it.
QList<SubtitleTrackInfo> ConfigPreferencesPanel::translatedAutoSubtitles(const QList<SubtitleTrackInfo>& automatic)
{
    QSet<QString> sourceLanguages;
    for (const SubtitleTrackInfo& track : automatic) {
        if (!isSourceAutoSubtitle(track))
            continue;
        // The suffix of 5 characters is removed so that en-orig is remembered as en, the tag under
        // which the repeated entry is listed. A source recognised by its name alone keeps its
        // whole tag.
        QString code = track.lang.toLower();
        if (code.endsWith(QStringLiteral("-orig")))
            code.chop(5);
        sourceLanguages.insert(code);
    }
    QList<SubtitleTrackInfo> result;
    for (const SubtitleTrackInfo& track : automatic)
        if (!isSourceAutoSubtitle(track) && !sourceLanguages.contains(track.lang.toLower()))
            result.append(track);
    return result;
}

// Returns all tracks when there are at most 14 or the group is open. Otherwise the selected tracks
// come first and the others fill up the rest in their own order, so folding a group does not hide
// a selection.
QList<SubtitleTrackInfo> ConfigPreferencesPanel::shownTracks(const QList<SubtitleTrackInfo>& tracks,
                                                             const std::function<bool(const SubtitleTrackInfo&)>& selected,
                                                             bool open)
{
    constexpr qsizetype limit = 14;
    if (tracks.size() <= limit || open)
        return tracks;
    QList<SubtitleTrackInfo> chosen;
    QList<SubtitleTrackInfo> others;
    for (const SubtitleTrackInfo& track : tracks)
        (selected(track) ? chosen : others).append(track);
    // Of 20 tracks with 2 selected, 12 others are added to make 14. If the selected ones alone
    // reach the limit, the room is 0 and they are all shown.
    const qsizetype room = std::clamp<qsizetype>(limit - chosen.size(), 0, others.size());
    return chosen + others.mid(0, room);
}

// ---- state

bool ConfigPreferencesPanel::isSubtitleTrackSelected(const SubtitleTrackInfo& track) const
{
    // A language alone does not identify a track, since the same one can exist as a manual and as
    // an automatic track. Without a resolved source no track counts as selected.
    if (!m_subtitleSourceIsAuto || *m_subtitleSourceIsAuto != track.isAutoGenerated)
        return false;
    return std::any_of(m_subtitlesLanguages.begin(), m_subtitlesLanguages.end(),
                       [&](const QString& language) { return LanguageTagMatcher::matches(track.lang, language); });
}

// Looks only at captions in the source language. currentState uses it to request automatic
// captions, and the switch for translated ones uses it to decide whether the selection may stay.
bool ConfigPreferencesPanel::hasSelectedSourceAutoSubtitle() const
{
    const QList<SubtitleTrackInfo> source = sourceAutoSubtitles(m_params.videoInfo.availableAutoSubtitles);
    return std::any_of(source.begin(), source.end(), [this](const SubtitleTrackInfo& t) { return isSubtitleTrackSelected(t); });
}

// Finds out whether the initial language means a manual or an automatic track. A source given in
// the parameters wins if that list has a matching track; after that manual tracks come before
// automatic ones. Nothing is returned when no list matches, and then no chip is marked although
// the language itself is kept.
std::optional<bool> ConfigPreferencesPanel::resolveInitialSubtitleSource() const
{
    if (m_subtitlesLanguages.isEmpty())
        return std::nullopt;
    const QString language = m_subtitlesLanguages.first().toLower();
    auto anyMatch = [&](const QList<SubtitleTrackInfo>& tracks) {
        return std::any_of(tracks.begin(), tracks.end(), [&](const SubtitleTrackInfo& t) { return LanguageTagMatcher::matches(t.lang, language); });
    };
    const VideoInfo& info = m_params.videoInfo;
    if (m_params.initialSubtitleIsAutoGenerated) {
        const bool automatic = *m_params.initialSubtitleIsAutoGenerated;
        if (anyMatch(automatic ? info.availableAutoSubtitles : info.availableSubtitles))
            return automatic;
    }
    if (anyMatch(info.availableSubtitles))
        return false;
    // Automatic tracks are searched only when the setting allows them. If the language exists
    // solely as an automatic track and the setting is off, nothing is preselected.
    if (!m_includeAutoSubs)
        return std::nullopt;
    if (anyMatch(info.availableAutoSubtitles))
        return true;
    return std::nullopt;
}

// Picks the track by the exact code from the parameters if it is in the list, and otherwise leaves
// the choice to AudioTrack::pickDefault. setParams calls this again when the tracks or the initial
// language change, and the result then replaces what the user had chosen.
void ConfigPreferencesPanel::resolveInitialAudioTrack()
{
    const QList<AudioTrack>& tracks = m_params.videoInfo.availableAudioTracks;
    if (tracks.isEmpty()) {
        m_audioLanguage.reset();
        return;
    }
    const QString initial = m_params.initialAudioLanguage.value_or(QString()).trimmed();
    if (!initial.isEmpty()) {
        for (const AudioTrack& track : tracks) {
            if (track.code == initial) {
                m_audioLanguage = track.code;
                return;
            }
        }
    }
    // Passing no preference when the source audio is wanted keeps the application's language from
    // influencing the pick.
    const std::optional<QString> preferred =
        m_params.preferSourceAudio ? std::nullopt : std::optional<QString>(currentLanguage());
    const std::optional<AudioTrack> picked = AudioTrack::pickDefault(tracks, preferred);
    m_audioLanguage = picked ? std::optional<QString>(picked->code) : std::nullopt;
}

// Cuts the duration to whole seconds, the unit of the slider and the time fields: 90.9 seconds
// give 90. An unknown duration gives 0.
seconds ConfigPreferencesPanel::mediaDuration() const
{
    return std::chrono::duration_cast<seconds>(m_params.videoInfo.duration.value_or(std::chrono::microseconds(0)));
}

// Collects the choices for the caller. It is not const, because a time that is still being typed
// is first taken into the range.
PreferencesOverrides ConfigPreferencesPanel::currentState()
{
    if (m_trimEnabled && m_params.videoInfo.duration)
        adoptTypedTimes();
    PreferencesOverrides o;
    o.videoCodec = m_videoCodec;
    o.audioCodec = m_audioCodec;
    o.fps = m_fps;
    o.subtitlesEnabled = m_subtitlesEnabled;
    // The flag counts only together with subtitles, so that a request for nothing but subtitles
    // cannot be reported while they are off.
    o.subtitleOnly = m_subtitlesEnabled && m_subtitleOnly;
    o.subtitlesLanguages = m_subtitlesLanguages;
    o.subtitleIsAutoGenerated = m_subtitleSourceIsAuto;
    o.subtitlesFormat = m_subtitlesFormat;
    // The switch in the panel governs translated captions only. Picking a caption track in the
    // source language also needs automatic captions, so that selection sets the flag even with the
    // switch off.
    o.includeAutoSubs = m_includeAutoSubs || hasSelectedSourceAutoSubtitle();
    o.embedThumbnail = m_embedThumbnail;
    o.embedMetadata = m_embedMetadata;
    o.embedChapters = m_embedChapters;
    o.sponsorBlockEnabled = m_sponsorBlockEnabled;
    o.sponsorBlockAction = m_sponsorBlockAction;
    o.sponsorBlockCategories = m_sponsorBlockCategories;
    // The section is filled in only while trimming is on. The members keep their last range
    // meanwhile, so turning the switch on again brings it back.
    if (m_trimEnabled) {
        o.sectionStart = std::chrono::duration_cast<std::chrono::microseconds>(m_sectionStart);
        o.sectionEnd = std::chrono::duration_cast<std::chrono::microseconds>(m_sectionEnd);
    }
    o.audioLanguage = m_audioLanguage;
    return o;
}

// Takes over a new container and keeps each codec that it still offers. Going from mkv to mp4
// resets opus to auto_ but keeps h264. The dropdowns are rebuilt, and onChanged is not called, so
// a caller that needs the new codecs has to ask currentState.
void ConfigPreferencesPanel::setContainerFormat(ContainerFormatPreference container)
{
    if (container == m_containerFormat)
        return;
    m_containerFormat = container;
    const auto videoCodecs = videoCodecsFor(container);
    const auto audioCodecs = audioCodecsFor(container);
    if (std::find(videoCodecs.begin(), videoCodecs.end(), m_videoCodec) == videoCodecs.end())
        m_videoCodec = VideoCodecPreference::auto_;
    if (std::find(audioCodecs.begin(), audioCodecs.end(), m_audioCodec) == audioCodecs.end())
        m_audioCodec = AudioCodecPreference::auto_;
    rebuild();
}

// Replaces the parameters while keeping the user's choices; the settings inside them are not read
// again. Only the differences tested here cause a rebuild, so other updates leave a field in use
// untouched and show up with the next rebuild.
void ConfigPreferencesPanel::setParams(ConfigPreferencesPanelParams params)
{
    const bool reresolve = params.videoInfo.availableAudioTracks != m_params.videoInfo.availableAudioTracks ||
                           params.initialAudioLanguage != m_params.initialAudioLanguage;
    const bool layout = params.fileType != m_params.fileType || params.showFormatSection != m_params.showFormatSection ||
                        params.showSubtitleSection != m_params.showSubtitleSection ||
                        params.allowSubtitleOnly != m_params.allowSubtitleOnly || params.ffmpegAvailable != m_params.ffmpegAvailable;
    // Both comparisons need the old parameters, so they have to be finished before this move.
    m_params = std::move(params);
    // Comes before the rebuild, so that the audio dropdown is built with the newly picked track.
    if (reresolve)
        resolveInitialAudioTrack();
    if (reresolve || layout)
        rebuild();
}

// The last step of the handlers that change a choice. It deletes the widgets they belong to later
// on, so a handler should not touch its widget after this call.
void ConfigPreferencesPanel::notifyChanged()
{
    rebuild();
    if (m_params.onChanged)
        m_params.onChanged(currentState());
}

// Takes over what the two fields hold, and ignores a text that does not parse or does not fit. It
// keeps the rule 0 <= start < end <= duration. The start is tested against the old end and the end
// against the new start: with a range of 0 to 100, typed times of 20 and 10 seconds give 20 to
// 100.
void ConfigPreferencesPanel::adoptTypedTimes()
{
    const seconds duration = mediaDuration();
    // The fields exist only while the section's body is shown; otherwise the remembered text
    // stands in for them.
    if (const std::optional<seconds> start = parseTimestamp(m_startField ? m_startField->text() : m_startText);
        start && *start >= seconds(0) && *start < m_sectionEnd && *start < duration)
        m_sectionStart = *start;
    if (const std::optional<seconds> end = parseTimestamp(m_endField ? m_endField->text() : m_endText);
        end && *end > m_sectionStart && *end <= duration)
        m_sectionEnd = *end;
}

// Handles each keystroke in a time field. The text is remembered even when it is incomplete, so a
// rebuild can restore it, but the range moves only for a time that fits. Half-typed times count
// too: on the way to 01:30 the text 01:3 is already taken as 63 seconds. The field itself is left
// alone so the cursor does not jump.
void ConfigPreferencesPanel::syncFromText(bool start, const QString& text)
{
    (start ? m_startText : m_endText) = text;
    const std::optional<seconds> value = parseTimestamp(text);
    if (!value)
        return;
    const seconds duration = mediaDuration();
    if (start) {
        if (*value < seconds(0) || *value >= m_sectionEnd || *value >= duration)
            return;
        m_sectionStart = *value;
    } else {
        if (*value <= m_sectionStart || *value > duration)
            return;
        m_sectionEnd = *value;
    }
    // Refreshing in place is needed here, because a rebuild would replace the field under the
    // user's hands.
    refreshTimeViews();
    if (m_params.onChanged)
        m_params.onChanged(currentState());
}

// Runs when a time field is left or Enter is pressed. A fitting time is taken, and in either case
// the field is rewritten from the range: 1:30 becomes 01:30, and a text that does not fit gives
// way to the last accepted time. With a duration of 100 seconds, an end of 03:20 turns back into
// the previous one.
void ConfigPreferencesPanel::finalizeField(bool start)
{
    QLineEdit* field = start ? m_startField : m_endField;
    if (!field)
        return;
    const std::optional<seconds> value = parseTimestamp(field->text());
    const seconds duration = mediaDuration();
    bool valid = false;
    if (value) {
        valid = start ? (*value >= seconds(0) && *value < m_sectionEnd && *value < duration)
                      : (*value > m_sectionStart && *value <= duration);
    }
    if (valid)
        (start ? m_sectionStart : m_sectionEnd) = *value;
    const QString text = formatTimestamp(start ? m_sectionStart : m_sectionEnd);
    (start ? m_startText : m_endText) = text;
    if (field->text() != text) {
        // This rewriting is the panel's own doing, so the field's signals are held back while it
        // happens.
        const QSignalBlocker quiet(field);
        field->setText(text);
    }
    refreshTimeViews();
    // A rejected text changed nothing, so nothing is reported for it.
    if (valid && m_params.onChanged)
        m_params.onChanged(currentState());
}

// Brings the slider and the line with the selected length in step with the range without a
// rebuild. Either may be missing: both while the section is folded, and the slider also when the
// media is shorter than a second.
void ConfigPreferencesPanel::refreshTimeViews()
{
    if (m_slider) {
        m_slider->setValues(double(m_sectionStart.count()), double(m_sectionEnd.count()));
        m_slider->setLabels(formatTimestamp(m_sectionStart), formatTimestamp(m_sectionEnd));
    }
    if (m_selectedLength)
        m_selectedLength->setText(l10n(QStringLiteral("configDialog.sectionSelected"),
                                       {{QStringLiteral("duration"), formatTimestamp(m_sectionEnd - m_sectionStart)},
                                        {QStringLiteral("total"), formatTimestamp(mediaDuration())}}));
}

// Selecting replaces the earlier selection, so the chips act like radio buttons that can also be
// turned off. Language and source are set together because isSubtitleTrackSelected needs both;
// without a source no chip is marked.
void ConfigPreferencesPanel::selectChip(const SubtitleTrackInfo& track, bool select)
{
    if (select) {
        m_subtitlesLanguages = {track.lang};
        m_subtitleSourceIsAuto = track.isAutoGenerated;
    } else {
        m_subtitlesLanguages.removeAll(track.lang);
        m_subtitleSourceIsAuto.reset();
    }
    notifyChanged();
}

// ---- layout

bool ConfigPreferencesPanel::changedSinceShown(const QString& key, bool now)
{
    // Records the value for the build in progress and compares it with the one from the previous
    // build. A piece that was not there before reports no change and therefore appears without
    // motion. A switch shown off last time and on now reports true, and its pill slides.
    m_buildingStates.insert(key, now);
    const auto shown = m_shownStates.constFind(key);
    return shown != m_shownStates.constEnd() && *shown != now;
}

// Discards the content and builds it again from the members. Anything that should survive has to
// live in a member: the choices, the folded states, the typed texts and the states shown last.
void ConfigPreferencesPanel::rebuild()
{
    // The focused widget is about to go, so its object name is remembered, and at the end the
    // focus is given to the new widget of that name.
    QWidget* focused = focusWidget();
    const QString focusKey = focused && m_content && m_content->isAncestorOf(focused) ? focused->objectName() : QString();
    // A rebuild is often started by a signal from a widget inside the old content, so that content
    // must not be deleted right here. Hiding and detaching it takes it out of the panel at once,
    // and deleteLater frees it when control is back in the event loop.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // These point into the discarded content. They have to be null before the new build, and they
    // stay null if the time range body is not built, which is what the null checks elsewhere rely
    // on.
    m_startField = nullptr;
    m_endField = nullptr;
    m_slider = nullptr;
    m_selectedLength = nullptr;
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(6);
    const VideoInfo& info = m_params.videoInfo;
    const bool audio = m_params.fileType == DownloadFileType::audio;

    if (!info.availableAudioTracks.isEmpty()) {
        QComboBox* box = dropdown(m_content, QStringLiteral("config-audio-language"));
        // If no track has the chosen code, the first entry is shown.
        int current = 0;
        for (qsizetype i = 0; i < info.availableAudioTracks.size(); ++i) {
            const AudioTrack& track = info.availableAudioTracks.at(i);
            const QString name = track.displayName();
            box->addItem(track.isOriginal ? l10n(QStringLiteral("configDialog.audioLanguageOriginal"), {{QStringLiteral("lang"), name}}) : name,
                         track.code);
            box->setItemData(int(i), QStringLiteral("config-audio-track-") + track.code, Qt::AccessibleDescriptionRole);
            if (m_audioLanguage == track.code)
                current = int(i);
        }
        box->setCurrentIndex(current);
        // activated is sent only for a choice by the user, so setting the current index while
        // building does not report a change. The same goes for the other dropdowns.
        connect(box, &QComboBox::activated, this, [this, box](int index) {
            m_audioLanguage = box->itemData(index).toString();
            notifyChanged();
        });
        auto* audioLine = new QHBoxLayout;
        auto* wave = new QLabel(m_content);
        wave->setObjectName(QStringLiteral("config-audio-language-icon"));
        wave->setPixmap(AppIcon::icon(QStringLiteral("graphic_eq"), palette().color(QPalette::WindowText), 20).pixmap(20, 20));
        audioLine->addWidget(wave);
        audioLine->addWidget(dropdownRow(m_content, l10n(QStringLiteral("configDialog.audioLanguage")), box), 1);
        column->addLayout(audioLine);
        // Taken from the entry that is shown, so the note fits the dropdown even when no language
        // is set.
        const bool original = info.availableAudioTracks.at(current).isOriginal;
        column->addWidget(hint(l10n(original ? QStringLiteral("configDialog.audioLanguageHintOriginal")
                                             : QStringLiteral("configDialog.audioLanguageHintDubbed"))));
    }
    if (info.duration) {
        column->addWidget(section(QStringLiteral("time-range"), QStringLiteral("content_cut"), l10n(QStringLiteral("configDialog.sectionTimeRange")),
                                  m_trimEnabled, m_timeRangeExpanded,
                                  [this] { m_timeRangeExpanded = !m_timeRangeExpanded; rebuild(); },
                                  [this](bool on) {
                                      // Turning the switch on also unfolds the section and turning
                                      // it off folds it. A click on the header changes only the
                                      // folding and leaves the choice alone.
                                      m_trimEnabled = on;
                                      m_timeRangeExpanded = on;
                                      notifyChanged();
                                  },
                                  m_trimEnabled && m_timeRangeExpanded ? timeRangeBody() : nullptr));
    }
    if (!audio && m_params.showFormatSection) {
        QWidget* body = nullptr;
        if (m_formatExpanded) {
            body = new QWidget(m_content);
            auto* rows = new QVBoxLayout(body);
            rows->setContentsMargins(8, 0, 0, 0);
            QComboBox* video = dropdown(body, QStringLiteral("config-video-codec"));
            for (VideoCodecPreference codec : videoCodecsFor(m_containerFormat)) {
                // The enumerator travels as an int in the item's data, and the handler casts it
                // back. The entry's position would not do, since the list differs from one
                // container to the next.
                video->addItem(displayName(codec), int(codec));
                if (codec == m_videoCodec)
                    video->setCurrentIndex(video->count() - 1);
            }
            connect(video, &QComboBox::activated, this, [this, video](int i) {
                m_videoCodec = VideoCodecPreference(video->itemData(i).toInt());
                notifyChanged();
            });
            rows->addWidget(dropdownRow(body, l10n(QStringLiteral("settings.videoCodec")), video));
            QComboBox* audioBox = dropdown(body, QStringLiteral("config-audio-codec"));
            for (AudioCodecPreference codec : audioCodecsFor(m_containerFormat)) {
                audioBox->addItem(displayName(codec), int(codec));
                if (codec == m_audioCodec)
                    audioBox->setCurrentIndex(audioBox->count() - 1);
            }
            connect(audioBox, &QComboBox::activated, this, [this, audioBox](int i) {
                m_audioCodec = AudioCodecPreference(audioBox->itemData(i).toInt());
                notifyChanged();
            });
            rows->addWidget(dropdownRow(body, l10n(QStringLiteral("settings.audioCodec")), audioBox));
            QComboBox* fps = dropdown(body, QStringLiteral("config-fps"));
            for (FpsPreference value : {FpsPreference::auto_, FpsPreference::prefer60, FpsPreference::prefer30}) {
                fps->addItem(displayName(value), int(value));
                if (value == m_fps)
                    fps->setCurrentIndex(fps->count() - 1);
            }
            connect(fps, &QComboBox::activated, this, [this, fps](int i) {
                m_fps = FpsPreference(fps->itemData(i).toInt());
                notifyChanged();
            });
            rows->addWidget(dropdownRow(body, l10n(QStringLiteral("settings.frameRate")), fps));
        }
        // The section has no switch, which the empty value says, and so it needs no switch handler
        // either.
        column->addWidget(section(QStringLiteral("format"), QStringLiteral("tune"), l10n(QStringLiteral("configDialog.sectionFormat")), std::nullopt,
                                  m_formatExpanded, [this] { m_formatExpanded = !m_formatExpanded; rebuild(); }, {}, body));
    }
    {
        // The extras apply to audio downloads as well, so unlike the format and the subtitle
        // sections this one is not tied to the file type.
        QWidget* body = nullptr;
        if (m_extrasExpanded) {
            body = new QWidget(m_content);
            auto* rows = new QVBoxLayout(body);
            rows->setContentsMargins(8, 0, 0, 0);
            rows->addWidget(switchRow(QStringLiteral("config-embed-thumbnail"), l10n(QStringLiteral("configDialog.embedThumbnail")),
                                      m_embedThumbnail, [this](bool v) { m_embedThumbnail = v; notifyChanged(); }));
            rows->addWidget(switchRow(QStringLiteral("config-embed-metadata"), l10n(QStringLiteral("configDialog.embedMetadata")),
                                      m_embedMetadata, [this](bool v) { m_embedMetadata = v; notifyChanged(); }));
            rows->addWidget(switchRow(QStringLiteral("config-embed-chapters"), l10n(QStringLiteral("configDialog.embedChapters")),
                                      m_embedChapters, [this](bool v) { m_embedChapters = v; notifyChanged(); }));
        }
        column->addWidget(section(QStringLiteral("extras"), QStringLiteral("auto_awesome"), l10n(QStringLiteral("configDialog.sectionExtras")), std::nullopt,
                                  m_extrasExpanded, [this] { m_extrasExpanded = !m_extrasExpanded; rebuild(); }, {}, body));
    }
    if (!audio && m_params.showSubtitleSection) {
        column->addWidget(section(QStringLiteral("subtitles"), QStringLiteral("closed_caption"), l10n(QStringLiteral("configDialog.sectionSubtitles")),
                                  m_subtitlesEnabled, m_subtitlesExpanded,
                                  [this] { m_subtitlesExpanded = !m_subtitlesExpanded; rebuild(); },
                                  [this](bool on) {
                                      m_subtitlesEnabled = on;
                                      m_subtitlesExpanded = on;
                                      // Clearing the flag here means that turning subtitles on
                                      // again starts with the media included.
                                      if (!on)
                                          m_subtitleOnly = false;
                                      notifyChanged();
                                  },
                                  m_subtitlesEnabled && m_subtitlesExpanded ? subtitleBody() : nullptr));
    }
    m_column->addWidget(m_content);
    // The states recorded during this build become the ones to compare with next time, and the
    // collecting map starts empty. A piece left out of this build is thereby forgotten.
    m_shownStates = std::exchange(m_buildingStates, {});
    // A child added to a panel that is already visible stays hidden until it is shown explicitly.
    m_content->show();
    // The widget may be gone, for example when its section has been folded; then the focus is not
    // moved.
    if (!focusKey.isEmpty())
        if (auto* again = m_content->findChild<QWidget*>(focusKey))
            again->setFocus(Qt::OtherFocusReason);
}

// Builds a header and, below it, the body if it is to be seen. An empty switchValue means a
// section without a switch. The function takes over the body, which may be null, and either places
// it in the section or deletes it.
QWidget* ConfigPreferencesPanel::section(const QString& key, const QString& icon, const QString& title, std::optional<bool> switchValue, bool open,
                                         std::function<void()> onHeader, std::function<void(bool)> onSwitch, QWidget* body)
{
    const AppSemanticColors roles = AppTheme::installed().roles;
    auto* box = new QWidget(m_content);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new AccessibleTapTarget(QStringLiteral("config-section-") + key, title, box);
    // The spoken value names what a click would do: collapse while open, expand while folded.
    header->setValue(open ? std::optional(l10n(QStringLiteral("common.collapse"))) : std::optional(l10n(QStringLiteral("common.expand"))));
    auto* mark = new QLabel(header);
    mark->setObjectName(QStringLiteral("config-section-") + key + QStringLiteral("-icon"));
    mark->setPixmap(AppIcon::icon(icon, QColor::fromRgba(roles.accent), 20).pixmap(20, 20));
    header->contentLayout()->addWidget(mark);
    auto* name = plainLabel(title, header);
    QFont f = name->font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    name->setFont(f);
    header->contentLayout()->addWidget(name, 1);
    if (switchValue) {
        auto* toggle = new AccessibleTapTarget(QStringLiteral("config-section-") + key + QStringLiteral("-switch"), title, header);
        toggle->setCheckState(*switchValue);
        toggle->setFixedSize(46, 30);
        toggle->setContentDrawsLook(true);
        toggle->contentLayout()->setContentsMargins(4, 4, 4, 4);
        const QString switchKey = QStringLiteral("switch:") + key;
        toggle->contentLayout()->addWidget(
            new PanelSwitchPill(*switchValue, changedSinceShown(switchKey, *switchValue), toggle));
        // The value is fixed at build time. That is enough because the handlers passed in rebuild
        // the panel, so the next click meets a new switch with a new value.
        const bool value = *switchValue;
        connect(toggle, &QAbstractButton::clicked, this, [onSwitch, value] { onSwitch(!value); });
        header->contentLayout()->addWidget(toggle);
    }
    // A section whose switch is off counts as folded even if it was left open, and its chevron is
    // drawn that way.
    const bool visible = open && switchValue.value_or(true);
    const QString chevronKey = QStringLiteral("chevron:") + key;
    auto* chevron = new PanelChevron(visible, changedSinceShown(chevronKey, visible), switchValue && !*switchValue, header);
    chevron->setObjectName(QStringLiteral("config-section-") + key + QStringLiteral("-chevron"));
    header->contentLayout()->addWidget(chevron);
    connect(header, &QAbstractButton::clicked, this, [onHeader] { onHeader(); });
    column->addWidget(header);
    if (body && visible) {
        body->setParent(box);
        column->addWidget(body);
    } else if (body) {
        // A body that is not shown would otherwise remain a loose child of the content, lying over
        // the other widgets.
        body->deleteLater();
    }
    return box;
}

// A row with a check box, where the whole row is the target. As with the section switch, the value
// is captured when the row is built, so onFlip has to end in a rebuild for the next click to work
// the other way.
QWidget* ConfigPreferencesPanel::switchRow(const QString& key, const QString& label, bool value, std::function<void(bool)> onFlip)
{
    auto* row = new AccessibleTapTarget(key, label, m_content);
    row->setCheckState(value);
    row->setContentDrawsLook(true);
    row->contentLayout()->addWidget(new TapCheckBox(value, changedSinceShown(QStringLiteral("check:") + key, value), row));
    row->contentLayout()->addWidget(plainLabel(label, row), 1);
    connect(row, &QAbstractButton::clicked, this, [onFlip, value] { onFlip(!value); });
    return row;
}

QWidget* ConfigPreferencesPanel::hint(const QString& text)
{
    const QColor muted = QColor::fromRgba(AppTheme::installed().roles.textMuted);
    auto* row = new QWidget(m_content);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* mark = new QLabel(row);
    mark->setPixmap(AppIcon::icon(QStringLiteral("info_rounded"), muted, 16).pixmap(16, 16));
    // Aligned to the top, so the icon stays beside the first line when the note wraps.
    line->addWidget(mark, 0, Qt::AlignTop);
    // A small note: 14 pixels, its lines the small body style's line height apart.
    auto* label = new SpacedLabel(text, AppTypography::textTheme().bodySmall, row);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(muted.rgba())));
    line->addWidget(label, 1);
    return row;
}

QWidget* ConfigPreferencesPanel::timeRangeBody()
{
    // The warning's colours are not among the theme's roles, so its dark or light set is chosen by
    // the brightness of the background.
    const bool dark = qGray(AppTheme::installed().roles.background) < 128;
    auto* body = new QWidget(m_content);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 0, 0, 0);
    // This only informs; the slider and the fields below stay usable.
    if (!m_params.ffmpegAvailable) {
        auto* warning = new QFrame(body);
        warning->setObjectName(QStringLiteral("config-ffmpeg-warning"));
        // The rule names the frame by its id because QLabel is itself a QFrame: a rule for QFrame
        // in general would also draw the border around the icon and the text.
        warning->setStyleSheet(QStringLiteral("QFrame#config-ffmpeg-warning { background: %1; border: 1px solid rgba(220,38,38,0.3); "
                                              "border-left: 2px solid #DC2626; } QLabel { color: %2; background: transparent; }")
                                   .arg(dark ? QStringLiteral("#1A0E0E") : QStringLiteral("#FEE2E2"),
                                        dark ? QStringLiteral("#E0A8A8") : QStringLiteral("#991B1B")));
        auto* strip = new QHBoxLayout(warning);
        strip->setContentsMargins(8, 6, 8, 6);
        auto* mark = new QLabel(warning);
        mark->setPixmap(AppIcon::icon(QStringLiteral("warning_rounded"), QColor(0xDC, 0x26, 0x26), 16).pixmap(16, 16));
        strip->addWidget(mark, 0, Qt::AlignTop);
        QLabel* text = wrappedBodyLabel(l10n(QStringLiteral("configDialog.sectionRequiresFFmpeg")), warning);
        strip->addWidget(text, 1);
        column->addWidget(warning);
    }
    const qint64 total = mediaDuration().count();
    // Media shorter than a second has no range to drag across, so only the fields are offered.
    if (total > 0) {
        m_slider = new RangeSlider(body);
        m_slider->setObjectName(QStringLiteral("config-time-range-slider"));
        // The count follows the length in seconds up to 10000: 600 seconds give 600, and 20000
        // seconds give 10000. The limit also keeps the conversion to int in range.
        m_slider->setRange(0, double(total), int(std::clamp<qint64>(total, 1, 10000)));
        connect(m_slider, &RangeSlider::valuesChanged, this, [this](double lower, double upper) {
            m_sectionStart = seconds(qint64(lower));
            m_sectionEnd = seconds(qint64(upper));
            // The texts and the fields have to follow before currentState is called. It reads the
            // times back from the fields, and an old text there would undo the movement of the
            // slider. setText does not send textEdited, so syncFromText is not triggered by it.
            m_startText = formatTimestamp(m_sectionStart);
            m_endText = formatTimestamp(m_sectionEnd);
            if (m_startField)
                m_startField->setText(m_startText);
            if (m_endField)
                m_endField->setText(m_endText);
            refreshTimeViews();
            if (m_params.onChanged)
                m_params.onChanged(currentState());
        });
        column->addWidget(m_slider);
    }
    auto* fields = new QHBoxLayout;
    auto field = [this, body](const QString& key, const QString& label, const QString& text, bool start) {
        auto* box = new QVBoxLayout;
        box->addWidget(plainLabel(label, body));
        auto* edit = new QLineEdit(text, body);
        edit->setObjectName(key);
        edit->setAccessibleName(label);
        // Limits the characters, not the form: an empty or half-typed time is acceptable to it.
        // That way Enter still sends editingFinished for such a text, and finalizeField can put it
        // right.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9:]*")), edit));
        edit->setStyleSheet(QStringLiteral("border-radius: %1px;").arg(brandRadius()));
        // Not while typing: a typed value is taken at once, the field is rewritten only when left.
        connect(edit, &QLineEdit::textEdited, this, [this, start](const QString& t) { syncFromText(start, t); });
        connect(edit, &QLineEdit::editingFinished, this, [this, start] { finalizeField(start); });
        box->addWidget(edit);
        return std::pair{box, edit};
    };
    auto [startBox, startEdit] = field(QStringLiteral("config-section-start"), l10n(QStringLiteral("configDialog.sectionStart")), m_startText, true);
    auto [endBox, endEdit] = field(QStringLiteral("config-section-end"), l10n(QStringLiteral("configDialog.sectionEnd")), m_endText, false);
    // From here on adoptTypedTimes and refreshTimeViews work with the new fields.
    m_startField = startEdit;
    m_endField = endEdit;
    fields->addLayout(startBox);
    auto* fromStartToEnd = plainLabel(QString(), body);
    showReadingArrow(fromStartToEnd, ReadingArrow::arrowOn);
    fields->addWidget(fromStartToEnd, 0, Qt::AlignBottom);
    fields->addLayout(endBox);
    column->addLayout(fields);
    auto* selectedLine = new QHBoxLayout;
    auto* scissors = new QLabel(body);
    scissors->setPixmap(AppIcon::icon(QStringLiteral("content_cut"), palette().color(QPalette::WindowText), 16).pixmap(16, 16));
    selectedLine->addWidget(scissors);
    m_selectedLength = plainLabel(QString(), body);
    m_selectedLength->setObjectName(QStringLiteral("config-section-selected"));
    selectedLine->addWidget(m_selectedLength, 1);
    column->addLayout(selectedLine);
    // Called once the slider and the length label exist, to give both their first values.
    refreshTimeViews();
    const QList<ChapterInfo>& chapters = m_params.videoInfo.chapters;
    if (!chapters.isEmpty()) {
        column->addWidget(plainLabel(l10n(QStringLiteral("configDialog.sectionSelectChapter")), body));
        auto* chips = new QGridLayout;
        for (qsizetype i = 0; i < chapters.size(); ++i) {
            // A copy, because the click handler keeps it and the list in m_params may be replaced
            // in the meantime.
            const ChapterInfo chapter = chapters.at(i);
            auto* chip = new AccessibleTapTarget(QStringLiteral("config-chapter-%1").arg(i), chapter.title, body);
            chip->setContentDrawsLook(true);
            chip->contentLayout()->setContentsMargins(3, 3, 3, 3);
            // A chapter chip is a shortcut and has no selected state, so its face is built as off
            // and without motion.
            chip->contentLayout()->addWidget(new PanelChipFace(chapter.title, false, false, chip));
            connect(chip, &QAbstractButton::clicked, this, [this, chapter] {
                m_sectionStart = seconds(qint64(chapter.startTime));
                m_sectionEnd = seconds(qint64(chapter.endTime));
                // The new fields are filled from these texts during the rebuild, and currentState
                // then reads the times from the fields. With the old texts the chapter's range
                // would be replaced again.
                m_startText = formatTimestamp(m_sectionStart);
                m_endText = formatTimestamp(m_sectionEnd);
                notifyChanged();
            });
            // Three chips to a row: the fifth, with i = 4, goes to row 1, column 1.
            chips->addWidget(chip, int(i / 3), int(i % 3));
        }
        column->addLayout(chips);
    }
    return body;
}

QWidget* ConfigPreferencesPanel::subtitleBody()
{
    auto* body = new QWidget(m_content);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 0, 0, 0);
    const VideoInfo& info = m_params.videoInfo;
    if (!info.hasSubtitleInfo()) {
        column->addWidget(hint(l10n(QStringLiteral("configDialog.subtitleNone"))));
        return body;
    }
    column->addWidget(hint(l10n(QStringLiteral("configDialog.subtitleMultiHint"))));
    if (!info.availableSubtitles.isEmpty())
        column->addWidget(chipGroup(QStringLiteral("original"), QStringLiteral("subtitles"), l10n(QStringLiteral("configDialog.subtitleOriginal")), info.availableSubtitles));
    // Captions in the source language are offered whether or not the switch for translated ones is
    // on.
    const QList<SubtitleTrackInfo> source = sourceAutoSubtitles(info.availableAutoSubtitles);
    if (!source.isEmpty())
        column->addWidget(chipGroup(QStringLiteral("auto"), QStringLiteral("closed_caption"), l10n(QStringLiteral("configDialog.autoGeneratedCaptions")), source));
    column->addWidget(switchRow(QStringLiteral("config-include-auto-translated"), l10n(QStringLiteral("configDialog.includeAutoTranslated")),
                                m_includeAutoSubs, [this](bool on) {
                                    m_includeAutoSubs = on;
                                    // A translated track picked before cannot stay picked once they are hidden.
                                    if (!on && m_subtitleSourceIsAuto == true && !hasSelectedSourceAutoSubtitle()) {
                                        m_subtitlesLanguages.clear();
                                        m_subtitleSourceIsAuto.reset();
                                    }
                                    notifyChanged();
                                }));
    // The group of translations appears only while the switch is on. The tracks that repeat a
    // source language are already left out of it.
    const QList<SubtitleTrackInfo> translated = translatedAutoSubtitles(info.availableAutoSubtitles);
    if (m_includeAutoSubs && !translated.isEmpty())
        column->addWidget(chipGroup(QStringLiteral("translated"), QStringLiteral("translate"), l10n(QStringLiteral("configDialog.subtitleAutoTranslated")), translated));
    QComboBox* format = dropdown(body, QStringLiteral("config-subtitle-format"));
    for (const QString& value : {QStringLiteral("srt"), QStringLiteral("vtt"), QStringLiteral("ass")}) {
        // The entry shows SRT, while the stored value is the lower case srt from the item's data.
        format->addItem(value.toUpper(), value);
        if (value == m_subtitlesFormat)
            format->setCurrentIndex(format->count() - 1);
    }
    connect(format, &QComboBox::activated, this, [this, format](int i) {
        m_subtitlesFormat = format->itemData(i).toString();
        notifyChanged();
    });
    column->addWidget(dropdownRow(body, l10n(QStringLiteral("configDialog.subtitleFormat")), format));
    if (m_params.allowSubtitleOnly) {
        column->addWidget(switchRow(QStringLiteral("config-subtitle-only"), l10n(QStringLiteral("configDialog.subtitleOnly")),
                                    m_subtitleOnly, [this](bool on) { m_subtitleOnly = on; notifyChanged(); }));
        column->addWidget(hint(l10n(QStringLiteral("configDialog.subtitleOnlyHint"))));
    }
    return body;
}

QWidget* ConfigPreferencesPanel::chipGroup(const QString& key, const QString& icon, const QString& title, const QList<SubtitleTrackInfo>& tracks)
{
    const AppSemanticColors roles = AppTheme::installed().roles;
    auto* group = new QWidget(m_content);
    group->setObjectName(QStringLiteral("config-subtitle-group-") + key);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 4, 0, 4);
    const auto selected = [this](const SubtitleTrackInfo& t) { return isSubtitleTrackSelected(t); };
    // Counts over all tracks and not only the shown ones, so the badge does not depend on the
    // folding.
    const qsizetype count = std::count_if(tracks.begin(), tracks.end(), selected);
    auto* heading = new QHBoxLayout;
    auto* mark = new QLabel(group);
    mark->setPixmap(AppIcon::icon(icon, palette().color(QPalette::WindowText), 18).pixmap(18, 18));
    heading->addWidget(mark);
    heading->addWidget(plainLabel(title, group));
    if (count > 0) {
        auto* badge = plainLabel(QString::number(count), group);
        badge->setObjectName(QStringLiteral("config-subtitle-count-") + key);
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 0 6px; font-weight: bold; font-size: 12px;")
                                 .arg(AppColors::css(roles.accent), AppColors::css(roles.onAccent)));
        badge->setAlignment(Qt::AlignCenter);
        // With a height and a minimum width of 18, the radius of 9 makes the badge round for a
        // single digit and a pill for longer numbers.
        badge->setFixedHeight(18);
        badge->setMinimumWidth(18);
        heading->addWidget(badge, 0, Qt::AlignVCenter);
    }
    heading->addStretch(1);
    row->addLayout(heading, 2);
    auto* chips = new QGridLayout;
    chips->setSpacing(4);
    // This has to be the same limit as in shownTracks; otherwise the button would appear with
    // nothing to unfold, or be missing while tracks are hidden.
    const bool collapsible = tracks.size() > 14;
    // The opened groups are remembered by their title in a member, so they stay open across
    // rebuilds.
    const bool open = m_expandedSubtitleGroups.contains(title);
    const QList<SubtitleTrackInfo> shown = shownTracks(tracks, selected, open);
    int index = 0;
    for (const SubtitleTrackInfo& track : shown) {
        const bool on = isSubtitleTrackSelected(track);
        // The name carries the source as well as the language, so a manual and an automatic track
        // in the same language stay apart. The name also serves as the key for the focus and for
        // the chip's motion.
        auto* chip = new AccessibleTapTarget(QStringLiteral("config-subtitle-chip-%1-%2").arg(track.isAutoGenerated ? QStringLiteral("auto") : QStringLiteral("manual"), track.lang),
                                             track.displayName(), group);
        chip->setCheckState(on);
        chip->setContentDrawsLook(true);
        chip->contentLayout()->setContentsMargins(3, 3, 3, 3);
        const QString chipKey = QStringLiteral("chip:") + chip->objectName();
        chip->contentLayout()->addWidget(new PanelChipFace(track.displayName(), on, changedSinceShown(chipKey, on), chip));
        // The track and its state are copied into the handler, since the list of shown tracks ends
        // with this function.
        connect(chip, &QAbstractButton::clicked, this, [this, track, on] { selectChip(track, !on); });
        chips->addWidget(chip, index / 3, index % 3);
        ++index;
    }
    if (collapsible) {
        // The number is how many tracks are hidden: with 20 tracks and 14 shown it reads (6).
        const QString text = open ? l10n(QStringLiteral("configDialog.subtitleShowLess"))
                                  : l10n(QStringLiteral("configDialog.subtitleShowAll")) +
                                        QStringLiteral(" (%1)").arg(tracks.size() - shown.size());
        auto* pill = new LeadingIconButton(text, group);
        pill->setObjectName(QStringLiteral("config-subtitle-more-") + key);
        pill->setFlat(true);
        // The chevron after the text points where the list goes: up to fold it, down to open it.
        pill->setIcon(AppIcon::icon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                    pill->palette().color(QPalette::ButtonText), 18));
        pill->setIconSize(QSize(18, 18));
        pill->setIconAfterText(true);
        connect(pill, &QPushButton::clicked, this, [this, title, open] {
            if (open)
                m_expandedSubtitleGroups.remove(title);
            else
                m_expandedSubtitleGroups.insert(title);
            // Unfolding changes no preference, so the panel is rebuilt without a report.
            rebuild();
        });
        // The pill flows after the chips like one more of them, but takes the rest of the row
        // (a row of its own when a single cell is left), so that its text and chevron stay whole.
        const int column = index % 3;
        // index now equals the number of chips. With 14 of them the last row has two, column is 2,
        // and the button goes to row 5 across all three columns. With 16 the column is 1, and it
        // takes the remaining two cells of row 5.
        if (column <= 1)
            chips->addWidget(pill, index / 3, column, 1, 3 - column, Qt::AlignLeft);
        else
            chips->addWidget(pill, index / 3 + 1, 0, 1, 3, Qt::AlignLeft);
    }
    // Together with the heading's factor of 2 this divides the width 2 to 3 between the heading
    // and the chips.
    row->addLayout(chips, 3);
    return group;
}

} // namespace tarvo
