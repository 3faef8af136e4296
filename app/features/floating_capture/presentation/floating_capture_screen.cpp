/*
 * Draws the popup from FloatingCaptureHomeState and sends the user's clicks back to it. The
 * constructor builds the fixed widgets once, in the language of the strings it is given, then
 * connects stateChanged to refresh and calls refresh once itself. From then on data flows one way:
 * refresh reads the selected link, its operation and the countdown and writes them into the
 * widgets, while clicks start the state's coroutines through run. Because refresh also runs on
 * countdown ticks, the thumbnail, the queue strip and the result area compare what they show with
 * what is wanted and rebuild or reload only on a difference.
 */
#include "features/floating_capture/presentation/floating_capture_screen.h"

#include "core/config/brand_look.h"
#include "core/theme/app_typography.h"
#include "core/theme/brand_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/leading_icon_button.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

constexpr int kPopupRadius = 14;
// Has to equal the popup window's fixed width. The thumbnail's height and the tests whether
// buttons fit side by side are worked out from it and not from width(), because refresh already
// runs in the constructor, before a layout has given the widgets their sizes.
constexpr int kScreenWidth = 300;

// A one-row scroll area that turns an upright wheel into sideways scrolling.
class SidewaysScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        // A real sideways delta wins over the upright one. A usual wheel notch reports 120, so one
        // notch towards the user (-120) moves the bar 30 pixels forward; the scroll bar itself
        // clamps the value to its range.
        const int steps = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - steps / 4);
        // Accepted even when the strip is already at its end, or the event would go on to the
        // body's scroll area around it and scroll that too.
        event->accept();
    }
};

// The countdown: a thin bar filled to the state's fraction in the accent colour.
class PopupCountdownBar : public QWidget {
public:
    PopupCountdownBar(QColor track, QColor fill, QWidget* parent) : QWidget(parent), m_track(track), m_fill(fill)
    {
        setFixedHeight(3);
    }
    void setFraction(double fraction)
    {
        // qFuzzyCompare compares relative to the size of its operands and so does not work against
        // 0; adding 1 to both sides keeps it usable when the countdown reaches 0. Equal fractions
        // skip the repaint on refreshes that have nothing to do with the countdown.
        if (qFuzzyCompare(fraction + 1, m_fraction + 1))
            return;
        m_fraction = fraction;
        update();
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_track);
        QRectF filled(0, 0, width() * m_fraction, height());
        // Right-to-left languages keep the filled part at the right edge: at width 298 and
        // fraction 0.25 the 74.5 pixel wide part runs from 223.5 to 298.
        if (layoutDirection() == Qt::RightToLeft)
            filled.moveRight(width());
        p.fillRect(filled, m_fill);
    }

private:
    QColor m_track;
    QColor m_fill;
    double m_fraction = 1;
};

// A small round dot in the brand's colour.
class PopupBrandDot : public QWidget {
public:
    PopupBrandDot(QColor colour, QWidget* parent) : QWidget(parent), m_colour(colour) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(rect());
    }

private:
    QColor m_colour;
};

// Gives the form #AARRGGBB, alpha first, which Qt style sheets understand, so translucent tones
// survive: an alpha of 26 becomes the leading 1a.
QString cssColour(const QColor& c) { return c.name(QColor::HexArgb); }

// An unfilled button ignores the fill colour and is drawn transparent with a visible border. A
// filled one gets a border in its own fill colour, not none, so that both kinds take the same
// space. Disabled text is the normal text colour at alpha 110 of 255.
QString buttonStyle(const QColor& fill, const QColor& text, const QColor& border, bool filled)
{
    return QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:6px 10px;"
                          "font-family:Inter;font-weight:600;}"
                          "QPushButton:disabled{color:%4;}")
        .arg(filled ? cssColour(fill) : QStringLiteral("transparent"), cssColour(text),
             filled ? cssColour(fill) : cssColour(border), cssColour(QColor(text.red(), text.green(), text.blue(), 110)));
}

} // namespace

PopupPalette PopupPalette::current()
{
    const Brand brand = BrandConfig::current().brand();
    const BrandColors& colours = BrandColors::forBrand(brand);
    const ScreensLook& look = brandLook(brand).screens;
    PopupPalette p;
    // fromRgb drops the alpha of the look's values and makes these four opaque. The brand colours
    // further down go through fromRgba, which keeps it, so a colour there without an alpha byte
    // would be invisible.
    p.windowBackground = QColor::fromRgb(look.captureWindowBackground);
    p.lowerBar = QColor::fromRgb(look.captureLowerBar);
    p.raised = QColor::fromRgb(look.captureRaised);
    p.border = QColor::fromRgb(look.captureBorder);
    p.primaryText = QColor(0xf2, 0xf4, 0xf7);
    p.secondaryText = QColor(0xb4, 0xbc, 0xc8);
    p.muted = QColor(0x80, 0x8a, 0x99);
    // Derived from raised, so it has to be set after it.
    p.placeholder = p.raised.lighter(115);
    p.success = QColor(0x3f, 0xb9, 0x76);
    p.warning = QColor(0xf0, 0xb4, 0x3c);
    p.danger = QColor(0xef, 0x5b, 0x5b);
    p.accent = QColor::fromRgba(colours.brand);
    p.download = QColor::fromRgba(colours.downloadAction);
    p.brandDot = QColor::fromRgba(colours.brand);
    return p;
}

// --- thumbnail -----------------------------------------------------------------------------------

PopupThumbnail::PopupThumbnail(QNetworkAccessManager* network, const PopupPalette& palette, QWidget* parent)
    : QWidget(parent), m_network(network), m_palette(palette)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(60);
    auto* ring = new TurningRing(2, 2, this);
    ring->setColor(m_palette.muted);
    ring->setFixedSize(20, 20);
    ring->hide();
    m_ring = ring;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Turns the address of YouTube's largest preview picture into that of a smaller one in the same
