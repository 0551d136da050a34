#pragma once

#include "platformlink.h"
#include "portlist.h"

#include <vector>

namespace qndt {

// The port the tool really uses: "COM1".."COM8" first (index i is port
// number i + 1), then every other port the system reports, then any extra
// backends such as the simulated installation. Line state (DTR, port mode)
// belongs to the port object and follows it from backend to backend.
class PortRouter final : public SerialLink, public PortList {
public:
    explicit PortRouter(PlatformSerialLink& real);

    void addBackend(const QString& caption, SerialLink& link);

    QStringList captions() override;
    void choose(int index) override;
    // The port chosen last as the system names it, with the list's caption
    // beside it where that differs ("/dev/ttyS2 (COM3)", "COM3" on Windows,
    // "/dev/ttyUSB0", "Demo (simulated installation)"), for reports and messages.
    QString chosenPortName() const { return chosen_; }

    OpenFailure open() override;
    void close() override;
    bool isOpen() const override;
    bool lost() const override;
    void setDtr(bool on) override;
    void setReceiveThreshold(int n) override;
    int waitingCount() override;
    std::int64_t arrivalUs(int n) override;
    void write(const QByteArray& text) override;
    bool waitForCharacters(int n, std::int64_t deadlineUs) override;
    std::int64_t replyAllowanceUs() const override { return current_->replyAllowanceUs(); }
    QString lossReason() const override { return current_->lossReason(); }

protected:
    Received readWaiting() override;

private:
    struct Extra {
        QString caption;
        SerialLink* link;
    };
    PlatformSerialLink& real_;
    QStringList detected_;           // system names after the eight fixed ports
    std::vector<Extra> extras_;
    SerialLink* current_;
    QStringList shown_;  // the list as last read
    QString chosen_;
};

} // namespace qndt
