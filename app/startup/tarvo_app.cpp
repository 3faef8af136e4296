/*
 * Builds the root view and moves it from one screen to the next. The constructor chooses between
 * the native bridge failure screen and the splash. From the splash, checkBinaries starts an
 * asynchronous tool check whose answer leads to the shell or to the tool set-up, and the set-up
 * leads on to the shell when it is done. showDatabaseFailure can replace any of these three, and
 * returns to the splash once the user goes on. Each change passes through setScreen, which swaps
 * the page, records it in m_screen and informs the update gate. Callbacks that arrive later
 * compare m_screen before acting, so a late answer does not push away a failure screen.
 */
#include "startup/tarvo_app.h"

#include "shell/update_install_binding.h"

#include "core/binaries/binary_providers.h"
#include "core/binaries/binary_manager.h"
#include "core/binaries/binary_type.h"
#include "core/config/brand_config.h"
#include "core/database/app_database.h"
#include "core/errors/instrumentation.h"
#include "core/desktop/process_exit.h"
#include "core/desktop/appearance_providers.h"
#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/navigation/pending_website_download_deep_link.h"
#include "core/providers/provider_container.h"
#include "core/services/error_reporter_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/brand_colors.h"
#include "core/theme/desktop_appearance.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "core/widgets/custom_error_widget.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/turning_ring.h"
#include "core/services/backend_providers.h"
#include "core/widgets/update_dialog.h"
#include "features/player/presentation/providers/player_providers.h"
#include "core/navigation/full_page_navigator.h"
#include "shell/app_scaffold.h"
#include "shell/native_caption_surface_observer.h"
#include "startup/app_update_checks.h"
#include "startup/binary_setup_screen.h"
#include "startup/database_failure_view.h"
#include "startup/mandatory_update_gate.h"
#include "startup/smart_ytdlp_update.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo {

