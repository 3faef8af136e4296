/*
 * Shows channels found by a search as list cards and as a detail panel, each with a button to
 * follow the channel. A search result is first turned into a ChannelInfo, whose keys are compared
 * with the followed channels to decide the button's state. Both widgets reach the follow state
 * only through the callbacks in ChannelFollowing, any of which may be unset, and redraw through
 * refresh() when its watch callback fires. A click runs subscribeChannel, which reports the
 * outcome in a snack bar. Coroutines here outlive a suspension, so they check a QPointer before
 * touching the widget again.
 */
#include "features/youtube_search/presentation/channel_result_widgets.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/fade_slide.h"
#include "core/widgets/turning_ring.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tarvo {

namespace {

// Text made only of spaces counts as empty, and the value found is returned trimmed.
std::optional<QString> firstNonEmptyOrNone(std::initializer_list<std::optional<QString>> values)
{
    for (const std::optional<QString>& value : values)
        if (value && !value->trimmed().isEmpty())
            return value->trimmed();
    return std::nullopt;
}

QString firstNonEmptyText(std::initializer_list<std::optional<QString>> values)
{
    return firstNonEmptyOrNone(values).value_or(QString());
}

// Two missing or empty keys do not match; otherwise a channel without a handle would equal every
// followed channel without one.
bool sameSubscriptionKey(const std::optional<QString>& left, const std::optional<QString>& right)
{
    return left && right && !left->isEmpty() && *left == *right;
}

std::optional<QString> trimmedLower(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString value = text->trimmed().toLower();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// Judged by the window colour of the widget's own palette, so it follows the theme actually in
// use; no widget counts as light.
Brightness channelBrightnessOf(const QWidget* widget)
{
    return widget && widget->palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

const AppColorScheme& channelSchemeOf(const QWidget* widget)
{
    return channelBrightnessOf(widget) == Brightness::dark ? AppColorScheme::dark(BrandConfig::current().brand())
                                                           : AppColorScheme::light(BrandConfig::current().brand());
}

// What stands in for a picture that is missing or cannot be read: a mark of what it shows.
QWidget* channelPictureMark(const QString& icon, int size, const QColor& ink, const QColor& box, double radius)
{
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("channel-avatar-placeholder"));
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(box.name()).arg(radius));
    mark->setPixmap(AppIcon::icon(icon, ink, size).pixmap(size, size));
    return mark;
}

// A missing address becomes an empty one, and the person mark stands in for the picture. The
// mark's icon is half the avatar's side but at least 16 px: 28 px for a 56 px card avatar, 46 px
// for the panel's 92 px one.
AppCachedImage* channelAvatar(const std::optional<QString>& url, int size, bool circle, QWidget* parent)
{
    const AppColorScheme& scheme = channelSchemeOf(parent);
    auto* avatar = new AppCachedImage({.address = url.value_or(QString()).trimmed(),
                                       .width = double(size),
                                       .height = double(size),
                                       .fit = ImageFit::cover,
                                       .background = QColor::fromRgb(scheme.surfaceContainerHigh),
                                       .radius = circle ? size / 2.0 : 12.0,
                                       .errorViewWhileLoading = true},
                                      channelPictureMark(QStringLiteral("person"), qMax(16, size / 2), QColor::fromRgb(scheme.onSurfaceVariant),
                                                         QColor::fromRgb(scheme.surfaceContainerHigh), circle ? size / 2.0 : 12.0),
                                      parent);
    avatar->setObjectName(QStringLiteral("channel-avatar"));
    avatar->setFixedSize(size, size);
    return avatar;
}

bool followingBusy(const ChannelFollowing& following) { return following.isBusy && following.isBusy(); }

// A list that is unset or not yet known counts as not followed.
bool followingFinds(const ChannelFollowing& following, const ChannelInfo& info)
{
    if (!following.followedSources)
        return false;
    const std::optional<QList<SubscribedChannel>> sources = following.followedSources();
    return sources && findSubscribedChannel(info, *sources).has_value();
}

} // namespace

// The first key with text becomes the id, down to the whole address when nothing shorter exists.
// The counts stay as ChannelInfo sets them, since nothing is copied into them here.
ChannelInfo channelInfoFromSearchResult(const YouTubeSearchResult& result)
{
    ChannelInfo info;
    info.id = firstNonEmptyText({result.channelId, result.id, youtubeChannelTokenFromUrl(result.url), result.url});
    // Falls back to the id, so that must be set before this line.
    info.title = firstNonEmptyText({result.title, result.channel, info.id});
    info.uploader = result.channel;
    info.uploaderId = result.channelId ? result.channelId : std::optional<QString>(result.id);
    info.thumbnail = result.thumbnail;
    info.description = result.description;
    info.webpageUrl = result.url;
    return info;
}

