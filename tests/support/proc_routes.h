#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstring>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo::test {

// Whether the kernel's own text files say this machine has a way out: a default route (IPv4 from
// /proc/net/route, IPv6 from /proc/net/ipv6_route, neither a rejecting one) on a link that is up and
// running. IPv4's file lists the main table only; IPv6's lists every table, which on a machine with
// policy routing for IPv6 may say more than the main table.
inline bool procSaysOnline()
{
    constexpr uint routeUp = 0x0001, routeReject = 0x0200;
    // The link's flags from the kernel's older interface (a socket's ioctl), which speaks for this
    // process's network namespace even where /sys was mounted for another one.
    const auto linkUsable = [](const QString& name) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        ifreq request{};
        const QByteArray bytes = name.toLocal8Bit();
        std::strncpy(request.ifr_name, bytes.constData(), IFNAMSIZ - 1);
        const bool read = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
        ::close(fd);
        return read && (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING);
    };
    const auto lines = [](const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const QStringList v4 = lines(QStringLiteral("/proc/net/route"));
    for (qsizetype i = 1; i < v4.size(); ++i) {
        const QStringList f = v4[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (f.size() < 8)
            continue;
        const uint flags = f[3].toUInt(nullptr, 16);
        if (f[1].toUInt(nullptr, 16) == 0 && f[7].toUInt(nullptr, 16) == 0 && (flags & routeUp) &&
            !(flags & routeReject) && linkUsable(f[0]))
            return true;
    }
    for (const QString& line : lines(QStringLiteral("/proc/net/ipv6_route"))) {
        const QStringList f = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (f.size() < 10)
            continue;
        const uint flags = f[8].toUInt(nullptr, 16);
        if (f[0] == QString(32, QLatin1Char('0')) && f[1] == QLatin1String("00") && (flags & routeUp) &&
            !(flags & routeReject) && linkUsable(f[9]))
            return true;
    }
    return false;
}

} // namespace tarvo::test