namespace {


// A centred wrapping text in the body style.
QLabel* centredLabel(const QString& text, QWidget* parent)
{
    QLabel* label = wrappedBodyLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// What the window shows while the tools are checked: the brand's mark and the ring, announced to
// assistive technology as one live region ("Preparing tools…").
class StartupSplash : public QWidget {
public:
    explicit StartupSplash(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("app-startup-splash"));
        // A child widget paints no ground of its own by default; with this set, the palette's
        // Window colour below fills the whole splash.
        setAutoFillBackground(true);
        QPalette page = palette();
        page.setColor(QPalette::Window, QColor::fromRgba(AppColors::roles().background));
        setPalette(page);
        auto* column = new QVBoxLayout(this);
        column->addStretch();
        auto* region = new QWidget(this);
        region->setObjectName(QStringLiteral("app-startup-splash-status"));
        region->setAccessibleName(l10n(QStringLiteral("firstRunSetup.preparing")));
        auto* content = new QVBoxLayout(region);
        content->setContentsMargins(0, 0, 0, 0);
        content->setSpacing(20);
        auto* logo = new QLabel(region);
        logo->setObjectName(QStringLiteral("app-startup-splash-logo"));
        logo->setFixedSize(72, 72);
        const QPixmap mark(AppAssets::resource(AppAssets::logoMark()));
        // When the image cannot be loaded the label stays empty but keeps its 72 by 72 place, so
        // the ring does not move up.
        if (!mark.isNull())
            logo->setPixmap(mark.scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // The mark is decoration; the region's label says what is happening.
        logo->setAccessibleName(QString());
        logo->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->addWidget(logo, 0, Qt::AlignHCenter);
        // A small ring, turning while the tools are checked.
        auto* loader = new TurningRing(2.4, 1.2, region);
        loader->setObjectName(QStringLiteral("app-startup-splash-loader"));
        loader->setFixedSize(22, 22);
        content->addWidget(loader, 0, Qt::AlignHCenter);
        column->addWidget(region, 0, Qt::AlignCenter);
        column->addStretch();
    }
};

// Runs the tool check and hands its outcome to done as two flags: (true, false) when all tools are
// there, (false, false) when one is missing, (false, true) when the check threw. The parameters
// are taken by value because the coroutine outlives the call that started it: its frame must keep
// the manager and the callback until the check resumes.
QCoro::Task<> runBinaryCheck(QPointer<TarvoApp> app, std::shared_ptr<BinaryManager> manager,
                             std::function<void(bool ok, bool failed)> done)
{
    bool available = false;
    bool failed = false;
    try {
        QCoro::Task<bool> check = manager->allBinariesAvailable();
        available = co_await check;
    } catch (const std::exception& e) {
        failed = true;
        qWarning().noquote() << QStringLiteral("\u26A0\uFE0F [App] Deferred binary check failed: ") + QString::fromUtf8(e.what());
    }
    // The view may have been destroyed while the check was suspended; the QPointer is null then
    // and nobody is left to tell.
    if (app)
        done(available, failed);
}

} // namespace

QWidget* shellFailureView(ProviderContainer& container, const QString& error, QWidget* parent)
{
    try {
        // Reporting comes first but is optional: with no reporter, or when reading one throws, the
        // view below is still built.
        if (std::shared_ptr<ErrorReporterService> reporter = container.readShared(errorReporterServiceProvider)) {
            const QString context = QStringLiteral("framework.onError");
            ReportScope scope;
            scope.tags.insert(QStringLiteral("context"), context);
            QCoro::Task<void> reporting = safeCaptureException(reporter, std::make_shared<Exception>(error), QString(), scope,
                                                               {{QStringLiteral("context"), context}});
            // The report is started and not awaited, so the error view does not wait for it to be
            // sent.
            Q_UNUSED(reporting);
        }
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[App] The shell's failure could not be reported: ") + QString::fromUtf8(e.what()));
    }
    return new CustomErrorWidget(BuildFailureDetails{error, QString(), QStringLiteral("TarvoApp")}, parent);
}

// The container may be null. The screen then still shows the failure, with reinstall and quit, but
// the update button stays hidden because no offer can be read.
NativeBridgeFailureScreen::NativeBridgeFailureScreen(NativeBridgeFailure failure, ProviderContainer* container,
                                                     QWidget* parent)
    : QWidget(parent), m_failure(std::move(failure)), m_container(container)
{
    setObjectName(QStringLiteral("native-bridge-failure-screen"));
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, AppColors::qcolor(AppTheme::installed().scheme.surface));
    setPalette(ground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The column scrolls in a window too small for it; the screen's ground shows through.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("native-bridge-failure-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The rule finds the column by its object name, so the name set on the holder below and the
    // one written here have to change together.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"
                                         "QWidget#qt_scrollarea_viewport, QWidget#native-bridge-failure-column "
                                         "{ background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget hands it to the scroll area, which owns it from then
    // on.
    auto* holder = new QWidget();
    holder->setObjectName(QStringLiteral("native-bridge-failure-column"));
    holder->setAutoFillBackground(false);
    // QScrollArea needs the layout to be on the widget before setWidget is called; set afterwards,
    // the column would not be shown.
    auto* column = new QVBoxLayout(holder);
    scroll->setWidget(holder);
    outer->addWidget(scroll);
    column->addStretch();
    auto* logo = new QLabel(holder);
    logo->setObjectName(QStringLiteral("native-bridge-failure-logo"));
    const QPixmap image(AppAssets::resource(AppAssets::logo()));
    if (!image.isNull()) {
        // With the corners of a card.
        const qreal ratio = devicePixelRatioF();
        // The pixmap is sized in device pixels and then told its ratio, so the painter goes on
        // working in 64 by 64 units. At a ratio of 1.5 it holds 96 by 96 pixels and the logo stays
        // sharp.
        QPixmap rounded(QSize(64, 64) * ratio);
        rounded.setDevicePixelRatio(ratio);
        rounded.fill(Qt::transparent);
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(0, 0, 64, 64), AppRadius::card(), AppRadius::card());
        painter.setClipPath(corners);
        painter.drawPixmap(QRectF(0, 0, 64, 64), image, QRectF(image.rect()));
        // Painting has to end before the pixmap is handed to the label, since a pixmap must not be
        // copied while a painter is active on it.
        painter.end();
        logo->setPixmap(rounded);
    }
    logo->setFixedSize(64, 64);
    column->addWidget(logo, 0, Qt::AlignCenter);
    auto* title = centredLabel(l10n(QStringLiteral("nativeBridgeFailure.title")), holder);
    title->setObjectName(QStringLiteral("native-bridge-failure-title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textPrimary)));
    column->addWidget(title);
    auto* body = centredLabel(
        l10n(QStringLiteral("nativeBridgeFailure.body"),
             {{QStringLiteral("appName"), BrandConfig::forBrand(themeBrand()).displayName()}}),
        holder);
    body->setProperty("role", QStringLiteral("secondary"));
    column->addWidget(body);
    // The failure's words are for copying into a report: the toolkit's own label, which draws a
    // selection, shown as written.
    auto* error = new QLabel(m_failure.text(), holder);
    error->setAlignment(Qt::AlignCenter);
    error->setWordWrap(true);
    error->setTextFormat(Qt::PlainText);
    error->setObjectName(QStringLiteral("native-bridge-failure-text"));
    error->setProperty("role", QStringLiteral("secondary"));
    error->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(error);
    // The buttons wrap onto another line, each line centred, when the window is narrow.
    auto* row = new QWidget(holder);
    row->setObjectName(QStringLiteral("native-bridge-failure-buttons"));
    m_buttons = new FlowLayout(row, 8);
    m_buttons->setCentredLines(true);
    m_update = new QPushButton(l10n(QStringLiteral("update.updateNow")), row);
    m_update->setObjectName(QStringLiteral("native-bridge-failure-update"));
    m_update->setProperty("variant", QStringLiteral("filled"));
    connect(m_update, &QPushButton::clicked, this, [this] {
        if (!m_container)
            return;
        QCoro::Task<> shown = UpdateDialog::showFromProvider(this, *m_container);
        Q_UNUSED(shown);
    });
    auto* reinstall = new QPushButton(l10n(QStringLiteral("nativeBridgeFailure.reinstall")), row);
    reinstall->setObjectName(QStringLiteral("native-bridge-failure-reinstall"));
    reinstall->setProperty("variant", QStringLiteral("filled"));
    // The launch's result is ignored: reinstalling happens outside the program either way.
    connect(reinstall, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(BrandConfig::current().websiteOrigin())); });
    auto* quit = new QPushButton(l10n(QStringLiteral("nativeBridgeFailure.quit")), row);
    quit->setObjectName(QStringLiteral("native-bridge-failure-quit"));
    quit->setProperty("variant", QStringLiteral("outlined"));
    connect(quit, &QPushButton::clicked, this, [] { hardExit(); });
    m_buttons->addWidget(m_update);
    m_buttons->addWidget(reinstall);
    m_buttons->addWidget(quit);
    column->addWidget(row);
    column->addStretch();
    // An offer can arrive or change while this screen is up, so the button follows the holder. The
    // direct call after it covers an offer that was already there and will send no signal.
    if (m_container)
        connect(&m_container->read(appUpdateProvider), &AppUpdateOfferHolder::offerChanged, this,
                &NativeBridgeFailureScreen::syncUpdateButton);
    syncUpdateButton();
}