// Fetched values win field by field, but a blank one never erases what the search already gave.
// Without fetched data the base is returned untouched.
ChannelInfo mergeChannelInfo(const ChannelInfo& base, const std::optional<ChannelInfo>& fetched)
{
    if (!fetched)
        return base;
    ChannelInfo merged;
    merged.id = firstNonEmptyText({fetched->id, base.id});
    merged.title = firstNonEmptyText({fetched->title, base.title, merged.id});
    merged.uploader = firstNonEmptyOrNone({fetched->uploader, base.uploader});
    merged.uploaderId = firstNonEmptyOrNone({fetched->uploaderId, base.uploaderId});
    merged.thumbnail = firstNonEmptyOrNone({fetched->thumbnail, base.thumbnail});
    merged.description = firstNonEmptyOrNone({fetched->description, base.description});
    merged.subscriberCount = fetched->subscriberCount ? fetched->subscriberCount : base.subscriberCount;
    merged.videoCount = fetched->videoCount ? fetched->videoCount : base.videoCount;
    merged.webpageUrl = firstNonEmptyText({fetched->webpageUrl, base.webpageUrl});
    return merged;
}

std::optional<QString> normalizeSubscriptionKey(const std::optional<QString>& text) { return trimmedLower(text); }

std::optional<QString> normalizeSubscriptionUrl(const std::optional<QString>& text)
{
    std::optional<QString> value = trimmedLower(text);
    if (!value)
        return std::nullopt;
    QString url = *value;
    if (const qsizetype query = url.indexOf(QLatin1Char('?')); query >= 0)
        url.truncate(query);
    if (const qsizetype fragment = url.indexOf(QLatin1Char('#')); fragment >= 0)
        url.truncate(fragment);
    // Runs after the query and fragment are cut, since only then does a slash before them stand at
    // the end. Text of slashes alone becomes empty, which sameSubscriptionKey refuses to match.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// Returns the first followed channel, in list order, that shares a key with info. The id, handle
// and uploader id are each tried against both the stored id and the stored handle, because either
// kind of text may sit in any of them; addresses are compared only with addresses. Case and outer
// spaces do not matter.
std::optional<SubscribedChannel> findSubscribedChannel(const ChannelInfo& info, const QList<SubscribedChannel>& channels)
{
    const std::optional<QString> k1 = normalizeSubscriptionKey(info.id);
    const std::optional<QString> k2 = normalizeSubscriptionKey(info.channelHandle());
    const std::optional<QString> k3 = normalizeSubscriptionKey(info.uploaderId);
    const std::optional<QString> k4 = normalizeSubscriptionUrl(info.webpageUrl);
    for (const SubscribedChannel& source : channels) {
        const std::optional<QString> s1 = trimmedLower(source.channelId);
        const std::optional<QString> s2 = trimmedLower(source.channelHandle);
        const std::optional<QString> s3 = normalizeSubscriptionUrl(source.webpageUrl);
        if (sameSubscriptionKey(k1, s1) || sameSubscriptionKey(k1, s2) || sameSubscriptionKey(k2, s2)
            || sameSubscriptionKey(k2, s1) || sameSubscriptionKey(k3, s1) || sameSubscriptionKey(k3, s2)
            || sameSubscriptionKey(k4, s3))
            return source;
    }
    return std::nullopt;
}

QString channelIdentityLabel(const YouTubeSearchResult& result)
{
    const QUrl url(result.url, QUrl::StrictMode);
    if (url.isValid())
        for (const QString& segment : url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts))
            if (segment.startsWith(QLatin1Char('@')))
                return segment.size() >= 2 ? segment : QStringLiteral("YouTube channel");
    return QStringLiteral("YouTube channel");
}