// folder: a path ending in abc/maxresdefault.jpg becomes abc/hqdefault.jpg. Another host, another
// file name or a trailing query gives nullopt. The result does not match the pattern itself, so a
// fallback has no further fallback.
std::optional<QString> PopupThumbnail::youtubeFallback(const QString& url)
{
    static const QRegularExpression maxRes(QStringLiteral("^https?://i\\.ytimg\\.com/vi/[^/]+/maxresdefault\\.jpg$"));
    if (!maxRes.match(url).hasMatch())
        return std::nullopt;
    return url.left(url.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("hqdefault.jpg");
}

void PopupThumbnail::setUrl(const std::optional<QString>& url)
{
    // Compared with the address last asked for, not with m_currentUrl, which may have moved on to
    // the fallback. Comparing with the latter would make the next refresh load the failed picture
    // again, and refresh runs many times a second during a countdown.
    if (url == m_sourceUrl)
        return;
    m_sourceUrl = url;
    m_currentUrl = url.value_or(QString());
    m_triedFallback = false;
    load();
}

// Drops the running request and the shown picture, then fetches m_currentUrl. With an empty
// address or no network manager it stops there, which leaves the placeholder with the film icon.
void PopupThumbnail::load()
{
    if (m_reply) {
        // Disconnected before the abort, because abort emits finished at once. The handler below
        // would still find its reply in m_reply and would take the abort for a failed load of the
        // new address.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_image = QImage();
    setLoading(false);
    if (m_currentUrl.isEmpty() || !m_network)
        return;
    const QUrl address(m_currentUrl);
    // Other schemes, such as file, are not fetched. onError finds no fallback for them either,
    // since youtubeFallback asks for http or https, so the placeholder stays.
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        onError();
        return;
    }
    setLoading(true);
    QNetworkRequest request(address);
    // Fifteen seconds without transferred data end the request with an error, which reaches the
    // handler below like other failures; otherwise the ring could turn for as long as a silent
    // server holds the connection.
    request.setTransferTimeout(15000);
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // The captured reply is compared with the current one, so the late end of a replaced
        // request cannot put its picture over the newer link's.
        if (reply != m_reply)
            return;
        setLoading(false);
        QImage image;
        if (reply->error() == QNetworkReply::NoError)
            image.loadFromData(reply->readAll());
        // Covers both a failed request, where nothing was decoded, and a reply whose data is not a
        // readable picture.
        if (image.isNull()) {
            onError();
            return;
        }
        // Kept at the size it is drawn.
        m_image = image.scaled(QSize(600, 338), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        update();
    });
}

// The ring and the film icon exclude each other: the ring is shown while m_loading is set, and
// paintEvent leaves the icon out for that time, hence the repaint.
void PopupThumbnail::setLoading(bool loading)
{
    m_loading = loading;
    m_ring->setVisible(loading);
    update();
}

void PopupThumbnail::onError()
{
    setLoading(false);
    // One fallback per source address: setUrl clears the flag, and the delayed call below sets it
    // before it loads the second picture, so a failure of that one ends here with the placeholder.
    if (m_triedFallback)
        return;
    const std::optional<QString> fallback = youtubeFallback(m_currentUrl);
    if (!fallback)
        return;
    // After this frame, the same folder's smaller picture once.
    QPointer<PopupThumbnail> self(this);
    QTimer::singleShot(0, this, [self, next = *fallback] {
        if (!self)
            return;
        self->m_currentUrl = next;
        self->m_triedFallback = true;
        self->load();
    });
}

// Starts its own download on construction and stays a plain placeholder if there is no manager, no
// http or https address, or the load fails. Selection and address are fixed for the button's life;
// the strip makes new buttons when either changes.
QueueThumbnail::QueueThumbnail(QNetworkAccessManager* network, const std::optional<QString>& url, bool selected,
                               const PopupPalette& palette, QWidget* parent)
    : QAbstractButton(parent), m_palette(palette), m_selected(selected)
{
    setFixedSize(28, 21);
    setCursor(Qt::PointingHandCursor);
    const QUrl address(url.value_or(QString()));
    if (!network || !address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        return;
    QNetworkRequest request(address);
    request.setTransferTimeout(15000);
    QNetworkReply* reply = network->get(request);
    // A strip rebuilt while this loads deletes the button; the reply must not outlive it unattended.
    connect(this, &QObject::destroyed, reply, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        QImage image;
        if (reply->error() == QNetworkReply::NoError)
            image.loadFromData(reply->readAll());
        // Errors and unreadable data leave m_image null, so paintEvent goes on drawing the
        // placeholder. Unlike the large thumbnail, the small one tries no second address.
        if (image.isNull())
            return;
        // Kept at twice the drawn size, for sharp pictures on scaled screens.
        m_image = image.scaled(QSize(56, 42), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        update();
    });
}

void QueueThumbnail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 3, 3);
    p.save();
    p.setClipPath(shape);
    if (m_image.isNull()) {
        p.fillRect(rect(), m_palette.placeholder);
    } else {
        // Scales the picture to cover the button and centres it, so that the overhang is cut off
        // by the clip. A 16:9 picture kept as 74 by 42 becomes 37 by 21 in the 28 by 21 button and
        // starts at x = (28 - 37) / 2 = -4.
        const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled), m_image);
    }
    // Ends the clip before the frame is drawn; its rounded shape would otherwise shave the frame's
    // outer edge.
    p.restore();
    if (m_selected) {
        p.setPen(QPen(m_palette.accent, 2));
        p.setBrush(Qt::NoBrush);
        // The 2 pixel pen is centred on a rectangle moved in by 1, so the line covers the
        // outermost 2 pixels and stays inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
}

