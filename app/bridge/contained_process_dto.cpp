/*
 * Moves contained-process records across the native wire field by field and hashes them
 * consistently with their equality. The decoders read fields by position, so their order must
 * match what the native side writes. A poll result reads its output lines through the line decoder
 * before its own flags and counters.
 */
#include "bridge/contained_process_dto.h"

namespace tarvo {

void ContainedProcessEnvironmentDto::encode(NativeWireWriter& out) const
{
    out.text(name);
    out.text(value);
}

ContainedProcessEnvironmentDto ContainedProcessEnvironmentDto::decode(NativeWireReader& in)
{
    ContainedProcessEnvironmentDto dto;
    dto.name = in.text();
    dto.value = in.text();
    return dto;
}

ContainedProcessStartDto ContainedProcessStartDto::decode(NativeWireReader& in)
{
    return {in.u32()};
}

ContainedProcessLineDto ContainedProcessLineDto::decode(NativeWireReader& in)
{
    ContainedProcessLineDto dto;
    dto.stream = in.text();
    dto.text = in.text();
    return dto;
}

ContainedProcessPollDto ContainedProcessPollDto::decode(NativeWireReader& in)
{
    ContainedProcessPollDto dto;
    // The list becomes const and shared here, so copies of one poll result point to the same list.
    dto.lines = std::make_shared<const QList<ContainedProcessLineDto>>(
        in.list([&] { return ContainedProcessLineDto::decode(in); }));
    dto.finished = in.boolean();
    dto.auxiliaryFlag = in.boolean();
    dto.exitCode = in.option([&] { return in.i32(); });
    dto.droppedLineCount = in.u64();
    return dto;
}

size_t qHash(const ContainedProcessEnvironmentDto& dto, size_t seed)
{
    return qHashMulti(seed, dto.name, dto.value);
}

size_t qHash(const ContainedProcessStartDto& dto, size_t seed)
{
    return qHashMulti(seed, dto.id);
}

size_t qHash(const ContainedProcessLineDto& dto, size_t seed)
{
    return qHashMulti(seed, dto.stream, dto.text);
}

size_t qHash(const ContainedProcessPollDto& dto, size_t seed)
{
    // Hashes the list's address, as the defaulted equality compares it: two polls decoded from the
    // same bytes are unequal. has_value() keeps a missing exit code apart from exit code 0, which
    // value_or(0) alone would merge.
    return qHashMulti(seed, reinterpret_cast<quintptr>(dto.lines.get()), dto.finished, dto.auxiliaryFlag,
                      dto.exitCode.value_or(0), dto.exitCode.has_value(), dto.droppedLineCount);
}

} // namespace tarvo