// The callbacks and the info are taken by value so that the coroutine keeps its own copies while
// suspended. The result is true only when the follow succeeded and the asker still exists to be
// told.
QCoro::Task<bool> subscribeChannel(QWidget* asker, ChannelFollowing following, ChannelInfo info)
{
    if (!following.follow)
        co_return false;
    QPointer<QWidget> self(asker);
    // Kept in a local so that the task lives for as long as it is awaited.
    QCoro::Task<Result<void>> subscribing = following.follow(info);
    const Result<void> outcome = co_await subscribing;
    // The asker may have been deleted during the wait, and the snack bar needs it; false here says
    // nothing about whether the follow went through.
    if (!self)
        co_return false;
    const TrNamedArgs named{{QStringLiteral("channel"), info.title}};
    if (!outcome.isSuccess()) {
        AppSnackBar::error(self, l10n(QStringLiteral("subscriptions.failedToSubscribe"), named));
        co_return false;
    }
    AppSnackBar::success(self, l10n(QStringLiteral("subscriptions.subscribedTo"), named));
    co_return true;
}

ChannelSubscribeActionButton::ChannelSubscribeActionButton(Look look, QWidget* parent) : QPushButton(parent), m_look(look)
{
    setObjectName(QStringLiteral("youtube-result-follow"));
    setCursor(Qt::PointingHandCursor);
    // A card button has one fixed size, so cards line up; the panel's button fixes only its height
    // and takes its width from the layout.
    if (look == Look::card)
        setFixedSize(118, 34);
    else
        setFixedHeight(50);
    // Created before setState, which colours, places and shows or hides it.
    m_spinner = new TurningRing(2, 1.5, this);
    m_spinner->setFixedSize(look == Look::card ? 14 : 18, look == Look::card ? 14 : 18);
    m_spinner->hide();
    setState(false, false, true);
}

// Gives the square for the icon or spinner, worked out from the current text. Supposing a gap of
// 6, a 118 by 34 button with a 16 px mark and a 60 px label has a group 82 px wide starting at 18:
// the mark stands at x 18 left to right, at x 84 right to left, and at y 9 in both.
QRect ChannelSubscribeActionButton::markPlace(int side) const
{
    // The mark and the label stand together in the middle, the mark first in the reading direction.
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int total = side + kMarkGap + textWidth;
    const int start = (width() - total) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return QRect(rtl ? start + textWidth + kMarkGap : start, (height() - side) / 2, side, side);
}

void ChannelSubscribeActionButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // The spinner is a child widget with a place of its own, so it must be centred again whenever
    // the size changes.
    m_spinner->setGeometry(markPlace(m_spinner->width()));
}

void ChannelSubscribeActionButton::paintEvent(QPaintEvent*)
{
    // The style sheet draws the button itself; mark and label are laid here, since the style puts
    // a label beside its icon the wrong way round in a right-to-left screen.
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QIcon icon = option.icon;
    const QString label = option.text;
    // With text and icon taken out of the option, the style draws only background and border; left
    // in, both would be drawn twice.
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);
    const int side = iconSize().width();
    const QRect mark = markPlace(side);
    // The spinner takes the icon's place, so the two are never drawn over each other.
    if (!icon.isNull() && !m_spinner->isVisible())
        icon.paint(&p, mark, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int textWidth = fontMetrics().horizontalAdvance(label);
    // QRect::right() is the last pixel inside the rectangle, hence the added 1: a mark at x 18
    // that is 16 px wide has its right at 33, and the gap begins at 34.
    const QRect words(rtl ? mark.left() - kMarkGap - textWidth : mark.right() + 1 + kMarkGap, 0, textWidth, height());
    p.setFont(font());
    p.setPen(option.palette.color(QPalette::ButtonText));
    p.drawText(words, Qt::AlignCenter | Qt::TextSingleLine, label);
}

