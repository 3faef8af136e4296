#pragma once

#include "../../native/abi/native_interface.h"

#include <QLibrary>
#include <QString>

#include <memory>
#include <mutex>

namespace tarvo {

// The native library opened by its full path. Opening fails with a clear message when the file is
// missing or cannot be loaded; it is never unloaded.
class NativeExternalLibrary {
public:
    static std::shared_ptr<NativeExternalLibrary> open(const QString& fullPath);

    const QString& path() const { return m_path; }
    QString debugDescription() const { return QStringLiteral("by open(") + m_path + QStringLiteral(")"); }
    // The entry point by name; ArgumentError when the library has no such symbol.
    QFunctionPointer lookup(const char* symbol) const;

private:
    explicit NativeExternalLibrary(QString path) : m_path(std::move(path)) {}
    QString m_path;
    std::unique_ptr<QLibrary> m_library;
};

// The entry points of the library, each looked up by name the first time it is used and kept.
class NativeBinding {
public:
    explicit NativeBinding(std::shared_ptr<NativeExternalLibrary> library) : m_library(std::move(library)) {}

    const NativeExternalLibrary& library() const { return *m_library; }

    native_abi::DispatchFn dispatch() { return get(m_dispatch, native_abi::kDispatchSymbol); }
    native_abi::BufferNewFn bufferNew() { return get(m_bufferNew, native_abi::kBufferNewSymbol); }
    native_abi::BufferGrowFn bufferGrow() { return get(m_bufferGrow, native_abi::kBufferGrowSymbol); }
    native_abi::BufferFreeFn bufferFree() { return get(m_bufferFree, native_abi::kBufferFreeSymbol); }
    native_abi::InterfaceHashFn interfaceHash() { return get(m_interfaceHash, native_abi::kInterfaceHashSymbol); }
    native_abi::StorePostFn storePost() { return get(m_storePost, native_abi::kStorePostSymbol); }
    native_abi::InitRuntimeFn initRuntime() { return get(m_initRuntime, native_abi::kInitRuntimeSymbol); }
    native_abi::ShutdownCallbackFn shutdownCallback()
    {
        return get(m_shutdownCallback, native_abi::kShutdownCallbackSymbol);
    }

private:
    template <class Fn>
    Fn get(Fn& slot, const char* symbol)
    {
        std::lock_guard lock(m_mutex);
        if (!slot)
            slot = reinterpret_cast<Fn>(m_library->lookup(symbol));
        return slot;
    }

    std::shared_ptr<NativeExternalLibrary> m_library;
    std::mutex m_mutex;
    native_abi::DispatchFn m_dispatch = nullptr;
    native_abi::BufferNewFn m_bufferNew = nullptr;
    native_abi::BufferGrowFn m_bufferGrow = nullptr;
    native_abi::BufferFreeFn m_bufferFree = nullptr;
    native_abi::InterfaceHashFn m_interfaceHash = nullptr;
    native_abi::StorePostFn m_storePost = nullptr;
    native_abi::InitRuntimeFn m_initRuntime = nullptr;
    native_abi::ShutdownCallbackFn m_shutdownCallback = nullptr;
};

} // namespace tarvo
