#include "seriallink.h"

#include <cerrno>
#include <cstring>

namespace qndt {

OpenFailure OpenFailureFor(int err, const QString& device, const QString& group)
{
    using Cause = OpenFailure::Cause;
    const QString checkName = QStringLiteral("check the port's name, and that its adapter is plugged in");
    const QString notSerial = QStringLiteral("choose a serial port");
    switch (err) {
    case ENOENT:
    case ENOTDIR: return {Cause::NoSuchDevice, device, QStringLiteral("no such file"), checkName};
    case ENXIO:
    case ENODEV: return {Cause::NoSuchDevice, device, QStringLiteral("no such device"), checkName};
    case EISDIR: return {Cause::NotSerialPort, device, QStringLiteral("is a directory"), notSerial};
    case ENOTTY: return {Cause::NotSerialPort, device, QStringLiteral("not a serial port"), notSerial};
    case EBUSY:
        return {Cause::Busy, device, QStringLiteral("busy"),
                QStringLiteral("another program is using it; close that program and try again")};
    case EACCES:
    case EPERM: {
#ifdef Q_OS_LINUX
        // Serial ports belong to a group whose members may use them: dialout
        // on most distributions.
        const QString g = group.isEmpty() || group == QLatin1String("root") ? QStringLiteral("dialout") : group;
        const QString advice =
            QStringLiteral("add your user to the %1 group (sudo usermod -aG %1 $USER), then log out and back in").arg(g);
#else
        (void)group;
        const QString advice = QStringLiteral("ask for permission to use the port");
#endif
        return {Cause::Permission, device, QStringLiteral("permission denied"), advice};
    }
    default: {
        QString text = QString::fromLocal8Bit(std::strerror(err));
        if (!text.isEmpty())
            text[0] = text[0].toLower();
        return {Cause::Other, device, text, QStringLiteral("check the port, and that no other program is using it")};
    }
    }
}

void SerialLink::notifyWaiting()
{
    if (notifying_ || receiveThreshold_ < 1 || !onReceive_)
        return;
    notifying_ = true;
    while (receiveThreshold_ >= 1 && waitingCount() > 0) {
        const auto readsBefore = reads_;
        onReceive_();
        if (reads_ == readsBefore)
            break;
    }
    notifying_ = false;
}

void SerialLink::markLost()
{
    if (lost_)
        return;
    lost_ = true;
    raiseLost();
}

} // namespace qndt