void PopupThumbnail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 10, 10);
    p.setClipPath(clip);
    if (!m_image.isNull()) {
        // Covers the widget and cuts the overhang, as in the queue's thumbnails: a picture kept as
        // 600 by 450 is drawn 276 by 207 in a 276 by 155 widget, starting at y = (155 - 207) / 2 =
        // -26.
        const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        p.drawImage(target, m_image);
        return;
    }
    p.fillRect(rect(), m_palette.placeholder);
    // While loading, the turning ring stands where the film icon will.
    if (m_loading)
        return;
    const QRectF icon(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28);
    AppIcon::paint(p, icon, QStringLiteral("movie_outlined"), m_palette.muted);
}

void PopupThumbnail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The ring is in no layout, so it has to be centred by hand after a change of size.
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void PopupThumbnail::mouseReleaseEvent(QMouseEvent* event)
{
    // Counts on release and inside the widget, so a user who pressed by mistake can drag off the
    // picture to cancel, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

// --- screen ----------------------------------------------------------------------------------------

FloatingCaptureScreen::FloatingCaptureScreen(FloatingCaptureHomeState* state, PopupStrings strings, QWidget* parent)
    : QWidget(parent), m_state(state), m_strings(std::move(strings)), m_palette(PopupPalette::current())
{
    // Made before buildBody, which hands it to the thumbnail; the queue's thumbnails share it
    // later. A thumbnail given a null manager would take that as an order not to load.
    m_network = new QNetworkAccessManager(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // The layouts mirror themselves by this direction, and the countdown bar reads it too. The
    // popup window copies it from here after it has made the screen.
    setLayoutDirection(PopupStrings::isRtlLocale(m_strings.localeCode()) ? Qt::RightToLeft : Qt::LeftToRight);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(13);
    setFont(font);
    // %1 is the text colour, %2 the accent at alpha 26 for hover and selection, %3 the raised tone
    // and %4 the border. The menus get these rules as well because they are created with this
    // screen as their parent.
    setStyleSheet(QStringLiteral("QLabel{color:%1;background:transparent;}"
                                 "QToolButton{background:transparent;border:none;border-radius:6px;padding:4px;}"
                                 "QToolButton:hover{background:%2;}"
                                 "QMenu{background:%3;color:%1;border:1px solid %4;border-radius:10px;padding:4px;}"
                                 "QMenu::item{padding:8px 14px;min-height:20px;}"
                                 "QMenu::item:selected{background:%2;border-radius:6px;}"
                                 "QMenu::separator{height:1px;background:%4;margin:4px 8px;}"
                                 "QScrollArea{background:transparent;border:none;}")
                      .arg(cssColour(m_palette.primaryText),
                           cssColour(QColor(m_palette.accent.red(), m_palette.accent.green(), m_palette.accent.blue(), 26)),
                           cssColour(m_palette.raised), cssColour(m_palette.border)));

    auto* root = new QVBoxLayout(this);
    // Leaves one pixel on each side for the border that paintEvent draws. The width sums in
    // refresh and refreshResultArea take off 2 for it and have to change along with it.
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    buildHeader(root);
    // refresh casts this member back to PopupCountdownBar without a check, so no other kind of
    // widget may be put here.
    m_countdown = new PopupCountdownBar(m_palette.raised, m_palette.accent, this);
    root->addWidget(m_countdown);
    buildBody(root);

    // Page 0 is the action bar and page 1 the result area. The order matters, since refresh goes
    // back to the action bar by index 0.
    m_bottom = new QStackedWidget(this);
    m_bottom->setAutoFillBackground(false);
    auto* barHost = new QWidget(m_bottom);
    auto* barLayout = new QVBoxLayout(barHost);
    barLayout->setContentsMargins(12, 10, 12, 12);
    buildActionBar(barLayout);
    m_bottom->addWidget(barHost);
    m_resultArea = new QWidget(m_bottom);
    // Installed here once and kept: refreshResultArea empties and refills this layout and relies
    // on its being a QVBoxLayout.
    new QVBoxLayout(m_resultArea);
    m_bottom->addWidget(m_resultArea);
    root->addWidget(m_bottom);

    connect(m_state, &FloatingCaptureHomeState::stateChanged, this, &FloatingCaptureScreen::refresh);
    // Comes last because refresh touches widgets from the three build methods. The first call is
    // needed since the state may already hold a queue, a result or a countdown, as it does when a
    // change of language replaces the screen.
    refresh();
}

void FloatingCaptureScreen::run(QCoro::Task<> action)
{
    // The lambda captures nothing on purpose. It is a temporary that is gone once run returns,
    // while the coroutine may still be suspended; the task is passed by value and so lives in the
    // coroutine's own frame. A captured variable would be read after its end.
    [](QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (const std::exception&) {
            // A message the main window did not take ends the action; its own changes stay.
        }
    }(std::move(action));
}

void FloatingCaptureScreen::buildHeader(QVBoxLayout* root)
{
    auto* header = new QWidget(this);
    header->setFixedHeight(40);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 6, 0);
    row->setSpacing(8);
    row->addWidget(new PopupBrandDot(m_palette.brandDot, header));
    auto* name = new QLabel(BrandConfig::current().displayName(), header);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-weight:600;"));
    row->addWidget(name);
    row->addStretch(1);

    m_more = new QToolButton(header);
    m_more->setIcon(AppIcon::icon(QStringLiteral("more_horiz_rounded"), m_palette.secondaryText, 18));
    m_more->setToolTip(m_strings.lookup(QStringLiteral("tooltipMore")));
    m_headerMenu = new QMenu(this);
    m_headerMenu->setMinimumWidth(176);
    QAction* openApp = m_headerMenu->addAction(AppIcon::icon(QStringLiteral("open_in_new_rounded"), m_palette.primaryText, 18),
                                               m_strings.lookup(QStringLiteral("menuOpenApp")));
    QAction* settings = m_headerMenu->addAction(AppIcon::icon(QStringLiteral("settings_rounded"), m_palette.primaryText, 18),
                                                m_strings.lookup(QStringLiteral("menuSettings")));
    connect(m_more, &QToolButton::clicked, this, [this] {
        if (!m_state)
            return;
        // The state is told before the menu opens, and told again by aboutToHide however the menu
        // closes: by a choice, by Escape or by a click elsewhere. A menu added without this pair
        // would leave menuOpen wrong.
        m_state->onMenuActivity(true);
        m_headerMenu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    });
    connect(m_headerMenu, &QMenu::aboutToHide, this, [this] {
        if (m_state)
            m_state->onMenuActivity(false);
    });
    connect(openApp, &QAction::triggered, this, [this] {
        if (m_state)
            run(m_state->emitOpenMainApp());
    });
    connect(settings, &QAction::triggered, this, [this] {
        if (m_state)
            run(m_state->emitOpenSettings());
    });
    row->addWidget(m_more);

    m_close = new QToolButton(header);
    m_close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), m_palette.secondaryText, 18));
    m_close->setToolTip(m_strings.lookup(QStringLiteral("tooltipDismiss")));
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_state)
            run(m_state->emitDismiss());
    });
    row->addWidget(m_close);
    root->addWidget(header);
}

