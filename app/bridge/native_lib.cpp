#include "bridge/native_lib.h"

#include "core/errors/general_errors.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>

namespace tarvo {

namespace {
std::atomic<bool> shutdownRegistered{false};
native_abi::ShutdownFn registeredShutdown = nullptr;

void runNativeShutdown()
{
    if (registeredShutdown)
        registeredShutdown();
}

// Runs a lookup made during initialisation; a missing symbol gets a hint on what went wrong.
template <class F>
auto lookupDuringInit(const NativeExternalLibrary& library, F lookup)
{
    try {
        return lookup();
    } catch (const ArgumentError& e) {
        throw ArgumentError(e.name(),
                            e.message() +
                                QStringLiteral("\nThe native library may not have been loaded correctly (%1)."
                                               "\nLookup stack: NativeLib.init > bind")
                                    .arg(library.debugDescription()));
    }
}
} // namespace

NativeLibWire NativeLibWire::fromExternalLibrary(const std::shared_ptr<NativeExternalLibrary>& library)
{
    return {library->debugDescription()};
}

NativeLib& NativeLib::instance()
{
    static NativeLib lib;
    return lib;
}

QString NativeLib::libraryFileBesideExecutable()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TARVO_NATIVE_LIBRARY_FILE));
}

QCoro::Task<> NativeLib::init(std::shared_ptr<NativeExternalLibrary> library)
{
    initialise(library);
    co_return;
}

void NativeLib::initialise(const std::shared_ptr<NativeExternalLibrary>& library)
{
    if (m_state)
        throw StateError(QStringLiteral("NativeLib must not be initialised twice"));
    auto binding = std::make_shared<NativeBinding>(library);

    const auto hashFn = lookupDuringInit(*library, [&] { return binding->interfaceHash(); });
    const int32_t nativeHash = hashFn();
    if (nativeHash != m_expectedInterfaceHash)
        throw StateError(QStringLiteral("The native library's interface hash %1 does not match the application's %2: "
                                        "the two sides were built from different interface definitions and "
                                        "must be rebuilt together")
                             .arg(nativeHash)
                             .arg(m_expectedInterfaceHash));
    auto handler = std::make_shared<NativeCallHandler>(binding);
    auto api = std::make_unique<NativeLibApiImpl>(handler, binding);
    [[maybe_unused]] const auto wire = NativeLibWire::fromExternalLibrary(library);

    const auto storePost = lookupDuringInit(*library, [&] { return binding->storePost(); });
    storePost(&NativeReplyPorts::post);
    const auto initRuntime = lookupDuringInit(*library, [&] { return binding->initRuntime(); });
    if (const int32_t status = initRuntime(native_abi::kRuntimeApiVersion); status != 0)
        throw StateError(QStringLiteral("The native library refused runtime interface version %1 (status %2)")
                             .arg(native_abi::kRuntimeApiVersion)
                             .arg(status));
    if (!shutdownRegistered.exchange(true)) {
        registeredShutdown = lookupDuringInit(*library, [&] { return binding->shutdownCallback(); })();
        qAddPostRoutine(&runNativeShutdown);
    }
    m_state = std::make_unique<State>(State{binding, handler, std::move(api)});
}

NativeLibApi& NativeLib::api() const
{
    if (!m_state)
        throw StateError(QStringLiteral("NativeLib has not been initialized: await NativeLib.init before calling a "
                                        "native operation"));
    return *m_state->api;
}

std::shared_ptr<NativeCallHandler> NativeLib::callHandler() const
{
    api();
    return m_state->handler;
}

} // namespace tarvo