// Sets the whole look of the button at once. It does not work out whether a follow is allowed: the
// owner passes that in as enabled.
void ChannelSubscribeActionButton::setState(bool followed, bool busy, bool enabled)
{
    m_followed = followed;
    m_busy = busy;
    const AppColorScheme& scheme = channelSchemeOf(parentWidget());
    // The theme's success role: a fixed green would not read on its own faint tint in either theme.
    const QColor success = QColor::fromRgb(AppColors::success(channelBrightnessOf(parentWidget())));
    // White on the brand's colour, where the theme's words for it are white: a dark theme's brand
    // colour is light, and white would not read on it.
    const QColor onBrand = QColor::fromRgb(scheme.onPrimary);
    // The constructor stores a TurningRing in this member, which is what makes the unchecked cast
    // valid.
    static_cast<TurningRing*>(m_spinner)->setColor(onBrand);
    const int iconSize = m_look == Look::card ? 16 : 22;
    // On a card a followed channel keeps its check mark while a follow runs; the panel's button
    // spins whenever one runs.
    const bool spin = busy && (m_look == Look::panel || !followed);
    if (spin)
        setIcon(QIcon());
    else
        setIcon(AppIcon::icon(followed ? QStringLiteral("check") : QStringLiteral("person_add"), followed ? success : onBrand,
                              iconSize));
    setIconSize(QSize(iconSize, iconSize));
    const QString follow = l10n(m_look == Look::card ? QStringLiteral("youtubeSearch.follow") : QStringLiteral("search.followChannel"));
    const QString label = followed ? l10n(QStringLiteral("navigation.following")) : follow;
    // Leaves 40 px for the mark and margins, so a 118 px card button has 78 px for its label. The
    // same 78 px is used while the width is 60 px or less.
    setText(fontMetrics().elidedText(label, Qt::ElideRight, width() > 60 ? width() - 40 : 78));
    // Screen readers get the full label even when the visible one is cut.
    setAccessibleName(label);
    // Must come after setText, because markPlace measures the current text.
    m_spinner->setGeometry(markPlace(m_spinner->width()));
    m_spinner->setVisible(spin);
    setEnabled(enabled);
    if (followed) {
        // This sheet has no rule for the disabled state, so a followed button keeps its full
        // colours although its owners disable it. The tint's 12% opacity reaches the sheet only
        // through the HexArgb form of the name.
        QColor tint = success;
        tint.setAlphaF(0.12);
        setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %1; border-radius: 8px; font-weight: 600; }")
                          .arg(success.name(), tint.name(QColor::HexArgb)));
    } else {
        QColor faded = QColor::fromRgb(scheme.primary);
        faded.setAlphaF(0.5);
        setStyleSheet(QStringLiteral("QPushButton { color: %4; background: %1; border: none; border-radius: 8px; font-weight: 600; }"
                                     "QPushButton:hover, QPushButton:pressed { background: %2; }"
                                     "QPushButton:disabled { background: %3; }")
                          .arg(QColor::fromRgb(scheme.primary).name(), QColor::fromRgb(scheme.primary).darker(120).name(),
                               faded.name(QColor::HexArgb), onBrand.name()));
    }
}

// m_info is built from m_result and not from the parameter, which has been moved from by then;
// this relies on m_result being declared before m_info.
ChannelResultCard::ChannelResultCard(YouTubeSearchResult result, ChannelFollowing following, QWidget* parent)
    : QFrame(parent), m_result(std::move(result)), m_following(std::move(following)),
      m_info(channelInfoFromSearchResult(m_result))
{
    setObjectName(QStringLiteral("youtube-channel-card"));
    // Its look is tied to this mark, not to its name, which the list holding it may replace by its key.
    setProperty("channelCard", true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(m_result.title);
    const AppColorScheme& scheme = channelSchemeOf(parent);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(16);
    m_avatar = channelAvatar(m_result.thumbnail, 56, true, this);
    line->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The name and the description on one line each, cut with an ellipsis.
    auto* title = new ElidedLabel(m_result.title, 1, this);
    title->setObjectName(QStringLiteral("youtube-channel-title"));
    title->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(QColor::fromRgb(scheme.onSurface).name()));
    texts->addWidget(title);
    const QString muted = QStringLiteral("color: %1;").arg(QColor::fromRgb(scheme.onSurfaceVariant).name());
    auto* handle = new QLabel(channelIdentityLabel(m_result), this);
    handle->setObjectName(QStringLiteral("youtube-channel-handle"));
    handle->setTextFormat(Qt::PlainText);
    handle->setStyleSheet(muted);
    // The handle is Latin in every language: it starts where the screen's language starts lines.
    handle->setAlignment(Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    texts->addWidget(handle);
    if (m_result.description && !m_result.description->isEmpty()) {
        auto* description = new ElidedLabel(m_result.description->simplified(), 1, this);
        description->setObjectName(QStringLiteral("youtube-channel-description"));
        description->setStyleSheet(muted);
        description->setMaximumWidth(600);
        texts->addWidget(description);
    }
    line->addLayout(texts, 1);
    m_button = new ChannelSubscribeActionButton(ChannelSubscribeActionButton::Look::card, this);
    m_button->setAccessibleName(m_result.title);
    QPointer<ChannelResultCard> self(this);
    // The state is asked again at the click, since it may have changed after the last refresh; a
    // channel already followed or a follow still running makes the click do nothing.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (followingFinds(m_following, m_info) || followingBusy(m_following))
            return;
        // The outcome is dropped here: subscribeChannel shows the message itself, and the button
        // changes through refresh().
        QCoro::connect(subscribeChannel(this, m_following, m_info), this, [](bool) {});
    });
    line->addWidget(m_button, 0, Qt::AlignVCenter);
    // The callback is handed to code outside this card, so it holds a QPointer and does nothing
    // once the card is gone.
    if (m_following.watch)
        m_following.watch(this, [self] {
            if (self)
                self->refresh();
        });
    refresh();
    applyLook();
}