void FloatingCaptureScreen::buildBody(QVBoxLayout* root)
{
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("popupBody"));
    // Bound to the object name so that the transparent background stays on this one widget. A rule
    // without a selector would reach the children as well.
    body->setStyleSheet(QStringLiteral("#popupBody{background:transparent;}"));
    scroll->viewport()->setObjectName(QStringLiteral("popupViewport"));
    scroll->viewport()->setStyleSheet(QStringLiteral("#popupViewport{background:transparent;}"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 8, 12, 4);
    column->setSpacing(8);

    m_thumbnail = new PopupThumbnail(m_network, m_palette, body);
    // 16:9 of the body's width.
    m_thumbnail->setFixedHeight((kScreenWidth - 24) * 9 / 16);
    connect(m_thumbnail, &PopupThumbnail::clicked, this, [this] {
        if (m_state)
            run(m_state->emitThumbnailClick());
    });
    column->addWidget(m_thumbnail);

    m_queueStrip = new QWidget(body);
    // At least the thumbnails' row, and as tall as its position text needs.
    m_queueStrip->setMinimumHeight(33);
    m_queueStrip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* strip = new QHBoxLayout(m_queueStrip);
    strip->setContentsMargins(4, 0, 4, 0);
    strip->setSpacing(4);
    // A long queue scrolls sideways under the wheel instead of pushing the position text out.
    m_queueScroll = new SidewaysScrollArea(m_queueStrip);
    m_queueScroll->setObjectName(QStringLiteral("popup-queue-scroll"));
    m_queueScroll->setFrameShape(QFrame::NoFrame);
    m_queueScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_queueScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_queueScroll->setWidgetResizable(true);
    // The 21 pixel thumbnails plus the 2 pixel margins above and below, set on the layout inside.
    // The margins also keep neighbouring thumbnails off the edge of the scroll area.
    m_queueScroll->setFixedHeight(25);
    m_queueScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* thumbs = new QWidget(m_queueScroll);
    // The strip's style sheet below names no selector and so applies to the widgets inside it too;
    // this keeps the thumbnails' host from painting that background itself.
    thumbs->setStyleSheet(QStringLiteral("background:transparent;"));
    m_queueThumbs = new QHBoxLayout(thumbs);
    m_queueThumbs->setContentsMargins(2, 2, 2, 2);
    m_queueThumbs->setSpacing(4);
    // Pushes the thumbnails to the leading side. It has to stay the last item: refreshQueueStrip
    // removes items until one is left and inserts the new thumbnails in front of it.
    m_queueThumbs->addStretch(1);
    m_queueScroll->setWidget(thumbs);
    m_queueScroll->viewport()->setAutoFillBackground(false);
    strip->addWidget(m_queueScroll, 1);
    m_queuePosition = new QLabel(m_queueStrip);
    m_queuePosition->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(cssColour(m_palette.muted)));
    strip->addWidget(m_queuePosition);
    m_queueStrip->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;").arg(cssColour(m_palette.raised)));
    column->addWidget(m_queueStrip);

    // Holds badge, link type, title and uploader in one widget, so refresh can hide them together
    // when a result takes their place.
    m_details = new QWidget(body);
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(4);
    m_badge = new QLabel(m_details);
    m_badge->setTextFormat(Qt::PlainText);
    m_badge->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:6px;padding:2px 8px;font-size:11px;"
                                          "font-weight:600;")
                               .arg(cssColour(QColor(m_palette.accent.red(), m_palette.accent.green(),
                                                     m_palette.accent.blue(), 50)),
                                    cssColour(m_palette.primaryText)));
    auto* badgeRow = new QHBoxLayout();
    badgeRow->setSpacing(6);
    badgeRow->addWidget(m_badge);
    m_linkType = new QLabel(m_details);
    m_linkType->setTextFormat(Qt::PlainText);
    m_linkType->setStyleSheet(QStringLiteral("color:%1;font-size:11px;font-weight:600;").arg(cssColour(m_palette.secondaryText)));
    badgeRow->addWidget(m_linkType);
    badgeRow->addStretch(1);
    details->addLayout(badgeRow);
    // At most two lines, as far apart as the body style's line height; a longer title ends in an ellipsis.
    m_title = wrappedBodyLabel(QString(), m_details);
    m_title->setMaxLines(2);
    m_title->setStyleSheet(QStringLiteral("font-weight:600;font-size:14px;"));
    details->addWidget(m_title);
    m_uploader = new ElidedLabel(QString(), 1, m_details);
    // The uploader's name comes from the preview. With QLabel's automatic format a name that looks
    // like markup would be drawn as rich text, so it is fixed to plain text, as are the badge and
    // the link type.
    m_uploader->setTextFormat(Qt::PlainText);
    m_uploader->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(cssColour(m_palette.secondaryText)));
    details->addWidget(m_uploader);
    column->addWidget(m_details);
    column->addStretch(1);

    scroll->setWidget(body);
    root->addWidget(scroll, 1);
}

