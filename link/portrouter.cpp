/*
 * Forwards every link call to whichever backend choose() last selected, so the rest of the tool
 * sees one SerialLink. captions() builds the list (fixed ports, then other detected ports, then
 * extra backends) and records it for choose() to index, so it must run before choose(). Receive
 * and loss notices from each backend are routed through the router's own handlers.
 */
#include "portrouter.h"

namespace qndt {

PortRouter::PortRouter(PlatformSerialLink& real) : real_(real), current_(&real)
{
    real_.setReceiveHandler([this] { notifyWaiting(); });
    real_.setLostHandler([this] { raiseLost(); });
}

void PortRouter::addBackend(const QString& caption, SerialLink& link)
{
    link.setReceiveHandler([this] { notifyWaiting(); });
    link.setLostHandler([this] { raiseLost(); });
    extras_.push_back({caption, &link});
}

QStringList PortRouter::captions()
{
    QStringList list;
    for (int n = 1; n <= FixedPortCount; ++n)
        list << QStringLiteral("COM%1").arg(n);

    detected_.clear();
    for (const DetectedPort& port : DetectedPorts()) {
        // A port already numbered as COM1..COM8 appears only among the fixed entries, never twice.
        if (port.portNumber)
            continue;
        detected_ << port.systemLocation;
        const QString& desc = port.description;
        list << (desc.isEmpty() ? port.portName : port.portName + QStringLiteral(" (") + desc + QLatin1Char(')'));
    }
    for (const Extra& e : extras_)
        list << e.caption;
    shown_ = list;
    return list;
}

void PortRouter::choose(int index)
{
    // Closes the previous backend first, so switching never leaves it open.
    close();
    if (index < 0)
        index = 0;
    // An index past the last list read leaves chosen_ empty.
    chosen_ = index < shown_.size() ? shown_.at(index) : QString();
    if (index < FixedPortCount) {
        const QString system = PlatformSerialLink::systemNameForNumber(index + 1);
        // Index 2 gives "/dev/ttyS2 (COM3)" on Linux. On Windows "COM3" equals the caption and
        // stays as it is.
        if (system != chosen_)
            chosen_ = system + QStringLiteral(" (") + chosen_ + QLatin1Char(')');
        real_.setPortName(system);
        current_ = &real_;
    } else if (index < FixedPortCount + detected_.size()) {
        chosen_ = detected_.at(index - FixedPortCount);
        real_.setPortName(chosen_);
        current_ = &real_;
    } else if (std::size_t(index - FixedPortCount - detected_.size()) < extras_.size()) {
        current_ = extras_[std::size_t(index - FixedPortCount - detected_.size())].link;
    } else {
        // An index beyond every entry falls back to the real port with an empty name.
        real_.setPortName(QString());
        current_ = &real_;
    }
}

OpenFailure PortRouter::open()
{
    // The router holds DTR, read length and threshold, so a newly chosen backend opens with the
    // same line state.
    current_->setDtr(dtr_);
    current_->setReadLength(readLength_);
    current_->setReceiveThreshold(receiveThreshold_);
    return current_->open();
}

void PortRouter::close() { current_->close(); }
bool PortRouter::isOpen() const { return current_->isOpen(); }
bool PortRouter::lost() const { return current_->lost(); }

void PortRouter::setDtr(bool on)
{
    dtr_ = on;
    current_->setDtr(on);
}

void PortRouter::setReceiveThreshold(int n)
{
    SerialLink::setReceiveThreshold(n);
    current_->setReceiveThreshold(n);
}

int PortRouter::waitingCount() { return current_->waitingCount(); }
std::int64_t PortRouter::arrivalUs(int n) { return current_->arrivalUs(n); }

Received PortRouter::readWaiting()
{
    // The router's read length is handed down before every read.
    current_->setReadLength(readLength_);
    QByteArray text = current_->read();
    return {std::move(text), current_->lastReadArrivalUs()};
}

void PortRouter::write(const QByteArray& text)
{
    current_->write(text);
    // Copies the backend's own write time, so callers of the router see it.
    lastWriteUs_ = current_->lastWriteUs();
}

bool PortRouter::waitForCharacters(int n, std::int64_t deadlineUs)
{
    return current_->waitForCharacters(n, deadlineUs);
}

} // namespace qndt