// The busy state belongs to the following as a whole, not to one channel. While any follow runs,
// every card not yet followed spins and is disabled, whereas a followed card keeps its check mark.
// Without a follow callback the button stays disabled.
void ChannelResultCard::refresh()
{
    const bool followed = followingFinds(m_following, m_info);
    const bool busy = followingBusy(m_following) && !followed;
    m_button->setState(followed, busy, !followed && !busy && m_following.follow);
}

void ChannelResultCard::setSelected(bool selected)
{
    m_selected = selected;
    setProperty("selected", selected);
    applyLook();
}

// Selection wins over hover, and hover over the plain look.
void ChannelResultCard::applyLook()
{
    const AppColorScheme& scheme = channelSchemeOf(parentWidget());
    // The plain look is the hover colour at zero opacity, so a fade between the two changes only
    // the opacity and passes through no other colour.
    QColor none = QColor::fromRgb(scheme.surfaceContainer);
    none.setAlpha(0);
    const QColor target = m_selected ? QColor::fromRgb(scheme.primaryContainer) : m_hovered ? QColor::fromRgb(scheme.surfaceContainer) : none;
    // The tint changes over 150 ms; the first look at once.
    easeColour(m_tint, this, m_background, target, 150, [this] { paintBackground(); });
    paintBackground();
}

// A style sheet also reaches child widgets; the property selector keeps the background on the card
// and off its labels and button.
void ChannelResultCard::paintBackground()
{
    setStyleSheet(QStringLiteral("*[channelCard=\"true\"] { background: %1; border-radius: 8px; }").arg(m_background.name(QColor::HexArgb)));
}

void ChannelResultCard::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // A press that is dragged off the card and released outside does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void ChannelResultCard::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    m_hovered = true;
    applyLook();
}

void ChannelResultCard::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    m_hovered = false;
    applyLook();
}

// Narrow cards get a smaller picture: 48 px at a width of 519, 56 px from 520 on.
void ChannelResultCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int side = width() < 520 ? 48 : 56;
    m_avatar->setFixedSize(side, side);
}

// Builds the fixed parts with empty title, description and picture, which refresh() fills in. The
// panel first shows what the search result holds, then asks for fuller metadata.
ChannelDetailPanel::ChannelDetailPanel(YouTubeSearchResult result, ChannelFollowing following, QWidget* parent)
    : QFrame(parent), m_following(std::move(following)), m_base(channelInfoFromSearchResult(result))
{
    setObjectName(QStringLiteral("youtube-channel-detail"));
    const AppColorScheme& scheme = channelSchemeOf(parent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Lets the body follow the width of the scroll area, so the card, at most 372 px wide, stays
    // centred in it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    auto* centre = new QHBoxLayout(body);
    auto* card = new QWidget(body);
    card->setMaximumWidth(372);
    centre->addWidget(card, 0, Qt::AlignTop | Qt::AlignHCenter);
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(card);
    column->setSpacing(10);
    // Holds the picture's place in the column until the first refresh() creates the avatar inside
    // it.
    m_avatarHolder = new QWidget(card);
    auto* avatarLine = new QHBoxLayout(m_avatarHolder);
    avatarLine->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_avatarHolder, 0, Qt::AlignHCenter);
    // Up to two lines, the last cut with an ellipsis; the font is set on the label itself, since
    // the cut is measured in it.
    m_title = new ElidedLabel(QString(), 2, card);
    m_title->setObjectName(QStringLiteral("youtube-channel-detail-title"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(24);
    titleFont.setWeight(QFont::ExtraBold);
    m_title->setFont(titleFont);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(scheme.onSurface).name()));
    column->addWidget(m_title);
    auto* kindRow = new QWidget(card);
    kindRow->setObjectName(QStringLiteral("youtube-channel-detail-kind"));
    auto* kindLine = new QHBoxLayout(kindRow);
    kindLine->setContentsMargins(0, 0, 0, 0);
    kindLine->setSpacing(6);
    auto* kindMark = new QLabel(kindRow);
    kindMark->setPixmap(AppIcon::icon(QStringLiteral("person"), QColor::fromRgb(scheme.onSurfaceVariant), 16).pixmap(16, 16));
    kindLine->addWidget(kindMark);
    kindLine->addWidget(new QLabel(l10n(QStringLiteral("youtubeSearch.channel")), kindRow));
    column->addWidget(kindRow, 0, Qt::AlignHCenter);
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* heading = new QLabel(l10n(QStringLiteral("youtubeSearch.about")), card);
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    column->addWidget(heading);
    // Seven lines at most, the last cut with an ellipsis.
    m_about = new ElidedLabel(QString(), 7, card);
    m_about->setObjectName(QStringLiteral("youtube-channel-detail-about"));
    column->addWidget(m_about);
    m_button = new ChannelSubscribeActionButton(ChannelSubscribeActionButton::Look::panel, card);
    m_button->setMinimumWidth(340);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // The metadata present now, read once.
        const ChannelInfo info = shownInfo();
        // A missing callback or an unknown list becomes an empty list, so the channel counts as
        // not followed and the click goes on.
        if (findSubscribedChannel(info, m_following.followedSources ? m_following.followedSources().value_or(QList<SubscribedChannel>())
                                                                    : QList<SubscribedChannel>())
            || followingBusy(m_following))
            return;
        QCoro::connect(subscribeChannel(this, m_following, info), this, [](bool) {});
    });
    column->addWidget(m_button);
    column->addStretch();
    QPointer<ChannelDetailPanel> self(this);
    if (m_following.watch)
        m_following.watch(this, [self] {
            if (self)
                self->refresh();
        });
    // Fills the panel from the search result at once; loadMetadata may return without refreshing
    // when there is no address or no metadata callback.
    refresh();
    QCoro::connect(loadMetadata(), this, [] {});
}

