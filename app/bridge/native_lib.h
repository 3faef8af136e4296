#pragma once

#include "bridge/native_lib_api.h"
#include "bridge/native_library.h"

#include <QCoroTask>

#include <memory>

namespace tarvo {

// Made from the opened library during initialisation; holds nothing the program uses.
class NativeLibWire {
public:
    static NativeLibWire fromExternalLibrary(const std::shared_ptr<NativeExternalLibrary>& library);
    QString description;
};

// The single entry point to the native library. It goes once from not initialised to
// initialised and stays there for the life of the process.
class NativeLib {
public:
    // The application's own interface hash unless a test asks for another.
    explicit NativeLib(int32_t expectedInterfaceHash = native_abi::kInterfaceHash)
        : m_expectedInterfaceHash(expectedInterfaceHash) {}

    static NativeLib& instance();

    // The library file beside the running executable.
    static QString libraryFileBesideExecutable();

    // Binds the library, checks the interface hash, hands over the reply function and
    // initialises the native runtime. Fails with StateError when called twice or when the two
    // sides were built from different interface definitions; with ArgumentError (extended with a
    // hint) when an entry point is missing.
    QCoro::Task<> init(std::shared_ptr<NativeExternalLibrary> library);

    bool isInitialized() const { return m_state != nullptr; }
    // The operations; StateError before init has completed.
    NativeLibApi& api() const;
    // The call handler behind api(), for operation families typed outside NativeLibApi;
    // StateError before init has completed.
    std::shared_ptr<NativeCallHandler> callHandler() const;

private:
    struct State {
        std::shared_ptr<NativeBinding> binding;
        std::shared_ptr<NativeCallHandler> handler;
        std::unique_ptr<NativeLibApiImpl> api;
    };
    void initialise(const std::shared_ptr<NativeExternalLibrary>& library);

    int32_t m_expectedInterfaceHash;
    std::unique_ptr<State> m_state;
};

} // namespace tarvo
