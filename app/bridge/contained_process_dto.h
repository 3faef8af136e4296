/*
 * Value types that carry a process's environment entries, start id, output lines and poll state
 * over the native bridge. Environment entries can be written and read, while the start, line and
 * poll records are decoded here and have no encoder.
 */
#pragma once
// Records of the contained-process operations, in their encoding order.

#include "bridge/native_codec.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

struct ContainedProcessEnvironmentDto {
    QString name;
    QString value;

    bool operator==(const ContainedProcessEnvironmentDto&) const = default;
    void encode(NativeWireWriter& out) const;
    static ContainedProcessEnvironmentDto decode(NativeWireReader& in);
};

struct ContainedProcessStartDto {
    uint32_t id = 0;

    bool operator==(const ContainedProcessStartDto&) const = default;
    static ContainedProcessStartDto decode(NativeWireReader& in);
};

struct ContainedProcessLineDto {
    QString stream;
    QString text;

    bool operator==(const ContainedProcessLineDto&) const = default;
    static ContainedProcessLineDto decode(NativeWireReader& in);
};

// A default poll holds an empty list rather than a null pointer, so lines can be dereferenced
// without a check.
struct ContainedProcessPollDto {
    // Compared by identity, as every list-valued field of a bridge record.
    std::shared_ptr<const QList<ContainedProcessLineDto>> lines = std::make_shared<const QList<ContainedProcessLineDto>>();
    bool finished = false;
    bool auxiliaryFlag = false;
    // Empty when the reply carried no exit code. It is decoded separately from finished.
    std::optional<int32_t> exitCode;
    uint64_t droppedLineCount = 0;

    bool operator==(const ContainedProcessPollDto&) const = default;
    static ContainedProcessPollDto decode(NativeWireReader& in);
};

// The defaulted equality picks up a new field by itself; the decoders and these hashes must be
// extended by hand.
size_t qHash(const ContainedProcessEnvironmentDto& dto, size_t seed = 0);
size_t qHash(const ContainedProcessStartDto& dto, size_t seed = 0);
size_t qHash(const ContainedProcessLineDto& dto, size_t seed = 0);
size_t qHash(const ContainedProcessPollDto& dto, size_t seed = 0);

} // namespace tarvo