// The icon is painted in the text colour when it is made and does not follow the style sheet, so
// whoever restyles the button later has to set the icon again, as refresh does for the primary
// button. The caller sets the text and puts the button into a layout.
QPushButton* FloatingCaptureScreen::makeButton(const QString& icon, bool filled, const QColor& fill, QWidget* parent)
{
    auto* button = new LeadingIconButton(parent);
    const QColor text = filled ? QColor(Qt::white) : m_palette.primaryText;
    button->setIcon(AppIcon::icon(icon, text, 18));
    button->setStyleSheet(buttonStyle(fill, text, m_palette.border, filled));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    return button;
}

void FloatingCaptureScreen::buildActionBar(QVBoxLayout* bottom)
{
    // The layout has to be installed on its host before this method is called; the host becomes
    // the parent of the widgets made here, and refresh reads the margins of its layout.
    m_actionBar = bottom->parentWidget();
    m_working = new QWidget(m_actionBar);
    auto* working = new QHBoxLayout(m_working);
    working->setContentsMargins(0, 0, 0, 0);
    auto* ring = new TurningRing(2, 2, m_working);
    ring->setFixedSize(14, 14);
    working->addWidget(ring);
    auto* workingText = new QLabel(m_strings.lookup(QStringLiteral("actionWorking")), m_working);
    workingText->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(cssColour(m_palette.secondaryText)));
    working->addWidget(workingText, 1);
    bottom->addWidget(m_working);

    // A plain QBoxLayout, since refresh turns it upright when the primary button's text is too
    // long to stand beside the snooze button.
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
    row->setSpacing(8);
    m_primaryRow = row;
    m_primary = makeButton(QStringLiteral("bolt_rounded"), true, m_palette.download, m_actionBar);
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (!m_state)
            return;
        // Read at the time of the click, because the same button serves whichever link is
        // selected. The test has to agree with downloadable in refresh, which chooses the label,
        // or the button would do something other than it says.
        const QString type = m_state->selected().urlType;
        if (type == QLatin1String("video") || type == QLatin1String("live"))
            run(m_state->emitDownload());
        else
            run(m_state->emitOpenInApp());
    });
    row->addWidget(m_primary, 1);

    m_snooze = new QToolButton(m_actionBar);
    m_snooze->setFixedSize(40, 40);
    m_snooze->setIcon(AppIcon::icon(QStringLiteral("snooze_rounded"), m_palette.primaryText, 20));
    m_snooze->setToolTip(m_strings.lookup(QStringLiteral("tooltipSnooze")));
    m_snooze->setStyleSheet(QStringLiteral("QToolButton{background:%1;border-radius:8px;}").arg(cssColour(m_palette.raised)));
    m_snoozeMenu = new QMenu(this);
    const struct {
        const char* key;
        SnoozeDuration duration;
    } choices[] = {{"snooze30m", SnoozeDuration::thirtyMinutes},
                   {"snooze1h", SnoozeDuration::oneHour},
                   {"snooze4h", SnoozeDuration::fourHours},
                   {"snooze1d", SnoozeDuration::oneDay},
                   {"snoozeManual", SnoozeDuration::untilManuallyResumed}};
    for (const auto& choice : choices) {
        if (choice.duration == SnoozeDuration::untilManuallyResumed)
            m_snoozeMenu->addSeparator();
        QAction* action = m_snoozeMenu->addAction(m_strings.lookup(QString::fromLatin1(choice.key)));
        if (choice.duration == SnoozeDuration::untilManuallyResumed) {
            QFont italic = action->font();
            italic.setItalic(true);
            action->setFont(italic);
        }
        // The duration is copied into the handler: choice refers to a local array that is gone
        // when the menu is used.
        connect(action, &QAction::triggered, this, [this, duration = choice.duration] {
            if (m_state)
                run(m_state->emitSnooze(duration));
        });
    }
    connect(m_snooze, &QToolButton::clicked, this, [this] {
        if (!m_state || m_state->actionLocked())
            return;
        m_state->onMenuActivity(true);
        // Opens upwards: the menu's top is placed 200 pixels above the button's top, as the button
        // sits in the lower bar. The offset is fixed and does not follow the menu's real height,
        // so it needs a look when choices are added.
        m_snoozeMenu->popup(m_snooze->mapToGlobal(QPoint(0, -200)));
    });
    connect(m_snoozeMenu, &QMenu::aboutToHide, this, [this] {
        if (m_state)
            m_state->onMenuActivity(false);
    });
    row->addWidget(m_snooze, 0, Qt::AlignTrailing);
    bottom->addLayout(row);

    m_moreOptions = makeButton(QStringLiteral("tune_rounded"), false, m_palette.raised, m_actionBar);
    m_moreOptions->setText(m_strings.lookup(QStringLiteral("actionMoreOptions")));
    connect(m_moreOptions, &QPushButton::clicked, this, [this] {
        if (m_state)
            run(m_state->emitMoreOptions());
    });
    bottom->addWidget(m_moreOptions);
}

// The lookup is exact and expects lower case: youtube gives YouTube, while an unlisted abc is
// shown as ABC. An empty platform gets the general word for a link in the popup's language.
QString FloatingCaptureScreen::platformLabel(const QString& platform, const PopupStrings& strings)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("youtube"), QStringLiteral("YouTube")},     {QStringLiteral("tiktok"), QStringLiteral("TikTok")},
        {QStringLiteral("vimeo"), QStringLiteral("Vimeo")},         {QStringLiteral("twitter"), QStringLiteral("X / Twitter")},
        {QStringLiteral("reddit"), QStringLiteral("Reddit")},       {QStringLiteral("instagram"), QStringLiteral("Instagram")},
        {QStringLiteral("facebook"), QStringLiteral("Facebook")},   {QStringLiteral("twitch"), QStringLiteral("Twitch")},
    };
    if (platform.isEmpty())
        return strings.lookup(QStringLiteral("typeLink"));
    return labels.value(platform, platform.toUpper());
}