// The description wins even while metadata is loading, so text from the search result is not
// replaced by the loading notice. With no description after loading, the general channel label is
// shown.
QString ChannelDetailPanel::aboutText() const
{
    const ChannelInfo info = shownInfo();
    if (const QString description = info.description.value_or(QString()).trimmed(); !description.isEmpty())
        return description;
    return m_loading ? l10n(QStringLiteral("common.loading")) : l10n(QStringLiteral("youtubeSearch.channel"));
}

QCoro::Task<> ChannelDetailPanel::loadMetadata()
{
    const QString url = m_base.webpageUrl.trimmed();
    if (url.isEmpty() || !m_following.metadata)
        co_return;
    QPointer<ChannelDetailPanel> self(this);
    m_loading = true;
    // Shows the loading notice, which aboutText picks by m_loading, before the wait begins.
    refresh();
    // The callback is copied and its task held in a local, so both survive in the coroutine even
    // if the panel and its m_following are destroyed during the wait.
    const auto metadata = m_following.metadata;
    QCoro::Task<Result<ChannelInfo>> asking = metadata(url);
    const Result<ChannelInfo> fetched = co_await asking;
    // Nothing of the panel may be touched before this check.
    if (!self)
        co_return;
    // Cleared on failure too, and before refresh(); otherwise the loading notice would stay. A
    // failed fetch leaves the search result's data on show.
    m_loading = false;
    if (fetched.isSuccess())
        m_fetched = fetched.dataOrThrow();
    refresh();
}

// Brings title, description, picture and button into line with the present info. It runs at
// construction, around the metadata request and on each watch callback, so it must be fit to run
// repeatedly.
void ChannelDetailPanel::refresh()
{
    const ChannelInfo info = shownInfo();
    static_cast<ElidedLabel*>(m_title)->setFullText(info.title);
    m_about->setFullText(aboutText());
    // One picture for the panel's life: a change of the follow state keeps it, fetched metadata
    // only moves it to its own address.
    const QString picture = info.thumbnail.value_or(QString()).trimmed();
    if (!m_avatar) {
        m_avatar = channelAvatar(info.thumbnail, 92, false, m_avatarHolder);
        m_avatarHolder->layout()->addWidget(m_avatar);
    } else {
        m_avatar->setAddress(picture);
    }
    const bool followed = followingFinds(m_following, info);
    // Unlike the card, busy is passed on even for a followed channel; setState then shows the
    // spinner in the followed colours.
    const bool busy = followingBusy(m_following);
    m_button->setState(followed, busy, !followed && !busy && m_following.follow);
    // Sent last, so a listener finds the panel already up to date.
    Q_EMIT refreshed();
}

} // namespace tarvo