// Shows the update button only for an offer that has an update and is not mandatory. A missing
// container or offer gives an empty optional, which hides it; so does an offer with both
// updateAvailable and isMandatory set.
void NativeBridgeFailureScreen::syncUpdateButton()
{
    const std::optional<UpdateCheckResponse> offer =
        m_container ? m_container->read(appUpdateProvider).offer() : std::optional<UpdateCheckResponse>();
    m_update->setVisible(offer && offer->updateAvailable && !offer->isMandatory);
}

// Walks the layout, so the order is the one in which the buttons were added. With no optional
// offer the result is reinstall and quit; with one, update comes first.
QList<QPushButton*> NativeBridgeFailureScreen::buttons() const
{
    QList<QPushButton*> shown;
    // isHidden asks whether the button itself was hidden. isVisible would also be false for each
    // button while the window is not yet shown, and the list would come out empty.
    for (int i = 0; i < m_buttons->count(); ++i)
        if (auto* button = qobject_cast<QPushButton*>(m_buttons->itemAt(i)->widget()); button && !button->isHidden())
            shown.append(button);
    return shown;
}

QString screenName(TarvoApp::Screen screen)
{
    // There is no default case, so a compiler that checks enum switches can point out a new screen
    // that has no name here. A value outside the enum falls through to the empty string.
    switch (screen) {
    case TarvoApp::Screen::splash:
        return QStringLiteral("splash");
    case TarvoApp::Screen::toolSetup:
        return QStringLiteral("tool set-up");
    case TarvoApp::Screen::shell:
        return QStringLiteral("shell");
    case TarvoApp::Screen::nativeBridgeFailure:
        return QStringLiteral("native bridge failure");
    case TarvoApp::Screen::databaseFailure:
        return QStringLiteral("database failure");
    }
    return {};
}