std::optional<QString> FloatingCaptureScreen::urlTypeLabel(const QString& type, const PopupStrings& strings)
{
    if (type == QLatin1String("playlist"))
        return strings.lookup(QStringLiteral("typePlaylist"));
    if (type == QLatin1String("channel"))
        return strings.lookup(QStringLiteral("typeChannel"));
    if (type == QLatin1String("live"))
        return strings.lookup(QStringLiteral("typeLive"));
    if (type == QLatin1String("search"))
        return strings.lookup(QStringLiteral("typeSearch"));
    // A video, like an unknown type, has no label of its own; refresh then hides the label.
    return std::nullopt;
}

std::optional<QString> FloatingCaptureScreen::failureHint(const std::optional<QString>& errorCode, const PopupStrings& strings)
{
    // The hint's key by error code; the text is the popup's own, in its language.
    static const QHash<QString, QString> hints = {
        {QStringLiteral("cookieDbLocked"), QStringLiteral("hintCookieDbLocked")},
        {QStringLiteral("jsRuntimeUnavailable"), QStringLiteral("hintJsRuntimeUnavailable")},
        {QStringLiteral("accessDenied"), QStringLiteral("hintAccessDenied")},
        {QStringLiteral("rateLimited"), QStringLiteral("hintRateLimited")},
        {QStringLiteral("videoNotFound"), QStringLiteral("hintVideoNotFound")},
        {QStringLiteral("formatUnavailable"), QStringLiteral("hintFormatUnavailable")},
        {QStringLiteral("ffmpegError"), QStringLiteral("hintFfmpegError")},
        {QStringLiteral("networkOffline"), QStringLiteral("hintNetworkOffline")},
        {QStringLiteral("networkTimeout"), QStringLiteral("hintNetworkTimeout")},
    };
    // Without a code, or with one that has no hint, the result card falls back to the message that
    // came with the failure.
    if (!errorCode || !hints.contains(*errorCode))
        return std::nullopt;
    return strings.lookup(hints.value(*errorCode));
}

