#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace tarvo {

class HomeScreen;
class ProviderContainer;

// What the header's controls take from the window's composition: the library's save-location
// editor and destination label (the brand that keeps a library) and the TikTok profile dialog. An
// unset one leaves the header's own road: the computer-folder picker, the folder's name, no profile.
struct HomeHeaderHooks {
    // The save-location control's editor, given the computer-folder picker it falls back on.
    std::function<std::function<void(QWidget* anchor)>(std::function<QCoro::Task<>(QWidget*)> pickComputerFolder,
                                                       QObject* context)>
        saveLocationEditor;
    // The label of where new downloads go; onChange runs, with context, whenever it may read
    // differently.
    std::function<std::function<QString()>(QObject* context, std::function<void()> onChange)> destinationLabel;
    std::function<void(QString link)> openTikTokProfile;
};

// The home header's automation section over the active preset and the settings: the
// automatic-download switch, the inline media type, format, quality and save-location controls;
// the update and announcement banners under it, the search suggestions and the previews of links
// analysed before; its advanced defaults over advancedDefaultsServicesOf.
void composeHomeHeaderControls(ProviderContainer& container, HomeScreen& screen, HomeHeaderHooks hooks);

} // namespace tarvo