TarvoApp::TarvoApp(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_captionObserver(std::make_shared<NativeCaptionSurfaceObserver>())
{
    setObjectName(QStringLiteral("tarvo-app"));
    // The root view is the first page; a page pushed over the shell takes the caption from it
    // until it closes.
    m_captionObserver->didPush(this);
    // The lambda holds the observer weakly, and so does the inner one. The inner connection has no
    // receiver to end it, so a page that outlives this view would otherwise keep the observer
    // alive or call into a freed one.
    connect(&container.read(fullPageNavigatorProvider), &FullPageNavigator::pushRequested, this,
            [observer = std::weak_ptr<NativeCaptionSurfaceObserver>(m_captionObserver)](QWidget* page) {
                const std::shared_ptr<NativeCaptionSurfaceObserver> pages = observer.lock();
                if (!page || !pages)
                    return;
                pages->didPush(page);
                // destroyed is emitted from the QObject destructor, when the widget part of the
                // page is already gone. The pointer serves here to tell which page went, and must
                // not be used as a live widget.
                QObject::connect(page, &QObject::destroyed, [observer, page] {
                    if (const std::shared_ptr<NativeCaptionSurfaceObserver> still = observer.lock())
                        still->didPop(page);
                });
            });
    // Every screen of the root view stands inside the mandatory update gate.
    auto* pages = new QWidget();
    pages->setObjectName(QStringLiteral("tarvo-app-pages"));
    m_stack = new QStackedLayout(pages);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_gate = buildMandatoryUpdateHost(container, pages, m_captionObserver.get(), this);
    root->addWidget(m_gate);
    // Dates and numbers that widgets format follow the chosen language.
    const auto followLanguage = [](const QString& language) {
        // An empty language leaves the default locale as it is.
        if (!language.isEmpty())
            QLocale::setDefault(QLocale(language));
    };
    // Applied once for the language already chosen, then again on each change.
    followLanguage(currentLanguage());
    onLanguageChanged(this, followLanguage);
    // A failed bridge ends the constructor early: the failure is reported, its screen is set and
    // no splash is built. Since m_screen is then no longer splash, a later checkBinaries starts no
    // check.
    const NativeBridgeFailure failure = container.read(nativeBridgeFailureProvider);
    if (failure.has()) {
        auto reporter = container.readShared(errorReporterServiceProvider);
        QCoro::Task<> report = reporter->captureException(failure.error, QString(), QStringLiteral("native_bridge_init"));
        Q_UNUSED(report);
        setScreen(Screen::nativeBridgeFailure, new NativeBridgeFailureScreen(failure, &container, this));
        return;
    }
    // The screenChanged signal sent from within the constructor reaches no outside listener, as
    // nobody can have connected yet. Whoever needs the first screen has to read screen().
    setScreen(Screen::splash, new StartupSplash(this));
}

// Members are destroyed before the QWidget base deletes its children. Left to the base, the gate
// would go after m_captionObserver was released, though it was built with a plain pointer to that
// observer.
TarvoApp::~TarvoApp()
{
    // The screens go while the caption observer they tell is still there.
    delete m_gate;
    m_gate = nullptr;
}

QWidget* TarvoApp::currentContent() const { return m_stack->currentWidget(); }

// Makes content the one page of the stack and lets go of the page before it. The new page is added
// and made current before the old one is removed, so the stack is not left without a page in
// between.
void TarvoApp::setScreen(Screen screen, QWidget* content)
{
    QWidget* old = m_stack->currentWidget();
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
    if (old && old != content) {
        m_stack->removeWidget(old);
        // Deletion waits for the event loop because the old page may be the caller: the set-up
        // screen's callback and the database view's continued signal both lead here while that
        // page's own code is still running.
        old->deleteLater();
    }
    // Recorded before the gate and the listeners are told, so that code reacting to screenChanged
    // already reads the new value from screen().
    m_screen = screen;
    // The splash and the set-up screen keep the caption area to the window; the shell (and the
    // failure screen, which stands alone) hands it to the page, unless a mandatory offer blocks.
    m_gate->setShellSurfaceExposed(screen == Screen::shell || screen == Screen::nativeBridgeFailure);
    appLogger().warning(QStringLiteral("[App] screen: ") + screenName(screen));
    Q_EMIT screenChanged(screen);
}

// Does nothing on the native bridge failure screen, which takes precedence, or when a database
// failure is already shown, in which case the first error stays. From the splash, the set-up or
// the shell it takes over at once.
void TarvoApp::showDatabaseFailure(const QString& error)
{
    if (m_screen == Screen::nativeBridgeFailure || m_screen == Screen::databaseFailure)
        return;
    // The view's callback keeps a shared hold on the database, so startAfresh has a live object
    // for as long as the view can call it.
    const std::shared_ptr<db::AppDatabase> database = m_container.readShared(db::databaseProvider);
    auto* view = new DatabaseFailureView(error, database->filePath(), [database] { return database->startAfresh(); }, this);
    connect(view, &DatabaseFailureView::continued, this, [this] {
        if (m_screen != Screen::databaseFailure)
            return;
        setScreen(Screen::splash, new StartupSplash(this));
        Q_EMIT databaseReplaced();
        // Clearing this lets checkBinaries run again, and the splash has to be back first because
        // the check starts only from there. For example, a call made during the failure sets
        // m_checkAsked and returns, and going on now runs that check. If none was asked for yet,
        // the later first call does it.
        m_checked = false;
        if (m_checkAsked)
            checkBinaries();
    });
    setScreen(Screen::databaseFailure, view);
}

// Sends the present mode once and then follows changes. It should be called once per view, since
// each call adds another set of connections and each change would be sent again.
void TarvoApp::followThemeMode()
{
    const std::shared_ptr<SettingsSelection<ThemeMode>> themeMode = m_container.readShared(themeModeProvider);
    // The lambda is copied into the connections below and keeps a plain pointer to the backdrop
    // service, so the container's service has to outlive them.
    const auto sync = [backdrop = &m_container.read(windowBackdropServiceProvider)](ThemeMode mode) {
        QCoro::Task<> send = backdrop->syncThemeMode(mode);
        Q_UNUSED(send);
    };
    sync(themeMode->value());
    // A change of mode is only half of it: in system mode the setting keeps its value while the
    // desktop turns dark. The connection after this therefore sends the same value again when the
    // desktop's appearance changes.
    themeMode->onChanged(this, sync);
    // The system mode follows the desktop's own preference.
    connect(&m_container.read(desktopAppearanceProvider), &DesktopAppearance::changed, this, [themeMode, sync] { sync(themeMode->value()); });
}

void TarvoApp::checkBinaries()
{
    // Noted even when the call is turned away below, so that showDatabaseFailure knows a check is
    // owed once the splash returns.
    m_checkAsked = true;
    if (m_checked || m_screen != Screen::splash)
        return;
    // Set before the check starts, so a second call while it is still running does not start
    // another.
    m_checked = true;
    QPointer<TarvoApp> self(this);
    runBinaryCheck(self, m_container.readShared(binaryManagerProvider), [self](bool available, bool failed) {
        // The answer may come after the view is gone or after a database failure replaced the
        // splash; it is dropped then.
        if (!self || self->m_screen != Screen::splash)
            return;
        // A failed check opens the shell: the tools are checked again where they are used.
        if (available || failed) {
            // The update runs only when the tools were found. After a failed check the shell opens
            // without it, as it is not known whether the tool to update exists.
            self->showShell();
            if (available)
                self->triggerAutoUpdateIfEnabled();
            return;
        }
        self->setScreen(Screen::toolSetup, new BinarySetupScreen(self->m_container, [self] {
                            if (self && self->m_screen == Screen::toolSetup) {
                                self->showShell();
                                self->triggerAutoUpdateIfEnabled();
                            }
                        }, self));
    });
}

// Builds the shell in layers of failure. If the scaffold itself throws, an error view stands in
// its place; if only the update work or the playback throws, that part is logged and left out and
// the shell still opens.
void TarvoApp::showShell()
{
    QWidget* content = nullptr;
    try {
        auto* shell = new AppScaffold(m_container, BrandConfig::current().brand(), this);
        content = shell;
        try {
            UpdateInstallWorkParts deps = UpdateInstallWorkParts::fromContainer(m_container);
            ProviderContainer* root = &m_container;
            // Captures the address of the container and not this view, so the container has to
            // live as long as the shell may call it.
            deps.checkForUpdatesNow = [root] { return AppUpdateChecks::checkForUpdatesNow(*root); };
            shell->mountUpdateInstallWork(std::move(deps));
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Update install consent unavailable: ") + QString::fromUtf8(e.what()));
        }
        try {
            shell->mountPlayback(m_container.readShared(playbackCoreProvider), m_container.readShared(desktopPipWindowServiceProvider));
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Playback core unavailable: ") + QString::fromUtf8(e.what()));
        }
    } catch (const std::exception& e) {
        content = shellFailureView(m_container, QString::fromUtf8(e.what()), this);
    }
    // The error view is shown under Screen::shell too, so the gate and the listeners treat it as
    // the shell.
    setScreen(Screen::shell, content);
}

void TarvoApp::triggerAutoUpdateIfEnabled()
{
    QPointer<TarvoApp> self(this);
    try {
        // The update may go on after this call returns; the callback lets it ask whether the view
        // still exists.
        SmartYtDlpUpdate::triggerIfEnabled(m_container, [self] { return !self.isNull(); });
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("\u26A0\uFE0F [App] Smart auto-update failed: ") + QString::fromUtf8(e.what());
    }
}

} // namespace tarvo
