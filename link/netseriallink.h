#pragma once

#include "netportname.h"
#include "seriallink.h"
#include "telnetcodec.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace qndt {

class Clock;

// A serial port reached over the network: a serial device server speaking
// RFC 2217 (Telnet with the COM Port Control option), or a raw socket fixed
// to one bus. A reader thread of the link's own takes the server's bytes in,
// stamps the line's characters on the clock as it takes them (so a reply
// carries the network's delay on top of the line's) and answers the Telnet
// side.
//
// Through RFC 2217 the line is set to 38400 8N1 without flow control when the
// port opens; DTR is switched by SET-CONTROL and the switch is done only when
// the server has confirmed it (a server that did not confirm DTR when the
// port opened has no modem lines: switching is then a no-op); each request goes out behind a PURGE-DATA of
// what the server still holds from before. The reader asks the server for
// the DTR state every second while nothing else is outstanding: the answer
// measures the round trip, and a server that stops answering for
// SilentLimitUs counts as gone, as a closed connection does.
//
// A raw socket carries the line's characters unchanged and cannot switch
// the bus: a request for the other bus is not sent, the port counts as lost
// and lossReason() says why.
class NetSerialLink final : public QObject, public SerialLink {
public:
    static constexpr std::int64_t ConnectLimitUs = 5000000;
    static constexpr std::int64_t AnswerLimitUs = 3000000;  // for negotiation and confirmations
    static constexpr std::int64_t SilentLimitUs = 3000000;
    static constexpr std::int64_t ProbeEveryUs = 1000000;
    // What a server may hold the line's characters before sending them on,
    // with a margin: through ser2net, as installed, replies came 1 to 5 ms
    // later than through a local port.
    static constexpr std::int64_t PackingAllowanceUs = 15000;

    explicit NetSerialLink(Clock& clock, QObject* parent = nullptr);
    ~NetSerialLink() override;

    void setAddress(const NetPortName& name) { name_ = name; }
    const NetPortName& address() const { return name_; }
    // The reply allowance fixed by hand; a negative one is measured: the
    // largest of the latest round trips plus PackingAllowanceUs.
    void setAllowanceUs(std::int64_t us) { fixedAllowanceUs_ = us; }
    // The largest of the latest round trips measured; -1 before the first.
    std::int64_t roundTripUs() const;
    // False when the open port's server did not confirm DTR: a line without
    // modem lines, whose bus cannot be switched.
    bool switchesBus() const { return dtrSwitches_; }

    OpenFailure open() override;
    void close() override;
    bool isOpen() const override;
    void setDtr(bool on) override;
    void setReceiveThreshold(int n) override;
    int waitingCount() override;
    std::int64_t arrivalUs(int n) override;
    void write(const QByteArray& text) override;
    bool waitForCharacters(int n, std::int64_t deadlineUs) override;
    std::int64_t replyAllowanceUs() const override;
    QString lossReason() const override;

protected:
    Received readWaiting() override;
    bool event(QEvent* e) override;

private:
    enum class Offer { Pending, Accepted, Refused };
    struct Outstanding {
        std::uint64_t seq;
        std::uint8_t code;
        std::int64_t sentUs;
    };

    OpenFailure connectSocket();
    OpenFailure negotiate();
    OpenFailure failure(OpenFailure::Cause cause, const QString& reason, const QString& advice) const;
    void dropSocket();
    bool sendAll(const QByteArray& bytes);
    // Send a COM Port Control command whose confirmation is awaited; its
    // sequence number for awaitConfirmed().
    std::uint64_t sendCommand(std::uint8_t code, const QByteArray& value);
    bool awaitConfirmed(std::uint64_t seq, std::int64_t deadlineUs);
    void forget(std::uint64_t seq);
    void noteRoundTrip(std::int64_t us);
    void loseOnReader();
    void loseHere();
    // On the reader thread:
    void readLoop();
    void takeIn(const char* bytes, std::size_t n);
    void answer(std::uint8_t verb, std::uint8_t option);
    void lookAfterLine();

    Clock& clock_;
    NetPortName name_;
    std::int64_t fixedAllowanceUs_ = -1;
    ReceiveQueue rx_;
    std::atomic<bool> portOpen_ {false};
    std::atomic<bool> notifyWanted_ {false};
    std::atomic<bool> notifyPosted_ {false};
    std::atomic<bool> stop_ {false};
    bool lineDtr_ = false;
    bool dtrSwitches_ = true;  // the server confirmed DTR when the port opened
    QString refusal_;  // why the port counts as lost, when not gone

    std::intptr_t socket_ = -1;
    std::thread reader_;
    telnet::Decoder decoder_;  // the reader's
    std::mutex sendMutex_;  // one writer at a time, commands numbered in the order sent

    mutable std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    Offer offer_ = Offer::Pending;
    std::deque<Outstanding> outstanding_;
    std::uint64_t nextSeq_ = 1;
    std::deque<std::int64_t> roundTrips_;
    std::int64_t lastProbeUs_ = 0;
    std::uint32_t answered_[8] {};  // options already answered, a bit each
};

} // namespace qndt