// Brings the widgets in line with the state and may run at any time, several times in a row. It
// must not change the state: that would lead back here through stateChanged, and item is a
// reference into the state's queue that a change of the queue could leave dangling.
void FloatingCaptureScreen::refresh()
{
    if (!m_state)
        return;
    const PopupPreviewState& item = m_state->selected();

    const std::optional<double> progress = m_state->countdownProgress();
    // Without a running countdown there is no fraction, and the bar is hidden instead of drawn
    // empty.
    m_countdown->setVisible(progress.has_value());
    if (progress)
        static_cast<PopupCountdownBar*>(m_countdown)->setFraction(*progress);

    // An empty address counts as none, so both give the placeholder. Calling this on each refresh
    // is cheap because setUrl returns early for an unchanged address.
    m_thumbnail->setUrl(item.thumbnailUrl && !item.thumbnailUrl->isEmpty() ? item.thumbnailUrl : std::nullopt);
    m_queueStrip->setVisible(m_state->queue().size() >= 2);
    refreshQueueStrip();

    // The result itself is asked for as well, because refreshResultArea dereferences it without a
    // check. If the state wants a banner but has no result, the details are hidden and the action
    // bar stays.
    const bool banner = m_state->showResultBanner() && m_state->actionResult().has_value();
    m_details->setVisible(!m_state->showResultBanner());
    m_badge->setText(platformLabel(item.platform, m_strings));
    const std::optional<QString> linkType = urlTypeLabel(item.urlType, m_strings);
    m_linkType->setText(linkType.value_or(QString()));
    m_linkType->setVisible(linkType.has_value());
    // A link without a title is shown by its address, so the line is not blank.
    m_title->setText(item.title && !item.title->isEmpty() ? *item.title : item.url);
    m_uploader->setVisible(item.uploader && !item.uploader->isEmpty());
    m_uploader->setFullText(item.uploader.value_or(QString()));

    const bool locked = m_state->actionLocked();
    const bool downloadable = item.urlType == QLatin1String("video") || item.urlType == QLatin1String("live");
    m_working->setVisible(locked);
    m_primary->setText(m_strings.lookup(downloadable ? QStringLiteral("actionDownloadNow") : QStringLiteral("actionOpenInApp")));
    // White on both the download and the utility tone.
    const QColor text(Qt::white);
    m_primary->setIcon(AppIcon::icon(downloadable ? QStringLiteral("bolt_rounded") : QStringLiteral("open_in_new_rounded"), text, 18));
    m_primary->setStyleSheet(buttonStyle(downloadable ? m_palette.download : m_palette.accent, text, m_palette.border, true));
    // Beside the snooze button while its whole text fits there, else above it: the texts of some
    // languages are longer than that place.
    m_primary->ensurePolished();
    const QMargins bar = m_actionBar->layout() ? m_actionBar->layout()->contentsMargins() : QMargins();
    // The width left for the primary button beside the snooze button: 300 - 2 - 12 - 12 - 8 - 40 =
    // 226 pixels. The size hint compared with it depends on text, icon and style, so those have to
    // be set before this step.
    const int room = kScreenWidth - 2 - bar.left() - bar.right() - m_primaryRow->spacing() - m_snooze->width();
    m_primaryRow->setDirection(m_primary->sizeHint().width() <= room ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_moreOptions->setVisible(downloadable);
    m_primary->setEnabled(!locked);
    m_moreOptions->setEnabled(!locked);
    m_snooze->setEnabled(!locked);

    if (banner) {
        refreshResultArea();
        m_bottom->setCurrentWidget(m_resultArea);
    } else {
        // Forgets what the result area holds, so the next banner is built anew even if its result
        // equals the last one.
        m_resultKey.clear();
        m_bottom->setCurrentIndex(0);
    }
}

// Rebuilds the row of thumbnails when the queue's links, their pictures, their order or the
// selection changed. Rebuilding on each refresh would download the small pictures again with every
// tick and throw away the user's scroll position.
void FloatingCaptureScreen::refreshQueueStrip()
{
    const auto& queue = m_state->queue();
    // Holds just what the row draws: for two links with the second selected, the two entries of
    // address and picture address, then "1". A changed title does not rebuild the row. The index
    // makes the key non-empty, so the first call differs from an empty m_queueKey.
    QStringList key;
    for (const auto& entry : queue)
        key << entry.url + QLatin1Char('|') + entry.thumbnailUrl.value_or(QString());
    key << QString::number(m_state->selectedIndex());
    // Updated before the early return because the text is not part of the rebuilt row. The index
    // counts from 0 and the text from 1: index 1 in a queue of 3 is passed on as 2 and 3.
    m_queuePosition->setText(m_strings.queuePosition(m_state->selectedIndex() + 1, int(queue.size())));
    if (key == m_queueKey)
        return;
    m_queueKey = key;
    // The trailing stretch stays; the thumbnails before it are rebuilt.
    while (m_queueThumbs->count() > 1) {
        QLayoutItem* old = m_queueThumbs->takeAt(0);
        if (QWidget* widget = old->widget()) {
            // Hidden at once, deleted later: this may run inside one thumbnail's own click.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the layout item alone; the widget belongs to its parent and is deleted
        // separately above.
        delete old;
    }
    QueueThumbnail* shownSelected = nullptr;
    for (int i = 0; i < queue.size(); ++i) {
        const bool selected = i == m_state->selectedIndex();
        auto* thumb = new QueueThumbnail(m_network, queue[i].thumbnailUrl, selected, m_palette, m_queueScroll->widget());
        // The index is copied into the handler. It stays right for the button's life, since a
        // change in the links or their order changes the key and replaces the buttons.
        connect(thumb, &QAbstractButton::clicked, this, [this, i] {
            if (m_state)
                m_state->selectQueueItem(i);
        });
        m_queueThumbs->insertWidget(i, thumb);
        if (selected)
            shownSelected = thumb;
    }
    if (shownSelected) {
        // The strip may be rebuilt again before the timer fires, which can delete this button; the
        // pointer then reads null and nothing is scrolled.
        QPointer<QueueThumbnail> target(shownSelected);
        // After the layout has placed the new row.
        QTimer::singleShot(0, m_queueScroll, [scroll = m_queueScroll, target] {
            if (target)
                scroll->ensureWidgetVisible(target, 4, 0);
        });
    }
}

// Builds the cards and buttons for the selected link's result. The caller must have checked that
// there is one. No button outside this area is touched, so the header's close button stays usable
// meanwhile.
void FloatingCaptureScreen::refreshResultArea()
{
    const PopupActionResult result = *m_state->actionResult();
    const QString key = QString::fromUtf8(QJsonDocument(result.toJson()).toJson(QJsonDocument::Compact));
    // An unchanged result keeps its widgets. The countdown refreshes the screen every 100
    // milliseconds, and replacing a button between press and release would lose the click.
    if (key == m_resultKey)
        return;
    m_resultKey = key;
    QLayout* old = m_resultArea->layout();
    // Hidden at once, deleted later: this may run inside one of those widgets' own click.
    const auto clear = [](QLayout* layout, auto& self) -> void {
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            } else if (QLayout* inner = item->layout()) {
                self(inner, self);
            }
            // For a nested layout the item is the layout object itself, so this frees it after the
            // recursive call has emptied it; a stretch matches neither branch and is just freed.
            // The outermost layout is kept for the new content.
            delete item;
        }
    };
    clear(old, clear);
    auto* column = static_cast<QVBoxLayout*>(old);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    // Adds one tinted box with an icon to the column. An empty title or line gets no label at all,
    // so it leaves no gap. With more than one line allowed the text wraps up to that number; with
    // one it is cut with an ellipsis.
    const auto card = [&](const QColor& tone, const QString& icon, const QString& title, const QString& line,
                          int lines) {
        auto* box = new QWidget(m_resultArea);
        box->setObjectName(QStringLiteral("resultCard"));
        box->setStyleSheet(QStringLiteral("#resultCard{background:%1;border:1px solid %2;border-radius:10px;}")
                               .arg(cssColour(QColor(tone.red(), tone.green(), tone.blue(), 30)), cssColour(tone)));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(10, 8, 10, 8);
        auto* glyph = new QLabel(box);
        glyph->setPixmap(AppIcon::icon(icon, tone, 20).pixmap(20, 20));
        glyph->setAlignment(Qt::AlignTop);
        row->addWidget(glyph);
        auto* texts = new QVBoxLayout();
        if (!title.isEmpty()) {
            auto* head = new QLabel(title, box);
            head->setStyleSheet(QStringLiteral("font-weight:600;color:%1;").arg(cssColour(tone)));
            texts->addWidget(head);
        }
        if (!line.isEmpty()) {
            QLabel* body = nullptr;
            if (lines > 1) {
                auto* wrapping = new SpacedLabel(line, AppTypography::textTheme().bodySmall, box);
                wrapping->setMaxLines(lines);
                body = wrapping;
            } else {
                body = new ElidedLabel(line, lines, box);
            }
            // File names and messages are shown as written, not read as markup.
            body->setTextFormat(Qt::PlainText);
            body->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(cssColour(m_palette.secondaryText)));
            texts->addWidget(body);
        }
        row->addLayout(texts, 1);
        column->addWidget(box);
    };
    // Makes a button that runs one of the state's parameterless actions, given as a pointer to
    // member, and leaves placing it to the caller. The click handler copies that pointer because
    // it outlives this call; the accent colour has no effect on an unfilled button.
    const auto button = [&](const QString& text, const QString& icon, bool filled, auto action) {
        QPushButton* b = makeButton(icon, filled, m_palette.accent, m_resultArea);
        b->setText(text);
        connect(b, &QPushButton::clicked, this, [this, action] {
            if (m_state)
                run((m_state->*action)());
        });
        return b;
    };
    const auto closeButton = [&] {
        QPushButton* b = button(m_strings.lookup(QStringLiteral("actionClose")), QStringLiteral("close_rounded"), false,
                                &FloatingCaptureHomeState::emitDismiss);
        column->addWidget(b);
    };

    switch (result.kind) {
    case PopupActionResult::Kind::started: {
        card(m_palette.success, QStringLiteral("check_circle_rounded"),
             m_strings.lookup(QStringLiteral("stateDownloadStartedTitle")), result.filename, 1);
        // A notice of nothing but spaces counts as none and gets no second card.
        const QString notice = result.containerRecodeNotice.value_or(QString()).trimmed();
        if (!notice.isEmpty())
            card(m_palette.secondaryText, QStringLiteral("sync_rounded"), QString(), notice, 2);
        auto* bar = new QProgressBar(m_resultArea);
        // An empty range turns the bar into a busy indicator: this result carries no progress
        // figure to the screen. This state also offers no buttons of its own.
        bar->setRange(0, 0);
        bar->setFixedHeight(2);
        bar->setTextVisible(false);
        bar->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;}QProgressBar::chunk{background:%2;}")
                               .arg(cssColour(m_palette.raised), cssColour(m_palette.accent)));
        column->addWidget(bar);
        break;
    }
    case PopupActionResult::Kind::completed: {
        card(m_palette.success, QStringLiteral("check_circle_rounded"),
             m_strings.lookup(QStringLiteral("stateDownloadCompleteTitle")), result.filename, 1);
        QPushButton* play = button(m_strings.lookup(QStringLiteral("actionPlay")), QStringLiteral("play_arrow_rounded"), true,
                                   &FloatingCaptureHomeState::emitPlayFile);
        QPushButton* folder = button(m_strings.lookup(QStringLiteral("actionOpenFolder")),
                                     QStringLiteral("folder_open_rounded"), false, &FloatingCaptureHomeState::emitOpenSavedFolder);
        // Side by side while each keeps its whole text in half the width, else one under the other:
        // the texts of some languages (and larger fonts) would be cut.
        const int spacing = 8;
        const QMargins margins = column->contentsMargins();
        // Half of the room between the margins: (300 - 2 - 12 - 12 - 8) / 2 = 133 pixels for each
        // button.
        const int half = (kScreenWidth - 2 - margins.left() - margins.right() - spacing) / 2;
        // The buttons are new and have not been shown, so their style sheet is not applied yet.
        // Without this the size hints would leave out its padding and font, and the comparison
        // with half would be wrong.
        play->ensurePolished();
        folder->ensurePolished();
        QBoxLayout* row = nullptr;
        if (play->sizeHint().width() <= half && folder->sizeHint().width() <= half)
            row = new QHBoxLayout();
        else
            row = new QVBoxLayout();
        row->setSpacing(spacing);
        row->addWidget(play, 1);
        row->addWidget(folder, 1);
        column->addLayout(row);
        closeButton();
        break;
    }
    case PopupActionResult::Kind::failed: {
        // A known error code gives the popup's own hint, which may wrap onto a second line;
        // otherwise the failure's message is kept to one line and cut with an ellipsis.
        const std::optional<QString> hint = failureHint(result.errorCode, m_strings);
        card(m_palette.danger, QStringLiteral("error_outline_rounded"),
             m_strings.lookup(QStringLiteral("stateDownloadFailedTitle")), hint.value_or(result.message), hint ? 2 : 1);
        column->addWidget(button(m_strings.lookup(QStringLiteral("actionOpenAppForDetails")),
                                 QStringLiteral("open_in_new_rounded"), true, &FloatingCaptureHomeState::emitOpenAppFromResult));
        closeButton();
        break;
    }
    case PopupActionResult::Kind::authRequired:
        card(m_palette.warning, QStringLiteral("lock_rounded"), m_strings.lookup(QStringLiteral("stateAuthRequiredTitle")),
             m_strings.lookup(QStringLiteral("stateAuthRequiredSubtitle")), 2);
        // Uses emitOpenInAppFromResult, whereas a failed result uses emitOpenAppFromResult: two
        // separate actions of the state despite the similar names.
        column->addWidget(button(m_strings.lookup(QStringLiteral("actionOpenInApp")), QStringLiteral("open_in_new_rounded"),
                                 true, &FloatingCaptureHomeState::emitOpenInAppFromResult));
        closeButton();
        break;
    }
    // Keeps the cards and buttons at the top of the page. It is removed with the rest on the next
    // rebuild, so stretches do not pile up.
    column->addStretch(1);
}

void FloatingCaptureScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the middle of the 1 pixel border line on pixel centres, which
    // keeps it sharp. The corners outside the rounded path stay unpainted and, with the
    // translucent background, see-through.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, kPopupRadius, kPopupRadius);
    p.fillPath(path, m_palette.windowBackground);
    // The lower bar's own tone under the action bar or the result area.
    if (m_bottom) {
        p.save();
        // Keeps the lower bar's rectangle inside the popup's rounded corners. It runs from the top
        // of the stack to the bottom edge: with the stack at y = 300 in a 420 pixel high popup,
        // 120 pixels.
        p.setClipPath(path);
        p.fillRect(QRectF(0, m_bottom->y(), width(), height() - m_bottom->y()), m_palette.lowerBar);
        p.restore();
    }
    // The border is drawn last, or the two fills would cover the inner half of its line.
    p.setPen(QPen(m_palette.border, 1));
    p.drawPath(path);
}

} // namespace tarvo
